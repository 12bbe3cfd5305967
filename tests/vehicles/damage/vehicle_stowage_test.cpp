// The take list of a vehicle's stowage.
#include <gtest/gtest.h>

#include "../vehicle_test_support.h"
#include "core/io/stream.h"
#include "units/supply/ammo_tally.h"
#include "vehicles/damage/vehicle_stowage.h"
#include "weapons/ammunition_table.h"

namespace {

// A rifle round's row (light enough for any limit).
constexpr uint32_t kStowedRound = 3;

// The 120 rounds come back as twelve counts, 120, 110 and so on down to 10. The list ends on the
// last step above nothing, so no entry offers zero rounds.
TEST(VehicleStowage, OneHundredTwentyRoundsAreOfferedInStepsOfTen) {
    AmmoTally stowage;
    stowage.add(kStowedRound, 120);
    std::vector<TakeListEntry> out;
    ASSERT_EQ(listTakeable({}, stowage, true, 1000.0f, 1000.0f, out), 1);
    // The size must hold before the loop below: it fixes the last index at 11, where 120 - 10 * 11
    // gives 10.
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0].rounds, 120);
    for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].rounds, int32_t(120 - 10 * i)) << i;
}

TEST(VehicleStowage, TheTotalLimitCapsTheCountAndAHeavyPieceIsNeverListed) {
    AmmoTally stowage;
    stowage.add(kStowedRound, 120);
    const float m = ammunitionTableRow(kStowedRound).massKg;
    std::vector<TakeListEntry> out;
    // The total limit is forty and a half rounds' mass, so rounding in the division cannot tip the
    // count to 39 or 41. The 50 kg piece is over the 10 kg limit for one piece and drops out,
    // while the 5 kg one stays. With false passed, the rounds get one entry at the cap instead of
    // a run of smaller counts.
    listTakeable({{nullptr, 50.0f}, {nullptr, 5.0f}}, stowage, false, m * 40.5f, 10.0f, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].wholeItem, 1);
    EXPECT_EQ(out[1].rounds, 40);
}

TEST(VehicleStowage, AListThatCannotShrinkEndsAfterFourStalls) {
    // Forty whole items: no coarser count makes the list shorter.
    std::vector<StowedItemView> items(40, StowedItemView{nullptr, 1.0f});
    std::vector<TakeListEntry> out;
    // Each item weighs 1 kg, well within both limits, so all forty stay listed and only the stall
    // count ends the search for a shorter list.
    EXPECT_EQ(listTakeable(items, AmmoTally(), true, 100.0f, 100.0f, out), 1 + kTakeListStalls);
    EXPECT_EQ(out.size(), 40u);
}

// 25 and 50000 are the last counts of their steps: one round more moves 1 to 2 and 2500 to 5000.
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
    // Both start empty, so the counts below come only from what the test stows.
    from->carriedAmmo.clear();
    to->carriedAmmo.clear();
    EXPECT_FALSE(hasStowage(*from));
    stowAmmunition(*from, 10, 40);
    stowAmmunition(*from, 10, -5);  // nothing: a count below 1 stows nothing
    EXPECT_TRUE(hasStowage(*from));
    EXPECT_EQ(takeStowedAmmunition(*from, 10, 15), 15);
    // 40 less the 15 already taken leaves 25, and the return value tells the caller what was
    // really handed over.
    EXPECT_EQ(takeStowedAmmunition(*from, 10, 100), 25) << "no more than is held";
    stowAmmunition(*from, 12, 30);
    stowAmmunition(*to, 12, 5);
    transferStowageTo(*from, *to);
    EXPECT_FALSE(hasStowage(*from));
    // The 30 moved rounds join the 5 already there; a transfer adds to the receiver's count and
    // does not replace it.
    EXPECT_EQ(to->carriedAmmo.count(12), 35);
    transferStowageTo(*from, *from);  // onto itself: nothing moves, nothing is lost
    EXPECT_EQ(to->carriedAmmo.count(12), 35);
}

}  // namespace

namespace {

// The first ammunition rows above and at or below the heavy calibre.
uint32_t firstRowWhere(bool heavy) {
    // Row 0 is passed over so that 0 can mean no such row.
    for (uint32_t t = 1; t < kAmmunitionRows; ++t) {
        const float c = ammunitionTableRow(t).calibreMm;
        // Comparing the test with `heavy` lets one loop serve both sides; a calibre exactly at the
        // limit counts as light. Without the check for zero, a row with no calibre would pass as a
        // light round.
        if (c > 0.0f && (c > kHeavyRoundCalibreMm) == heavy && AmmoTally::isValidType(t)) return t;
    }
    return 0;
}

struct HeavyCase {
    const char* name;
    bool dump;        // the ammunition dump's row (else a truck)
    bool heavyRound;  // a round above 33 mm
    bool viaTransfer; // it comes over from another vehicle's stowage
    bool flagged;
};

class HeavyAmmunition : public ::testing::TestWithParam<HeavyCase> {};

TEST_P(HeavyAmmunition, OnlyTheDumpHoldingAHeavyRoundIsFlagged) {
    const HeavyCase& c = GetParam();
    vehicle_test::VehicleScene scene;
    auto v = vehicle_test::makeVehicle(vehicle_test::kTruckRow, c.dump ? 4 : 3);
    ASSERT_EQ(v->isType271(), c.dump);
    v->carriedAmmo.clear();
    const uint32_t type = firstRowWhere(c.heavyRound);
    ASSERT_NE(type, 0u);
    if (c.viaTransfer) {
        auto from = vehicle_test::makeVehicle(vehicle_test::kTruckRow);
        from->carriedAmmo.clear();
        stowAmmunition(*from, type, 10);
        EXPECT_EQ(from->heavyAmmunition, 0) << "a truck is never flagged";
        transferStowageTo(*from, *v);
    } else {
        stowAmmunition(*v, type, 10);
    }
    EXPECT_EQ(v->heavyAmmunition, c.flagged ? 1 : 0);
    // The call returns false in every case, either because the flag is already set or because this
    // vehicle does not earn it.
    EXPECT_FALSE(checkHeavyAmmunition(*v)) << "set once, the flag is not set again";
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, HeavyAmmunition,
    ::testing::Values(HeavyCase{"dump_with_a_heavy_round", true, true, false, true},
                      HeavyCase{"dump_with_light_rounds", true, false, false, false},
                      HeavyCase{"truck_with_a_heavy_round", false, true, false, false},
                      HeavyCase{"heavy_rounds_moved_into_the_dump", true, true, true, true},
                      HeavyCase{"light_rounds_moved_into_the_dump", true, false, true, false}),
    [](const ::testing::TestParamInfo<HeavyCase>& i) { return std::string(i.param.name); });

TEST(HeavyAmmunitionRecord, TheFlagIsSavedInTheByteOlderFilesLeaveZero) {
    vehicle_test::VehicleScene scene;
    auto dump = vehicle_test::makeVehicle(vehicle_test::kTruckRow, 4);
    dump->carriedAmmo.clear();
    stowAmmunition(*dump, firstRowWhere(true), 3);
    ASSERT_EQ(dump->heavyAmmunition, 1);
    // The heavy rounds are still aboard when 0 is saved, so reading 0 back shows that the stored
    // byte decides, not a fresh look at the load.
    for (uint8_t flag : {uint8_t(1), uint8_t(0)}) {
        dump->heavyAmmunition = flag;
        MemoryStream s(4096);
        dump->save(s);
        s.rewind();
        bool ok = false;
        Vehicle back(s, Vehicle::kNewestSavedRecord, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back.heavyAmmunition, flag);
    }
}

uint32_t stowageTestCategory(uint32_t type) { return type % 8; }

TEST(StowageByCategory, CountsStowedRoundsAndLoadedWeaponsAndClearsOnlyWhenAsked) {
    vehicle_test::VehicleScene scene;
    // The facts are shared by the whole program, so they are put back at the end. The checks in
    // between use EXPECT, which carries on after a failure; a failed ASSERT would return before
    // the restore.
    const AmmoTypeFacts kept = ammoTypeFacts;
    ammoTypeFacts.category = stowageTestCategory;
    auto v = vehicle_test::makeVehicle(vehicle_test::kTruckRow);
    v->carriedAmmo.clear();
    v->carriedAmmo.add(10, 40);  // category 2
    v->carriedAmmo.add(11, 5);   // category 3
    // The sevens are leftovers that clearing must wipe even in categories without rounds. The
    // second call does not clear, so category 2 goes from 40 to 80.
    uint64_t out[kStowageCategories] = {7, 7, 7, 7, 7, 7, 7, 7};
    sumStowageByCategory(*v, out, true);
    const uint64_t cleared[kStowageCategories] = {0, 0, 40, 5, 0, 0, 0, 0};
    for (size_t c = 0; c < kStowageCategories; ++c) EXPECT_EQ(out[c], cleared[c]) << c;
    sumStowageByCategory(*v, out, false);
    EXPECT_EQ(out[2], 80u) << "added to what was there";
    EXPECT_EQ(out[0], 0u);
    ammoTypeFacts = kept;
}

}  // namespace
