// The census tally on its own: counts go to the side's row of the current
// turn, under their name and their detail; samples keep their number, sum,
// least and most; nothing is counted while the battle does not record unless
// the event is one no replay makes again; sides outside 0..2 count nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/census/census.h"

namespace {

// The tally asks through two hooks that take no arguments, so their answers sit at namespace
// scope, where a test can change them between one note and the next.
bool recordingNow = true;
bool isRecording() { return recordingNow; }
uint32_t turnNow = 1;
uint32_t currentTurn() { return turnNow; }

class CensusTally : public ::testing::Test {
protected:
    void SetUp() override {
        // Both values outlive a test, so each test sets them back first; a gate case that ends
        // with recording off would otherwise silence the test after it.
        recordingNow = true;
        turnNow = 1;
        census.recording = isRecording;
        census.turnNow = currentTurn;
        activeCensus = &census;
    }
    // The tally is a member of the fixture and dies with it, so the global pointer must not keep
    // its address.
    void TearDown() override { activeCensus = nullptr; }
    uint64_t count(uint32_t turn, uint32_t side, const std::string& name) const {
        // A missing row reads as 0 here, so a test that must know whether a row was created at all
        // has to look into census.rows.
        const auto row = census.rows.find(CensusTurnSide{turn, side});
        return row == census.rows.end() ? 0 : BattleCensus::figureOf(row->second, name).count;
    }
    BattleCensus census;
};

TEST_F(CensusTally, CountsGoToTheSidesRowOfTheTurnUnderTheNameAndTheDetail) {
    census::note(CensusCount::RoundsFired, 0, "rifle", 3);
    census::note(CensusCount::RoundsFired, 0, "mg");
    turnNow = 2;
    census::note(CensusCount::RoundsFired, 1, "rifle", 5);
    // The bare name gathers both details: 3 from the rifle plus 1 from the mg, where the amount is
    // left at its default.
    EXPECT_EQ(count(1, 0, "rounds_fired"), 4u);
    EXPECT_EQ(count(1, 0, "rounds_fired.rifle"), 3u);
    EXPECT_EQ(count(1, 0, "rounds_fired.mg"), 1u);
    EXPECT_EQ(count(2, 1, "rounds_fired.rifle"), 5u);
    EXPECT_EQ(count(1, 1, "rounds_fired"), 0u);
    const CensusRow totals = census.totals(0);
    EXPECT_EQ(BattleCensus::figureOf(totals, "rounds_fired").count, 4u);
}

struct GateCase {
    const char* name;
    bool recording;
    // Picks the function called: noteOutsideRecording when set, note otherwise. Only note obeys
    // the recording hook, so both cases that set this expect 1.
    bool outsideRecording;
    uint64_t counted;
};

class CensusGate : public CensusTally, public ::testing::WithParamInterface<GateCase> {};

TEST_P(CensusGate, OnlyWhatTheBattleRecordsOrWhatNoReplayMakesAgainCounts) {
    const GateCase& c = GetParam();
    recordingNow = c.recording;
    if (c.outsideRecording) census::noteOutsideRecording(CensusCount::ReinforcementsArrived, 1);
    else census::note(CensusCount::ReinforcementsArrived, 1);
    EXPECT_EQ(count(1, 1, "reinforcements_arrived"), c.counted) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CensusGate,
                         ::testing::Values(GateCase{"computed", true, false, 1},
                                           GateCase{"replayed", false, false, 0},
                                           GateCase{"order while not recording", false, true, 1},
                                           GateCase{"order while recording", true, true, 1}));

TEST_F(CensusTally, SamplesKeepTheirNumberSumLeastAndMostAndMergeSo) {
    for (const double length : {5.0, 2.0, 9.0}) census::sample(CensusCount::Bursts, 0, length, "mg");
    const CensusFigure f = BattleCensus::figureOf(census.rows.at(CensusTurnSide{1, 0}), "bursts.mg");
    EXPECT_TRUE(f.sampled);
    EXPECT_EQ(f.count, 3u);
    EXPECT_DOUBLE_EQ(f.sum, 16.0);
    EXPECT_DOUBLE_EQ(f.least, 2.0);
    EXPECT_DOUBLE_EQ(f.most, 9.0);
    // Merging into an untouched figure has to take over the other's least. If the empty figure's
    // own 0 took part in the comparison, the least below would end as 0 instead of 1.
    CensusFigure merged;
    merged.merge(f);
    CensusFigure later;
    later.addSample(1.0);
    merged.merge(later);
    EXPECT_EQ(merged.count, 4u);
    EXPECT_DOUBLE_EQ(merged.least, 1.0);
    EXPECT_DOUBLE_EQ(merged.most, 9.0);
}

TEST_F(CensusTally, ASideOutsideTheTwoSidesAndTheMapCountsNothing) {
    census::note(CensusCount::RoundsFired, 3);
    census::note(CensusCount::BuildingDamage, BattleCensus::kMapSide, "collapsed");
    // Looks for the row itself, since count() would give 0 for an empty row as well.
    EXPECT_EQ(census.rows.count(CensusTurnSide{1, 3}), 0u);
    EXPECT_EQ(count(1, BattleCensus::kMapSide, "building_damage.collapsed"), 1u);
}

TEST(CensusWithoutTally, TheFreeFunctionsDoNothingWithoutABattle) {
    activeCensus = nullptr;
    census::note(CensusCount::RoundsFired, 0);  // no crash, nothing kept
    SUCCEED();
}

TEST(CensusNames, EveryCountHasItsOwnName) {
    std::set<std::string> names;
    for (uint32_t i = 0; i < kCensusCounts; ++i) {
        const std::string name = censusCountName(CensusCount(i));
        EXPECT_NE(name, "unknown") << i;
        // insert reports false for a name already in the set, which is how two counts sharing a
        // name show up.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
}

}  // namespace
