// Daylight by month and the variant-tag and mud columns the game application reads.
#include <gtest/gtest.h>

#include <string>

#include "scenario/mission_tables.h"

namespace {

TEST(MissionTables, DaylightLiesBetweenSunriseAndSunset) {
    struct Case {
        int32_t minute, month;
        bool day;
    } cases[] = {
        {1500, 0, false},  // 60 is before 506
        {700, 12, true},   // a month outside the table takes January's times
        {506, 0, true},   {505, 0, false}, {1078, 0, true}, {1079, 0, false},
        {331, 5, true},   {330, 5, false}, {1235, 5, true}, {1236, 5, false},
        {-720, 6, false},  // the remainder keeps the sign: never daylight
        {720 + 1440 * 3, 6, true},
    };
    for (const Case& c : cases) EXPECT_EQ(isDaylight(c.minute, c.month), c.day) << c.minute << " " << c.month;
    EXPECT_EQ(sunriseMinute(-1), 506);
    EXPECT_EQ(sunsetMinute(11), 996);
}

TEST(MissionTables, SnowRangeMudChanceAndTags) {
    for (uint32_t row = 0; row < 12; ++row) EXPECT_EQ(isGroundConditionInSnowRange(row), row >= 5 && row <= 8) << row;
    const float mud[9] = {0, 0, 0.1f, 0.4f, 1.0f, 0.3f, 0.2f, 0, 0};
    for (uint32_t row = 0; row < 9; ++row) EXPECT_EQ(groundConditionMudChance(row), mud[row]) << row;
    EXPECT_EQ(groundConditionMudChance(9), 0.0f);
    EXPECT_EQ(std::string(regionVariantTag(0)), "");
    EXPECT_EQ(std::string(regionVariantTag(1)), "north");
    EXPECT_EQ(std::string(regionVariantTag(2)), "");
    const char* tags[kForceRowCount] = {"",       "british", "canadian",     "newzealand", "polish", "french", "brazil",
                                        "southafrican", "indian",  "", "", "", "", ""};
    for (uint32_t row = 0; row < kForceRowCount; ++row) EXPECT_EQ(std::string(forceVariantTag(row)), tags[row]) << row;
    EXPECT_EQ(std::string(forceVariantTag(kForceRowCount)), "");
}

TEST(MissionTables, TheDefaultNationOfASideIsItsFirstForceRow) {
    EXPECT_EQ(firstNationOfSide(0), 0);  // usa
    EXPECT_EQ(firstNationOfSide(1), 9);  // german
    EXPECT_EQ(firstNationOfSide(2), 0);  // no such side
    EXPECT_EQ(firstNationOfSide(-1), 0);
    // The Soviet force (row 13) fights beside the first side's nations.
    for (uint32_t row = 0; row < kForceRowCount; ++row)
        EXPECT_EQ(forceSideGroup(row), row < 9 || row == 13 ? 0u : 1u) << row;
    EXPECT_EQ(forceSideGroup(kForceRowCount), 0u);
}

}  // namespace
