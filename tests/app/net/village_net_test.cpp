// The village battle's own forces over the network messages: a state sync
// carries one side's objects to the other copy and is taken only for the
// sender's side; a client's orders reach the host over loopback and move only
// the client's units, however many it sends.
#include <gtest/gtest.h>

#include <vector>

#include "app/village_app_game.h"
#include "battle/net/state_sync.h"
#include "battle/turns/state_fingerprint.h"
#include "core/io/stream.h"
#include "net/loopback_pair.h"
#include "net/net_messages.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/team/team.h"

namespace {

class VillageNet : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(640, 480, "brov village network");
        if (!started) return;
        battle = startVillageBattle();
        ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
        reachOrders();
    }
    std::vector<Soldier*> soldiersOf(uint32_t side) const {
        std::vector<Soldier*> out;
        for (Soldier* s : battle->primarySoldiers)
            if (s->side() == side) out.push_back(s);
        return out;
    }
    void shiftSoldiers(uint32_t side, float dx) {
        for (Soldier* s : soldiersOf(side)) s->WorldObject::position.x += dx;
    }
    // Hold fire as the order toggles it: the unit's own, or its last waypoint's.
    static uint8_t holdFireOf(const Unit& u) {
        return u.waypoints.empty() ? u.holdFireFlag : u.waypoints.back().holdFire;
    }
    Battle* battle = nullptr;
};

TEST_F(VillageNet, AStateSyncSetsTheSendersObjectsAndOnlyThem) {
    ASSERT_FALSE(soldiersOf(1).empty());
    ASSERT_FALSE(soldiersOf(0).empty());
    const BattleFingerprint before = battleStateFingerprint(*battle);
    MemoryStream side1(4096);
    writeStateSyncBody(*battle, 1, side1);

    // The other copy's soldiers of side 1 stand elsewhere until its state comes.
    shiftSoldiers(1, 3.0f);
    ASSERT_NE(battleStateFingerprint(*battle).positions, before.positions);

    // Side 1's records arriving as if sent by side 0 are refused, every one.
    side1.seek(0, kSeekStart);
    const StateSyncApplied refused = applyStateSyncBody(*battle, side1, 0);
    EXPECT_TRUE(refused.complete);
    EXPECT_EQ(refused.applied, 0u);
    EXPECT_GE(refused.foreign, soldiersOf(1).size());
    EXPECT_NE(battleStateFingerprint(*battle).positions, before.positions);

    // From side 1 they are taken, and the state is as it was written.
    side1.seek(0, kSeekStart);
    const StateSyncApplied taken = applyStateSyncBody(*battle, side1, 1);
    EXPECT_TRUE(taken.complete);
    EXPECT_EQ(taken.foreign, 0u);
    EXPECT_GE(taken.applied, soldiersOf(1).size());
    EXPECT_EQ(battleStateFingerprint(*battle), before) << battleStateFingerprint(*battle).describe();
}

// The scripted client sends the orders of a hostile program: thousands naming
// the host's units, then one for its own. The host takes them frame by frame,
// moves none of its own units and carries out the client's order.
TEST_F(VillageNet, AClientsOrdersMoveOnlyItsOwnUnitsHoweverManyItSends) {
    Unit* hostUnit = nullptr;
    Unit* clientUnit = nullptr;
    for (Team* t : battle->primaryTeams) {
        if (!hostUnit && t->tag.side == 0) hostUnit = t;
        if (!clientUnit && t->tag.side == 1) clientUnit = t;
    }
    ASSERT_NE(hostUnit, nullptr);
    ASSERT_NE(clientUnit, nullptr);
    loopback::Pair pair;
    ASSERT_TRUE(pair.ok());
    NetSession& session = gameApp->session;
    gameApp->files.localSide = 0;
    session.hostConnection = pair.host;
    session.peerVersionAccepted = 1;
    const uint8_t hostFlag = holdFireOf(*hostUnit);
    const uint8_t clientFlag = holdFireOf(*clientUnit);

    constexpr int kHostileOrders = 3000;
    std::vector<uint8_t> stream;
    const auto order = [&](uint16_t code, const std::vector<uint8_t>& body) {
        NetMessageHeader h;
        h.code = code;
        h.length = uint32_t(body.size());
        uint8_t b[NetMessageHeader::kBytes];
        h.encode(b);
        stream.insert(stream.end(), b, b + NetMessageHeader::kBytes);
        stream.insert(stream.end(), body.begin(), body.end());
    };
    const uint16_t hostWire = idToWire(hostUnit->id), clientWire = idToWire(clientUnit->id);
    for (int i = 0; i < kHostileOrders; ++i) order(32, {uint8_t(hostWire), uint8_t(hostWire >> 8)});
    order(32, {uint8_t(clientWire), uint8_t(clientWire >> 8)});
    ASSERT_TRUE(pair.client->send(stream.data(), uint32_t(stream.size()), true));

    // One frame takes at most its share: the client's own order is still behind.
    session.processNetMessages();
    EXPECT_EQ(holdFireOf(*clientUnit), clientFlag);
    EXPECT_TRUE(loopback::waitFor([&] {
        pair.set.flush();
        session.processNetMessages();
        return holdFireOf(*clientUnit) != clientFlag || session.hostConnection == nullptr;
    }));
    EXPECT_NE(session.hostConnection, nullptr) << session.networkNotice;
    EXPECT_NE(holdFireOf(*clientUnit), clientFlag);
    EXPECT_EQ(holdFireOf(*hostUnit), hostFlag);
    // The pair's socket set deletes its connections.
    session.hostConnection = nullptr;
}

}  // namespace
