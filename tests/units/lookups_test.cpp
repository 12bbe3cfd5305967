/*
 * Checks the lookups that dress, rate and name units: date windows, uniform variants, nation and
 * dump names, quality draws, dated values and unit names. The first group reads fixed tables and
 * needs no setup. The naming tests go through the global active text database, so their fixture
 * swaps in a small one of its own and puts the old one back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "core/text/text_database.h"
#include "units/tables/unit_lookups.h"

namespace {

TEST(UnitLookupsTest, DateWindows) {
    // Start month and year, then end month and year. Year 0 means every year, and a start month
    // after the end month wraps over New Year, so 10 to 2 covers October to February.
    const DateWindow winter{10, 0, 2, 0};
    for (int32_t m : {10, 11, 12, 1, 2}) EXPECT_TRUE(winter.contains(m, 1943)) << m;
    EXPECT_FALSE(winter.contains(5, 1943));
    // With years given, both end months are included: October 1944 is the first month inside and
    // February 1945 the last.
    const DateWindow dated{10, 1944, 2, 1945};
    EXPECT_TRUE(dated.contains(12, 1944));
    EXPECT_TRUE(dated.contains(2, 1945));
    EXPECT_FALSE(dated.contains(3, 1945));
    EXPECT_FALSE(dated.contains(9, 1944));
}

TEST(UnitLookupsTest, UniformVariants) {
    // An unknown id falls back to index 1. Ids and indexes differ: id 5 is at index 15.
    EXPECT_EQ(uniformVariantIndexOfId(9999), 1u);
    EXPECT_EQ(uniformVariantIndexOfId(22), 2u);
    EXPECT_EQ(uniformVariantIndexOfId(5), 15u);
    // A German unit in January finds the every-winter variant first.
    EXPECT_EQ(findUniformVariant(9, 1, 1, 1945, 0, 0, 0), 1u);
    // A nonzero sixth argument names the row wanted and wins over the one the date search finds
    // first.
    EXPECT_EQ(findUniformVariant(9, 1, 1, 1945, 0, 2, 0), 2u);
    // Rows 23 and 24 only when named.
    for (int32_t m = 1; m <= 12; ++m) {
        const uint32_t row = findUniformVariant(0, 5, m, 1944, 0, 0, 0);
        EXPECT_NE(row, 23u);
        EXPECT_NE(row, 24u);
    }
    EXPECT_EQ(findUniformVariant(0, 5, 6, 1944, 0, 23, 0), 23u);
    EXPECT_EQ(findUniformVariant(1, 3, 6, 1944, 0, 0, 0), 15u);
    std::set<uint32_t> ids;
    // insert reports false for an id already present, so a duplicate fails and prints its row.
    for (const UniformVariantRow& r : uniformVariantTable) EXPECT_TRUE(ids.insert(r.id).second) << r.index;
}

TEST(UnitLookupsTest, NationsAndDumps) {
    EXPECT_EQ(firstNationOfSide(0), 0u);
    EXPECT_EQ(firstNationOfSide(1), 9u);
    EXPECT_EQ(ammoDumpModelName(9, true), "ammodumpheavy-german");
    EXPECT_EQ(ammoDumpModelName(0, false), "ammodumplight-usa");
}

TEST(UnitLookupsTest, QualityDraws) {
    // Force row 11's branch 1 reads leadership row 0: the median is -1.
    EXPECT_EQ(drawLeadership(11, 1, false), -1);
    EXPECT_EQ(drawLeadership(0, 1, false), 0);
    EXPECT_EQ(drawLeadership(0, 5, false), 1);
    // A fixed seed keeps the random draws repeatable. With the last argument true the draw is
    // random; with false the median is returned.
    std::srand(3);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(drawFitness(0, 1, true), 2);
        const int32_t l = drawLeadership(0, 1, true);
        EXPECT_TRUE(l >= -2 && l <= 2);
    }
    EXPECT_EQ(drawSupply(0, 1, false), 4);
}

TEST(UnitLookupsTest, DatedValue) {
    const DatedValue v{10, 6, 1943, 20};
    EXPECT_EQ(v.valueAt(5, 1943), 10);
    EXPECT_EQ(v.valueAt(6, 1943), 20);
    EXPECT_EQ(v.valueAt(1, 1944), 20);
    // The year is compared before the month: December 1942 is still before June 1943.
    EXPECT_EQ(v.valueAt(12, 1942), 10);
    // A zero year means no change date, so the first value holds even in the named month.
    EXPECT_EQ((DatedValue{10, 6, 0, 20}).valueAt(6, 1943), 10);
}

class UnitNamesTest : public ::testing::Test {
protected:
    TextDatabase texts;
    TextDatabase* previous = nullptr;
    void SetUp() override {
        std::string table = "name\n";
        // The filler rows make every index up to 2490 valid, and a wrong lookup shows its index in
        // the failure, such as n1055.
        for (int i = 0; i <= 2490; ++i) {
            table += "<E>";
            if (i == 1054) table += "Headquarters";
            else if (i == 2461) table += "Team";
            else if (i == 2462) table += "Tm";
            else table += "n" + std::to_string(i);
            table += '\n';
        }
        table += "\nordinalnumbers\n";
        // Plain number plus th, which is why the tests expect 3th and 2th.
        for (int i = 1; i <= 30; ++i) table += "<E>" + std::to_string(i) + "th\n";
        table += "\nlanguage reverses words\n<E>no\n";
        ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
        // Kept for TearDown, because texts is destroyed with the fixture and must not stay active.
        previous = activeTextDatabase;
        activeTextDatabase = &texts;
    }
    void TearDown() override { activeTextDatabase = previous; }
};

TEST_F(UnitNamesTest, FormationNumbersAndNames) {
    std::string s;
    // Letters skip J: 9 gives I, and 10 gives K.
    appendFormationNumber(s, 10, true, 0, 1);
    EXPECT_EQ(s, "K");
    s.clear();
    appendFormationNumber(s, 9, true, 0, 1);
    EXPECT_EQ(s, "I");
    s.clear();
    appendFormationNumber(s, 3, false, 0, 1);
    EXPECT_EQ(s, "3th");
    s.clear();
    appendFormationNumber(s, 3, false, 9, 1);  // German branches number with digits
    EXPECT_EQ(s, "3");

    const UnitNameRecord hq{1054, 2461, 0, 0, 0};
    std::string name;
    // The fourth argument picks the form: 0 writes the record's name text, 3 the ordinal of the
    // number 2, and 4 its letter. With the flag after the number set, Team becomes Tm, the text
    // one index further on.
    formatUnitName(hq, name, 1, 0, 2, false, false, nullptr, 0, 1);
    EXPECT_EQ(name, "Headquarters Team");
    name.clear();
    formatUnitName(hq, name, 1, 3, 2, false, false, nullptr, 0, 1);
    EXPECT_EQ(name, "2th Team");
    name.clear();
    formatUnitName(hq, name, 1, 4, 2, true, false, nullptr, 0, 1);
    EXPECT_EQ(name, "B Tm");
    name.clear();
    // The record's own number 12 and letter a are appended, and form 1 leaves out the Team text.
    formatUnitName(UnitNameRecord{1054, 2461, 12, 'a', 0}, name, 1, 1, 0, false, false, nullptr, 0, 1);
    EXPECT_EQ(name, "Headquarters 12a");
}

}  // namespace
