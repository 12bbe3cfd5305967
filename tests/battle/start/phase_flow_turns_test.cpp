// The phase flow over whole turns: from each start row the battle waits in its
// deployment and orders rows until their side ends them (the computer's side at
// once), then computes the turn, replays it up to the turn end, waits there for
// the player, and comes back to orders.
#include <vector>

#include "../battle_test_support.h"

using namespace battletest;

namespace {

class PhaseFlowOverTurns : public BattleFixture {
protected:
    // One frame as the application runs it: the game clock moves while it runs,
    // then the battle's update and the step after drawing.
    void runFrame(Battle& b) {
        if (env.gameClockRunning()) env.setGameTime(env.gameTime() + kFrameMs);
        b.update(env.gameClockRunning() ? kFrameMs : 0);
        b.afterDrawStep(false);
    }
    // Runs frames until the row changes or, in a replay row, until the replay
    // stops at the turn end (at most `limit` frames); answers the frames run.
    int runRow(Battle& b, int limit) {
        const uint32_t row = b.phase;
        for (int i = 0; i < limit; ++i) {
            if (b.phase != row) return i;
            if (phaseTable[row].replayKind == 1 && !env.gameClockRunning()) return i;
            runFrame(b);
        }
        return limit;
    }
    static constexpr uint32_t kFrameMs = 50;
};

TEST_F(PhaseFlowOverTurns, EachStartRowWaitsForItsSideThenComputesReplaysAndReturnsToOrders) {
    struct Case {
        uint32_t mode, local, intel;
        // The rows that wait for the player, in the order the player ends them.
        std::vector<uint32_t> waits;
    };
    const Case cases[] = {
        // Against the computer: its deployment row ends at once.
        {1, 0, 1, {6, 12, 10, 12, 10}},
        {1, 0, 0, {9, 12, 10, 12}},
        {1, 1, 1, {7, 12, 10, 12}},
        {1, 1, 0, {8, 12, 10, 12}},
        // Two players at one machine: each side's deployment, replay and orders.
        {2, 0, 1, {13, 14, 18, 19, 15, 16, 18}},
        {2, 0, 0, {20, 21, 25, 26, 22, 23, 25}},
        // Continuous play: after deployment the battle runs without turns.
        {0, 0, 1, {1, 5}},
        {0, 0, 0, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " local " << c.local << " intel " << c.intel);
        env.mode = env.stored = c.mode;
        env.side = c.local;
        env.setGameTime(0);
        Battle& b = make(kStartPlaceholderRow);
        b.mission.intelligenceSide = c.intel;
        b.startFromScenario(false);
        for (size_t k = 0; k < c.waits.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "wait " << k);
            const uint32_t row = c.waits[k];
            ASSERT_EQ(b.phase, row);
            const bool replay = phaseTable[row].replayKind == 1;
            // A replay runs up to the turn end (a minute at most) and stops there;
            // other rows are given a few seconds of frames.
            const int ran = runRow(b, replay ? 2000 : 60);
            EXPECT_EQ(b.phase, row) << "the row ended by itself after " << ran << " frames";
            if (replay) {
                EXPECT_FALSE(env.gameClockRunning()) << "the replay stopped at the turn end";
                EXPECT_GE(env.gameTime(), b.turnEnd);
            }
            if (k + 1 < c.waits.size()) b.endPhase(false);  // the player's end button
        }
    }
}

}  // namespace
