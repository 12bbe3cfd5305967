// Which purchase categories each nation offers on a date, from the formation
// lists' schedules and the nations' enable words.
#include <gtest/gtest.h>

#include "scenario/forces/force_availability.h"
#include "scenario/forces/organisation_tables.h"

namespace {

// Every category enabled with a word telling nation and category apart.
class WordsByCategory : public TableElementSource {
public:
    uint32_t closedNation = 99, closedCategory = 99;
    uint32_t branchEnableWord(uint32_t nation, uint32_t category) const override {
        if (nation == closedNation && category == closedCategory) return 0;
        return 100 * nation + category;
    }
};

FormationList list(uint32_t nation, uint32_t code, std::initializer_list<DatedSchedule> schedules) {
    FormationList l;
    l.nation = nation;
    l.branchCode = code;
    uint32_t id = 1;
    for (const DatedSchedule& s : schedules) {
        FormationListEntry e;
        e.templateId = id++;
        e.schedules.general = s;
        l.entries.push_back(e);
    }
    return l;
}

class ForceAvailabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = organisationTables();
        const DatedSchedule from1943 = makeSchedule({{0, 1943, 4}});
        const DatedSchedule from1945 = makeSchedule({{0, 1945, 7}});
        const DatedSchedule never = makeSchedule({{0, 1900, 0}});
        OrganisationTables t;
        t.lists = {
            list(1, 1, {never, from1943}),  // an entry after an unavailable one still counts
            list(1, 3, {from1945}),
            list(2, 2, {from1943}),
            list(2, 8, {from1943}),
            list(3, 14, {from1943}),          // the alternative list of category 3
            list(3, 5, {from1943, from1945}),
            list(kForceRowCount, 1, {from1943}),  // a nation beyond the table is left alone
        };
        FormationList ended = list(4, 6, {from1943});
        ended.entries.front().templateId = 0;  // the list ends before its one entry
        t.lists.push_back(ended);
        installOrganisationTables(t);
    }
    void TearDown() override { installOrganisationTables(saved); }
    OrganisationTables saved;
};

TEST_F(ForceAvailabilityTest, CategoriesOpenWithTheirEnableWordOnTheDate) {
    WordsByCategory source;
    const ForceAvailability a = updateForceAvailability(false, 1944, 5, 12, true, 0, source);
    struct Case {
        uint32_t nation, category, word;
    };
    const Case cases[] = {
        {1, 1, 101}, {1, 3, 0},   // not before 1945
        {2, 2, 202}, {2, 8, 208}, // kind 8 included
        {3, 3, 0},                // alternative lists count only when asked
        {3, 5, 305}, {4, 6, 0},   // an ended list offers nothing
        {0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a[c.nation][c.category - 1], c.word) << "nation " << c.nation << " category " << c.category;
}

TEST_F(ForceAvailabilityTest, KindEightAlternativesAndDatesChangeTheAnswer) {
    WordsByCategory source;
    const ForceAvailability withoutEight = updateForceAvailability(false, 1944, 5, 1, false, 0, source);
    EXPECT_EQ(withoutEight[2][7], 0u);
    EXPECT_EQ(withoutEight[2][1], 202u);
    const ForceAvailability alternative = updateForceAvailability(true, 1944, 5, 1, true, 0, source);
    EXPECT_EQ(alternative[3][2], 303u);
    EXPECT_EQ(alternative[1][0], 0u) << "ordinary lists map to no category in the alternative set";
    source.closedNation = 3;
    source.closedCategory = 3;
    EXPECT_EQ(updateForceAvailability(true, 1944, 5, 1, true, 0, source)[3][2], 0u) << "the nation disables it";
    const ForceAvailability before = updateForceAvailability(false, 1942, 5, 1, true, 0, source);
    for (const auto& nation : before)
        for (uint32_t word : nation) EXPECT_EQ(word, 0u) << "nothing is on offer before 1943";
    EXPECT_EQ(updateForceAvailability(false, 1945, 0, 1, true, 0, source)[1][2], 103u);
}

}  // namespace
