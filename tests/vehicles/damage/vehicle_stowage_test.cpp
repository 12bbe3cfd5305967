// The take list of a vehicle's stowage.
#include <gtest/gtest.h>

#include "../vehicle_test_support.h"
#include "units/supply/ammo_tally.h"
#include "vehicles/damage/vehicle_stowage.h"
#include "weapons/ammunition_table.h"

namespace {

// A rifle round's row (light enough for any limit).
constexpr uint32_t kStowedRound = 3;

TEST(VehicleStowage, OneHundredTwentyRoundsAreOfferedInStepsOfTen) {
    AmmoTally stowage;
    stowage.add(kStowedRound, 120);
    std::vector<TakeListEntry> out;
    ASSERT_EQ(listTakeable({}, stowage, true, 1000.0f, 1000.0f, out), 1);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0].rounds, 120);
    for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].rounds, int32_t(120 - 10 * i)) << i;
}

TEST(VehicleStowage, TheTotalLimitCapsTheCountAndAHeavyPieceIsNeverListed) {
    AmmoTally stowage;
    stowage.add(kStowedRound, 120);
    const float m = ammunitionTableRow(kStowedRound).massKg;
    std::vector<TakeListEntry> out;
    listTakeable({{nullptr, 50.0f}, {nullptr, 5.0f}}, stowage, false, m * 40.5f, 10.0f, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].wholeItem, 1);
    EXPECT_EQ(out[1].rounds, 40);
}

TEST(VehicleStowage, AListThatCannotShrinkEndsAfterFourStalls) {
    // Forty whole items: no coarser count makes the list shorter.
    std::vector<StowedItemView> items(40, StowedItemView{nullptr, 1.0f});
    std::vector<TakeListEntry> out;
    EXPECT_EQ(listTakeable(items, AmmoTally(), true, 100.0f, 100.0f, out), 1 + kTakeListStalls);
    EXPECT_EQ(out.size(), 40u);
}

TEST(VehicleStowage, StepsGrowWithTheCountAndTheLevel) {
    EXPECT_EQ(takeCountStep(25), 1);
    EXPECT_EQ(takeCountStep(26), 2);
    EXPECT_EQ(takeCountStep(250), 10);
    EXPECT_EQ(takeCountStep(50000), 2500);
    EXPECT_EQ(takeCountStep(50001), 5000);
}

}  // namespace

namespace {

// Rounds stowed in one vehicle move with its cargo to another: the take is
// bounded by what the stowage holds, and the emptied vehicle has no stowage left.
TEST(VehicleCargo, StowedRoundsAreTakenAtMostAsHeldAndMoveWithTheCargo) {
    vehicle_test::VehicleScene scene;
    auto from = vehicle_test::makeVehicle(vehicle_test::kTruckRow);
    auto to = vehicle_test::makeVehicle(vehicle_test::kTruckRow);
    from->carriedAmmo.clear();
    to->carriedAmmo.clear();
    EXPECT_FALSE(hasStowage(*from));
    stowAmmunition(*from, 10, 40);
    stowAmmunition(*from, 10, -5);  // nothing: a count below 1 stows nothing
    EXPECT_TRUE(hasStowage(*from));
    EXPECT_EQ(takeStowedAmmunition(*from, 10, 15), 15);
    EXPECT_EQ(takeStowedAmmunition(*from, 10, 100), 25) << "no more than is held";
    stowAmmunition(*from, 12, 30);
    stowAmmunition(*to, 12, 5);
    transferStowageTo(*from, *to);
    EXPECT_FALSE(hasStowage(*from));
    EXPECT_EQ(to->carriedAmmo.count(12), 35);
    transferStowageTo(*from, *from);  // onto itself: nothing moves, nothing is lost
    EXPECT_EQ(to->carriedAmmo.count(12), 35);
}

}  // namespace
