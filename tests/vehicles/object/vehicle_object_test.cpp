/*
 * Builds vehicles from type rows and checks the state they start in, then how hatches, fires, size
 * classes, identifiers, mount arcs and crew seats behave. A VehicleScene is created ahead of
 * makeVehicle, and the tests count on identifiers starting from 1 within it. Times are measured
 * against the shared clockMs, so motions and fires are set up relative to it. Where a test needs
 * odd dimensions it edits a local copy of a type row and leaves the shared table alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../vehicle_test_support.h"
#include "vehicles/crew/crew_station.h"

namespace {

using namespace vehicle_test;

constexpr float kObjDeg = 0.017453292f;

// The state vectors must match the type row's counts, since a part is addressed by its index in
// the row. The mount's starting elevation comes from its arc: -10 to 25 has centre 7.5 and
// half-width 17.5, and 7.5 - 17.5 / 4 = 3.125.
TEST(VehicleObject, ARosterTankIsBuiltReady) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    const VehicleType& t = vehicleTypeRow(kMediumTankRow);
    EXPECT_EQ(v->id(), 1u);
    EXPECT_EQ(vehicleRegistry.find(1), v.get());
    EXPECT_EQ(v->condition, 0u);
    EXPECT_EQ(v->locations.size(), locationCount(t));
    EXPECT_EQ(v->stations.size(), crewPositionCount(t));
    EXPECT_EQ(v->components.size(), componentCount(t));
    ASSERT_EQ(v->hatches.size(), hatchCount(t));
    for (const HatchState& h : v->hatches) EXPECT_EQ(h.state, HatchMotion::Closed);
    for (const CrewStation& s : v->stations) {
        EXPECT_EQ(s.occupant, nullptr);
        EXPECT_EQ(s.posture, kPostureSeated);
        EXPECT_EQ(s.lastPose, -1);
    }
    // The gun mount (elevation -10..+25) starts at c - h/4 = 3.125 degrees.
    EXPECT_NEAR(v->locations[2].elevation, 3.125f * kObjDeg, 1e-6f);
    EXPECT_TRUE(v->locations[3].armed);  // the main gun
    EXPECT_FALSE(v->locations[1].armed);  // the turret carries no weapon of its own
    EXPECT_EQ(v->locations[1].station, 1);  // worked by the gunner
    EXPECT_EQ(v->stowedAmmo.count(21), 50);
    EXPECT_FLOAT_EQ(v->speedFactor, 1.0f);
    // The smoke discharger took its charges from the store.
    const int32_t smoke = componentIndex(kMediumTankRow, 95, 0, 0);
    ASSERT_GE(smoke, 0);
    // The four charges in the discharger have already been taken out of the store, so the 4 left
    // under key 9 are what remains after loading.
    EXPECT_EQ(v->components[size_t(smoke)].charges, 4u);
    EXPECT_EQ(v->chargeStores.at(9), 4);
}

TEST(VehicleObject, AmmunitionColumnsScaleTheLists) {
    VehicleScene scene;
    // Both vehicles share creation state 3 and differ in the ammunition column alone: 700 x 0.4 =
    // 280 in the racks and 1200 x 0.2 = 240 in the other lists.
    auto full = makeVehicle(kHalftrackRow, 3, 4);
    auto least = makeVehicle(kHalftrackRow, 3, 0);
    EXPECT_EQ(full->stowedAmmo.count(7), 700);  // the heavy machine gun's .50 rounds
    EXPECT_EQ(full->carriedAmmo.count(3), 1200);
    EXPECT_EQ(least->stowedAmmo.count(7), 280);   // racks at 40 %
    EXPECT_EQ(least->carriedAmmo.count(3), 240);  // the other lists at 20 %
}

TEST(VehicleObject, CreationStatesShapeTheVehicle) {
    VehicleScene scene;
    // The second argument is the creation state: 0 burns, 1 is a wreck without fire, 2 cannot move
    // but is otherwise in order, and 4 turns into an ammunition dump.
    auto burning = makeVehicle(kMediumTankRow, 0);
    EXPECT_TRUE(burning->isBurning());
    EXPECT_EQ(burning->condition, 3u);
    EXPECT_EQ(burning->abandoned, 1);
    EXPECT_TRUE(burning->stowedAmmo.empty());
    EXPECT_FALSE(burning->isTargetFor(0, false, 0));

    auto wreck = makeVehicle(kMediumTankRow, 1);
    EXPECT_FALSE(wreck->isBurning());
    EXPECT_EQ(wreck->condition, 3u);
    // Hatches open by chance, so either state is right, but none may already be fully open or
    // closing.
    for (const HatchState& h : wreck->hatches)
        EXPECT_TRUE(h.state == HatchMotion::Closed || h.state == HatchMotion::Opening);

    auto stuck = makeVehicle(kMediumTankRow, 2);
    EXPECT_FLOAT_EQ(stuck->speedFactor, 0.0f);
    // Full damage to this component is what takes the speed factor to zero, while the vehicle's
    // condition stays 0.
    EXPECT_FLOAT_EQ(stuck->components[size_t(componentIndex(kMediumTankRow, 103, 0, 0))].damage, 1.0f);
    EXPECT_EQ(stuck->mobilityStatus(), 2u);
    EXPECT_EQ(stuck->condition, 0u);

    auto dump = makeVehicle(kMediumTankRow, 4);
    // The row asked for is replaced by the dump's own, so code that keeps the requested row would
    // be wrong about this vehicle.
    EXPECT_EQ(dump->typeRow(), kAmmoDumpRow);
    EXPECT_TRUE(dump->stowedAmmo.empty());
    EXPECT_TRUE(dump->chargeStores.empty());
    EXPECT_EQ(dump->mobilityStatus(), 3u);
}

TEST(VehicleObject, KnockingOutOpensHatchesByChance) {
    VehicleScene scene;
    auto all = makeVehicle(kMediumTankRow);
    // Chances of 1 and 0 take the randomness out. The vehicle is knocked out and abandoned even at
    // 0, so the chance governs the hatches and not the outcome.
    all->knockOutCrewRandomly(1.0f);
    for (const HatchState& h : all->hatches) EXPECT_EQ(h.state, HatchMotion::Opening);
    auto none = makeVehicle(kMediumTankRow);
    none->knockOutCrewRandomly(0.0f);
    EXPECT_EQ(none->condition, 3u);
    EXPECT_EQ(none->abandoned, 1);
    for (const HatchState& h : none->hatches) EXPECT_EQ(h.state, HatchMotion::Closed);
}

TEST(VehicleObject, BurningIntensityCountsSpots) {
    VehicleScene scene;
    Vehicle v;
    struct Case {
        uint32_t burning, spent;
        bool burns;
        float intensity;
    };
    for (const Case& c : {Case{9, 0, true, 1.0f}, Case{3, 2, true, 0.5f}, Case{0, 4, false, 0.0f}}) {
        v.fireSpots.clear();
        for (uint32_t i = 0; i < c.burning; ++i) v.fireSpots.push_back({clockMs - 10, clockMs + 10});
        // A spot that ends exactly at clockMs no longer burns; the end time is exclusive. Three
        // burning spots give 0.5 and nine give 1.0, not 1.5.
        for (uint32_t i = 0; i < c.spent; ++i) v.fireSpots.push_back({clockMs - 10, clockMs});
        // Starts at an impossible value, so the 0 expected of a vehicle that is not burning has to
        // be written by the call.
        float intensity = -1.0f;
        EXPECT_EQ(v.isBurning(&intensity), c.burns);
        EXPECT_FLOAT_EQ(intensity, c.intensity);
    }
}

TEST(VehicleObject, SizeClassFollowsTheHeight) {
    VehicleType t = vehicleTypeRow(1);
    Vehicle v;
    // Points at the local copy, so changing the height in the loop reaches the vehicle without
    // touching the shared table.
    v.type = &t;
    // The heights sit on both sides of the class limits: 1.4 is still class 1 and 1.41 is class 2,
    // 2.17 is class 2 and 2.18 is class 3.
    const std::pair<float, uint32_t> cases[] = {{1.4f, 1}, {1.41f, 2}, {2.17f, 2}, {2.18f, 3}, {2.635f, 4}, {3.0f, 4}};
    for (const auto& [height, cls] : cases) {
        t.sizeHeight = height;
        EXPECT_EQ(v.sizeClass(), cls) << height;
    }
}

TEST(VehicleObject, HatchRequestsActOnlyAgainstTheirMotion) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    struct Case {
        HatchMotion from;
        bool open;
        bool acts;
        HatchMotion to;
    };
    const Case cases[] = {
        {HatchMotion::Closed, true, true, HatchMotion::Opening},   {HatchMotion::Closing, true, true, HatchMotion::Opening},
        {HatchMotion::Open, true, false, HatchMotion::Open},       {HatchMotion::Opening, false, true, HatchMotion::Closing},
        {HatchMotion::Closed, false, false, HatchMotion::Closed},  {HatchMotion::Open, false, true, HatchMotion::Closing},
    };
    for (const Case& c : cases) {
        v->hatches[0].state = c.from;
        // A marker time: a request that does nothing must leave it at 1, and one that acts must
        // restart the motion from clockMs. A hatch already moving the wrong way is turned round.
        v->hatches[0].startTime = 1;
        EXPECT_EQ(v->setHatchState(0, c.open), c.acts);
        EXPECT_EQ(v->hatches[0].state, c.to);
        EXPECT_EQ(v->hatches[0].startTime, c.acts ? clockMs : 1u);
    }
    EXPECT_FALSE(v->setHatchState(-1, true));
    EXPECT_FALSE(v->setHatchState(99, true));
}

TEST(VehicleObject, IdentifiersCountFromOnePerBattleAndPassLoadedOnes) {
    VehicleScene scene;
    auto a = makeVehicle(kJeepRow);
    auto b = makeVehicle(kJeepRow);
    EXPECT_EQ(a->id(), 1u);
    EXPECT_EQ(b->id(), 2u);
    b.reset();
    EXPECT_EQ(vehicleRegistry.find(2), nullptr);
    clearAllIdRegistries();
    Vehicle loaded;
    // Adopting 40 must push the counter past it, or a vehicle made later could be given an
    // identifier that a loaded one holds.
    loaded.idHandle.adopt(40, &loaded);
    auto next = makeVehicle(kJeepRow);
    EXPECT_GE(next->id(), 41u);
}

TEST(VehicleObject, GroundExitClearsTheSideOfTheHull) {
    VehicleScene scene;
    // A 3 m wide vehicle: the exit lies on the positive side past 2.3 m.
    VehicleType wide = vehicleTypeRow(kHalftrackRow);
    wide.width = 3.0f;
    Vehicle v;
    v.type = &wide;
    v.setUpModelAndSystems(false, 0);
    ASSERT_FALSE(v.hatches.empty());
    const SeatPoint& exit = v.hatches[0].groundPoint;
    // Half of 3 m puts the hull's side at 1.5, so the exit stands 0.8 to 0.95 m clear of it. A
    // heading of 270 degrees looks back along negative y.
    EXPECT_GT(exit.position.y, 2.3f);
    EXPECT_LT(exit.position.y, 2.45f);
    EXPECT_NEAR(exit.heading, 1.5f * 3.1415927f, 1e-4f);  // facing back to the seat
}

TEST(VehicleMountClamp, ArcsClampAsTheirLimitsSay) {
    struct Case {
        float centre, half, angleDeg;
        bool changed;
        float resultDeg;
    };
    // Angles run from 0 to 360 and clamp to the nearer edge: 200 is 130 degrees from 330 but 170
    // from 30, so it goes to 330. A half-width of 200 covers the full circle, and a negative one
    // collapses to the centre.
    const Case cases[] = {
        {0, 30, 40, true, 30},   {0, 30, 340, false, 340}, {0, 30, 300, true, 330}, {0, 30, 200, true, 330}, {0, 30, 10, false, 10},
        {0, 200, 100, false, 100}, {90, 30, 130, true, 120}, {90, 30, 30, true, 60}, {0, -5, 3, true, 0},
    };
    for (const Case& c : cases) {
        float a = c.angleDeg * kObjDeg;
        EXPECT_EQ(clampToArc({c.centre, c.half}, a), c.changed) << c.centre << " " << c.half << " " << c.angleDeg;
        EXPECT_NEAR(a, c.resultDeg * kObjDeg, 1e-5f) << c.angleDeg;
    }
    float s = 40.0f * kObjDeg;
    EXPECT_TRUE(clampToArcSigned({0, 30}, s));
    EXPECT_NEAR(s, 30.0f * kObjDeg, 1e-6f);
    // The signed form keeps the result at -30 where clampToArc would give 330. With a half-width
    // of 180 nothing is clamped.
    s = -40.0f * kObjDeg;
    EXPECT_TRUE(clampToArcSigned({0, 30}, s));
    EXPECT_NEAR(s, -30.0f * kObjDeg, 1e-6f);
    s = 2.0f;
    EXPECT_FALSE(clampToArcSigned({0, 180}, s));
}

TEST(VehicleCrewStation, SeatingAndExposure) {
    VehicleScene scene;
    auto tank = makeVehicle(kMediumTankRow);
    // A made-up address that serves for comparing pointers. The station calls used here must not
    // read through it.
    Soldier* const someone = reinterpret_cast<Soldier*>(uintptr_t(0x1000));
    CrewStation& driver = tank->stations[3];
    driver.seat(someone, *tank, 5);
    EXPECT_EQ(driver.mode, 2);  // clamped
    EXPECT_EQ(driver.occupant, someone);
    EXPECT_EQ(tank->stationOf(someone), &driver);
    // A closed-down hull seat under a main turret is covered in the mode-0 test.
    driver.setMode(0);
    EXPECT_FALSE(driver.exposesOccupant(*tank, true));
    // A stored pose shows the occupant.
    driver.lastPose = 40;
    EXPECT_TRUE(driver.exposesOccupant(*tank, false));
    driver.lastPose = 0;
    EXPECT_FALSE(driver.exposesOccupant(*tank, false));  // no task
    driver.hasTask = 1;
    driver.task.kind = kTaskChangingMode;
    driver.task.targetMode = 1;
    driver.setMode(1);
    EXPECT_TRUE(driver.exposesOccupant(*tank, false));  // head-out pose of mode 1
    // On replay the recorded flag decides.
    scene.world.replays = true;
    // The state left by the lines above would show the driver, so a false result proves that the
    // recorded flag wins over the live one.
    driver.visibility = 1;
    EXPECT_FALSE(driver.exposesOccupant(*tank, false));
    EXPECT_TRUE(driver.isAvailable(false));
}

TEST(VehicleCrewStation, SeatPointMovesBetweenModesWhileChanging) {
    VehicleScene scene;
    CrewStation s;
    s.seatPoints[0].position = Vec3(0, 0, 0);
    s.seatPoints[1].position = Vec3(0, 0, 1);
    s.occupant = reinterpret_cast<Soldier*>(uintptr_t(0x1000));
    s.hasTask = 1;
    s.task.kind = kTaskChangingMode;
    s.task.targetMode = 1;
    s.transition.periodMs = 400;
    s.transition.startMs = clockMs;
    // 100 of 400 ms is a quarter of the way from height 0 to 1. At 900 ms the share is held at 1,
    // and once the task is gone the seat of the current mode is returned unblended.
    EXPECT_FLOAT_EQ(s.seatPoint(clockMs + 100).position.z, 0.25f);
    EXPECT_FLOAT_EQ(s.seatPoint(clockMs + 900).position.z, 1.0f);
    s.hasTask = 0;
    EXPECT_FLOAT_EQ(s.seatPoint(clockMs + 100).position.z, 0.0f);
}

}  // namespace
