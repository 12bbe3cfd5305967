// A burning vehicle's smoke: the first spot of a fire always smokes and the
// others seldom (the choice is drawn with the spots, from the fire's seed, so
// every copy that lights the fire chooses alike); each smoking spot that
// burns puffs black smoke from half way up its flame every half second of the
// game clock, one puff however long the frame, the puff's jitter drawn from
// the battle's effects generator. The puffs post their journal records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../vehicle_test_support.h"
#include "engine/effect_test_host.h"
#include "engine/engine_test_clock.h"
#include "engine/effects/particles.h"
#include "vehicles/damage/vehicle_damage_world.h"

namespace {

using namespace vehicle_test;

struct QuietDamageWorld : VehicleDamageWorld {
    void post(const VehicleDamageRecord&) override {}
};

class FireSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        installVehicleDamageWorld(&damageWorld);
        engineClock.gameTime = [] { return clockMs; };
        previousHost = effectHost;
        effectHost = &host;
        tank = makeVehicle(kMediumTankRow);
    }
    void TearDown() override {
        effectHost = previousHost;
        installVehicleDamageWorld(nullptr);
    }
    // The frames, each ms long, with the tank's smoke at the end of each.
    void runFrames(const std::vector<uint32_t>& frames) {
        for (uint32_t ms : frames) {
            clockMs += ms;
            tank->smokeFromFires(clockMs);
        }
    }
    size_t smokingSpots() const {
        size_t n = 0;
        for (const FireSpot& f : tank->fireSpots) n += f.smokeKind == uint32_t(SmokeKind::Black) ? 1 : 0;
        return n;
    }

    VehicleScene scene;
    enginetest::TestClock clock;
    enginetest::TestEffectHost host;
    EffectHost* previousHost = nullptr;
    QuietDamageWorld damageWorld;
    std::unique_ptr<Vehicle> tank;
};

TEST_F(FireSmoke, TheFirstSpotOfEveryFireSmokesAndTheOthersSeldom) {
    size_t others = 0, otherSmoking = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        tank->fireSpots.clear();
        tank->startFire(seed * 977u);
        ASSERT_FALSE(tank->fireSpots.empty());
        EXPECT_EQ(tank->fireSpots[0].smokeKind, uint32_t(SmokeKind::Black)) << "seed " << seed;
        for (size_t i = 1; i < tank->fireSpots.size(); ++i) {
            ++others;
            otherSmoking += tank->fireSpots[i].smokeKind == uint32_t(SmokeKind::Black) ? 1 : 0;
            EXPECT_EQ(tank->fireSpots[i].lastSmokeMs, tank->fireSpots[i].start) << "none has puffed yet";
        }
    }
    ASSERT_GT(others, 250u);
    // About one in eleven.
    const double share = double(otherSmoking) / double(others);
    EXPECT_GT(share, 0.04);
    EXPECT_LT(share, 0.16);
}

TEST_F(FireSmoke, TheSameSeedChoosesTheSameSmokingSpots) {
    tank->startFire(4242);
    auto copy = makeVehicle(kMediumTankRow);
    copy->startFire(4242);
    EXPECT_EQ(copy->fireSpots, tank->fireSpots);
}

struct SmokeCase {
    const char* name;
    std::vector<uint32_t> frames;  // after the fire is lit
    uint32_t puffsPerSmokingSpot;
};

class FireSmokeCases : public FireSmoke, public ::testing::WithParamInterface<SmokeCase> {};

TEST_P(FireSmokeCases, EachSmokingSpotPuffsEveryHalfSecondAtItsFlame) {
    const SmokeCase& c = GetParam();
    tank->startFire(777);
    const size_t smoking = smokingSpots();
    ASSERT_GE(smoking, 1u);
    runFrames(c.frames);
    ASSERT_EQ(host.puffs.size(), smoking * c.puffsPerSmokingSpot);
    ASSERT_EQ(host.records.size(), host.puffs.size()) << "every puff is journalled";
    for (size_t i = 0; i < host.puffs.size(); ++i) {
        const auto* puff = dynamic_cast<const BlackSmokePuff*>(host.puffs[i].get());
        ASSERT_NE(puff, nullptr) << "black smoke";
        EXPECT_FLOAT_EQ(puff->opacity, 0.9f);
        EXPECT_EQ(puff->blocksSight, 0) << "a burning vehicle's own column hides what is behind it, not its puffs";
        EXPECT_EQ(host.records[i].type, PuffRecord::BlackSmoke);
        EXPECT_EQ(host.records[i].velocity, Vec3(0.0f, 0.0f, 1.0f)) << "rising";
        // From near one smoking spot's flame centre.
        bool nearASpot = false;
        for (const FireSpot& f : tank->fireSpots) {
            if (f.smokeKind != uint32_t(SmokeKind::Black)) continue;
            const Vec3 centre = tank->fireSpotBase(f) + Vec3(0.0f, 0.0f, kFireSpotFlameHeight * 0.5f);
            const Vec3 d = host.records[i].position - centre;
            if (std::fabs(d.x) <= 0.14f && std::fabs(d.y) <= 0.14f && std::fabs(d.z) <= 0.07f) nearASpot = true;
        }
        EXPECT_TRUE(nearASpot) << "puff " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FireSmokeCases,
    ::testing::Values(SmokeCase{"half_a_second_less_a_frame", std::vector<uint32_t>(9, 50), 0},
                      SmokeCase{"half_a_second", std::vector<uint32_t>(10, 50), 1},
                      SmokeCase{"two_seconds_in_even_frames", std::vector<uint32_t>(40, 50), 4},
                      SmokeCase{"one_long_frame_of_two_seconds", {2000}, 1},
                      SmokeCase{"a_long_frame_then_a_short_one", {1700, 100, 400}, 2}),
    [](const ::testing::TestParamInfo<SmokeCase>& i) { return std::string(i.param.name); });

TEST_F(FireSmoke, NoSmokeWithoutAFireOrOnceItHasBurntOut) {
    runFrames(std::vector<uint32_t>(40, 50));
    EXPECT_TRUE(host.puffs.empty()) << "not burning";
    tank->startFire(777);
    for (FireSpot& f : tank->fireSpots) f.end = clockMs + 1000;
    runFrames(std::vector<uint32_t>(60, 50));
    EXPECT_EQ(host.puffs.size(), smokingSpots()) << "one puff each before the spots went out, none after";
}

TEST_F(FireSmoke, WithoutTheBattlesEffectsNothingIsMadeAndNoneFallsDue) {
    tank->startFire(777);
    effectHost = nullptr;
    runFrames(std::vector<uint32_t>(20, 50));
    effectHost = &host;
    EXPECT_TRUE(host.puffs.empty());
    for (const FireSpot& f : tank->fireSpots) EXPECT_EQ(f.lastSmokeMs, f.start);
}

}  // namespace
