/*
 * Checks answers drawn from a vehicle's present state: where its turret points, whether a gun has
 * its crew at their posts, and how far the vehicle's motion disturbs the aim. The tests make a
 * vehicle, set the fields that matter and ask again. Angles are in radians, and a turret's
 * traverse is added to the hull's heading.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../vehicle_test_support.h"

namespace {

using namespace vehicle_test;

TEST(VehicleStateQueries, TurretHeadingFallsBackToTheHull) {
    VehicleScene scene;
    EXPECT_EQ(turretLocationIndex(kTruckRow), -1);
    EXPECT_EQ(turretLocationIndex(kMediumTankRow), 1);
    auto truck = makeVehicle(kTruckRow);
    truck->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.5f);
    EXPECT_NEAR(truck->turretHeading(), truck->heading(), 1e-6f);
    auto tank = makeVehicle(kMediumTankRow);
    tank->locations[1].traverse = 1.0f;
    EXPECT_NEAR(tank->turretHeading(), tank->heading() + 1.0f, 1e-5f);
}

TEST(VehicleStateQueries, MountsNeedTheirNamedCrew) {
    VehicleScene scene;
    auto tank = makeVehicle(kMediumTankRow);
    // An address that only marks a seat as taken; nothing may read through it.
    Soldier* const someone = reinterpret_cast<Soldier*>(uintptr_t(0x1000));
    // The main gun: gunner (station 1) and loader (station 2).
    EXPECT_FALSE(tank->isMountCrewed(0, false));
    tank->stations[1].occupant = someone;
    EXPECT_FALSE(tank->isMountCrewed(0, false));
    EXPECT_FALSE(tank->isMountCrewed(0, true));
    tank->stations[2].occupant = someone;
    EXPECT_TRUE(tank->isMountCrewed(0, false));
    tank->stations[2].posture = 20;  // standing up: not at the gun
    EXPECT_FALSE(tank->isMountCrewed(0, false));
    EXPECT_FALSE(tank->isMountCrewed(-1, false));
}

TEST(VehicleStateQueries, AStillVehicleDoesNotDisturbItsAim) {
    VehicleScene scene;
    auto tank = makeVehicle(kMediumTankRow);
    tank->sway.value = Quaternion::fromAxisAngle(Vec3(1, 0, 0), 0.02f);
    // The sway is already set, but without velocity the answer is exactly 0.
    EXPECT_EQ(tank->aimDisturbance(0, 1.0f), 0.0f);
    tank->WorldObject::velocity = Vec3(3, 0, 0);
    EXPECT_NEAR(tank->aimDisturbance(0, 0.0f), 0.02f * 1.8f, 1e-4f);           // the sway angle, class 0
    EXPECT_NEAR(tank->aimDisturbance(7, 0.0f), 0.02f * 0.05f, 1e-5f);          // a stabilised gun
    tank->sway.value = Quaternion::identity();
    // Without sway a moving vehicle still wobbles by 0.8 degrees: 0.01396 times 1.8 is about
    // 0.0251.
    EXPECT_NEAR(tank->aimDisturbance(0, 1.0f), 0.013962634f * 1.8f, 1e-6f);   // the least wobble
    // A row outside the table is answered with class 0.
    EXPECT_EQ(stabilisationRow(99).cls, 0u);
}

}  // namespace
