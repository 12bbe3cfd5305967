// The phase table and the phase flow: the rows, the start row, entering and
// leaving rows, and the periodic timers' new phases.
#include "battle_test_support.h"

using namespace battletest;

namespace {

// Tests on this fixture build a battle on a chosen row with make, set mode, side and clock through
// env, call a phase method, then read the outcome from the battle's phase and env's counters. The
// PhaseTable tests need no battle, since they only read the constant rows.
class PhaseFlowTest : public BattleFixture {};

TEST(PhaseTable, RowsAreConsistent) {
    for (uint32_t i = 0; i < kPhaseCount; ++i) {
        SCOPED_TRACE(i);
        const PhaseRow& r = phaseTable[i];
        EXPECT_EQ(r.rowNumber, int32_t(i));
        // A row's next is used directly as an index into phaseTable, as walk does below, so a
        // value outside 0 to kPhaseCount - 1 would read past the table.
        EXPECT_GE(r.next, 0);
        EXPECT_LT(r.next, int32_t(kPhaseCount));
        EXPECT_LE(r.entryStep, 14);
        EXPECT_LE(r.exitAction, 11);
        // Row 0 may hold 52, but 41 would pass here too; SpotRowsMatch is what pins row 0 to 52.
        EXPECT_TRUE(r.quitCommand == 41 || (i == 0 && r.quitCommand == 52));
    }
}

TEST(PhaseTable, SpotRowsMatch) {
    // Row 11 computes (records off, no effects); row 12 replays; row 30 ends in a
    // turn file with handshake base 1; row 50 plays back the host's batches.
    const PhaseRow& r11 = phaseTable[11];
    EXPECT_EQ(r11.entryStep, 6);
    EXPECT_EQ(r11.records, 0);
    EXPECT_EQ(r11.noEffects, 1);
    EXPECT_EQ(r11.message, -1);
    const PhaseRow& r12 = phaseTable[12];
    EXPECT_EQ(r12.replayKind, 1);
    EXPECT_EQ(r12.next, 10);
    EXPECT_EQ(r12.message, 11);
    const PhaseRow& r30 = phaseTable[30];
    EXPECT_EQ(r30.exitAction, 6);
    EXPECT_EQ(r30.handshakeBase, 1);
    EXPECT_EQ(r30.windowEndsGame, 0);
    const PhaseRow& r50 = phaseTable[50];
    EXPECT_EQ(r50.replayKind, 2);
    EXPECT_EQ(r50.lagGuard, 1);
    EXPECT_EQ(r50.next, 49);
    EXPECT_EQ(r50.endButton, 2);
    // EnteringSetsTheClockFromTheRow relies on both values of row 48: step 14 puts the game time
    // at 1, and clockRuns 0 stops the clock.
    EXPECT_EQ(phaseTable[48].entryStep, 14);
    EXPECT_EQ(phaseTable[48].clockRuns, 0);
    EXPECT_EQ(phaseTable[0].placement, 2);
    EXPECT_EQ(phaseTable[0].quitCommand, 52);
}

TEST(PhaseTable, TransitionsByPlayMode) {
    // Gives the start row followed by one row per step, so the result has steps + 1 entries. From
    // 8 the rows settle into the loop 11, 12, 10, while 5 and 49 name themselves as next and so
    // repeat for good.
    auto walk = [](uint32_t from, int steps) {
        std::vector<int> rows{int(from)};
        for (int i = 0; i < steps; ++i) rows.push_back(phaseTable[rows.back()].next);
        return rows;
    };
    EXPECT_EQ(walk(1, 3), (std::vector<int>{1, 2, 5, 5}));
    EXPECT_EQ(walk(8, 5), (std::vector<int>{8, 9, 11, 12, 10, 11}));
    EXPECT_EQ(walk(13, 7), (std::vector<int>{13, 14, 17, 18, 19, 15, 16, 17}));
    EXPECT_EQ(walk(20, 7), (std::vector<int>{20, 21, 24, 25, 26, 22, 23, 24}));
    EXPECT_EQ(walk(33, 6), (std::vector<int>{33, 34, 35, 36, 37, 38, 35}));
    EXPECT_EQ(walk(41, 3), (std::vector<int>{41, 43, 49, 49}));
    EXPECT_EQ(walk(44, 4), (std::vector<int>{44, 46, 48, 50, 49}));
}

TEST_F(PhaseFlowTest, StartRowFollowsModeSideAndIntelligence) {
    struct Case {
        uint32_t mode;
        bool host;
        uint32_t local, intel, row;
    } cases[] = {
        {4, true, 0, 1, 40}, {4, true, 0, 0, 41}, {4, false, 1, 0, 44}, {4, false, 1, 1, 45},
        {1, false, 0, 1, 6}, {2, false, 0, 1, 13}, {3, false, 0, 2, 27}, {0, false, 0, 1, 1},
        {1, false, 0, 0, 8}, {2, false, 1, 2, 20}, {3, false, 0, 0, 33}, {0, false, 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " intel " << c.intel << " local " << c.local);
        env.mode = c.mode;
        env.host = c.host;
        // A client exists only in mode 4, so the other modes run with host and client both false.
        env.client = !c.host && c.mode == 4;
        env.side = c.local;
        Battle& b = make(kStartPlaceholderRow);
        // With mode, host and local side alike, this value alone can change the row: a mode 4 host
        // on side 0 gets 40 for 1 but 41 for 0.
        b.intelligenceSide = c.intel;
        EXPECT_EQ(b.chooseStartRow(), c.row);
    }
}

TEST_F(PhaseFlowTest, ComputerSideRowEndsAtOnce) {
    env.mode = 1;
    env.side = 1;
    Battle& b = make(6);
    env.setGameTime(5000);
    // One call covers two rows: row 6 ends, its exit action turns 5000 into 1, and row 7 is
    // entered. A second briefing would mean that row 6 had opened one as well.
    b.enterPhase(false);
    EXPECT_EQ(b.phase, 7u) << "row 6 is side 0's: it ended at once";
    EXPECT_EQ(env.gameTime(), 1u) << "its exit action reset the deployment clock";
    EXPECT_EQ(env.briefings, 1) << "only row 7 opened the briefing";
}

TEST_F(PhaseFlowTest, HotSeatRowOfTheOtherSideSwapsAndAsksForIdentity) {
    env.mode = 2;
    env.side = 0;
    Battle& b = make(14);
    // Unlike row 6 in mode 1, the row does not end here: the local side changes from 0 to 1 and
    // the phase stays 14.
    b.enterPhase(false);
    EXPECT_EQ(b.phase, 14u);
    EXPECT_EQ(env.side, 1u);
    EXPECT_EQ(env.identityScreens, 1);
}

TEST_F(PhaseFlowTest, TurnFileExitsStoreTheNextRowWithoutEnteringIt) {
    env.mode = 3;
    for (uint32_t row : {27u, 28u, 30u, 32u}) {
        SCOPED_TRACE(row);
        Battle& b = make(row);
        // env outlives each battle made in this loop, so its counters go back to zero for a count
        // of 1 to mean this row alone.
        env.saveScreens = 0;
        env.briefings = 0;
        env.setGameClockRunning(true);
        b.endPhase(true);
        EXPECT_EQ(b.phase, uint32_t(phaseTable[row].next));
        EXPECT_EQ(env.saveScreens, 1);
        EXPECT_EQ(env.briefings, 0) << "the next row was not entered";
    }
}

TEST_F(PhaseFlowTest, ContinuousRowTogglesThePauseAndNetworkRowsIgnoreTheCommand) {
    Battle& b = make(kContinuousRow);
    env.setGameClockRunning(true);
    b.endPhase(false);
    EXPECT_FALSE(env.gameClockRunning());
    // The second call must leave the clock running, because the loop below expects it still
    // running after the network rows ignore the command.
    b.endPhase(false);
    EXPECT_TRUE(env.gameClockRunning());
    EXPECT_EQ(b.phase, kContinuousRow);
    for (uint32_t row : {kNetworkHostRow, kNetworkClientRow}) {
        // The row is assigned directly, so no entry step runs that could touch the clock.
        b.phase = row;
        b.endPhase(false);
        EXPECT_TRUE(env.gameClockRunning());
        EXPECT_EQ(b.phase, row);
    }
}

TEST_F(PhaseFlowTest, ComputationRowEndsItselfIntoTheReplay) {
    env.mode = 1;
    Battle& b = make(11);
    b.enterPhase(false);
    EXPECT_EQ(b.phase, 12u);
}

TEST_F(PhaseFlowTest, SavedRowOutsideTheTableIsRefused) {
    Battle& b = make(kStartPlaceholderRow);
    EXPECT_TRUE(b.setSavedPhase(51));
    EXPECT_TRUE(b.setSavedPhase(0));
    // 52 is the first row past the end, as 51 is accepted. 0xFFFFFFFF would be -1 if read as
    // signed and so slip under a plain upper limit. The last check shows that neither refused
    // value was stored.
    EXPECT_FALSE(b.setSavedPhase(52));
    EXPECT_FALSE(b.setSavedPhase(0xFFFFFFFF));
    EXPECT_EQ(b.phase, 0u);
}

TEST_F(PhaseFlowTest, EnteringSetsTheClockFromTheRow) {
    Battle& b = make(48);
    // Clock, time and replayedUpTo all start at values other than the expected ones, so the checks
    // pass only if enterPhase writes them.
    env.setGameClockRunning(true);
    env.setGameTime(7777);
    b.replayedUpTo = 99;
    b.enterPhase(false);
    EXPECT_FALSE(env.gameClockRunning());
    EXPECT_EQ(env.gameTime(), 1u);  // entry step 14
    EXPECT_EQ(b.replayedUpTo, 0u);
}

TEST_F(PhaseFlowTest, RerandomizedTimersFallDueWithinOnePeriod) {
    Battle& b = make(kStartPlaceholderRow);
    for (PeriodicTimer* t : {&b.formationTimer, &b.missionTimer, &b.sightCacheTimer}) t->periodMs = 15000;
    b.reinforcementTimer.periodMs = 5000;
    b.reinforcementTimer.rate = 2.0f;
    env.setGameTime(100000);
    // The new phases are random, so many rounds are drawn to give an out-of-range one a chance to
    // show.
    for (int round = 0; round < 50; ++round) {
        b.rerandomizeTimers();
        for (PeriodicTimer* t : periodicTimerList) {
            EXPECT_LE(t->dueMs, 100000u + t->scaledPeriod());
            // Only timers at rate 1 must fall due strictly after now: with a period of 15000 that
            // means from 100001 to 115000. The reinforcement timer, at rate 2, is held to the
            // upper limit only.
            if (t->rate == 1.0f) {
                EXPECT_GT(t->dueMs, 100000u);
            }
            // The game time must exceed every period, or this unsigned subtraction would wrap; for
            // 15000 the start must lie after 85000.
            EXPECT_GT(t->startMs, 100000u - t->periodMs);
        }
    }
}

TEST_F(PhaseFlowTest, OrdersPhaseClearsTheJournalAndReplayStream) {
    journaltest::TestRecordTypes types;
    env.mode = 1;
    Battle& b = make(10);
    // Something goes into both the journal and the replay stream first, otherwise finding them
    // empty after the row is entered would prove nothing.
    journaltest::postPosition(5, 1);
    writeU32(b.replayStream, 1);
    b.enterPhase(false);
    EXPECT_TRUE(currentEventQueue.empty());
    EXPECT_EQ(b.replayStream.size(), 0u);
}

}  // namespace
