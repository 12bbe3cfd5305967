/*
 * Runs a vehicle's tick against a scene clock that the tests read but don't advance. Hatches,
 * recoil and the bail-out timer go by times compared with that clock, so the tests set those times
 * back or ahead; turrets and guns go by the step passed to tick(), so they are ticked many times.
 * An order for a turret or gun only stores the angle left to turn, and the ticks that follow use
 * it up within the mount's limits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../vehicle_test_support.h"
#include "vehicles/model/vehicle_model.h"

namespace {

using namespace vehicle_test;

// Degrees to radians: the type tables hold degrees, the vehicle's state radians.
constexpr float kTickTestDeg = 0.017453292f;

// Everything set up here would change in a longer step: a hatch 500 ms into its opening, a recoil
// 10 ms overdue and a turret with an angle left to turn. Records are switched on so that an empty
// journal means something.
TEST(VehicleTick, AZeroStepOnlyClearsTheModelFlags) {
    VehicleScene scene;
    scene.world.records = true;
    auto v = makeVehicle(kMediumTankRow);
    v->models.push_back(std::make_unique<VehicleModelLevel>());
    v->models[0]->transformsComputed = true;
    v->hatches[0].state = HatchMotion::Opening;
    v->hatches[0].startTime = clockMs - 500;
    v->recoilQueue.push_back({clockMs - 10, 3, -1.0f});
    v->locations[1].traverseLeft = 1.0f;
    v->wasDrawn = 1;
    v->tick(0);
    EXPECT_FALSE(v->models[0]->transformsComputed);
    EXPECT_EQ(v->wasDrawn, 0);
    EXPECT_EQ(v->hatches[0].angle, 0.0f);
    EXPECT_EQ(v->recoilQueue.size(), 1u);
    EXPECT_EQ(v->locations[1].traverseLeft, 1.0f);
    EXPECT_TRUE(scene.journal.posted.empty());
}

TEST(VehicleTick, HatchesOpenAndCloseOnTheirCurves) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    const HatchKindRow& kind = hatchKindRow(vehicleTypeRow(kMediumTankRow).hatches[0].kind);
    const float full = kind.angleDegrees * kTickTestDeg;
    struct Case {
        HatchMotion from;
        uint32_t elapsed;
        HatchMotion to;
        float share;
    };
    // The share of the full angle follows a power of the time. Halfway through opening it is
    // already 0.5 to the power 0.28, about 0.82, and halfway through closing it is still about
    // 0.80, so a hatch moves fastest near its shut position.
    const Case cases[] = {
        {HatchMotion::Opening, 0, HatchMotion::Opening, 0.0f},
        {HatchMotion::Opening, kind.openingMs / 2, HatchMotion::Opening, std::pow(0.5f, 0.28f)},
        {HatchMotion::Opening, kind.openingMs, HatchMotion::Open, 1.0f},
        {HatchMotion::Closing, kind.closingMs / 2, HatchMotion::Closing, std::pow(0.5f, 0.33f)},
        {HatchMotion::Closing, kind.closingMs, HatchMotion::Closed, 0.0f},
    };
    for (const Case& c : cases) {
        v->hatches[0].state = c.from;
        // The start time is set back instead of the clock moving on. The angle depends on the time
        // since the start and not on the step, which is why the first case stays at 0 after a tick
        // of 16 ms.
        v->hatches[0].startTime = clockMs - c.elapsed;
        v->tick(16);
        EXPECT_EQ(v->hatches[0].state, c.to) << c.elapsed;
        EXPECT_NEAR(v->hatches[0].angle, c.share * full, 1e-5f) << c.elapsed;
    }
    EXPECT_NEAR(std::pow(0.5f, 0.28f), 0.82f, 0.005f);
}

TEST(VehicleTick, AClosedCupolaRaisesTheGunClear) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    VehicleLocationState& gun = v->locations[2];
    gun.elevation = -0.1f;
    v->tick(16);
    const float need = vehicleTypeRow(kMediumTankRow).locations[2].referenceElevation * kTickTestDeg;
    // The raise may be spread over several ticks, so the test adds the angle reached and the angle
    // still to go.
    EXPECT_NEAR(gun.elevation + gun.elevationLeft, need, 1e-4f);
}

TEST(VehicleTick, RecoilEntriesApplyOnceStrictlyPastDue) {
    VehicleScene scene;
    scene.world.records = true;
    auto v = makeVehicle(kMediumTankRow);
    // Each entry is a due time, a location and an impulse. The three that are 5 ms overdue leave
    // the queue, including the one for the unarmed turret, which has no effect; the one due
    // exactly now waits for a later tick.
    v->recoilQueue = {{clockMs - 5, 3, -1.0f}, {clockMs, 3, -2.0f}, {clockMs - 5, 3, -0.5f}, {clockMs - 5, 1, -4.0f}};
    v->tick(1);
    ASSERT_EQ(v->recoilQueue.size(), 1u);
    EXPECT_EQ(v->recoilQueue[0].impulse, -2.0f);  // due now: stays
    std::vector<float> impulses;
    for (const VehicleRecord& r : scene.journal.posted)
        if (r.kind == VehicleRecordKind::Recoil) impulses.push_back(r.value);
    // Both due entries of the armed gun, in queue order; the unarmed turret takes none.
    EXPECT_EQ(impulses, (std::vector<float>{-1.0f, -0.5f}));
    EXPECT_EQ(v->locations[1].recoil.value, 0.0f);
}

TEST(VehicleTick, ShotRecoilQueuesOnlyAFeltImpulse) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    const int32_t gun = 0;  // the main gun component
    // The impulse is minus the product of the two numbers over 400: 0.02 * 1000 / 400 gives 0.05,
    // too weak to queue, while 8 * 1000 / 400 gives 20 and is cut to 10.
    v->applyShotRecoil(gun, 0.02f, 1000.0f, false);  // -0.05
    EXPECT_TRUE(v->recoilQueue.empty());
    v->applyShotRecoil(gun, 8.0f, 1000.0f, false);  // -20, capped
    ASSERT_EQ(v->recoilQueue.size(), 1u);
    EXPECT_FLOAT_EQ(v->recoilQueue[0].impulse, -10.0f);
    EXPECT_EQ(v->recoilQueue[0].location, 3);
    // A w of 1 is a rotation by nothing, so anything below it means the hull has tilted; in a
    // paused world it stays at 1.
    EXPECT_LT(v->sway.value.w, 1.0f);  // the hull rocked
    auto still = makeVehicle(kMediumTankRow);
    scene.world.paused = true;
    still->applyShotRecoil(gun, 8.0f, 1000.0f, false);
    EXPECT_FLOAT_EQ(still->sway.value.w, 1.0f);
}

TEST(VehicleTick, BailOutTimerDecidesTheCondition) {
    VehicleScene scene;
    struct Case {
        uint32_t from;
        bool due, burning;
        uint32_t to;
    };
    // Fire takes conditions 1 and 2 to 3. Without fire, a timer that has run out ends condition 1
    // at 0 but condition 2 at 3, and 3 is final.
    const Case cases[] = {
        {1, true, false, 0}, {1, true, true, 3}, {1, false, false, 1}, {2, false, true, 3}, {2, true, false, 3},
        {3, true, false, 3},
    };
    for (const Case& c : cases) {
        auto v = makeVehicle(kJeepRow);
        v->condition = c.from;
        v->bailOutTimer.periodMs = 5000;
        // Unlike a recoil entry, the timer already counts as run out when its due time equals the
        // clock.
        v->bailOutTimer.dueMs = c.due ? clockMs : clockMs + 1000;
        if (c.burning) v->startFire(0);
        v->tick(16);
        EXPECT_EQ(v->condition, c.to) << c.from << c.due << c.burning;
    }
}

TEST(VehicleTraverse, OrdersTurnWithinTheirBudget) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    const float rate = vehicleTypeRow(kMediumTankRow).locations[1].traverseRate * kTickTestDeg;
    // 24 degrees at 20 degrees per second: 1200 ms, under a 500 ms budget.
    uint8_t done = 1;
    // The time returned is for the whole turn, but only what fits the budget is stored: 500 ms at
    // 20 degrees per second is 10 of the 24 degrees, so done is 0.
    const float t = v->orderTraverse(1, 1, 500, done, 24.0f * kTickTestDeg);
    EXPECT_NEAR(t, 1200.0f, 0.5f);
    EXPECT_EQ(done, 0);
    EXPECT_NEAR(v->locations[1].traverseLeft, rate * 0.5f, 1e-5f);
    for (int i = 0; i < 40; ++i) v->tick(50);
    EXPECT_NEAR(v->locations[1].traverse, rate * 0.5f, 1e-4f);
    EXPECT_EQ(v->locations[1].traverseLeft, 0.0f);
    // A turret of half-width 180.1 turns all the way round without clamping.
    v->orderTraverse(1, 1, 100000, done, 3.0f);
    EXPECT_EQ(done, 1);
    // The angle ordered is a heading to reach, not an amount to add. From 10 degrees to 3 radians,
    // about 172 degrees, takes some 8.1 seconds, and these ticks cover 10.
    for (int i = 0; i < 200; ++i) v->tick(50);
    EXPECT_NEAR(v->locations[1].traverse, 3.0f, 1e-4f);
}

// An order past the arc ends at the limit, and the angle left must drop to 0 there, or the mount
// would go on pushing against its stop.
TEST(VehicleTraverse, MountsStopAtTheirArcs) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    // The bow gun mount: 15 degrees each side.
    uint8_t done = 0;
    v->orderTraverse(4, 5, 100000, done, 40.0f * kTickTestDeg);
    for (int i = 0; i < 100; ++i) v->tick(50);
    EXPECT_NEAR(v->locations[5].traverse, 15.0f * kTickTestDeg, 1e-4f);
    EXPECT_EQ(v->locations[5].traverseLeft, 0.0f);
    // Elevation: -10..+25 degrees for the main gun.
    v->orderElevation(2, 40.0f * kTickTestDeg);
    for (int i = 0; i < 400; ++i) v->tick(50);
    EXPECT_NEAR(v->locations[2].elevation, 25.0f * kTickTestDeg, 1e-4f);
    // A knocked-out vehicle's turret stops.
    v->condition = 3;
    v->orderTraverse(1, 1, 100000, done, 1.0f);
    v->tick(50);
    EXPECT_EQ(v->locations[1].traverseLeft, 0.0f);
}

// The radius grows with about the cube root of the mass and is held between 4 and 12. The formula
// gives about 2.3 for 10 kg, raised to 4, about 12.9 for 1000 kg, cut to 12, and about 5.7 for 100
// kg, which stands as it is.
TEST(VehicleTick, DemolitionChargesReachByTheirMass) {
    const std::pair<float, float> cases[] = {{10.0f, 4.0f}, {1000.0f, 12.0f}, {0.0f, 4.0f}};
    for (const auto& [kg, metres] : cases) EXPECT_FLOAT_EQ(demolitionTriggerRadius(kg), metres) << kg;
    EXPECT_NEAR(demolitionTriggerRadius(100.0f), 0.45f * (3.0f * std::pow(100.0f, 0.3334f) - 1.3f), 1e-4f);
    EXPECT_GT(demolitionTriggerRadius(100.0f), 4.0f);
    EXPECT_LT(demolitionTriggerRadius(100.0f), 12.0f);
}

// Location 3 has no traverse of its own here and takes that of location 1, which carries it. With
// the flag set, the angle still to be turned is added too: 0.5 + 0.25 = 0.75, the heading once the
// order is done.
TEST(VehicleTraverse, HeadingsAddUpTheChain) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    v->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.0f);
    v->locations[1].traverse = 0.5f;
    v->locations[1].traverseLeft = 0.25f;
    EXPECT_NEAR(v->locationHeading(3, false), v->heading() + 0.5f, 1e-5f);
    EXPECT_NEAR(v->locationHeading(3, true), v->heading() + 0.75f, 1e-5f);
}

}  // namespace
