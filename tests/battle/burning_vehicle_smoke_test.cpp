// A tank burning on the village: its fire puffs black smoke into the battle's
// puff list, the list the sight scan reads. What hides a line is the column of
// smoke that stands over a burning vehicle: a line across it is cut unless one
// end stands by the fire. The black puffs themselves, drifted off downwind,
// are looks only and hide nothing, while a puff that hides (a discharger's
// smoke) in their place does.
#include <cmath>
#include <string>
#include <vector>

#include "battle/battle_effects.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/fog/battle_sight_line.h"
#include "battle_test_support.h"
#include "core/math/shape.h"
#include "engine/effects/particles.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "vehicles/vehicle.h"

using namespace battletest;

namespace burningsmoke {

constexpr uint32_t kTankRow = 1;  // a medium tank
constexpr uint32_t kStepMs = 50;

class BurningVehicleSmoke : public BattleWithDataFixture {
protected:
    // The village, a calm-ish wind, a tank on open ground at its middle.
    Vehicle* burningTankOnTheVillage() {
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        b.effects->createWind(2, 3.0f, 77);
        UnitSpec spec;
        spec.side = 0;
        spec.force = 1;
        Vehicle* tank = b.forceMaker->makeVehicle(kTankRow, 0, 1, int32_t(CreationState::Ready), false, spec, 3);
        if (!tank) return nullptr;
        at = Vec3(float(b.map->tileRowLength) * 0.5f, float(b.map->tileRows) * 0.5f, 0.0f);
        at.z = b.map->groundHeightAt(at.x, at.y);
        tank->placeAt(at, true, 0.0f);
        env.setGameTime(30000);
        return tank;
    }
    // The battle's frames for ms: the puffs move and the tank smokes.
    void burn(Vehicle& tank, uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += kStepMs) {
            env.setGameTime(env.gameTime() + kStepMs);
            battle->effects->stepPuffs(kStepMs);
            tank.smokeFromFires(env.gameTime());
        }
    }
    bool hidden(const Vec3& a, const Vec3& b) const { return battleSmokeBlocksLine(*battle, Line(a, b - a), 0.5f); }

    // The effects read the battle's clock, as in the game (restored after).
    enginetest::TestClock clock;
    const bool clockFollowsBattle = [] {
        engineClock.gameTime = [] { return battleEnv().gameTime(); };
        return true;
    }();
    Vec3 at;
};

TEST_F(BurningVehicleSmoke, TheColumnOverTheTankHidesALineAcrossItAndItsPuffsHideNothing) {
    Vehicle* tank = burningTankOnTheVillage();
    if (!tank) GTEST_SKIP() << "no village map in the data";
    const Vec3 west = at + Vec3(-20.0f, 0.0f, 1.8f), east = at + Vec3(20.0f, 0.0f, 1.8f);
    const Vec3 beside = at + Vec3(4.0f, 0.0f, 1.8f);
    EXPECT_FALSE(hidden(west, east)) << "no fire, nothing in the way";

    const int16_t seed = 4321;
    tank->startFireSeeded(&seed);
    ASSERT_TRUE(tank->isBurning());
    burn(*tank, 20000);
    std::vector<const BlackSmokePuff*> puffs;
    for (const PuffSprite* p : battle->obscurants)
        if (auto* black = dynamic_cast<const BlackSmokePuff*>(p)) puffs.push_back(black);
    ASSERT_GE(puffs.size(), 20u) << "two a second at least, from the first spot";

    struct Case {
        const char* what;
        Vec3 from, to;
        bool hidden;
    };
    const Case cases[] = {
        {"across the burning tank, 20 m each side", west, east, true},
        {"across it from the other quarter", at + Vec3(0.0f, -25.0f, 1.8f), at + Vec3(0.0f, 30.0f, 1.8f), true},
        {"from beside the fire", beside, west, false},
        {"past the tank, clear of its column", west + Vec3(0.0f, 6.0f, 0.0f), east + Vec3(0.0f, 6.0f, 0.0f), false},
    };
    for (const Case& c : cases) EXPECT_EQ(hidden(c.from, c.to), c.hidden) << c.what;

    // A big puff drifted off clear of the column: a line through its middle
    // stays open; a hiding puff of the same size in its place closes it.
    const float columnTop = at.z + 12.0f;
    const BlackSmokePuff* off = nullptr;
    for (const BlackSmokePuff* p : puffs) {
        const Vec3 d = p->position - at;
        const float away = std::sqrt(d.x * d.x + d.y * d.y);
        if (p->halfWidth >= 1.6f && (away > 2.0f + p->halfWidth || p->position.z > columnTop + p->halfWidth)) off = p;
    }
    ASSERT_NE(off, nullptr) << "some smoke drifted off the column";
    const Vec3 across(0.0f, off->halfWidth * 0.9f, 0.0f);
    EXPECT_FALSE(hidden(off->position - across, off->position + across)) << "black smoke of a fire hides nothing";
    const Vec3 still;
    MovingPuff* hiding = makeMovingPuff(*effectHost, off->position, uint32_t(EffectSheet::SmokeWhite), 30000, 0,
                                        &still, nullptr, true, true, 0, 8.0f, 0.9f);
    hiding->halfWidth = 4.0f;  // grown, dense enough to hide
    EXPECT_TRUE(hidden(off->position - across, off->position + across)) << "a hiding puff there does";
}

}  // namespace burningsmoke
