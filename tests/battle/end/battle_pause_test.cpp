// The pause of a network battle on the battle's side: a request's status line
// for the player's own request and for the opponent's, the pause coming into
// force (the host's clock stops), the resume that waits while a side still asks
// for the pause, and the forced resume that tells the peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle_test_support.h"

namespace {

struct ShownPauseStatus {
    std::string text;
    bool opponents = false;
};
std::vector<ShownPauseStatus> shownPauseStatus;
std::vector<uint32_t> askedPauseQuestions;

class BattlePauseTest : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        saved = battleScreenHooks;
        shownPauseStatus.clear();
        askedPauseQuestions.clear();
        battleScreenHooks.showPauseStatus = [](Widget*, const std::string& text, bool opponents) {
            shownPauseStatus.push_back({text, opponents});
        };
        battleScreenHooks.askPauseQuestion = [](uint32_t q) { askedPauseQuestions.push_back(q); };
        Battle& b = make(1);
        // A game screen to show the line on; only its presence is read.
        b.gameScreen = &screen;
    }
    void TearDown() override {
        if (battle) battle->gameScreen = nullptr;
        battleScreenHooks = saved;
        BattleFixture::TearDown();
    }
    // The network host of a game in play mode 4.
    void beNetworkHost() {
        env.mode = env.stored = 4;
        env.host = true;
    }
    BattleScreenHooks saved;
    Widget screen{nullptr, 0, 0, 10, 10, false, false, false};
};

}  // namespace

TEST_F(BattlePauseTest, TheStatusLineTellsAnOwnRequestFromTheOpponentsAndWaitsForAnAnswer) {
    battle->showPauseRequestStatus(true);
    EXPECT_EQ(battle->resumePending, 0);
    EXPECT_EQ(battle->awaitingPeer, 1);
    battle->showPauseRequestStatus(false);
    EXPECT_EQ(battle->awaitingPeer, 0);
    ASSERT_EQ(shownPauseStatus.size(), 2u);
    EXPECT_EQ(shownPauseStatus[0].text, "Waiting for your opponent to respond");
    EXPECT_FALSE(shownPauseStatus[0].opponents);
    // The line names the keys that answer: Space agrees, Delete refuses.
    EXPECT_EQ(shownPauseStatus[1].text, "Opponent Requests Pause - press SPACE to respond, DELETE to refuse");
    EXPECT_TRUE(shownPauseStatus[1].opponents) << "the opponent's request calls the player with the squawk";
}

TEST_F(BattlePauseTest, AnAcceptedPauseStopsTheHostsClockUntilBothSidesLetItGo) {
    beNetworkHost();
    env.setGameClockRunning(true);
    battle->pauseMode = kPauseViewable;
    battle->handshakeState[0] = battle->handshakeState[1] = kHandshakePause;
    battle->acceptPauseRequest();
    EXPECT_EQ(battle->appliedPauseMode, kPauseViewable);
    EXPECT_FALSE(env.gameClockRunning());
    EXPECT_EQ(battle->pauseState.waitingWindowOpen, 1);

    // One side still holds the pause: nothing resumes.
    battle->handshakeState[0] = 0;
    battle->resumeAfterPause(true);
    EXPECT_EQ(battle->appliedPauseMode, kPauseViewable);
    EXPECT_FALSE(env.gameClockRunning());
    EXPECT_TRUE(env.sent.empty());

    battle->handshakeState[1] = 0;
    battle->resumeAfterPause(true);
    EXPECT_EQ(battle->pauseMode, kPauseNone);
    EXPECT_EQ(battle->appliedPauseMode, kPauseNone);
    EXPECT_EQ(battle->resumePending, 1);
    EXPECT_TRUE(env.gameClockRunning());
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, 52) << "the peer is told the pause is over";
}

TEST_F(BattlePauseTest, AForcedResumeEndsThePauseThatBothSidesHold) {
    beNetworkHost();
    battle->pauseMode = battle->appliedPauseMode = kPauseLocked;
    battle->handshakeState[0] = battle->handshakeState[1] = kHandshakePause;
    battle->forceResumeAfterPause(false);
    EXPECT_EQ(battle->handshakeState[0], 0u);
    EXPECT_EQ(battle->handshakeState[1], 0u);
    EXPECT_EQ(battle->appliedPauseMode, kPauseNone);
    EXPECT_TRUE(env.sent.empty()) << "a resume the peer asked for is not sent back";
}

TEST_F(BattlePauseTest, OnlyAJoiningPlayersOwnClockIsLeftAloneAndTheQuestionFollowsTheMode) {
    env.mode = env.stored = 4;
    env.client = true;  // the joining player: the host stops the clocks
    env.setGameClockRunning(true);
    battle->pauseMode = kPausePlayable;
    battle->acceptPauseRequest();
    EXPECT_TRUE(env.gameClockRunning());
    EXPECT_EQ(battle->appliedPauseMode, kPausePlayable);
    for (uint32_t mode : {kPausePlayable, kPauseViewable, kPauseLocked, kPauseNone}) {
        battle->pauseMode = mode;
        battle->showPauseModeDialog();
    }
    EXPECT_EQ(askedPauseQuestions, (std::vector<uint32_t>{48, 49, 50}));
}
