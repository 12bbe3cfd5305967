// Network messages and session between two copies in one process over
// loopback: framing across frames, payload bounds, dropping a peer that breaks
// the protocol, the pause echo, the lag guard, the keep-alive, the version
// check, order ownership and the set-up without the host's password digest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "net/net_session.h"
#include "app/start_sequence.h"
#include "net/loopback_pair.h"
#include "net/net_fake_game.h"
#include "core/io/haval.h"
#include "core/io/stream.h"
#include "support/temp_folder.h"

using loopback::waitFor;
using netfake::FakeGame;
using netfake::header;

namespace {

// Fixture with two fake games in one process, one on each end of a loopback connection: the host
// plays side 0 through pair.host, the client side 1 through pair.client. Neither game runs by
// itself. A test pumps the frames of one side at a time, so it decides exactly when bytes are read
// and can look at the state between two frames.
class NetSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pair.ok());
        host.setStoredPlayMode(4);
        client.setStoredPlayMode(4);
        host.localSide = 0;
        client.localSide = 1;
        host.hostConnection = pair.host;
        client.clientConnection = pair.client;
        host.startState = client.startState = 6;
        // Both have accepted each other's version message.
        host.peerVersionAccepted = client.peerVersionAccepted = 1;
    }
    // Raw bytes from the client's end, as a peer program would write them.
    void peerSends(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(pair.client->send(bytes.data(), static_cast<uint32_t>(bytes.size()), true));
        // The pause lets the loopback deliver the bytes, because some tests run a fixed number of
        // host frames straight afterwards and do not poll.
        usleep(2000);
    }
    // Runs the host's frame until the condition holds (bounded).
    bool hostFramesUntil(const std::function<bool()>& done) {
        return waitFor([&] {
            // A frame runs before the condition is tested in each round, so what that frame
            // handled already counts.
            host.processNetMessages();
            return done();
        }, 400);
    }
    bool clientFramesUntil(const std::function<bool()>& done) {
        return waitFor([&] {
            client.processNetMessages();
            return done();
        }, 400);
    }
    // The next complete header the client's socket holds (from the host).
    bool clientReceivesHeader(NetMessageHeader& out) {
        uint8_t b[6];
        bool complete = false;
        bool ok = waitFor([&] { return pair.client->receiveExact(b, 6, &complete) && complete; }, 400);
        if (ok) out = NetMessageHeader::decode(b);
        return ok;
    }

    loopback::Pair pair;
    FakeGame host;
    FakeGame client;
};

// Both limits are inclusive, and a code that allows a single length has them equal: code 50 takes
// 8 bytes and refuses 7 and 9. Code 5 has a wide range, refusing 11 bytes and 0xFFFFFFFF but
// taking 1 MiB.
TEST(NetMessageBounds, EachCodeHasItsPayloadLimits) {
    struct Case {
        uint16_t code;
        uint32_t length;
        bool accepted;
    };
    for (const Case& c : {Case{3, 0, true}, Case{3, 1, false}, Case{50, 8, true}, Case{50, 7, false},
                          Case{50, 9, false}, Case{54, 5, true}, Case{5, 11, false}, Case{5, 0xFFFFFFFFu, false},
                          Case{5, 1u << 20, true}, Case{57, 0, false}, Case{0xFFFF, 4, false}, Case{0, 3, false},
                          Case{21, 4, false}, Case{21, 5, true}, Case{4, 1, false}, Case{13, 0x7FFFFFFF, false}}) {
        NetPayloadBounds b = netPayloadBounds(c.code);
        // The known flag has to hold as well as the range, so a code outside the table is refused
        // whatever its length.
        bool ok = b.known && c.length >= b.minLength && c.length <= b.maxLength;
        EXPECT_EQ(ok, c.accepted) << c.code << " with " << c.length;
    }
    // These are the exceptions: each other code from 1 to 56 must be reported as urgent. Moving a
    // code from one group to the other means changing this list too.
    const std::vector<uint16_t> lazy = {8, 12, 13, 14, 38, 39, 44};
    for (uint16_t code = 1; code <= 56; ++code) {
        bool expected = std::find(lazy.begin(), lazy.end(), code) == lazy.end();
        EXPECT_EQ(isNetMessageUrgent(code), expected) << code;
    }
}

// Header and payload are sent separately with two frames between them. The receiver has to
// remember the header across frames, neither dispatching early nor reading the payload as a new
// header.
TEST_F(NetSessionTest, APayloadArrivingFramesAfterItsHeaderIsDispatchedOnce) {
    MemoryStream text(16);
    text.writeString("hello");
    // The length comes from the stream and not from the text, since writeString puts a two-byte
    // length first: "hello" makes a payload of 7 bytes.
    peerSends(header(kNetChat, text.size()));
    host.processNetMessages();
    host.processNetMessages();
    EXPECT_TRUE(host.chat.empty());
    // A non-zero pending code means that a header was taken and its payload is still awaited; it
    // goes back to 0 once the message is dispatched.
    EXPECT_EQ(host.receiver.pendingMessageCode, kNetChat);

    peerSends(std::vector<uint8_t>(text.data(), text.data() + text.size()));
    ASSERT_TRUE(hostFramesUntil([&] { return !host.chat.empty(); }));
    // One more frame after the dispatch, so that a message handled twice would show up as a second
    // "hello".
    host.processNetMessages();
    EXPECT_EQ(host.chat, std::vector<std::string>{"hello"});
    EXPECT_EQ(host.receiver.pendingMessageCode, 0u);
}

// Three messages leave in a single write, so one read may hold several of them and the receiver
// must split them by their lengths.
TEST_F(NetSessionTest, MessagesCompleteInOneFrameAreHandledInOrderAndEmptyOnesClearThePayload) {
    std::vector<uint8_t> wire;
    for (const char* t : {"first", "second"}) {
        MemoryStream s(16);
        s.writeString(t);
        auto h = header(kNetChat, s.size());
        wire.insert(wire.end(), h.begin(), h.end());
        wire.insert(wire.end(), s.data(), s.data() + s.size());
    }
    auto end = header(kNetPausePlayable, 0);
    wire.insert(wire.end(), end.begin(), end.end());
    peerSends(wire);
    // The wait ends on the pause message, the last on the wire, so both chat texts must have been
    // handled by then.
    ASSERT_TRUE(hostFramesUntil([&] { return !host.calls.empty(); }));
    EXPECT_EQ(host.chat, (std::vector<std::string>{"first", "second"}));
    // Only the pause message has length 0, hence one entry. It must read 0 and not the size of
    // "second", whose payload was in the receive stream just before.
    ASSERT_EQ(host.zeroLengthSizes.size(), 1u);
    EXPECT_EQ(host.zeroLengthSizes[0], 0u) << "a message without payload empties the receive stream";
}

// Each case ends with the host closing its connection, so each gets a fresh pair and game and
// leaves the fixture's own pair alone.
TEST_F(NetSessionTest, APeerBreakingTheProtocolIsDroppedWithANotice) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The header is truthful here: 2 bytes of text length and 3 letters make the 5 announced. The
    // message therefore passes the framing and fails only when the string inside is read, a
    // different path from the three other cases.
    auto chatCutShort = header(kNetChat, 5);
    chatCutShort.insert(chatCutShort.end(), {10, 0, 'a', 'b', 'c'});  // announces 10 bytes, holds 3
    const std::vector<Case> cases = {
        {"4 GiB announced", header(kNetSetupScenario, 0xFFFFFFFFu)},
        {"unknown code", header(57, 0)},
        {"payload on a bare message", header(kNetKeepAlive, 4)},
        {"short chat", chatCutShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loopback::Pair p;
        ASSERT_TRUE(p.ok());
        FakeGame game;
        game.setStoredPlayMode(4);
        game.hostConnection = p.host;
        ASSERT_TRUE(p.client->send(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), true));
        ASSERT_TRUE(waitFor([&] {
            game.processNetMessages();
            return game.hostConnection == nullptr;
        }, 400));
        EXPECT_NE(game.networkNotice.find("dropped"), std::string::npos);
        // The bound is 64 KiB, far below the 4 GiB which the first case announces, so a buffer
        // sized from the header before the length check would fail here.
        EXPECT_LT(game.receiveStream().capacity(), 1u << 16) << "nothing was allocated for the claim";
        EXPECT_EQ(game.calls.back(), "peerLeft");
        // The peer is told: message 1.
        uint8_t b[6];
        bool complete = false;
        // The leave message may still be queued on the host's end, and flushing puts it on the
        // socket before the client reads.
        p.set.flush();
        ASSERT_TRUE(waitFor([&] { return p.client->receiveExact(b, 6, &complete) && complete; }, 400));
        EXPECT_EQ(NetMessageHeader::decode(b).code, kNetLeave);
        // The session has already released this connection when it dropped the peer, so the pair
        // must not keep the pointer.
        p.host = nullptr;
    }
}

TEST_F(NetSessionTest, PauseGrantIsEchoedByAContinuousClientAsTheSameEightBytes) {
    client.setStoredPlayMode(6);
    MemoryStream grant(8);
    // The first word is 47 plus the mode, the second the mode itself: 47 + 2 = 49.
    const uint32_t words[2] = {49, 2};
    grant.write(words, 8);
    host.sendNetMessage(kNetPauseGranted, &grant, true);
    ASSERT_TRUE(clientFramesUntil([&] { return !client.calls.empty(); }));
    EXPECT_EQ(client.calls, std::vector<std::string>{"accept"});
    EXPECT_EQ(client.pause.pauseMode, 2u);
    EXPECT_EQ(client.pause.handshakeState[0], 3u);
    EXPECT_EQ(client.pause.handshakeState[1], 3u);

    // The echo: header 50 / 8, then the same two words; the host accepts.
    ASSERT_TRUE(hostFramesUntil([&] { return !host.calls.empty(); }));
    EXPECT_EQ(host.calls, std::vector<std::string>{"accept"});
    // The receive stream still holds the last payload after the dispatch, which allows the echo to
    // be compared byte for byte with what was sent.
    EXPECT_EQ(host.receiveStream().size(), 8u);
    EXPECT_EQ(0, std::memcmp(host.receiveStream().data(), words, 8));

    // A pause mode outside 1..3 is not a mode: the peer is dropped.
    const uint32_t bad[2] = {49, 9};
    MemoryStream wrong(8);
    wrong.write(bad, 8);
    host.sendNetMessage(kNetPauseGranted, &wrong, true);
    ASSERT_TRUE(clientFramesUntil([&] { return client.clientConnection == nullptr; }));
    // The mode is still the 2 of the valid grant, so the 9 was refused before it was stored.
    EXPECT_EQ(client.pause.pauseMode, 2u);
}

// The guard compares the time since peerClock with 1.1 times the current timeout, and the
// comparison is strict. With the starting timeout of 950 the limit is 1045 ms: at 1045 nothing
// happens, at 1046 the host stops.
TEST_F(NetSessionTest, LagGuardStopsTheHostAfterElevenTenthsOfTheTimeout) {
    host.peerClock = 10000;
    host.now = 10000 + 1045;
    host.lagGuardStep();
    EXPECT_TRUE(host.calls.empty()) << "1.1 x 950 is not yet exceeded";
    host.now += 1;
    host.lagGuardStep();
    EXPECT_EQ(host.calls, std::vector<std::string>{"stop"});
    // Each stop lengthens the timeout, so that a slow line is not stopped again at once. The
    // expected values fit a growth by 1.9, rounded down: 950 gives 1805, and 1805 gives 3429.5,
    // kept as 3429.
    EXPECT_EQ(host.lagTimeout, 1805u);
    EXPECT_EQ(host.peerClock, 0u);

    host.calls.clear();
    // The stop has set the peer clock to 0, so it must be given a new start before the guard can
    // be tried again.
    host.peerClock = 30000;
    host.now = 30000 + 1985;  // 1.1 x 1805 = 1985.5
    host.lagGuardStep();
    EXPECT_TRUE(host.calls.empty());
    host.now += 1;
    host.lagGuardStep();
    EXPECT_EQ(host.lagTimeout, 3429u);

    // Not on a client, nor outside a synchronised phase.
    client.peerClock = 1;
    // The waits are far over the limit on both sides, 99999 ms here and about 32 seconds on the
    // host below, so only the role and the phase can keep the guard quiet.
    client.now = 100000;
    client.lagGuardStep();
    host.peerClock = 1;
    host.syncPhase = false;
    host.calls.clear();
    host.lagGuardStep();
    EXPECT_TRUE(client.calls.empty());
    EXPECT_TRUE(host.calls.empty());
}

// The period is 10000 ms divided by the timer's rate, so 5000 ms at rate 2. Both rounds use the
// same connection, so each has to read all it sent before the next begins.
TEST_F(NetSessionTest, KeepAliveLeavesEveryTenSecondsOfGameClockScaledByTheRate) {
    for (float rate : {1.0f, 2.0f}) {
        SCOPED_TRACE(rate);
        const uint32_t period = rate == 1.0f ? 10000u : 5000u;
        client.keepAliveTimer.rate = rate;
        client.now = 70000;
        // Connecting must start the timer anew. After the first round its due time is 90000, yet
        // the second round expects a keep-alive at 75000, which is 70000 plus the period at the
        // new rate.
        client.connectedToHost(pair.client);  // sends its version message (2)
        NetMessageHeader h;
        // Takes the version message off the host's socket, first the 6-byte header and then as
        // many bytes as it announces. If the payload stayed behind, the later read would take it
        // for the header of the keep-alive.
        ASSERT_TRUE([&] {
            bool ok = false;
            bool complete = false;
            uint8_t b[64];
            ok = waitFor([&] { return pair.host->receiveExact(b, 6, &complete) && complete; }, 400);
            h = NetMessageHeader::decode(b);
            return ok && pair.host->receiveExact(b, h.length, &complete) && complete;
        }());
        EXPECT_EQ(h.code, kNetVersion);
        client.startState = 0;  // no message processing; only the keep-alive
        // One millisecond before the due time. A message sent too early here would be flushed and
        // then found by the checks below.
        client.now = 70000 + period - 1;
        client.networkBeforeDraw();
        pair.set.flush();
        client.now = 70000 + period;
        client.networkBeforeDraw();
        // Message 3 is not urgent: it waits in the queue until the frame's flush.
        EXPECT_EQ(pair.client->queuedBytes(), 6u);
        // The queue holds a message back for kQueueDelayMs on the faked clock, so the clock is
        // moved on by that much before the flush, without a real wait.
        loopback::fakeNow() += TcpConnection::kQueueDelayMs;
        pair.set.flush();
        uint8_t b[6];
        bool complete = false;
        ASSERT_TRUE(waitFor([&] { return pair.host->receiveExact(b, 6, &complete) && complete; }, 400));
        EXPECT_EQ(NetMessageHeader::decode(b).code, kNetKeepAlive);
        EXPECT_EQ(client.keepAliveTimer.dueMs, 70000 + 2 * period);
        // Exactly one: nothing else was sent before the due time.
        EXPECT_FALSE(pair.host->receiveExact(b, 6, &complete) && complete);
    }
}

TEST_F(NetSessionTest, VersionMismatchIsRefusedAndTheNextSetupDropped) {
    MemoryStream version(16);
    version.writeString("v2.21");
    // A dispatched message is read from the stream's current position, so each payload written by
    // hand is rewound first.
    version.seek(0, kSeekStart);
    client.dispatchNetMessage(kNetVersion, version);
    EXPECT_EQ(client.versionMismatchNotice, 1);
    EXPECT_EQ(client.setupRefused, 1);
    EXPECT_EQ(client.peerVersion, "v2.21");
    NetMessageHeader h;
    ASSERT_TRUE([&] {
        uint8_t b[6];
        bool complete = false;
        bool ok = waitFor([&] { return pair.host->receiveExact(b, 6, &complete) && complete; }, 400);
        h = NetMessageHeader::decode(b);
        return ok;
    }());
    EXPECT_EQ(h.code, kNetLeave);

    // Builds a set-up payload: two seeds of 4 bytes, four single bytes of which the first is the
    // receiver's side, then the game file. That is 12 bytes before the file, here followed by the
    // 4 bytes "FILE".
    auto setup = [](MemoryStream& s, uint8_t side) {
        const uint32_t seeds[2] = {11, 22};
        s.write(seeds, 8);
        const uint8_t bytes[4] = {side, 2, 0, 0};
        s.write(bytes, 4);
        s.write("FILE", 4);
        s.seek(0, kSeekStart);
    };
    MemoryStream first(64), second(64), third(64);
    setup(first, 0);
    setup(second, 0);
    setup(third, 7);
    // The refusal is used up by the first set-up that arrives: this one is dropped and clears the
    // flag, so the next one, identical in content, is accepted.
    client.dispatchNetMessage(kNetSetupScenario, first);
    EXPECT_FALSE(client.setupData) << "the set-up after a refusal is dropped";
    EXPECT_EQ(client.setupRefused, 0);
    client.dispatchNetMessage(kNetSetupSavedBattle, second);
    ASSERT_TRUE(client.setupData);
    // Of the 16 bytes sent, the 12 in front are taken off and only the file remains.
    EXPECT_EQ(client.setupData->size(), 4u);
    EXPECT_EQ(client.localSide, 0u);
    EXPECT_EQ(client.startCommand, 325u);
    EXPECT_EQ(client.startState, 4u);
    EXPECT_EQ(client.storedPlayMode(), 6u);

    // A side other than 0 or 1 is refused outright.
    client.dispatchNetMessage(kNetSetupScenario, third);
    EXPECT_EQ(client.clientConnection, nullptr);
    // The client closed this connection on refusing the side, so the pair gives up its pointer.
    pair.client = nullptr;
}

TEST_F(NetSessionTest, TheHostAppliesAClientsOrdersOnlyToTheClientsOwnObjects) {
    // Pairs of object id and owning side. The peer plays side 1, so it may command 7 but not 8; 9
    // is unknown and 0 names no object.
    host.sides = {{7, 1}, {8, 0}};
    struct Case {
        uint16_t code, id;
        bool applied;
    };
    for (const Case& c : {Case{19, 7, true}, Case{19, 8, false}, Case{19, 9, false}, Case{19, 0, false},
                          Case{42, 7, true}, Case{56, 8, false}}) {
        MemoryStream order(16);
        order.write(&c.id, 2);
        // Zeros after the id fill the order up to at least the shortest length its code allows, so
        // a refusal comes from the ownership and not from a payload cut short.
        order.writeZeros(netPayloadBounds(c.code).minLength);
        order.seek(0, kSeekStart);
        host.applied.clear();
        host.dispatchNetMessage(c.code, order);
        EXPECT_EQ(host.applied.size(), c.applied ? 1u : 0u) << c.code << " for " << c.id;
    }
    // A client never takes orders from the host.
    client.sides = {{7, 0}};
    MemoryStream order(16);
    const uint16_t id = 7;
    order.write(&id, 2);
    order.seek(0, kSeekStart);
    client.dispatchNetMessage(19, order);
    EXPECT_TRUE(client.applied.empty());
}

TEST_F(NetSessionTest, MessageFiftyFiveRestartsTheClockAndLeaveDependsOnTheStartState) {
    MemoryStream none(1);
    host.peerClock = 5;
    host.lagState = 1;
    host.dispatchNetMessage(kNetLagResume, none);
    EXPECT_TRUE(host.clockRunning);
    EXPECT_EQ(host.peerClock, 0u);
    EXPECT_EQ(host.lagState, 0);

    // With no battle running, the start state decides what a leave means: in state 0 nothing
    // happens, in state 4 the host goes back to the main menu.
    host.battle = false;
    host.startState = 0;
    host.dispatchNetMessage(kNetLeave, none);
    EXPECT_TRUE(host.calls.empty()) << "a host back at its menu ignores the leave";
    host.startState = 4;
    host.dispatchNetMessage(kNetLeave, none);
    EXPECT_EQ(host.calls, std::vector<std::string>{"mainMenu"});
}

// A saved battle written with both digests, for the set-up test.
std::vector<uint8_t> savedBattleWithDigests(const std::string& folder) {
    class Writer : public GameFiles {};
    Writer w;
    // All six folder entries point to the temporary folder, so the save lands there whichever
    // entry it picks.
    w.userFolders.assign(6, FilePath(folder, true));
    // Index 0 is the host's digest and index 1 the client's, the same order in which the set-up
    // test reads them back.
    havalPasswordDigest("host", w.passwordDigest[0]);
    havalPasswordDigest("client", w.passwordDigest[1]);
    FilePath written;
    // A failed save or open gives an empty vector, which the caller checks before it uses the
    // bytes.
    if (!w.saveGameFile("net", kFileScenario, 3, true, &written)) return {};
    MemoryStream file(16);
    bool compressed = false;
    uint32_t kind = 0;
    std::unique_ptr<Stream> in = openFile(written, false);
    if (!in) return {};
    file.appendRest(*in);
    (void)compressed;
    (void)kind;
    return std::vector<uint8_t>(file.data(), file.data() + file.size());
}

// Follows one saved battle through the whole set-up: written with both digests, loaded as the
// host's set-up data, sent over loopback and parsed again from what the client stored. Checking
// the received bytes, and not the host's copy, shows what really left the host.
TEST_F(NetSessionTest, TheSetupCarriesTheGameFileWithoutTheHostsPasswordDigest) {
    std::vector<uint8_t> file;
    {
        // The folder lives only for this block; the file goes on as bytes in memory.
        const testsupport::TempFolder temp("brov-netsetup");
        ASSERT_TRUE(temp.made());
        file = savedBattleWithDigests(temp.path());
    }
    ASSERT_FALSE(file.empty());

    host.setupData = std::make_unique<MemoryStream>(16);
    host.setupData->write(file.data(), static_cast<uint32_t>(file.size()));
    host.setupData->seek(0, kSeekStart);
    host.peerAccepted(pair.host);
    EXPECT_EQ(host.startState, 4u);
    // More than 12 bytes means that the stream holds something of the file and not just the seeds
    // and the side bytes in front of it.
    ASSERT_GT(host.setupStream.size(), 12u);
    host.sendSetupAsScenario();

    client.startState = 8;  // joined, waiting for the set-up, no battle yet
    client.battle = false;
    ASSERT_TRUE(clientFramesUntil([&] { return client.setupData != nullptr; }));
    EXPECT_EQ(client.localSide, 1u);
    EXPECT_EQ(client.setupFromMemory, 1);
    const std::string received(reinterpret_cast<const char*>(client.setupData->data()), client.setupData->size());

    // Read the received file's player block.
    FakeGame reader;
    bool compressed = false;
    uint32_t kind = 0;
    // The calls must follow the order of the file, header, scenario blocks, body, since each one
    // reads on from where the last stopped. The header also yields the compression flag and the
    // kind that the body reader needs.
    ASSERT_TRUE(reader.readGameFileHeader(*client.setupData, "btt", compressed, kind));
    ASSERT_TRUE(reader.readScenarioBlocks(*client.setupData));
    GameBodyInfo info;
    reader.readGameBody(*client.setupData, compressed, kind, false, 0, info);
    // Shows that the player block is still in the file, so the digests checked next were read from
    // it and are not just the reader's starting values.
    EXPECT_EQ(info.hadPlayerBlock, 1);
    EXPECT_EQ(reader.passwordDigest[0], "");
    std::string clientDigest;
    havalPasswordDigest("client", clientDigest);
    // The client's digest must come through unchanged, so that blanking the host's has not damaged
    // its neighbour.
    EXPECT_EQ(reader.passwordDigest[1], clientDigest);
    pair.host = nullptr;
}

}  // namespace

namespace {

TEST(StartSequenceRows, EachStartCommandLoadsIntoItsFirstPhaseRow) {
    struct Case {
        uint32_t command;
        bool known;
        uint32_t row;
    };
    for (const Case& c : {Case{324, false, 0}, Case{325, true, 51}, Case{326, true, 51}, Case{327, true, 5},
                          Case{328, true, 51}, Case{329, true, 5}, Case{330, false, 0}}) {
        // Commands 324 and 330 lie just outside the accepted range of 325 to 329, and for them the
        // row must still be 0 after the call.
        uint32_t row = 0;
        EXPECT_EQ(firstPhaseRowForStartCommand(c.command, &row), c.known) << c.command;
        EXPECT_EQ(row, c.row) << c.command;
    }
}

TEST_F(NetSessionTest, OnlyTheClientAsksForReinforcementTimesOncePerStart) {
    // Both sides ask before anything is read, so the later checks can tell that the one message
    // came from the client and that none came from the host.
    host.requestReinforcementTimes();
    client.requestReinforcementTimes();
    uint8_t b[6];
    bool complete = false;
    ASSERT_TRUE(waitFor([&] { return pair.host->receiveExact(b, 6, &complete) && complete; }, 400));
    EXPECT_EQ(NetMessageHeader::decode(b).code, kNetAskReinforcementTimes);
    EXPECT_EQ(NetMessageHeader::decode(b).length, 0u);
    // Gives a second message time to arrive, since a check that nothing came would pass too easily
    // straight after the first read.
    usleep(5000);
    EXPECT_FALSE(pair.host->receiveExact(b, 6, &complete) && complete) << "sent once";
    EXPECT_FALSE(pair.client->receiveExact(b, 6, &complete) && complete) << "the host sends nothing";

    client.battle = false;  // without a battle nothing is asked
    client.requestReinforcementTimes();
    usleep(5000);
    EXPECT_FALSE(pair.host->receiveExact(b, 6, &complete) && complete);
}

}  // namespace
