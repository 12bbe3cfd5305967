/*
 * Checks how availability levels follow the calendar and how they combine from soldiers up to
 * teams and squads. A schedule is a list of dated steps, and a lookup returns the level of the
 * latest step reached. Team and squad levels are then taken from their members through a soldier
 * source, which the fixture replaces with fixed levels along with the global type tables. Two
 * further tests cover the playable years and regions and the naming of contact icons.
 */
#include "scenario/forces/dated_schedule.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "scenario/content_modules.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

// Steps are month, year and level, with months counted from 0 to 11 in the cases below. The last
// step returns the level to 0.
DatedSchedule threeStepSchedule() {
    return makeSchedule({{8, 1943, 2}, {2, 1944, 5}, {4, 1945, 0}});
}

// The year counts before the month: month 1 of 1944 is past the step at month 8 of 1943 and gives
// 2. Before the first step the level is 0. The optional output reports the highest level of the
// whole schedule, 5, whatever the date asked for.
TEST(DatedScheduleLookup, ALevelHoldsFromItsStepUntilTheNext) {
    struct Case { int32_t month, year, level; };
    const Case cases[] = {
        {0, 1942, 0}, {11, 1942, 0}, {7, 1943, 0}, {8, 1943, 2}, {1, 1944, 2},
        {2, 1944, 5}, {3, 1945, 5},  {4, 1945, 0}, {0, 1946, 0}, {11, 1946, 0},
    };
    const DatedSchedule s = threeStepSchedule();
    for (const Case& c : cases) {
        int32_t most = -1;
        EXPECT_EQ(s.valueAt(c.month, c.year, &most), c.level) << c.month << "/" << c.year;
        EXPECT_EQ(most, 5);
    }
}

TEST(DatedScheduleLookup, AScheduleWithoutStepsIsAlwaysFree) {
    const DatedSchedule none;
    int32_t most = -1;
    EXPECT_EQ(none.valueAt(0, 1900, &most), 7);
    EXPECT_EQ(most, 7);
    EXPECT_EQ(none.valueAt(5, 1944), 7);
}

// Eleven steps are written straight into the array, one a year from 1940, so no blank entry
// follows to end the search. The last has i = 10 and level 1 + 10 % 7 = 4, which must still hold
// in 2100.
TEST(DatedScheduleLookup, AFullScheduleStopsAfterItsEleventhStep) {
    DatedSchedule s;
    for (int32_t i = 0; i < 11; ++i) s.steps[size_t(i)] = {0, 1940 + i, 1 + i % 7};
    EXPECT_EQ(s.valueAt(0, 1950), 1 + 10 % 7);
    EXPECT_EQ(s.valueAt(0, 2100), 1 + 10 % 7);
}

TEST(DatedScheduleLookup, APairAnswersFromItsRegionalScheduleOnlyInThatRegion) {
    DatedSchedulePair pair;
    pair.general = makeSchedule({{0, 1943, 3}});
    pair.regional = makeSchedule({{0, 1943, 6}});
    pair.region = 1;
    EXPECT_EQ(pair.valueForNation(0, 1944, 1), 6);
    EXPECT_EQ(pair.valueForNation(0, 1944, 0), 3);
    EXPECT_EQ(pair.valueForNation(0, 1944, 2), 3);
    pair.region = 0;  // no regional schedule: even region 0 asks the general one
    EXPECT_EQ(pair.valueForNation(0, 1944, 0), 3);
}

// Soldier types 1.. with fixed levels; types 40+ are spotters for nation 9 only.
class FixedSoldierLevels : public SoldierScheduleSource {
public:
    std::map<uint32_t, int32_t> levels;
    int32_t soldierTypeAvailability(uint32_t type, int32_t, int32_t, uint32_t) const override {
        auto it = levels.find(type);
        // A type without an entry counts as freely available, so it cannot lower the level of a
        // team it belongs to.
        return it == levels.end() ? 7 : it->second;
    }
    bool soldierTypeIsSpotter(uint32_t type, uint32_t nation) const override { return type >= 40 && nation == 9; }
};

// Replaces the global team and squad tables for each test and restores them afterwards; the
// soldier levels come from the local source.
class TypeAvailability : public ::testing::Test {
protected:
    void SetUp() override {
        savedTeams = teamTypeTable();
        savedSquads = squadTypeTable();
        std::vector<TeamTypeRow> teams(4);
        for (uint32_t i = 0; i < teams.size(); ++i) teams[i].c[0] = int32_t(i), teams[i].c[1] = int32_t(i);
        auto setSlots = [&](uint32_t row, std::vector<int32_t> types) {
            // Soldier types sit in every second column from 7 on, so three types land in columns
            // 7, 9 and 11.
            for (size_t s = 0; s < types.size(); ++s) teams[row].c[7 + 2 * s] = types[s];
        };
        setSlots(1, {1, 2, 3});  // levels 5, 3, 6
        setSlots(2, {4, 41});    // level 4, with a spotter
        installTeamTypeTable(teams);
        std::vector<SquadTypeRow> squads(3);
        // Squad 1 joins team 2, which has the spotter, with team 3, which has no soldiers; squad 2
        // is left without teams.
        squads[1].index = 1, squads[1].typeId = 1, squads[1].teamTypes[0] = 2, squads[1].teamTypes[1] = 3;
        squads[2].index = 2, squads[2].typeId = 2;
        installSquadTypeTable(squads);
        soldiers.levels = {{1, 5}, {2, 3}, {3, 6}, {4, 4}};
    }
    void TearDown() override {
        installTeamTypeTable(savedTeams);
        installSquadTypeTable(savedSquads);
    }
    std::vector<TeamTypeRow> savedTeams;
    std::vector<SquadTypeRow> savedSquads;
    FixedSoldierLevels soldiers;
};

// The lowest level decides: team 1 has 5, 3 and 6 and gets 3. Team 2 gets 4, as type 41 has no
// entry and counts as 7. With no members there is nothing to limit the level, so it is 7.
TEST_F(TypeAvailability, TeamsAndSquadsAreAsAvailableAsTheirScarcestMember) {
    EXPECT_EQ(teamTypeAvailability(soldiers, 1, 0, 1944, 0), 3);
    EXPECT_EQ(teamTypeAvailability(soldiers, 3, 0, 1944, 0), 7);  // no soldiers
    EXPECT_EQ(squadTypeAvailability(soldiers, 1, 0, 1944, 0), 4);  // teams of 4 and 7
    EXPECT_EQ(squadTypeAvailability(soldiers, 2, 0, 1944, 0), 7);  // no teams
}

// Type 41 makes team 2 a spotter team for nation 9 only, and squad 1 inherits that through its
// first team.
TEST_F(TypeAvailability, SpottersAreFoundThroughTheSoldierTypesOfTheNation) {
    EXPECT_TRUE(teamTypeHasSpotter(soldiers, 2, 9));
    EXPECT_FALSE(teamTypeHasSpotter(soldiers, 2, 0));
    EXPECT_FALSE(teamTypeHasSpotter(soldiers, 3, 9));
    EXPECT_TRUE(squadTypeHasSpotter(soldiers, 1, 9));
    EXPECT_FALSE(squadTypeHasSpotter(soldiers, 2, 9));
}

TEST(PlayableDates, EverythingInstalledAllowsNineteenFortyThreeToFortyFive) {
    initContentModules();
    int32_t earliest = 0, latest = 0;
    installedDateRange(&earliest, &latest);
    EXPECT_EQ(earliest, 1943);
    EXPECT_EQ(latest, 1945);
    EXPECT_TRUE(isRegionAvailable(0));
    EXPECT_TRUE(isRegionAvailable(1));
    EXPECT_FALSE(isRegionAvailable(2));
}

// The flag in the class row decides whether the nation and the requested variant enter the name.
// Without it the nation is left out and the number is 1, even when variant 7 or 0 was asked for.
// Side 0 is blue and side 1 is red.
TEST(ContactIcons, NamesFollowClassNationSideAndVariant) {
    struct Case { ContactClassRow cls; uint32_t side, force; int32_t variant; const char* name; };
    const Case cases[] = {
        {{"tank", true}, 1, 9, 2, "icon german red tank 2"},
        {{"hq", false}, 0, 0, 7, "icon blue hq 1"},
        {{"infantry", false}, 0, 0, 0, "icon blue infantry 1"},
        {{"mg", true}, 0, 1, 1, "icon british blue mg 1"},
    };
    for (const Case& c : cases) {
        std::string out;
        contactIconName(c.cls, c.side, c.force, c.variant, out);
        EXPECT_EQ(out, c.name);
    }
}

}  // namespace
