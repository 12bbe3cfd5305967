// Two copies of one network battle stay one battle: both put the set-up's
// works into the map whichever side ends its set-up first, both pause a
// continuous game's minute at the host's time, the client never runs past the
// host's clock while a pause holds it, plays every record the host sent
// before the pause (also those that came in the frame that took it out of its
// playback row) and leaves the host's own steps to the host.
#include "../battle_test_support.h"
#include "host_batch.h"

#include <algorithm>
#include <string>

#include "battle/phase_table.h"
#include "battle/forces/battle_force_maker.h"
#include "structures/fieldworks/fortification.h"
#include "battle/turns/state_fingerprint.h"
#include "journal/event_journal.h"
#include "units/formation.h"
#include "units/team/team.h"
#include "units/team/team_states.h"

using namespace battletest;

namespace {

constexpr uint32_t kContinuousNetworkPlay = 6;

class NetworkPauseTest : public BattleFixture {
protected:
    journaltest::TestRecordTypes types;

    void SetUp() override {
        BattleFixture::SetUp();
        env.mode = 4;
        env.stored = kContinuousNetworkPlay;
        journaltest::TestPositionRecord::applied = 0;
    }
    // A copy in its network battle row, in the first minute of play.
    Battle& copyInBattle(bool hosting) {
        // As every turn restart of continuous play leaves it; none otherwise.
        return makeNetworkCopy(hosting, env.stored == kContinuousNetworkPlay ? kPauseViewable : kPauseNone);
    }
    // A batch of the host's at the time, with one record, received by the client.
    static void receiveBatchAt(Battle& client, uint32_t time) {
        journaltest::postPosition(time, 1);
        MemoryStream batch = hostBatchAt(time);
        client.receiveJournalBatch(batch, false);
    }
    // The client's answer to the host's question of the minute (message 50).
    static void grantHostsPause(Battle& client) {
        client.pauseMode = kPausePlayable;
        client.handshakeState[0] = client.handshakeState[1] = kHandshakePause;
        client.acceptPauseRequest();
    }
    // One frame of the client: its clock moved on when it runs, the update, the step after drawing.
    void clientFrame(Battle& b, uint32_t deltaMs) {
        const uint32_t delta = env.gameClockRunning() ? deltaMs : 0;
        env.setGameTime(env.gameTime() + delta);
        env.setGameDelta(delta);
        b.update(delta);
        b.afterDrawStep(false);
    }
};

TEST_F(NetworkPauseTest, TheHostHoldsItsClockFromItsQuestionOfTheMinuteAndAsksOnce) {
    Battle& b = copyInBattle(true);
    env.setGameTime(60020);
    b.afterDrawStep(false);
    ASSERT_EQ(env.sent.back().code, 50);
    EXPECT_FALSE(env.gameClockRunning()) << "the host ran on while the answer travelled";
    EXPECT_EQ(b.pauseMode, uint32_t(kPausePlayable));
    const size_t sent = env.sent.size();
    b.afterDrawStep(false);
    EXPECT_EQ(env.sent.size(), sent) << "asked again";
    EXPECT_EQ(env.gameTime(), 60020u);
    // The client's answer puts the pause in force at the time of the question.
    b.acceptPauseRequest();
    EXPECT_EQ(b.appliedPauseMode, uint32_t(kPausePlayable));
    EXPECT_FALSE(env.gameClockRunning());
}

TEST_F(NetworkPauseTest, TheClientPausesAtTheHostsTimeWhereverItsOwnFramesStood) {
    // The host asked at 60,020 ms; its last batch before the question has that time.
    constexpr uint32_t kHostPause = 60020;
    struct Case {
        const char* what;
        uint32_t clientAt;
        bool running;
        uint32_t lagFlag;
    };
    for (const Case& c : {Case{"past the host's time", 60040, true, 0}, Case{"at it", kHostPause, true, 0},
                          Case{"before it, running", 59990, true, 0},
                          Case{"waiting for batches before the minute", 59950, false, 1},
                          Case{"waiting for batches past the minute", 60001, false, 2}}) {
        SCOPED_TRACE(c.what);
        Battle& b = copyInBattle(false);
        env.setGameTime(c.clientAt);
        env.setGameClockRunning(c.running);
        env.lag = c.lagFlag;
        receiveBatchAt(b, kHostPause);
        grantHostsPause(b);
        for (int frame = 0; frame < 4; ++frame) clientFrame(b, 50);
        EXPECT_EQ(env.gameTime(), kHostPause);
        EXPECT_FALSE(env.gameClockRunning());
        EXPECT_EQ(journaltest::TestPositionRecord::applied, 1) << "the host's last record was not played";
        EXPECT_TRUE(currentEventQueue.empty());
        // The pause ends: the client goes on from the host's time.
        b.forceResumeAfterPause(false);
        EXPECT_FALSE(b.pauseState.hostPauseKnown);
        journaltest::TestPositionRecord::applied = 0;
        EventJournal::clearCurrent();
        env.lag = 0;
        discard();
    }
}

TEST_F(NetworkPauseTest, WhileAPauseIsInForceTheClientNeverRunsPastTheHostsNewestBatch) {
    // A pause asked for in the middle of a minute and agreed by the client
    // before the host's clock stopped (the host stops when the answer comes).
    for (uint32_t stored : {4u, kContinuousNetworkPlay}) {
        SCOPED_TRACE(stored);
        env.stored = stored;
        Battle& b = copyInBattle(false);
        b.turnEnd = b.nextMinute = 0xFFFFFFF0u;
        env.setGameTime(30000);
        receiveBatchAt(b, 30000);
        grantHostsPause(b);
        for (int frame = 0; frame < 4; ++frame) clientFrame(b, 50);
        EXPECT_EQ(env.gameTime(), 30000u) << "the client ran on without the host";
        EXPECT_FALSE(env.gameClockRunning());
        if (stored != kContinuousNetworkPlay) {
            // The host ran on until the answer came: the client follows it there.
            receiveBatchAt(b, 30100);
            for (int frame = 0; frame < 4; ++frame) clientFrame(b, 50);
            EXPECT_EQ(env.gameTime(), 30100u);
            EXPECT_FALSE(env.gameClockRunning());
        }
        EXPECT_EQ(journaltest::TestPositionRecord::applied, stored == kContinuousNetworkPlay ? 1 : 2);
        journaltest::TestPositionRecord::applied = 0;
        EventJournal::clearCurrent();
        discard();
    }
}

TEST_F(NetworkPauseTest, RecordsThatComeInTheFrameTheClientLeavesItsPlaybackRowArePlayed) {
    Battle& b = copyInBattle(false);
    env.setGameTime(59990);
    b.lastBatchTime = 59990;
    clientFrame(b, 0);
    // The next frame's clock crosses the minute; in the same frame the host's
    // last batch and its question arrive.
    env.setGameTime(60040);
    env.setGameDelta(50);
    b.update(50);
    receiveBatchAt(b, 60040);
    grantHostsPause(b);
    b.afterDrawStep(false);
    ASSERT_EQ(b.phase, kNetworkHostRow) << "the turn's end takes the client to the host's row";
    ASSERT_FALSE(env.gameClockRunning());
    // No batch comes while the pause lasts; the frames of the pause play what came.
    for (int frame = 0; frame < 3; ++frame) clientFrame(b, 50);
    EXPECT_EQ(journaltest::TestPositionRecord::applied, 1);
    EXPECT_TRUE(currentEventQueue.empty());
}

TEST_F(NetworkPauseTest, TheClientLeavesTheFormationsStepsToTheHostInBothItsRows) {
    struct CountingFormation : Formation {
        int steps = 0;
        void periodicStep() override { ++steps; }
    };
    for (uint32_t row : {kNetworkClientRow, kNetworkHostRow}) {
        SCOPED_TRACE(row);
        Battle& b = copyInBattle(false);
        b.phase = row;
        b.turnEnd = 0xFFFFFFFF;
        auto* f = new CountingFormation;
        b.registerFormation(f);
        b.formationTimer.periodMs = 15000;
        b.formationTimer.restartAt(1);
        env.setGameTime(15001);
        b.afterDrawStep(false);
        EXPECT_EQ(f->steps, 0) << "the client stepped a formation the host steps";
        discard();
    }
}

TEST_F(NetworkPauseTest, TheHostsOwnRequestInContinuousPlayHoldsItsClockFromTheQuestion) {
    // The joining copy of continuous play accepts at once and pauses at the
    // time of the host's last batch; in turn-by-turn network play it answers
    // when its player does and follows the host's batches to where they stop.
    for (uint32_t stored : {kContinuousNetworkPlay, 4u}) {
        SCOPED_TRACE(stored);
        env.stored = stored;
        Battle& b = copyInBattle(true);
        env.setGameTime(30000);
        // The pause-mode dialog: the host's side asks, its message 50 goes out.
        b.handshakeState[0] = kHandshakePause;
        b.pauseMode = kPausePlayable;
        b.showPauseRequestStatus(true);
        EXPECT_EQ(env.gameClockRunning(), stored != kContinuousNetworkPlay);
        EXPECT_EQ(b.awaitingPeer, 1u);
        // The answer puts the pause in force where the question stood.
        b.acceptPauseRequest();
        EXPECT_FALSE(env.gameClockRunning());
        EXPECT_EQ(env.gameTime(), 30000u);
        discard();
    }
}

class NetworkSetUpTest : public BattleWithDataFixture {
protected:
    void SetUp() override {
        BattleWithDataFixture::SetUp();
        env.mode = 4;
        env.stored = kContinuousNetworkPlay;
    }
    // The village as one copy starts it; the set-up's rows walked as the
    // messages of the other copy move them; the map's edits when the battle row is reached.
    std::string mapEditsAfterSetUp(bool hosting, bool hostEndsFirst) {
        env.host = hosting;
        env.client = !hosting;
        env.side = hosting ? 0 : 1;
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return "no village";
        // Each side's works of its set-up: trenches dug at open places of the village.
        for (uint32_t side = 0; side < 2; ++side) {
            FieldWorkTag owner;
            owner.side = side;
            for (const Vec3& at : {Vec3(300.0f, 200.0f + 150.0f * float(side), 0.0f),
                                   Vec3(420.0f, 260.0f + 150.0f * float(side), 0.0f)})
                b.forceMaker->makeFortification(kFortTrench, owner, at, 0.0f);
        }
        if (b.fortifications.empty()) return "no set-up works";
        if (hosting) {
            if (b.phase != 40) return "host started in row " + std::to_string(b.phase);
            if (hostEndsFirst) {
                b.endPhase(false);           // 40 -> 42
                b.receiveStateSync(nullptr);  // the joining copy's state: 42 -> 49
            } else {
                b.receiveStateSync(nullptr);  // 40 -> 43
                b.endPhase(false);           // 43 -> 49
            }
        } else {
            if (b.phase != 44) return "joining copy started in row " + std::to_string(b.phase);
            if (hostEndsFirst) {
                b.receiveStateSync(nullptr);  // 44 -> 47
                b.endPhase(false);           // 47 -> 48
            } else {
                b.endPhase(false);           // 44 -> 46
                b.receiveStateSync(nullptr);  // 46 -> 48
            }
            b.endPhase(true);  // the host's start signal: 48 -> 50
        }
        const uint32_t battleRow = hosting ? kNetworkHostRow : kNetworkClientRow;
        if (b.phase != battleRow) return "ended in row " + std::to_string(b.phase);
        char hex[32];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(battleStateFingerprint(b).mapEdits));
        const std::string edits = hex;
        discard();
        return edits;
    }
};

TEST_F(NetworkSetUpTest, BothCopiesPutTheSetUpsWorksIntoTheMapWhicheverEndsItsSetUpFirst) {
    const std::string host = mapEditsAfterSetUp(true, true);
    if (host == "no village") GTEST_SKIP() << "no village map in the data";
    ASSERT_EQ(host.size(), 16u) << host;
    for (bool hostEndsFirst : {true, false}) {
        SCOPED_TRACE(hostEndsFirst ? "the host ends its set-up first" : "the joining copy ends first");
        EXPECT_EQ(mapEditsAfterSetUp(true, hostEndsFirst), host);
        EXPECT_EQ(mapEditsAfterSetUp(false, hostEndsFirst), host);
    }
}

}  // namespace

// The joining copy learns what the host's squads and teams do from their
// state records: at the pause of the minute it must see each of them in the
// host's state, as its player's orders start from there.
class NetworkUnitStateTest : public WithRiflemanTables<BattleFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables<BattleFixture>::SetUp();
        env.mode = 4;
        env.stored = kContinuousNetworkPlay;
    }
    Battle& copyAt(bool hosting) { return makeNetworkCopy(hosting, kPauseViewable); }
    Team* team(Battle& b) { return b.forceMaker->makeTeam(1.0f, kRiflemanTeamRow, 1, rifleTeamSpec(0)); }
};

TEST_F(NetworkUnitStateTest, AtTheMinutesPauseTheJoiningCopySeesEachTeamInTheHostsState) {
    Battle& host = copyAt(true);
    Team* moving = team(host);
    ASSERT_NE(moving, nullptr);
    const uint64_t id = moving->id;
    // The team took its spots in the minute's last step; its last periodic
    // record said it stood idle.
    moving->GameEntity::state = kTeamStateMovingToSpots;
    EventJournal::clearCurrent();
    env.sent.clear();
    env.setGameTime(60020);
    host.afterDrawStep(false);
    ASSERT_FALSE(env.sent.empty());
    ASSERT_EQ(env.sent.back().code, 50) << "the host did not ask for the pause";
    const auto batch = std::find_if(env.sent.begin(), env.sent.end(), [](const auto& m) { return m.code == 12 || m.code == 13; });
    ASSERT_NE(batch, env.sent.end()) << "no batch went before the question";
    MemoryStream payload(1024);
    payload.write(batch->payload.data(), uint32_t(batch->payload.size()));
    payload.rewind();
    const bool compressed = batch->code == 13;
    discard();

    Battle& client = copyAt(false);
    Team* seen = team(client);
    ASSERT_NE(seen, nullptr);
    ASSERT_EQ(seen->id, id);
    ASSERT_EQ(seen->GameEntity::state, kTeamStateIdle);
    env.setGameTime(60000);
    client.receiveJournalBatch(payload, compressed);
    for (int frame = 0; frame < 4 && !currentEventQueue.empty(); ++frame) {
        env.setGameTime(env.gameTime() + 20);
        env.setGameDelta(20);
        client.update(20);
        client.afterDrawStep(false);
    }
    EXPECT_EQ(seen->GameEntity::state, kTeamStateMovingToSpots);
}
