// A hostile peer driven byte by byte over loopback: messages it may not send in
// the session's state, floods, empty headers, a peer that closes or goes
// silent, one that never reads, and payloads that are huge or never finish.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "net/loopback_pair.h"
#include "net/net_fake_game.h"
#include "net/net_session.h"
#include "core/io/codec.h"
#include "core/io/stream.h"

using loopback::waitFor;
using netfake::FakeGame;
using netfake::header;

namespace {

using State = NetSessionState;

// Who may send what, and when: before the version check only the version
// exchange (with leaving and keep-alives); the set-up only from the host while
// the client joins; orders and everything of a running battle only in a battle.
TEST(NetMessageTable, EachCodeAgainstEachDirectionAndState) {
    struct Row {
        std::vector<uint16_t> codes;
        bool fromHost, fromClient;
        std::set<State> states;
    };
    const std::set<State> any = {State::kHandshake, State::kJoining, State::kLobby, State::kBattle};
    const std::set<State> afterVersion = {State::kJoining, State::kLobby, State::kBattle};
    const std::set<State> battle = {State::kBattle};
    const std::set<State> purchase = {State::kLobby, State::kBattle};
    std::vector<uint16_t> orders;
    for (uint16_t c = 19; c <= 42; ++c) orders.push_back(c);
    orders.push_back(45);
    orders.push_back(56);
    const std::vector<Row> rows = {
        {{1, 2, 3}, true, true, any},
        {{4}, true, true, afterVersion},
        {{5, 6}, true, false, {State::kJoining}},
        {{7, 10, 11, 12, 13, 14, 51}, true, false, battle},
        {{8, 9, 49, 50, 52}, true, true, battle},
        {{18, 43, 44, 46, 47, 48, 53, 54, 55}, false, true, battle},
        {orders, false, true, battle},
        {{15}, true, true, purchase},
        {{16}, true, false, purchase},
        {{17}, true, true, afterVersion},
    };
    std::set<uint16_t> covered;
    for (const Row& row : rows) {
        for (uint16_t code : row.codes) {
            covered.insert(code);
            for (State state : any) {
                const bool inState = row.states.count(state) != 0;
                EXPECT_EQ(isNetMessageAllowed(code, true, state), row.fromHost && inState)
                    << "code " << code << " from the host in state " << int(state);
                EXPECT_EQ(isNetMessageAllowed(code, false, state), row.fromClient && inState)
                    << "code " << code << " from the client in state " << int(state);
            }
        }
    }
    EXPECT_EQ(covered.size(), 56u) << "every code 1..56 has a row";
    for (uint16_t code : {uint16_t(0), uint16_t(57), uint16_t(0xFFFF)})
        for (State state : any) {
            EXPECT_FALSE(isNetMessageAllowed(code, true, state)) << code;
            EXPECT_FALSE(isNetMessageAllowed(code, false, state)) << code;
        }
}

// One session under test on the accepted end of a loopback pair; the test
// writes raw bytes from the other end, as a hostile program would.
class UntrustedPeerTest : public ::testing::Test {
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
        // Whatever the socket did not take at once leaves with the flushes.
        ASSERT_TRUE(waitFor([&] {
            pair.set.flush();
            return pair.client->queuedBytes() == 0;
        }));
        usleep(2000);
    }
    // More than the sockets hold: sent while the session reads, frame by frame.
    void peerSendsWhileReading(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(pair.client->send(bytes.data(), static_cast<uint32_t>(bytes.size()), true));
    }
    void pumpFrame() {
        pair.set.flush();
        usleep(1000);
        game.processNetMessages();
    }
    bool dropped() const { return game.hostConnection == nullptr; }
    bool framesUntil(const std::function<bool()>& done, int frames = 400) {
        return waitFor([&] {
            game.processNetMessages();
            return done();
        }, frames);
    }
    // The next header that reaches the peer.
    bool peerReceivesHeader(NetMessageHeader& out) {
        uint8_t b[6];
        bool complete = false;
        pair.set.flush();
        bool ok = waitFor([&] { return pair.client->receiveExact(b, 6, &complete) && complete; }, 400);
        if (ok) out = NetMessageHeader::decode(b);
        return ok;
    }
    static std::vector<uint8_t> repeated(const std::vector<uint8_t>& one, size_t n) {
        std::vector<uint8_t> all;
        all.reserve(one.size() * n);
        for (size_t i = 0; i < n; ++i) all.insert(all.end(), one.begin(), one.end());
        return all;
    }
    static std::vector<uint8_t> chat(const std::string& text) {
        MemoryStream s(16);
        s.writeString(text);
        std::vector<uint8_t> wire = header(kNetChat, s.size());
        wire.insert(wire.end(), s.data(), s.data() + s.size());
        return wire;
    }

    loopback::Pair pair;
    FakeGame game;
};

TEST_F(UntrustedPeerTest, AClientsSetupIsRefusedAndTheHostKeepsItsSide) {
    game.battle = false;
    game.startState = 1;  // force purchase open: messages are read
    MemoryStream setup(32);
    const uint32_t seeds[2] = {1, 2};
    setup.write(seeds, 8);
    const uint8_t bytes[4] = {1, 5, 0, 0};  // "you are side 1", skill 5
    setup.write(bytes, 4);
    setup.write("FILE", 4);
    std::vector<uint8_t> wire = header(kNetSetupScenario, setup.size());
    wire.insert(wire.end(), setup.data(), setup.data() + setup.size());
    peerSends(wire);
    ASSERT_TRUE(framesUntil([&] { return dropped(); }));
    EXPECT_EQ(game.localSide, 0u) << "the host's side stays its own";
    EXPECT_FALSE(game.setupData);
    EXPECT_EQ(game.startCommand, 0u);
    EXPECT_NE(game.networkNotice.find("message 5 is not valid from the client"), std::string::npos)
        << game.networkNotice;
    NetMessageHeader h;
    ASSERT_TRUE(peerReceivesHeader(h));
    EXPECT_EQ(h.code, kNetLeave);

    // Handed straight to the dispatcher, the host still refuses it.
    loopback::Pair p;
    ASSERT_TRUE(p.ok());
    FakeGame host;
    host.setStoredPlayMode(4);
    host.hostConnection = p.host;
    setup.seek(0, kSeekStart);
    host.dispatchNetMessage(kNetSetupScenario, setup);
    EXPECT_EQ(host.localSide, 0u);
    EXPECT_FALSE(host.setupData);
    EXPECT_EQ(host.hostConnection, nullptr);
    p.host = nullptr;
}

// A set-up announcing the largest payload from the client: the header alone
// tells that it will be refused, so not one byte of its body is read (before,
// the whole 64 MiB was taken first and only then refused).
TEST_F(UntrustedPeerTest, ARefusedSetupIsDroppedAtItsHeaderBeforeItsBodyIsRead) {
    struct Case {
        uint16_t code;
        bool battle;
        uint32_t startState;
    };
    for (const Case& c : {Case{kNetSetupScenario, false, 1}, Case{kNetSetupSavedBattle, true, 6}}) {
        SCOPED_TRACE(c.code);
        loopback::Pair p;
        ASSERT_TRUE(p.ok());
        FakeGame host;
        host.setStoredPlayMode(4);
        host.hostConnection = p.host;
        host.peerVersionAccepted = 1;
        host.battle = c.battle;
        host.startState = c.startState;
        std::vector<uint8_t> wire = header(c.code, kNetMaxSetupBytes);
        wire.resize(wire.size() + 4096, 0x5A);
        ASSERT_TRUE(p.client->send(wire.data(), static_cast<uint32_t>(wire.size()), true));
        uint32_t mostTaken = 0;
        const bool gone = waitFor([&] {
            p.set.flush();
            host.processNetMessages();
            mostTaken = std::max(mostTaken, host.receiver.pendingReceived);
            return host.hostConnection == nullptr;
        });
        if (host.hostConnection == nullptr) p.host = nullptr;  // released by the session
        EXPECT_TRUE(gone) << "the peer is dropped at the header";
        EXPECT_EQ(mostTaken, 0u) << "payload bytes read before the refusal";
        EXPECT_NE(host.networkNotice.find("message " + std::to_string(c.code) + " is not valid from the client"),
                  std::string::npos)
            << host.networkNotice;
        EXPECT_FALSE(host.setupData);
    }
}

TEST_F(UntrustedPeerTest, OrdersFromAPeerThatNeverSentItsVersionAreRefused) {
    game.peerVersionAccepted = 0;
    game.sides = {{7, 1}};  // the client's own object
    std::vector<uint8_t> wire = header(19, 2);
    wire.push_back(7);
    wire.push_back(0);
    peerSends(wire);
    ASSERT_TRUE(framesUntil([&] { return dropped(); }));
    EXPECT_TRUE(game.applied.empty());
    EXPECT_NE(game.networkNotice.find("before the version check"), std::string::npos) << game.networkNotice;
}

TEST_F(UntrustedPeerTest, AfterTheVersionTheSameOrderIsApplied) {
    game.peerVersionAccepted = 0;
    game.sides = {{7, 1}};
    MemoryStream version(16);
    version.writeString(game.versionText);
    std::vector<uint8_t> wire = header(kNetVersion, version.size());
    wire.insert(wire.end(), version.data(), version.data() + version.size());
    for (uint8_t b : header(19, 2)) wire.push_back(b);
    wire.push_back(7);
    wire.push_back(0);
    peerSends(wire);
    ASSERT_TRUE(framesUntil([&] { return !game.applied.empty(); }));
    EXPECT_FALSE(dropped());
    EXPECT_EQ(game.peerVersionAccepted, 1);
}

TEST_F(UntrustedPeerTest, AFloodIsHandledInBoundedFramesAndTheFlooderIsDropped) {
    auto wire = repeated(header(kNetKeepAlive, 0), 40000);
    auto last = chat("behind the flood");
    wire.insert(wire.end(), last.begin(), last.end());
    peerSends(wire);
    game.processNetMessages();
    EXPECT_TRUE(game.chat.empty()) << "one frame handles a bounded number of messages";
    EXPECT_FALSE(dropped());
    // Frames 50 ms apart: the peer's rate stays far above anything the game
    // sends, and after a few seconds of it the peer is dropped.
    int frames = 0;
    while (!dropped() && frames < 150) {
        loopback::fakeNow() += 50;
        game.processNetMessages();
        ++frames;
    }
    ASSERT_TRUE(dropped());
    EXPECT_NE(game.networkNotice.find("messages a second"), std::string::npos) << game.networkNotice;
    EXPECT_LE(frames, 100);
    EXPECT_TRUE(game.chat.empty());
}

TEST_F(UntrustedPeerTest, ABusyButOrdinaryPeerIsNotTakenForAFlood) {
    auto burst = repeated(header(kNetKeepAlive, 0), 50);
    for (int frame = 0; frame < 80; ++frame) {
        peerSends(burst);
        loopback::fakeNow() += 100;
        game.processNetMessages();
        ASSERT_FALSE(dropped()) << "frame " << frame;
    }
}

TEST_F(UntrustedPeerTest, EmptyHeadersAreConsumedAndDeliveryGoesOn) {
    auto wire = repeated(header(0, 0), 5000);
    auto last = chat("after the empty headers");
    wire.insert(wire.end(), last.begin(), last.end());
    peerSends(wire);
    int frames = 0;
    while (game.chat.empty() && frames < 100) {
        game.processNetMessages();
        ++frames;
    }
    ASSERT_EQ(game.chat, std::vector<std::string>{"after the empty headers"});
    EXPECT_LE(frames, 5000 / int(NetSession::kMaxMessagesPerFrame) + 2);
    EXPECT_FALSE(dropped());
}

// A clock that moves on a millisecond each time it is read.
uint32_t ticks = 0;
uint32_t tickingClock() { return ticks++; }

TEST_F(UntrustedPeerTest, AFrameStopsTakingMessagesOnceItsSliceIsUsed) {
    std::vector<uint8_t> wire;
    for (int i = 0; i < 5; ++i) {
        auto line = chat("line " + std::to_string(i));
        wire.insert(wire.end(), line.begin(), line.end());
    }
    peerSends(wire);
    // Every read of the clock is a millisecond later: the slice is used up by the
    // first message, and each frame takes one.
    pair.set.setClock(&tickingClock);
    game.processNetMessages();
    EXPECT_EQ(game.chat.size(), 1u);
    game.processNetMessages();
    EXPECT_EQ(game.chat.size(), 2u);
    // With the clock held still, one frame takes all that is left.
    pair.set.setClock(&loopback::fakeClock);
    game.processNetMessages();
    EXPECT_EQ(game.chat.size(), 5u);
    EXPECT_FALSE(dropped());
}

TEST_F(UntrustedPeerTest, APeerThatClosesIsLostAtOnceInEveryState) {
    struct Case {
        const char* what;
        bool battle;
        uint32_t startState;
        bool reads;  // the state reads messages
    };
    for (const Case& c : {Case{"battle", true, 6, true}, Case{"purchase", false, 1, true},
                          Case{"loading", false, 4, false}, Case{"menu", false, 0, false}}) {
        SCOPED_TRACE(c.what);
        loopback::Pair p;
        ASSERT_TRUE(p.ok());
        FakeGame g;
        g.setStoredPlayMode(4);
        g.hostConnection = p.host;
        g.battle = c.battle;
        g.startState = c.startState;
        g.peerVersionAccepted = 1;
        releaseConnection(p.client);
        ASSERT_TRUE(waitFor([&] {
            g.networkBeforeDraw();
            return g.hostConnection == nullptr;
        }, 400));
        EXPECT_NE(g.networkNotice.find("lost"), std::string::npos) << g.networkNotice;
        EXPECT_EQ(g.calls.back(), c.battle ? "peerLeft" : "mainMenu");
        p.host = nullptr;
    }
}

TEST_F(UntrustedPeerTest, APeerWhoseKeepAlivesStopIsLostAfterTheMargin) {
    game.battle = false;
    game.startState = 0;  // outside a battle, nothing read
    game.networkBeforeDraw();  // the watch starts now
    const uint32_t limit = NetSession::kKeepAlivePeriodMs * NetSession::kKeepAliveMargin;
    // The session's own keep-alives go out by the wall clock outside a battle.
    loopback::fakeNow() += NetSession::kKeepAlivePeriodMs;
    game.networkBeforeDraw();
    loopback::fakeNow() += TcpConnection::kQueueDelayMs;
    NetMessageHeader h;
    ASSERT_TRUE(peerReceivesHeader(h));
    EXPECT_EQ(h.code, kNetKeepAlive);

    loopback::fakeNow() += limit - NetSession::kKeepAlivePeriodMs - TcpConnection::kQueueDelayMs - 1;
    game.networkBeforeDraw();
    EXPECT_FALSE(dropped());
    loopback::fakeNow() += 1;
    game.networkBeforeDraw();
    ASSERT_TRUE(dropped());
    EXPECT_NE(game.networkNotice.find("nothing arrived"), std::string::npos) << game.networkNotice;
}

TEST_F(UntrustedPeerTest, KeepAlivesArrivingKeepThePeer) {
    game.startState = 6;
    game.networkBeforeDraw();
    for (int i = 0; i < 10; ++i) {
        loopback::fakeNow() += NetSession::kKeepAlivePeriodMs;
        peerSends(header(kNetKeepAlive, 0));
        game.processNetMessages();
        game.networkBeforeDraw();
        ASSERT_FALSE(dropped()) << i;
    }
}

TEST(SendQueueLimit, APeerThatNeverReadsIsGivenUpAtTheCap) {
    loopback::Pair p;
    ASSERT_TRUE(p.ok());
    const uint32_t cap = 1u << 20;
    p.host->setMaxQueuedBytes(cap);
    std::vector<uint8_t> block(64u << 10, 0x55);
    int sends = 0;
    while (p.host->send(block.data(), static_cast<uint32_t>(block.size()), true) && sends < 10000) {
        ++sends;
        EXPECT_LE(p.host->queuedBytes(), cap);
    }
    EXPECT_LT(sends, 10000);
    EXPECT_FALSE(p.host->isConnected()) << "the connection is given up, not grown";
    EXPECT_EQ(p.host->queuedBytes(), 0u);
}

TEST(SendQueueLimit, AFlushMovesOneBoundedPiece) {
    loopback::Pair p;
    ASSERT_TRUE(p.ok());
    std::vector<uint8_t> block(1u << 20, 0x55);
    // Fill the socket, then queue 4 MiB behind it.
    while (p.host->queuedBytes() == 0) ASSERT_TRUE(p.host->send(block.data(), 4096, true));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(p.host->send(block.data(), static_cast<uint32_t>(block.size()), false));
    // The peer empties its socket, which then has room for much more than a piece.
    std::vector<uint8_t> sink(1u << 16);
    uint32_t got = 0;
    for (int idle = 0; idle < 20;) {
        ASSERT_TRUE(p.client->receiveSome(sink.data(), static_cast<uint32_t>(sink.size()), &got));
        if (got == 0) {
            ++idle;
            usleep(500);
        }
    }
    const uint32_t before = p.host->queuedBytes();
    p.host->flushSendQueue();
    const uint32_t moved = before - p.host->queuedBytes();
    EXPECT_GT(moved, 0u);
    EXPECT_LE(moved, TcpConnection::kFlushPieceBytes);
}

TEST_F(UntrustedPeerTest, TheSessionCapsWhatIsQueuedForItsPeer) {
    loopback::Pair p;
    ASSERT_TRUE(p.ok());
    FakeGame g;
    g.setStoredPlayMode(4);
    g.connectedToHost(p.client);
    EXPECT_EQ(p.client->maxQueued(), kNetMaxQueuedBytes);
    EXPECT_GE(kNetMaxQueuedBytes, kNetMaxSetupBytes + NetMessageHeader::kBytes) << "the set-up still fits";
    EXPECT_LE(kNetMaxQueuedBytes, 2 * kNetMaxSetupBytes);
    p.client = nullptr;
}

TEST_F(UntrustedPeerTest, ALargePayloadArrivesInBoundedPiecesAndAStalledOneIsGivenUp) {
    const uint32_t announced = 8u << 20;
    std::vector<uint8_t> wire = header(kNetStateSync, announced);
    wire.resize(wire.size() + (4u << 20), 0x11);
    peerSendsWhileReading(wire);
    usleep(20000);
    game.processNetMessages();
    EXPECT_EQ(game.receiver.pendingMessageCode, kNetStateSync);
    EXPECT_LE(game.receiver.pendingReceived, NetSession::kPayloadBytesPerFrame) << "one frame takes one piece";
    EXPECT_LT(game.receiveStream().capacity(), announced) << "nothing is allocated for bytes not yet here";
    ASSERT_TRUE(waitFor([&] {
        pumpFrame();
        return game.receiver.pendingReceived == 4u << 20;
    }, 2000));
    EXPECT_LE(game.receiveStream().capacity(), 8u << 20);

    // All but the rest never comes: after the limit the peer is dropped.
    loopback::fakeNow() += NetMessageReceiver::kStalledMessageMs - 1;
    game.processNetMessages();
    EXPECT_FALSE(dropped());
    loopback::fakeNow() += 1;
    game.processNetMessages();
    ASSERT_TRUE(dropped());
    EXPECT_NE(game.networkNotice.find("stalled"), std::string::npos) << game.networkNotice;
    EXPECT_LE(game.receiveStream().capacity(), NetMessageReceiver::kKeptBufferBytes) << "the buffer is released";
}

TEST_F(UntrustedPeerTest, TheBufferOfALargeMessageIsNotKeptForTheNext) {
    const uint32_t size = 3u << 20;
    std::vector<uint8_t> wire = header(kNetStateSync, size);
    wire.resize(wire.size() + size, 0x22);
    auto small = chat("small");
    wire.insert(wire.end(), small.begin(), small.end());
    peerSendsWhileReading(wire);
    ASSERT_TRUE(waitFor([&] {
        pumpFrame();
        return !game.chat.empty();
    }, 2000));
    EXPECT_LE(game.receiveStream().capacity(), NetMessageReceiver::kKeptBufferBytes);
    EXPECT_FALSE(dropped());
}

// A compressed force roster that holds far more than a roster ever does.
TEST_F(UntrustedPeerTest, ADecompressionBombInAForceRosterIsStoppedAtTheRosterLimit) {
    MemoryStream zeros(1);
    zeros.writeZeros(16u << 20);
    MemoryStream bomb(1 << 16);
    compressStream(bomb, zeros);
    ASSERT_LT(bomb.size(), 1u << 20);
    std::vector<uint8_t> wire = header(kNetForceRoster, bomb.size());
    wire.insert(wire.end(), bomb.data(), bomb.data() + bomb.size());
    game.phaseKind = 1;  // a purchase inside the battle's set-up
    peerSends(wire);
    ASSERT_TRUE(framesUntil([&] { return dropped(); }));
    EXPECT_NE(game.networkNotice.find("force roster"), std::string::npos) << game.networkNotice;
    MemoryStream out(16);
    bomb.seek(0, kSeekStart);
    EXPECT_FALSE(decompressNetPayload(kNetForceRoster, bomb, out));
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(netDecompressedLimit(kNetForceRoster), 4u << 20);
}

}  // namespace
