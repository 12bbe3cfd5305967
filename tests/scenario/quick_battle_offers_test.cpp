// What the quick battle set-up offers a nation entry, from the nations'
// purchase categories at the date, and the date its settings choose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/forces/dated_schedule.h"
#include "scenario/quick_battle_offers.h"

namespace {

constexpr uint32_t kUsa = 0, kBritish = 1, kGerman = 9, kItalian = 12;

// Categories count from 1 but are stored from 0, so {kUsa, 4} sets a[0][3]. Everything not listed
// stays zero, which means not open.
ForceAvailability open(std::initializer_list<std::pair<uint32_t, uint32_t>> rowCategories) {
    ForceAvailability a{};
    for (const auto& [row, category] : rowCategories) a[row][category - 1] = 2;
    return a;
}

TEST(QuickBattleOffers, ForceTypesFollowTheCategoriesOpenAtTheDate) {
    // The American row lists category 4 before 1 to show that the result is ordered by category.
    // Its category 8 and the Italian 7 are support and add no force type. All and random are
    // appended only when at least two types remain, so the second group, left with just the German
    // 3, gets neither.
    const ForceAvailability a = open({{kUsa, 4}, {kUsa, 1}, {kUsa, 8}, {kBritish, 2}, {kGerman, 3}, {kItalian, 7}});
    struct Case {
        std::string name;
        uint32_t entry;
        std::vector<int32_t> types;
    };
    const Case cases[] = {
        {"two branches: in category order, then all and random", kUsa, {1, 4, kForceTypeAll, kForceTypeRandom}},
        {"one branch: no all, no random", kBritish, {2}},
        {"support categories alone offer nothing", kItalian, {}},
        {"a nation with nothing open", 5, {}},
        {"random: any nation's branches", kNationEntryRandom, {1, 2, 3, 4, kForceTypeAll, kForceTypeRandom}},
        {"first group: its nations only", kNationEntryGroup0, {1, 2, 4, kForceTypeAll, kForceTypeRandom}},
        {"second group: its nations only", kNationEntryGroup1, {3}},
        {"beyond the entries", kNationEntryCount, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(quickBattleForceTypes(a, c.entry), c.types) << c.name;
}

// An entry for a single nation has the same number as its row, so it covers that row and no other
// nation's.
TEST(QuickBattleOffers, AnEntryCoversItsRowTheGroupsTheirSides) {
    EXPECT_TRUE(nationEntryCovers(kGerman, kGerman));
    EXPECT_FALSE(nationEntryCovers(kGerman, kUsa));
    EXPECT_TRUE(nationEntryCovers(kNationEntryGroup1, kGerman));
    EXPECT_FALSE(nationEntryCovers(kNationEntryGroup0, kGerman));
    EXPECT_TRUE(nationEntryCovers(kNationEntryRandom, kForceRowCount - 1));
    EXPECT_FALSE(nationEntryCovers(kNationEntryRandom, kForceRowCount)) << "no row beyond the table";
}

TEST(QuickBattleOffers, TheSettingsDateIsCountedFromTheEarliestYearAndKeptInRange) {
    int32_t earliest = 0;
    // The expected years are offsets from the installed data's first year, so it is asked for here
    // instead of being written in.
    installedDateRange(&earliest, nullptr);
    int32_t values[kQuickBattleValueCount] = {};
    values[qbvalue::kRegion] = 1;
    values[qbvalue::kYearIndex] = 2;
    values[qbvalue::kMonth] = 7;
    QuickBattleDate d = quickBattleDate(values);
    EXPECT_EQ(d.region, 1u);
    EXPECT_EQ(d.year, earliest + 2);
    EXPECT_EQ(d.month, 7);
    // Each value is brought into range by itself: region 9 becomes 1, year index -4 becomes 0, and
    // month 12 becomes 11 because months count from 0.
    values[qbvalue::kRegion] = 9;
    values[qbvalue::kYearIndex] = -4;
    values[qbvalue::kMonth] = 12;
    d = quickBattleDate(values);
    EXPECT_EQ(d.region, 1u);
    EXPECT_EQ(d.year, earliest);
    EXPECT_EQ(d.month, 11);
    // The lower ends: region -1 and month -3 both become 0.
    values[qbvalue::kRegion] = -1;
    values[qbvalue::kMonth] = -3;
    d = quickBattleDate(values);
    EXPECT_EQ(d.region, 0u);
    EXPECT_EQ(d.month, 0);
}

}  // namespace
