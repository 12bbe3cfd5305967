// A tank's exhaust after a save: the village with a medium tank whose engine
// works at a changing load is saved mid-way, goes on for some seconds, and the
// saved battle read into a fresh one goes on for the same seconds: the tank
// puffs at the same moments, from the same places, in the same sizes.
#include <cmath>
#include <vector>

#include "../battle_test_support.h"
#include "engine/effect_test_host.h"
#include "saved_section_support.h"
#include "units/id_registry.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

using namespace battletest;

namespace exhaustresume {

constexpr uint32_t kTankRow = 1;  // a medium tank
constexpr uint32_t kStepMs = 50;

struct Puff {
    uint32_t time;
    float x, y, size;
    bool operator==(const Puff&) const = default;
};

class ExhaustResume : public BattleWithDataFixture {
protected:
    static float loadAt(uint32_t ms) { return 0.2f + 0.7f * float((ms / 350) % 9) / 9.0f; }
    // The tank working its engine for the ms; its puffs, caught by a host of the test's.
    std::vector<Puff> workEngine(Vehicle& tank, uint32_t ms) {
        enginetest::TestEffectHost host;
        EffectHost* previous = effectHost;
        effectHost = &host;
        std::vector<Puff> out;
        for (uint32_t t = 0; t < ms; t += kStepMs) {
            env.setGameTime(env.gameTime() + kStepMs);
            tank.motion.stepMs = kStepMs;
            const size_t before = host.records.size();
            tank.emitExhaust(loadAt(env.gameTime()));
            for (size_t i = before; i < host.records.size(); ++i)
                out.push_back({env.gameTime(), host.records[i].position.x, host.records[i].position.y,
                               host.records[i].maxSize});
        }
        effectHost = previous;
        return out;
    }
    static void givePipes(Vehicle& tank) {
        // Whatever pipes the model has, the test's two, the same on both.
        tank.exhausts = {ExhaustPoint{0, Vec3(-2.5f, 0.6f, 1.2f), 0.0f}, ExhaustPoint{0, Vec3(-2.5f, -0.6f, 1.2f), 0.0f}};
    }
};

TEST_F(ExhaustResume, ASavedTankPuffsAsTheOneNeverSaved) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vehicle* tank = makeForceVehicle(b, kTankRow, 0);
    ASSERT_NE(tank, nullptr);
    givePipes(*tank);
    env.setGameTime(61234);
    const uint32_t before = vehicleNow();
    (void)workEngine(*tank, 2950);  // ends between two puffs, with smoke gathered
    ASSERT_EQ(vehicleNow(), before + 2950) << "the vehicles read the battle's clock";
    ASSERT_GT(tank->motion.exhaustAccumulator, 0.0f);

    const uint32_t wire = tank->wireId();
    const uint32_t clockAtSave = env.gameTime();
    const savedsection::Bytes saved = savedsection::sectionOf(b);
    const std::vector<Puff> never = workEngine(*tank, 6000);
    ASSERT_GT(never.size(), 20u);

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(savedsection::readSection(loaded, saved), BattleStateResult::Ok);
    env.setGameTime(clockAtSave);
    Vehicle* back = vehicleRegistry.find(idFromWire(uint16_t(wire)));
    ASSERT_NE(back, nullptr);
    givePipes(*back);
    EXPECT_EQ(back->motion.exhaustAccumulator, 0.0f) << "what gathered is not saved";
    const std::vector<Puff> again = workEngine(*back, 6000);
    EXPECT_EQ(again, never) << again.size() << " puffs against " << never.size();
}

}  // namespace exhaustresume
