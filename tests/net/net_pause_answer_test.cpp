// The pause handshake and the orders against a hostile or silent client, over
// loopback: a pause answer (message 50) the host never asked for, or in another
// mode, is refused and counted; a pause the host asked for and the client
// leaves unanswered is told to the player after the time-out, timed on the
// session's clock (driven here, never slept); orders naming no object or an
// unknown one are counted with the other refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "core/io/codec.h"
#include "core/io/stream.h"
#include "net/loopback_pair.h"
#include "net/net_fake_game.h"
#include "net/net_session.h"

using loopback::waitFor;
using netfake::FakeGame;
using netfake::header;

namespace {

class PauseAnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pair.ok());
        game.setStoredPlayMode(4);
        game.localSide = 0;
        game.hostConnection = pair.host;
        game.startState = 6;
        game.peerVersionAccepted = 1;
    }
    void TearDown() override {
        if (game.hostConnection == nullptr) pair.host = nullptr;  // released by the session
    }
    void peerSends(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(pair.client->send(bytes.data(), static_cast<uint32_t>(bytes.size()), true));
        ASSERT_TRUE(waitFor([&] {
            pair.set.flush();
            return pair.client->queuedBytes() == 0;
        }));
        usleep(2000);
    }
    // Frames until the peer's bytes are all taken (or the peer is dropped).
    void hostReads() {
        waitFor([&] {
            game.processNetMessages();
            return game.hostConnection == nullptr || game.hostConnection->pendingBytes() == 0;
        }, 400);
    }
    static std::vector<uint8_t> pauseAnswer(uint32_t button, uint32_t mode) {
        MemoryStream m(8);
        writeU32(m, button);
        writeU32(m, mode);
        std::vector<uint8_t> wire = header(kNetPauseGranted, 8);
        wire.insert(wire.end(), m.data(), m.data() + m.size());
        return wire;
    }
    static std::vector<uint8_t> order(uint16_t code, uint16_t id) {
        std::vector<uint8_t> wire = header(code, 2);
        wire.push_back(uint8_t(id));
        wire.push_back(uint8_t(id >> 8));
        return wire;
    }
    // One frame of the host some seconds later, the peer's keep-alive having come.
    void frameAfter(uint32_t ms) {
        loopback::fakeNow() += ms;
        peerSends(header(kNetKeepAlive, 0));
        game.networkBeforeDraw();
    }
    bool dropped() const { return game.hostConnection == nullptr; }

    // The host asks for a pause in the mode, as its dialog or its minute does.
    void hostAsks(uint32_t mode) {
        MemoryStream question(8);
        writeU32(question, 47 + mode);
        writeU32(question, mode);
        game.sendNetMessage(kNetPauseGranted, &question, true);
        game.pause.pauseMode = mode;
    }

    loopback::Pair pair;
    FakeGame game;
};

TEST_F(PauseAnswerTest, TheHostTakesAPauseAnswerOnlyToItsOwnQuestionInTheModeAsked) {
    struct Row {
        const char* what;
        uint8_t asked;
        uint32_t askedMode, answeredMode;
        bool taken;
    } rows[] = {
        {"an unasked locked pause", 0, kPauseNone, kPauseLocked, false},
        {"an unasked playable pause", 0, kPauseNone, kPausePlayable, false},
        {"a locked answer to a playable question", 1, kPausePlayable, kPauseLocked, false},
        {"the answer to the question of the minute", 1, kPausePlayable, kPausePlayable, true},
        {"the answer to a locked question", 1, kPauseLocked, kPauseLocked, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        game.calls.clear();
        game.pause = PauseHandshake();
        if (r.asked) hostAsks(r.askedMode);
        const uint32_t refusedBefore = game.refusedPauseAnswerCount();
        peerSends(pauseAnswer(47 + r.answeredMode, r.answeredMode));
        hostReads();
        ASSERT_FALSE(dropped());
        if (r.taken) {
            EXPECT_EQ(game.calls, std::vector<std::string>{"accept"});
            EXPECT_FALSE(game.pauseQuestionOpen());
            EXPECT_EQ(game.pause.handshakeState[1], kHandshakePause);
            EXPECT_EQ(game.refusedPauseAnswerCount(), refusedBefore);
        } else {
            EXPECT_TRUE(game.calls.empty()) << "the host went into the client's pause";
            EXPECT_EQ(game.pause.pauseMode, r.askedMode);
            EXPECT_EQ(game.pause.handshakeState[0], 0u);
            EXPECT_EQ(game.pause.handshakeState[1], 0u);
            EXPECT_EQ(game.refusedPauseAnswerCount(), refusedBefore + 1);
        }
    }
}

TEST_F(PauseAnswerTest, AQuestionLeftUnansweredIsToldAfterTheTimeOutAndAgainAfterEachFurtherOne) {
    hostAsks(kPausePlayable);
    game.networkBeforeDraw();  // the wait starts now
    const uint32_t step = 5000;
    uint32_t waited = 0;
    while (waited + step < NetSession::kPauseAnswerTimeoutMs) {
        frameAfter(step);
        waited += step;
        ASSERT_EQ(game.pauseOverdueTold, 0u) << "told after " << waited << " ms";
    }
    frameAfter(NetSession::kPauseAnswerTimeoutMs - waited - 1);
    EXPECT_EQ(game.pauseOverdueTold, 0u);
    frameAfter(1);
    EXPECT_EQ(game.pauseOverdueTold, 1u);
    EXPECT_FALSE(dropped()) << "leaving is the player's choice";
    EXPECT_NE(game.networkNotice.find("has not answered the pause"), std::string::npos) << game.networkNotice;
    // The player waits on: told again one time-out later, not every frame.
    frameAfter(step);
    EXPECT_EQ(game.pauseOverdueTold, 1u);
    for (uint32_t t = step; t < NetSession::kPauseAnswerTimeoutMs; t += step) frameAfter(step);
    EXPECT_EQ(game.pauseOverdueTold, 2u);
    EXPECT_EQ(game.pauseAnswersOverdueCount(), 2u);
}

TEST_F(PauseAnswerTest, AnAnswerInTimeStopsTheWatch) {
    hostAsks(kPausePlayable);
    game.networkBeforeDraw();
    for (uint32_t t = 0; t < NetSession::kPauseAnswerTimeoutMs / 2; t += 5000) frameAfter(5000);
    peerSends(pauseAnswer(48, kPausePlayable));
    game.networkBeforeDraw();
    hostReads();
    ASSERT_EQ(game.calls, std::vector<std::string>{"accept"});
    for (uint32_t t = 0; t < 3 * NetSession::kPauseAnswerTimeoutMs; t += 5000) frameAfter(5000);
    EXPECT_EQ(game.pauseOverdueTold, 0u);
    // A new question is timed afresh, from its own start.
    hostAsks(kPausePlayable);
    game.networkBeforeDraw();
    frameAfter(NetSession::kPauseAnswerTimeoutMs - 1);
    EXPECT_EQ(game.pauseOverdueTold, 0u);
    frameAfter(1);
    EXPECT_EQ(game.pauseOverdueTold, 1u);
}

TEST_F(PauseAnswerTest, OrdersForNoObjectOrAnUnknownOneAreCountedWithTheOtherRefusals) {
    game.sides = {{7, 1}, {8, 0}};  // 7 is the client's, 8 the host's
    struct Row {
        uint16_t id;
        bool applied;
    } rows[] = {{0, false}, {999, false}, {8, false}, {7, true}};
    uint32_t refused = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        game.applied.clear();
        peerSends(order(19, r.id));
        hostReads();
        ASSERT_FALSE(dropped());
        EXPECT_EQ(game.applied.size(), r.applied ? 1u : 0u);
        if (!r.applied) ++refused;
        EXPECT_EQ(game.refusedOrderCount(), refused);
    }
}

}  // namespace
