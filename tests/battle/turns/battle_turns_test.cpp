// A battle's turns through its phase rows: the computation row computes the
// minute and records what it posts, the replay row restores the turn-start
// snapshot and replays, and a rewind reaches the same state again.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../battle_test_support.h"
#include "battle/turns/turn_playback.h"
#include "battle/turns/turn_snapshot.h"
#include "engine/effects/particles.h"
#include "engine/world/view_state.h"

using namespace battletest;

namespace {

// Posted from the turn-end pass, where the turn's closing records are posted.
struct TurnEndProbe {
    static inline bool mayPostAtTurnEnd = false;
    static inline int calls = 0;
    static void atTurnEnd() {
        ++calls;
        mayPostAtTurnEnd = EventJournal::mayPost();
    }
};

class BattleTurns : public BattleFixture {
protected:
    EngineClock savedEngineClock;
    // The effects read the battle's clock, as they do in the game.
    void SetUp() override {
        BattleFixture::SetUp();
        savedEngineClock = engineClock;
        engineClock = {[] { return battleEnv().gameTime(); }, [] { return battleEnv().gameDeltaMs(); },
                       [] { return battleEnv().wallClock(); }, [] { return battleEnv().frameDeltaMs(); }};
    }
    void TearDown() override {
        battleScreenHooks.markSoldiersForRefresh = nullptr;
        BattleFixture::TearDown();
        engineClock = savedEngineClock;
    }
    // The obscurants' places and sizes: what the snapshot and the replay restore.
    static std::string smokeFingerprint(const Battle& b) {
        std::ostringstream o;
        o.precision(6);
        for (const PuffSprite* p : b.obscurants)
            o << p->position.x << ',' << p->position.y << ',' << p->position.z << ' ' << p->lifeEnd << ';';
        return o.str();
    }
};

TEST_F(BattleTurns, TheComputationRowRecordsAndTheReplayRowReachesTheComputedState) {
    Battle& b = make(10);
    env.setGameTime(90000);
    battleScreenHooks.markSoldiersForRefresh = &TurnEndProbe::atTurnEnd;
    makeBlackSmoke(*effectHost, Vec3(10.0f, 10.0f, 1.0f), nullptr, 0.8f);
    makeGraySmoke(*effectHost, Vec3(20.0f, 10.0f, 1.0f), nullptr, 0.5f);
    ASSERT_EQ(b.obscurants.size(), 2u);
    const std::string atStart = smokeFingerprint(b);
    // The orders phase starts every turn with an empty journal.
    EventJournal::clearCurrent();

    b.phase = 11;
    b.enterPhase(false);  // computes the turn, then enters the replay row
    EXPECT_EQ(b.turnStart, 90000u);
    EXPECT_EQ(b.turnEnd, 120000u);
    EXPECT_TRUE(TurnEndProbe::mayPostAtTurnEnd) << "a local computation must record its minute";
    EXPECT_EQ(b.phase, 12u);
    EXPECT_FALSE(b.replayStream.size() == 0);

    // The replay row went back to the turn start.
    EXPECT_EQ(env.gameTime(), 90000u);
    EXPECT_EQ(smokeFingerprint(b), atStart);

    // Replaying to the end, then back 10 s into the turn and to the end again, agrees.
    b.replayTo(b.turnEnd);
    const std::string atEnd = smokeFingerprint(b);
    EXPECT_NE(atEnd, atStart) << "the puffs moved during the turn";
    EXPECT_EQ(env.gameTime(), 120000u);
    EXPECT_TRUE(b.isTurnOver());
    b.replayTo(100000);
    EXPECT_FALSE(b.isTurnOver());
    EXPECT_EQ(b.replayedUpTo, 100000u);
    b.replayTo(b.turnEnd);
    EXPECT_EQ(smokeFingerprint(b), atEnd);
}

TEST_F(BattleTurns, ASnapshotRoundTripsAndACutOneFails) {
    Battle& b = make(10);
    makeBlackSmoke(*effectHost, Vec3(3.0f, 4.0f, 1.0f), nullptr, 0.9f);
    MemoryStream s(1024);
    writeTurnSnapshot(b, s);
    const std::string before = smokeFingerprint(b);
    b.clearReplayEffects();
    s.rewind();
    ASSERT_TRUE(readTurnSnapshot(b, s));
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(smokeFingerprint(b), before);
    for (uint32_t keep : {0u, 3u, 10u, s.size() - 1}) {
        MemoryStream cut(64);
        cut.write(s.data(), keep);
        cut.rewind();
        EXPECT_FALSE(readTurnSnapshot(b, cut)) << keep;
    }
}

TEST_F(BattleTurns, RestartingTheTurnTimerOpensTheMinute) {
    Battle& b = make(10);
    env.setGameTime(125000);
    b.restartTurnTimer();
    EXPECT_EQ(b.turnStart, 125000u);
    EXPECT_EQ(b.turnEnd, 180000u);
    EXPECT_EQ(b.nextMinute, 180000u);
    EXPECT_EQ(b.appliedPauseMode, 2u);
}

}  // namespace
