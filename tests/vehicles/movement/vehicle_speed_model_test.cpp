// The speed model's and the running gear's closed forms, the mobility rows,
// and the route helpers' small rules, each against the values it must give.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vehicles/movement/vehicle_mobility.h"

namespace {

// The cases below work out their expected numbers from these figures: yaw at full rate is
// fullTurnSpeed / minTurnRadius = 2 / 4 = 0.5 rad/s. Changing a figure here moves the literals in
// several tests.
DriveFigures mediumTankFigures() {
    DriveFigures f;
    f.weight = 30.0f;
    f.maxSpeed = 10.0f;
    f.power = 400.0f;
    f.fullTurnSpeed = 2.0f;
    f.minTurnRadius = 4.0f;
    f.pivotAbility = 0.3f;
    f.efficiency = 1.0f;
    return f;
}

TEST(VehicleSpeedModel, BrakesByWeight) {
    // Deceleration falls as weight rises: 6.5 at 1.5, about 4.49 at 30 and 2.7 at 60.
    EXPECT_NEAR(brakingDeceleration(30.0f), 4.4925f, 1e-3f);
    EXPECT_FLOAT_EQ(brakingDeceleration(60.0f), 2.7f);
    EXPECT_FLOAT_EQ(brakingDeceleration(1.5f), 6.5f);
    // Distance follows v² / 2a, so 10² / (2 x 4.5) = 11.1. stoppingSpeed is the inverse, the
    // square root of 2 x 4.5 x 11.111, which gives the 10 back.
    EXPECT_NEAR(brakingDistance(10.0f, 0.0f, 4.5f), 11.1f, 0.05f);
    EXPECT_FLOAT_EQ(brakingDistance(3.0f, 5.0f, 4.5f), 0.0f) << "speeding up needs no braking distance";
    EXPECT_NEAR(stoppingSpeed(11.111f, 4.5f), 10.0f, 1e-3f);
}

TEST(VehicleSpeedModel, EnginePullFallsTowardTopSpeed) {
    struct Case {
        float share, pull, tolerance;
    };
    // The tolerance shrinks with the expected pull. At top speed 0.01 would also accept zero,
    // although a trace of pull has to remain there; at twice top speed the pull must be exactly
    // zero.
    const Case cases[] = {{0.0f, 6.0f, 1e-4f}, {0.25f, 3.11f, 0.01f}, {0.5f, 1.56f, 0.01f},
                          {0.9f, 0.48f, 0.01f}, {1.0f, 0.000465f, 2e-5f}, {2.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(enginePull(c.share), c.pull, c.tolerance) << "share " << c.share;
}

TEST(VehicleSpeedModel, APivotingHullKeepsPartOfItsYawRateAtRest) {
    const DriveFigures f = mediumTankFigures();
    EXPECT_NEAR(pivotFactor(f), 0.195f, 1e-5f);
    // At rest the turn rate factor equals the pivot factor, and it reaches 1 at fullTurnSpeed,
    // here 2.
    EXPECT_NEAR(turnRateFactor(f, 0.0f), 0.195f, 1e-5f);
    EXPECT_FLOAT_EQ(turnRateFactor(f, 2.0f), 1.0f);
    DriveFigures broken = f;
    broken.efficiency = 0.0f;
    EXPECT_FLOAT_EQ(pivotFactor(broken), 0.0f) << "a broken drive does not pivot";
}

TEST(VehicleSpeedModel, CornerSpeedDrivesItsOwnTurnRadius) {
    const DriveFigures f = mediumTankFigures();
    // A circle wider than minTurnRadius is driven at radius times the full yaw rate: 8 x 0.5 = 4.
    EXPECT_FLOAT_EQ(cornerSpeed(f, 8.0f), 4.0f) << "wide circles at the full yaw rate";
    // These radii are tighter than minTurnRadius, where the yaw rate itself depends on speed.
    // Feeding the corner speed back through turnRadiusAt must return the radius asked for, which
    // ties the two functions together.
    for (float r : {0.5f, 1.0f, 2.0f, 3.5f}) {
        const float v = cornerSpeed(f, r);
        EXPECT_GT(v, 0.0f);
        EXPECT_NEAR(turnRadiusAt(f, v), r, 1e-3f) << "radius " << r;
    }
}

TEST(VehicleSpeedModel, GroundDragSettlesAtTheCostsShareOfTopSpeed) {
    const DriveFigures f = mediumTankFigures();
    struct Case {
        float cost, settles;
    };
    // The expected speed is maxSpeed x 10 / cost, so cost 20 halves the top speed of 10 and cost
    // 50 leaves a fifth of it.
    for (const Case c : {Case{10.0f, 10.0f}, Case{20.0f, 5.0f}, Case{50.0f, 2.0f}}) {
        SpeedStepAsk ask;
        ask.target = 10.0f;
        ask.groundCost = c.cost;
        ask.seconds = 0.05f;
        float v = 0.0f;
        // 2000 steps of 0.05 s give 100 s of driving, long enough to settle from rest. The check
        // then allows 12 % either way, as it is about the balance point and not the way there.
        for (int i = 0; i < 2000; ++i) {
            ask.speed = v;
            v = speedStep(f, ask).speed;
        }
        EXPECT_NEAR(v, c.settles, 0.12f * c.settles) << "cost " << c.cost;
    }
}

TEST(VehicleSpeedModel, ImpassableGroundCrawlsOrStopsDead) {
    const DriveFigures f = mediumTankFigures();
    SpeedStepAsk ask;
    ask.seconds = 0.1f;
    ask.speed = 3.0f;
    ask.groundCost = 9999.0f;
    ask.target = 0.0f;
    // One step takes off the whole 3.0. Ordinary braking at this weight would remove only about
    // 0.45 in 0.1 s, so impassable ground must bypass the braking rate.
    EXPECT_FLOAT_EQ(speedStep(f, ask).speed, 0.0f);
    ask.target = 5.0f;
    EXPECT_GT(speedStep(f, ask).speed, 0.0f);
}

TEST(VehicleSpeedModel, BrakingJoltsTheNoseAndLoadsTheBrakes) {
    const DriveFigures f = mediumTankFigures();
    SpeedStepAsk ask;
    ask.seconds = 0.1f;
    ask.speed = 5.0f;
    ask.target = 0.0f;
    const SpeedStep s = speedStep(f, ask);
    // 5 - 0.1 x 4.4925 = 4.55: the step takes its braking from brakingDeceleration for the same
    // weight. An engine load of -1 marks braking.
    EXPECT_NEAR(s.speed, 5.0f - 0.1f * brakingDeceleration(30.0f), 1e-4f);
    EXPECT_FLOAT_EQ(s.engineLoad, -1.0f);
    EXPECT_GT(s.jolt, 0.0f);
    EXPECT_FALSE(s.joltRear) << "braking forward pitches forward";
    ask.reversing = true;
    EXPECT_TRUE(speedStep(f, ask).joltRear);
}

TEST(VehicleSpeedModel, SoftGroundBlendsWithTheLighterClasses) {
    // A second argument of zero leaves the cost alone, 0.5 lands halfway between 50 and 30, and
    // 2.0 raises the cost above 50. The 9999 must not be mixed in as if it were an ordinary
    // number.
    EXPECT_EQ(blendSoftGroundCost(50, 0.0f, 20, 30), 50);
    EXPECT_EQ(blendSoftGroundCost(50, 2.0f, 20, 30), 80);
    EXPECT_EQ(blendSoftGroundCost(50, 0.5f, 20, 30), 40);
    EXPECT_EQ(blendSoftGroundCost(50, 2.0f, 9999, 30), 50) << "an impassable class 5 leaves the cost";
}

TEST(VehicleRunningGear, TracksTurnInPlaceWithTheInnerTrackSlower) {
    // A positive turn drives the second track at 0.9 x 0.05 = 0.045 and the first at a fifth of
    // that, 0.009. The opposite sign swaps them.
    const TrackTravel t = trackTravel(0, 0.0f, 1.0f, true, 0.05f, false);
    EXPECT_NEAR(t.second, 0.9f * 0.05f, 1e-6f);
    EXPECT_NEAR(t.first, 0.2f * 0.9f * 0.05f, 1e-6f);
    const TrackTravel left = trackTravel(0, 0.0f, -1.0f, true, 0.05f, false);
    EXPECT_NEAR(left.first, 0.9f * 0.05f, 1e-6f);
    // The turn of 1.0 is still passed in, but a wreck ignores it: both tracks travel 3.0 x 0.1 =
    // 0.3, backwards here.
    const TrackTravel wreck = trackTravel(2, 3.0f, 1.0f, true, 0.1f, true);
    EXPECT_FLOAT_EQ(wreck.first, -0.3f);
    EXPECT_FLOAT_EQ(wreck.second, -0.3f) << "a knocked-out hull rolls both tracks alike";
}

TEST(VehicleRunningGear, HeavyVehiclesSinkIntoGroundCover) {
    EXPECT_NEAR(groundCoverSink(0.17f, 13.7f), 0.3327f, 1e-3f);
    EXPECT_FLOAT_EQ(groundCoverSink(0.0f, 13.7f), 0.0f);
    EXPECT_GT(bogPressureFactor(20.0f), bogPressureFactor(10.0f));
}

TEST(VehicleMobilityRows, MapClassesAndRouteSpans) {
    // Indexed by row, so this array needs an entry for each row up to kVehicleMobilityRows. A row
    // number out of range, such as 99, falls back to row 0.
    const uint32_t classes[16] = {2, 4, 5, 6, 7, 8, 2, 2, 1, 1, 3, 1, 3, 1, 1, 0};
    for (uint32_t r = 0; r < kVehicleMobilityRows; ++r) EXPECT_EQ(vehicleMobilityRow(r).mapClass, classes[r]) << r;
    EXPECT_EQ(vehicleMobilityRow(99).row, 0u);
    EXPECT_EQ(coarseRouteSpan(0), 0);
    EXPECT_EQ(coarseRouteSpan(2), 5);
}

TEST(VehicleRouteHelpers, CoarseRoutesKeepEverySixthCell) {
    std::vector<uint32_t> twenty;
    for (uint32_t i = 0; i < 20; ++i) twenty.push_back(100 + i);
    // A span of 5 skips five cells and keeps the next: indices 5, 11 and 17. The last cell, 119,
    // is added out of turn so that the route still ends at its goal.
    EXPECT_EQ(thinCoarseRoute(twenty, 5, {}), (std::vector<uint32_t>{105, 111, 117, 119}));
    EXPECT_EQ(thinCoarseRoute({7, 8}, 5, {}), (std::vector<uint32_t>{8}));
    EXPECT_EQ(thinCoarseRoute(twenty, 0, {}), twenty) << "the foot class keeps every cell";
}

TEST(VehicleRouteHelpers, BridgeCrossingsKeepBothCellsAtEachEnd) {
    std::vector<uint32_t> cells;
    std::vector<uint8_t> onBridge;
    for (uint32_t i = 0; i < 14; ++i) {
        cells.push_back(i);
        onBridge.push_back(i >= 4 && i <= 8 ? 1 : 0);
    }
    // Without the bridge flags the kept cells would be 5, 11 and 13. With them the cells on either
    // side of both ends, 3 and 4, 8 and 9, must survive as well.
    const std::vector<uint32_t> thin = thinCoarseRoute(cells, 5, onBridge);
    for (uint32_t kept : {3u, 4u, 8u, 9u, 13u})
        EXPECT_NE(std::find(thin.begin(), thin.end(), kept), thin.end()) << "cell " << kept;
}

TEST(VehicleRouteHelpers, ThePathPointReachGrowsOffTheHeading) {
    EXPECT_NEAR(pathPointReach(0.0f, 0.0f), 0.46f, 0.005f);
    EXPECT_NEAR(pathPointReach(1.5707964f, 0.0f), 5.0f, 0.01f);
    EXPECT_NEAR(pathPointReach(3.0f, 0.0f), 5.0f, 0.01f) << "capped at a right angle";
    EXPECT_NEAR(pathPointReach(0.0f, 7.0f), 3.46f, 0.005f) << "a long frame reaches farther";
}

TEST(VehicleRouteHelpers, TheShortcutWaitsTenSecondsAfterGivingUp) {
    // Zero as the second argument means the shortcut was not given up; otherwise 5000 ms would be
    // too short a wait. The limit itself is still refused: 15000 - 5000 is exactly ten seconds.
    EXPECT_TRUE(straightShortcutAllowed(5000, 0));
    EXPECT_FALSE(straightShortcutAllowed(15000, 5000));
    EXPECT_TRUE(straightShortcutAllowed(15001, 5000));
    // A clock that went back (a loaded game) reads as no time passed, not as
    // four billion milliseconds.
    EXPECT_FALSE(straightShortcutAllowed(1000, 5000));
    EXPECT_EQ(msSince(1000, 5000), -4000);
}

TEST(VehicleRouteHelpers, ABackingVehicleStartsItsLegTurnedRound) {
    EXPECT_NEAR(routeStartHeading(0.5f, true), 0.5f + 3.14159265f, 1e-5f);
    // 4.0 plus half a turn is 7.14, past a full circle, so the result wraps to about 0.86.
    EXPECT_NEAR(routeStartHeading(4.0f, true), 4.0f + 3.14159265f - 6.2831853f, 1e-5f);
    EXPECT_FLOAT_EQ(routeStartHeading(4.0f, false), 4.0f);
}

TEST(VehicleRouteHelpers, DeckKeysStayInsideTheirBits) {
    struct Case {
        float along, across, length;
        uint32_t x, y;
    };
    // Converting NaN to an integer is undefined in C++, so the key code has to settle it before
    // the cast; the expected result is 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {12.7f, 3.2f, 40.0f, 12, 3},      // a point on the deck
        {55.0f, 2.0f, 40.0f, 40, 2},      // past the deck's end: its end
        {-3.0f, -1.0f, 40.0f, 0, 0},      // before its start
        {1500.0f, 2.0f, 1600.0f, 1023, 2},  // a deck longer than the field
        {nan, 5.0f, 40.0f, 0, 5},
    };
    for (const Case& c : cases) {
        // The bridge index sits in bits 20 to 29, the place along the deck in 10 to 19 and the
        // place across in 0 to 9. Ten bits hold up to 1023, so 1500 must be clamped or it would
        // spill into the index.
        const uint32_t key = bridgeDeckKey(3, c.along, c.across, c.length);
        EXPECT_EQ(key >> 30, 3u);
        EXPECT_EQ((key >> 20) & 0x3FFu, 3u) << "the bridge index survives " << c.along;
        EXPECT_EQ((key >> 10) & 0x3FFu, c.x) << c.along;
        EXPECT_EQ(key & 0x3FFu, c.y) << c.across;
    }
}

}  // namespace
