/*
 * Checks how hatches are set in motion and brought to rest, both for a whole vehicle and for a
 * single crew station. Orders only change a hatch's state to opening or closing and note the start
 * time; finishHatchMovements then puts every moving hatch straight to its end position. A station
 * reaches its hatch through the access point of its crew position, where 255 means it has none.
 */
#include <gtest/gtest.h>

#include "../vehicle_test_support.h"

namespace {

using namespace vehicle_test;

TEST(VehicleHatchOps, OpeningMovesOnlyDoorsAndRamps) {
    VehicleScene scene;
    auto halftrack = makeVehicle(kHalftrackRow);
    auto tank = makeVehicle(kMediumTankRow);
    halftrack->setHatches(true);
    tank->setHatches(true);
    EXPECT_EQ(halftrack->hatches[0].state, HatchMotion::Opening);  // the rear door
    for (const HatchState& h : tank->hatches) EXPECT_EQ(h.state, HatchMotion::Closed);
}

TEST(VehicleHatchOps, ClosingSparesTheHatchOfASeatedCrewman) {
    VehicleScene scene;
    auto tank = makeVehicle(kMediumTankRow);
    for (HatchState& h : tank->hatches) h.state = HatchMotion::Open;
    // No soldier exists at this address; it only makes the station count as occupied and must
    // never be read through.
    tank->stations[0].occupant = reinterpret_cast<Soldier*>(uintptr_t(0x1000));  // the commander
    tank->setHatches(false);
    EXPECT_EQ(tank->hatches[0].state, HatchMotion::Open);
    for (size_t i = 1; i < tank->hatches.size(); ++i) {
        EXPECT_EQ(tank->hatches[i].state, HatchMotion::Closing) << i;
        EXPECT_EQ(tank->hatches[i].startTime, clockMs);
    }
}

TEST(VehicleHatchOps, PhaseEndSettlesEveryHatch) {
    VehicleScene scene;
    auto tank = makeVehicle(kMediumTankRow);
    EXPECT_TRUE(tank->allHatchesShut());
    tank->hatches[0].state = HatchMotion::Opening;
    tank->hatches[1].state = HatchMotion::Closing;
    tank->hatches[1].angle = 0.4f;
    EXPECT_FALSE(tank->allHatchesShut());
    tank->finishHatchMovements();
    EXPECT_EQ(tank->hatches[0].state, HatchMotion::Open);
    // The table gives the angle in degrees while the hatch state holds radians, hence the factor.
    EXPECT_NEAR(tank->hatches[0].angle, hatchKindRow(tank->type->hatches[0].kind).angleDegrees * 0.017453292f, 1e-6f);
    EXPECT_EQ(tank->hatches[1].state, HatchMotion::Closed);
    EXPECT_EQ(tank->hatches[1].angle, 0.0f);
}

TEST(VehicleHatchOps, StationsOpenTheirOwnHatch) {
    VehicleScene scene;
    auto tank = makeVehicle(kMediumTankRow);
    EXPECT_EQ(tank->accessPointOfPosition({23, 0}, true), 2);  // the driver's
    EXPECT_EQ(tank->accessPointOfPosition({23, 0}, false), 255);  // without the further words
    EXPECT_EQ(tank->accessPointOfPosition({18, 0}, true), 255);  // the gunner has none
    EXPECT_TRUE(tank->openStationHatch(tank->stations[3]));
    EXPECT_EQ(tank->hatches[2].state, HatchMotion::Opening);
    // False means that nothing was set in motion, not that the station lacks a hatch. An opening
    // hatch can still be turned back halfway, as the closing order below does, and a closing one
    // still counts as usable.
    EXPECT_FALSE(tank->openStationHatch(tank->stations[3]));  // already opening
    EXPECT_FALSE(tank->openHatchOf(tank->stations[1]));        // the gunner's position names none
    EXPECT_TRUE(tank->setStationHatch(tank->stations[3], false));
    EXPECT_EQ(tank->hatches[2].state, HatchMotion::Closing);
    EXPECT_TRUE(tank->isAccessPointUsable(2));
    EXPECT_FALSE(tank->isAccessPointUsable(255));
    EXPECT_FALSE(tank->isAccessPointUsable(-1));
}

}  // namespace
