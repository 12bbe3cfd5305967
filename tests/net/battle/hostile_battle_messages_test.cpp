// A hostile client in a network battle, driven byte by byte over loopback: it
// sends what only the host may send (journal batches, reinforcement times),
// a state sync larger than any battle, and orders for the host's objects of
// every order family. The host refuses each without reading what it need not,
// and keeps serving the client's own orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "net/loopback_pair.h"
#include "net/net_fake_game.h"
#include "net/net_session.h"

using loopback::waitFor;
using netfake::header;

namespace {

class BattleMessagesHost : public netfake::FakeGame {
public:
    int batches = 0, syncs = 0, reinforcementTimes = 0;

protected:
    void receiveJournalBatch(MemoryStream&, bool) override { ++batches; }
    void receiveStateSync(MemoryStream*) override { ++syncs; }
    void receiveReinforcementTimes(MemoryStream&) override { ++reinforcementTimes; }
};

class HostileBattleClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pair.ok());
        host.setStoredPlayMode(4);
        host.localSide = 0;
        host.hostConnection = pair.host;
        host.startState = 6;
        host.peerVersionAccepted = 1;
    }
    void TearDown() override {
        if (host.hostConnection == nullptr) pair.host = nullptr;  // released by the session
    }
    void clientSends(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(pair.client->send(bytes.data(), static_cast<uint32_t>(bytes.size()), true));
    }
    bool framesUntil(const std::function<bool()>& done) {
        return waitFor([&] {
            pair.set.flush();
            host.processNetMessages();
            return done();
        });
    }
    bool dropped() const { return host.hostConnection == nullptr; }
    static std::vector<uint8_t> message(uint16_t code, std::vector<uint8_t> body) {
        std::vector<uint8_t> wire = header(code, uint32_t(body.size()));
        wire.insert(wire.end(), body.begin(), body.end());
        return wire;
    }

    loopback::Pair pair;
    BattleMessagesHost host;
};

// Only the host computes: a client's batch or reinforcement times are refused
// at their header, and the battle never sees them.
TEST_F(HostileBattleClient, BatchesAndReinforcementTimesFromTheClientAreRefusedAtTheHeader) {
    struct Case {
        uint16_t code;
        uint32_t length;
    };
    for (const Case c : {Case{kNetJournalBatch, 64}, Case{kNetJournalBatchCompressed, 1u << 20},
                         Case{kNetReinforcementTimes, 8}}) {
        SCOPED_TRACE(c.code);
        loopback::Pair p;
        ASSERT_TRUE(p.ok());
        BattleMessagesHost h;
        h.setStoredPlayMode(4);
        h.hostConnection = p.host;
        h.peerVersionAccepted = 1;
        std::vector<uint8_t> wire = header(c.code, c.length);
        wire.resize(wire.size() + 4096, 0x33);
        ASSERT_TRUE(p.client->send(wire.data(), uint32_t(wire.size()), true));
        uint32_t mostTaken = 0;
        EXPECT_TRUE(waitFor([&] {
            p.set.flush();
            h.processNetMessages();
            mostTaken = std::max(mostTaken, h.receiver.pendingReceived);
            return h.hostConnection == nullptr;
        }));
        if (h.hostConnection == nullptr) p.host = nullptr;
        EXPECT_EQ(mostTaken, 0u);
        EXPECT_EQ(h.batches + h.reinforcementTimes, 0);
    }
}

// A state sync announcing more than any battle holds is dropped at its header.
TEST_F(HostileBattleClient, AnOversizedStateSyncIsDroppedBeforeItsBodyIsRead) {
    std::vector<uint8_t> wire = header(kNetStateSync, netPayloadBounds(kNetStateSync).maxLength + 1);
    wire.resize(wire.size() + 4096, 0x44);
    clientSends(wire);
    ASSERT_TRUE(framesUntil([&] { return dropped(); }));
    EXPECT_EQ(host.receiver.pendingReceived, 0u);
    EXPECT_EQ(host.syncs, 0);
    EXPECT_NE(host.networkNotice.find("message 8"), std::string::npos) << host.networkNotice;
}

// Each order family names its object differently (a unit, an IED, a vehicle,
// a soldier, a fire-control address); those naming the host's objects are
// passed over without an answer and the connection stays, so the client's own
// order behind them is carried out.
TEST_F(HostileBattleClient, OrdersForTheHostsObjectsArePassedOverAndTheClientsOwnGoOn) {
    host.sides = {{5, 0}, {6, 1}};  // 5 is the host's, 6 the client's
    struct Family {
        uint16_t code;
        std::vector<uint8_t> rest;
    };
    const std::vector<Family> families = {
        {32, {}}, {26, {}}, {33, {1}}, {37, {0, 0, 0, 0, 9, 0, 3, 0}}, {38, {9, 0, 1, 0, 30, 0}},
        {39, {3, 0}}, {40, {}}, {41, {3}}, {42, {1, 2, 3, 4}}, {45, {0xFF, 0xFF}}, {56, {0, 0, 0x80, 0x3F}},
    };
    std::vector<uint8_t> wire;
    for (const Family& f : families) {
        std::vector<uint8_t> body = {5, 0};
        body.insert(body.end(), f.rest.begin(), f.rest.end());
        const std::vector<uint8_t> m = message(f.code, body);
        wire.insert(wire.end(), m.begin(), m.end());
    }
    const std::vector<uint8_t> own = message(32, {6, 0});
    wire.insert(wire.end(), own.begin(), own.end());
    clientSends(wire);
    ASSERT_TRUE(framesUntil([&] { return !host.applied.empty() || dropped(); }));
    EXPECT_FALSE(dropped()) << host.networkNotice;
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0], (std::pair<uint16_t, uint16_t>{32, 6}));
}

// A client forwards orders only in the battle's running rows: the same order
// for its own unit sent during the set-up is passed over.
TEST_F(HostileBattleClient, OrdersOutsideTheBattleRowsArePassedOver) {
    host.sides = {{6, 1}};
    host.phaseKind = 1;
    const std::vector<uint8_t> own = message(32, {6, 0});
    const std::vector<uint8_t> chatLine = [] {
        MemoryStream s(16);
        s.writeString("after the order");
        std::vector<uint8_t> wire = header(kNetChat, s.size());
        wire.insert(wire.end(), s.data(), s.data() + s.size());
        return wire;
    }();
    std::vector<uint8_t> wire = own;
    wire.insert(wire.end(), chatLine.begin(), chatLine.end());
    clientSends(wire);
    ASSERT_TRUE(framesUntil([&] { return !host.chat.empty() || dropped(); }));
    EXPECT_FALSE(dropped());
    EXPECT_TRUE(host.applied.empty());
    host.phaseKind = 2;
    clientSends(own);
    ASSERT_TRUE(framesUntil([&] { return !host.applied.empty() || dropped(); }));
    EXPECT_EQ(host.applied.size(), 1u);
}

}  // namespace
