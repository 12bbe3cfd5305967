// A burning tank after a save: the village with a medium tank on fire is saved
// while it smokes, goes on for some seconds, and the saved battle read into a
// fresh one goes on for the same seconds: the same spots burn and the same
// puffs rise at the same moments from the same places and drift alike. A
// battle of the layout before the spots were kept lights the fire anew when
// read. The spots' saved form, byte for byte, and the damaged forms refused.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "battle/battle_effects.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/save/vehicle_fire_state.h"
#include "engine/effects/particles.h"
#include "engine/engine_test_clock.h"
#include "saved_section_support.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"

using namespace battletest;

namespace vehiclefireresume {

// Two fixtures carry these tests: one lights a real fire on a tank in a village battle, the other
// puts two hand-made spots on a tank and looks only at their bytes. In the first, burningTank
// prepares the scene, burn moves clock, puffs and tank on in fixed steps, and a saved section
// carries the battle into a second one. The smoke is compared through plain values copied out of
// each battle. Both battles read the one clock of env, so replaying a span means setting that
// clock back first.
constexpr uint32_t kTankRow = 1;  // a medium tank
constexpr uint32_t kStepMs = 50;

// Holds copies, not sprite pointers, so a list taken from one battle can still be compared after
// another is made. The defaulted comparison allows no tolerance on halfWidth.
struct Puff {
    uint32_t time;
    Vec3 position, velocity;
    float halfWidth;
    bool operator==(const Puff&) const = default;
};

// Keeps the order of b.obscurants, so comparing two lists also compares the order of the puffs;
// other kinds of puff are passed over.
std::vector<Puff> blackPuffsOf(const Battle& b) {
    std::vector<Puff> out;
    for (const PuffSprite* p : b.obscurants)
        if (dynamic_cast<const BlackSmokePuff*>(p)) out.push_back({p->timeStamp, p->position, p->velocity, p->halfWidth});
    return out;
}

class VehicleFireResume : public BattleWithDataFixture {
protected:
    // Returns null both when the village cannot be started and when no tank is made; the callers
    // then skip their test.
    Vehicle* burningTank(Battle& b) {
        if (!startVillage(b)) return nullptr;
        b.effects->createWind(3, 4.0f, 91);
        UnitSpec spec;
        spec.side = 0;
        spec.force = 1;
        Vehicle* tank = b.forceMaker->makeVehicle(kTankRow, 0, 1, int32_t(CreationState::Ready), false, spec, 3);
        if (!tank) return nullptr;
        Vec3 at(float(b.map->tileRowLength) * 0.5f, float(b.map->tileRows) * 0.5f, 0.0f);
        // The height depends on x and y, so it is looked up only once the middle of the map is
        // known.
        at.z = b.map->groundHeightAt(at.x, at.y);
        tank->placeAt(at, true, 0.7f);
        // Set before the fire is lit, so that its times count from a known moment.
        env.setGameTime(61234);
        // A fixed seed, so the fire does not differ from run to run.
        const int16_t seed = 2468;
        tank->startFireSeeded(&seed);
        return tank;
    }
    // Runs whole steps only, so a span is rounded up: 3275 ms takes 66 steps and moves the clock
    // 3300 ms. Puffs already in the air move before the tank smokes, so a puff born in a step
    // first drifts in the next.
    void burn(Battle& b, Vehicle& tank, uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += kStepMs) {
            env.setGameTime(env.gameTime() + kStepMs);
            b.effects->stepPuffs(kStepMs);
            tank.smokeFromFires(env.gameTime());
        }
    }
    // The effects read the battle's clock, as in the game (restored after).
    enginetest::TestClock clock;
    // The bool exists only to run its initialiser. It must stay declared after clock, since
    // members are built in order and this hook has to be set over the test clock's own.
    const bool clockFollowsBattle = [] {
        engineClock.gameTime = [] { return battleEnv().gameTime(); };
        return true;
    }();
};

TEST_F(VehicleFireResume, ASavedBurningTankSmokesAsTheOneNeverSaved) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    Vehicle* tank = burningTank(b);
    if (!tank) GTEST_SKIP() << "no village map in the data";
    ASSERT_TRUE(tank->isBurning());
    burn(b, *tank, 3275);  // between two puffs, some smoke in the air
    ASSERT_FALSE(blackPuffsOf(b).empty());
    // Copied now, because the tank burns on below; the wire id is kept as well, since the loaded
    // battle has a vehicle object of its own.
    const std::vector<FireSpot> spotsAtSave = tank->fireSpots;
    const uint32_t wire = tank->wireId();
    const uint32_t clockAtSave = env.gameTime();
    const savedsection::Bytes saved = savedsection::sectionOf(b);
    burn(b, *tank, 7000);
    const std::vector<Puff> never = blackPuffsOf(b);

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(savedsection::readSection(loaded, saved), BattleStateResult::Ok);
    // The first run left the clock 7000 ms further on, at 71534; it goes back to 64534, or the
    // second run's puffs would carry other times.
    env.setGameTime(clockAtSave);
    Vehicle* back = vehicleRegistry.find(idFromWire(uint16_t(wire)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fireSpots, spotsAtSave) << "the same spots, lit when they were";
    burn(loaded, *back, 7000);
    const std::vector<Puff> again = blackPuffsOf(loaded);
    // Guards the comparison below, which two empty lists would also pass.
    ASSERT_GT(never.size(), 14u);
    EXPECT_EQ(again, never) << again.size() << " puffs against " << never.size();
}

TEST_F(VehicleFireResume, TheLayoutBeforeTheSpotsLightsTheFireAnewWhenRead) {
    Battle& b = make(kStartPlaceholderRow);
    Vehicle* tank = burningTank(b);
    if (!tank) GTEST_SKIP() << "no village map in the data";
    ASSERT_TRUE(tank->isBurning());
    burn(b, *tank, 2000);
    const uint32_t wire = tank->wireId();
    // The same older version must be given to both the writing and the reading.
    const int32_t older = kBattleVehicleFireVersion - 1;
    const savedsection::Bytes saved = savedsection::sectionOf(b, older);
    // Separates the two lightings: the fire began at 61234, the save is at 63234 and the reading
    // at 68234, so a start carried over from the save would show.
    env.setGameTime(env.gameTime() + 5000);
    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(savedsection::readSection(loaded, saved, older), BattleStateResult::Ok);
    Vehicle* back = vehicleRegistry.find(idFromWire(uint16_t(wire)));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isBurning());
    for (const FireSpot& f : back->fireSpots) EXPECT_EQ(f.start, env.gameTime()) << "lit as it was read";
    EXPECT_EQ(back->fireSpots.front().smokeKind, uint32_t(SmokeKind::Black)) << "and its first spot smokes";
}

// ---- The saved form ----

std::vector<uint8_t> bytesOf(const Vehicle& v) {
    MemoryStream s(1024);
    writeVehicleFireSpots(s, v);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

// Appends the value's bytes in the machine's own order; the type T alone decides how many, so
// callers name it where the saved width matters.
template <class T>
void put(std::vector<uint8_t>& out, T value) {
    uint8_t b[sizeof value];
    std::memcpy(b, &value, sizeof value);
    out.insert(out.end(), b, b + sizeof value);
}

class VehicleFireSpotForm : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        Battle& b = make(kStartPlaceholderRow);
        UnitSpec spec;
        spec.side = 0;
        spec.force = 1;
        tank = b.forceMaker->makeVehicle(kTankRow, 0, 1, 0, false, spec, 3);
        // A fatal failure in SetUp keeps the test body from running, so the tests use tank
        // unchecked.
        ASSERT_NE(tank, nullptr);
        // The spots share their start but differ in every other value, so swapped spots would
        // show.
        tank->fireSpots = {FireSpot{1000, 601000, 0, Vec3(1.5f, -0.25f, 2.0f), 1.0f, 1, 1500},
                           FireSpot{1000, 631000, 2, Vec3(-1.0f, 0.5f, 1.75f), 0.09f, 0, 1000}};
    }
    Vehicle* tank = nullptr;
};

TEST_F(VehicleFireSpotForm, TheSpotsAreWrittenFieldByFieldAndReadBackAlike) {
    std::vector<uint8_t> expected;
    put<uint32_t>(expected, 2);
    for (const FireSpot& f : tank->fireSpots) {
        put(expected, f.start);
        put(expected, f.end);
        put(expected, f.location);
        put(expected, f.point.x);
        put(expected, f.point.y);
        put(expected, f.point.z);
        put(expected, f.size);
        // The kind takes a single byte in the saved form, hence the explicit width.
        put<uint8_t>(expected, uint8_t(f.smokeKind));
        put(expected, f.lastSmokeMs);
    }
    const std::vector<uint8_t> written = bytesOf(*tank);
    ASSERT_EQ(written, expected);
    EXPECT_EQ(written.size(), 4 + 2 * kSavedFireSpotBytes);

    const std::vector<FireSpot> original = tank->fireSpots;
    // Emptied so that the spots compared below can only come from the bytes.
    tank->fireSpots.clear();
    MemoryStream in(1024);
    in.write(written.data(), uint32_t(written.size()));
    in.rewind();
    ASSERT_TRUE(readVehicleFireSpots(in, *tank));
    EXPECT_EQ(tank->fireSpots, original);
    EXPECT_EQ(in.remaining(), 0u);
}

TEST_F(VehicleFireSpotForm, ADamagedFormIsRefusedAndTheSpotsStayAsTheyWere) {
    const std::vector<uint8_t> good = bytesOf(*tank);
    // With the count in bytes 0 to 3, the location lies at 12, the point at 16 and the smoke kind
    // at 32. These offsets must follow any change in the field order.
    const size_t firstSpot = 4, locationAt = firstSpot + 8, pointAt = firstSpot + 12,
                 smokeAt = firstSpot + 4 + 4 + 4 + 12 + 4;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Overwrites bytes in place without lengthening the copy, so the patch must fit between at and
    // the end.
    auto with = [&](size_t at, std::vector<uint8_t> patch) {
        std::vector<uint8_t> b = good;
        std::copy(patch.begin(), patch.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    auto u32 = [](uint32_t v) {
        std::vector<uint8_t> b;
        put(b, v);
        return b;
    };
    const float nan = std::nanf("");
    std::vector<uint8_t> nanBytes;
    put(nanBytes, nan);
    // Cutting three bytes leaves the first spot whole and damages only the last, so a reader that
    // stored spots as it went would be caught.
    const Case cases[] = {
        {"cut short in a spot", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"no count", {}},
        {"more spots than bytes", with(0, u32(3))},
        {"a count past any fire", with(0, u32(kMostSavedFireSpots + 1))},
        {"a location past the vehicle's", with(locationAt, u32(99))},
        {"a negative location", with(locationAt, u32(0xFFFFFFFFu))},
        {"a smoke kind a spot never has", with(smokeAt, {2})},
        {"a point that is no number", with(pointAt, nanBytes)},
    };
    const std::vector<FireSpot> before = tank->fireSpots;
    for (const Case& c : cases) {
        MemoryStream in(1024);
        // An empty vector may have a null data pointer, so nothing is written and the stream stays
        // empty for the case without a count.
        if (!c.bytes.empty()) in.write(c.bytes.data(), uint32_t(c.bytes.size()));
        in.rewind();
        EXPECT_FALSE(readVehicleFireSpots(in, *tank)) << c.what;
        EXPECT_EQ(tank->fireSpots, before) << c.what;
    }
}

}  // namespace vehiclefireresume
