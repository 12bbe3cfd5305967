// The detail panel's ratings and reports.
#include <gtest/gtest.h>

#include "battleview/panels/detail_reports.h"
#include "battleview/panels/team_detail_panel.h"
#include "units/supply/ammo_tally.h"

namespace {

// Up to 999 the number is written out. Above that the thousands are cut off, not rounded, and the
// > marks the lost rest: 1500 gives ">1k".
TEST(DetailReports, RoundsAboveNineHundredNinetyNineShowInThousands) {
    EXPECT_EQ(reportRoundsText(999, "k"), "999");
    EXPECT_EQ(reportRoundsText(1500, "k"), ">1k");
    EXPECT_EQ(reportRoundsText(12000, "k"), ">12k");
    EXPECT_EQ(reportRoundsText(0, "k"), "0");
}

// A higher level is a better condition. 0.99 still gives level 1; level 0 begins at a damage of
// 1.0 and also holds beyond it, as 1.5 shows.
TEST(DetailReports, ConditionLevelsOfDamage) {
    struct Case {
        float damage;
        uint32_t level;
    } cases[] = {{0.0f, 4}, {0.2f, 3}, {0.5f, 2}, {0.7f, 1}, {0.99f, 1}, {1.0f, 0}, {1.5f, 0}};
    for (const Case& c : cases) EXPECT_EQ(conditionLevelOfDamage(c.damage), c.level) << c.damage;
    EXPECT_STREQ(conditionImageName(0), "def poor");
    EXPECT_STREQ(conditionImageName(4), "def excellent");
}

// Ratings run from 0 to 5, with 5 the best. Speed and power rate higher as they grow, while ground
// pressure and weight rate lower. The pairs around a step fix its place, such as 7.1 and 7.2 for
// speed. Half strength, 4 of 8, is 2.5 on this scale and must come out as 3.
TEST(DetailReports, VehicleAndWeaponRatings) {
    EXPECT_EQ(speedRating(7.1f), 0);
    EXPECT_EQ(speedRating(7.2f), 1);
    EXPECT_EQ(speedRating(22.4f), 5);
    EXPECT_EQ(powerRating(10.0f), 0);
    EXPECT_EQ(powerRating(21.9f), 4);
    EXPECT_EQ(groundPressureRating(50.0f), 0);
    EXPECT_EQ(groundPressureRating(8.9f), 5);
    EXPECT_EQ(turningRating(18.0f, 1.0f), 0);
    EXPECT_EQ(turningRating(16.0f, 4.0f), 5) << "8 m after the steering";
    EXPECT_EQ(weaponWeightRating(12.0f, true), 5) << "a weapon of 12 kg that men carry";
    EXPECT_EQ(weaponWeightRating(39.0f, true), 4);
    // The flag selects another weight scale: 599 kg still rates 2 for a weapon that is not carried
    // by men.
    EXPECT_EQ(weaponWeightRating(599.0f, false), 2);
    EXPECT_EQ(weaponWeightRating(2500.0f, false), 0);
    EXPECT_EQ(strengthRating(8, 8), 5);
    EXPECT_EQ(strengthRating(4, 8), 3);
    EXPECT_EQ(strengthRating(5, 0), 0) << "a formation that counted nobody";
}

// A maximum of 5000 counts as open-ended and is written as a plus after the minimum. A minimum of
// 0 is left out, and with both at once there is nothing to print, hence no value.
TEST(DetailReports, TheRangeLineOfAWeapon) {
    EXPECT_FALSE(weaponRangeText(0.0f, 5000.0f, "Range", "m").has_value());
    EXPECT_EQ(weaponRangeText(50.0f, 5000.0f, "Range", "m").value(), "Range:50m+");
    EXPECT_EQ(weaponRangeText(50.0f, 3000.0f, "Range", "m").value(), "Range:50-3000m");
    EXPECT_EQ(weaponRangeText(0.0f, 800.0f, "Range", "m").value(), "Range:800m");
    EXPECT_EQ(detailTimeText(59, "s", "min"), "59 s");
    EXPECT_EQ(detailTimeText(90, "s", "min"), "1.5 min");
}

TEST(DetailReports, TenAmmunitionTypesShowTheFirstNineInTheirOrder) {
    std::vector<AmmunitionReportEntry> entries;
    // Even types get source 0 and odd ones source 1, and the calibre equals the type. Sorted, that
    // gives 10, 8, 6, 4, 2 and then 9, 7, 5, 3, 1; the cut to nine drops type 1.
    for (uint32_t t = 1; t <= 10; ++t) entries.push_back({t, 10, t % 2 ? 1u : 0u, float(t), 0});
    sortAmmunitionReport(entries);
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[0].source, 0u) << "ready first";
    EXPECT_EQ(entries[0].type, 10u) << "the largest calibre first";
    EXPECT_EQ(entries[4].source, 0u);
    EXPECT_EQ(entries[5].source, 1u);
    EXPECT_EQ(entries[5].type, 9u);
}

TEST(DetailReports, ADestroyedComponentSortsFirst) {
    std::vector<DamageReportEntry> entries = {
        {"engine", 4, 4, false}, {"gun", 2, 0, false}, {"track", 9999, 2, false}, {"radio", 3, 4, true},
        {"aerial", 3, 4, false}};
    // The level, the third value, decides first, then the code, then the name. So the track comes
    // second in spite of its code 9999, and the engine last because its code 4 follows the 3 of
    // the aerial and the radio.
    sortDamageReport(entries);
    EXPECT_EQ(entries[0].name, "gun");
    EXPECT_EQ(entries[1].name, "track");
    EXPECT_EQ(entries[2].name, "aerial") << "same level and code: by name";
    EXPECT_EQ(entries[3].name, "radio");
    EXPECT_EQ(entries[4].name, "engine");
}

}  // namespace

namespace {

// The level rises at a quarter, a half, three quarters and the whole of the penetration: 2.9 of 12
// is 0.24 and gives 0, 400 of 500 is 0.8 and gives 3. A penetration of 0 must give level 0 too,
// although it leaves no share to work out.
TEST(DetailReports, ProtectionLevelsByTheShareOfTheThreatsPenetrationTheArmourStops) {
    struct Case {
        float armour, penetration;
        uint32_t level;
    } cases[] = {
        {0.0f, 12.0f, 0},     {-1.0f, 12.0f, 0},   // no armour: poor
        {2.9f, 12.0f, 0},     {3.0f, 12.0f, 1},    // a quarter of a bullet's
        {6.0f, 12.0f, 2},     {9.0f, 12.0f, 3},    {11.9f, 12.0f, 3},
        {12.0f, 12.0f, 4},    {80.0f, 12.0f, 4},   // stops it: excellent
        {80.0f, 500.0f, 0},   {400.0f, 500.0f, 3}, // a missile goes through most
        {50.0f, 0.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(protectionLevel(c.armour, c.penetration), c.level) << c.armour << " against " << c.penetration;
    // The rows weaken in their order: a missile pierces most, a bullet least.
    for (int32_t t = 1; t < kProtectionThreats; ++t)
        EXPECT_LT(protectionThreats[t].penetrationMm, protectionThreats[t - 1].penetrationMm);
}

TEST(DetailReports, AVehiclesReadyRoundsComeBeforeItsCarriedOnesAndThousandsShowShort) {
    AmmoTally ready, carried;
    ready.add(7, 1500);
    ready.add(3, 999);
    carried.add(2, 40);
    std::vector<AmmunitionReportEntry> entries;
    // The carried rounds are appended first on purpose of the check: the ready ones can then lead
    // the list only through the sort.
    appendAmmunitionEntries(carried, 1, entries);
    appendAmmunitionEntries(ready, 0, entries);
    sortAmmunitionReport(entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].source, 0u);
    EXPECT_EQ(entries[1].source, 0u);
    EXPECT_EQ(entries[2].source, 1u);
    EXPECT_EQ(entries[2].type, 2u);
    EXPECT_EQ(entries[2].rounds, 40);
    int32_t thousands = 0;
    for (const AmmunitionReportEntry& e : entries)
        if (e.rounds == 1500) {
            EXPECT_EQ(reportRoundsText(e.rounds, "k"), ">1k");
            ++thousands;
        } else if (e.rounds == 999) {
            EXPECT_EQ(reportRoundsText(e.rounds, "k"), "999");
        }
    // Without this count the loop above would pass silently if the entry of 1500 rounds were
    // missing.
    EXPECT_EQ(thousands, 1);
    // Nothing anywhere: no entries (the report shows its single grey line).
    AmmoTally empty;
    std::vector<AmmunitionReportEntry> none;
    appendAmmunitionEntries(empty, 0, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
