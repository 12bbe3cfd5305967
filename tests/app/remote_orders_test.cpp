// The host applies the client's unit orders that the session passes on, and only to
// the client's own units; the peer's pause and end-of-battle answers reach the battle.
#include <gtest/gtest.h>

#include "app/game_app.h"
#include "battle/battle.h"
#include "journal/journal_test_support.h"
#include "net/net_messages.h"
#include "units/orders/order_messages.h"
#include "units/unit_test_support.h"

namespace {

class RemoteOrders : public ::testing::Test {
protected:
    unittest::UnitTestScope scope;
    GameApp app{GameApp::FieldsOnly{}};
    NetSessionHost& host = app;

    // The message the client's copy of the unit sends for the operation.
    unittest::SentOrder sentBy(const std::function<void()>& op) {
        scope.env.forwarding = true;
        scope.env.sent.clear();
        op();
        scope.env.forwarding = false;
        EXPECT_EQ(scope.env.sent.size(), 1u);
        return scope.env.sent.empty() ? unittest::SentOrder{} : scope.env.sent.front();
    }
    void apply(const unittest::SentOrder& order) {
        MemoryStream s(64);
        s.write(order.payload.data(), uint32_t(order.payload.size()));
        s.rewind();
        host.applyRemoteOrder(order.code, s);
    }
};

TEST_F(RemoteOrders, TheClientsOrderMovesTheClientsUnitOnly) {
    app.files.localSide = 0;  // the host plays side 0, the client side 1
    unittest::FakeUnit clients(1);
    unittest::FakeUnit hosts(0);

    const unittest::SentOrder own = sentBy([&] { clients.toggleHoldFire(); });
    EXPECT_EQ(host.orderTargetSide(own.code, uint16_t(clients.id)), 1);
    clients.holdFireFlag = 0;
    apply(own);
    EXPECT_EQ(clients.holdFireFlag, 1);

    // A message naming the host's own unit is refused even if the session let it by.
    const unittest::SentOrder foreign = sentBy([&] { hosts.toggleHoldFire(); });
    EXPECT_EQ(host.orderTargetSide(foreign.code, uint16_t(hosts.id)), 0);
    hosts.holdFireFlag = 0;
    apply(foreign);
    EXPECT_EQ(hosts.holdFireFlag, 0);
}

TEST_F(RemoteOrders, CodesThatAreNoUnitsOrdersNameNoSide) {
    unittest::FakeUnit unit(1);
    EXPECT_EQ(host.orderTargetSide(1, uint16_t(unit.id)), -1);
}

class PeerHandshake : public journaltest::EnvironmentFixture {
protected:
    void TearDown() override {
        if (battle) battle->destroy();
        battle.reset();
        battleInstance = nullptr;
        EnvironmentFixture::TearDown();
    }
    GameApp app{GameApp::FieldsOnly{}};
    std::unique_ptr<Battle> battle;
};

TEST_F(PeerHandshake, ThePeersPauseRequestAndAgreementReachTheBattle) {
    app.files.localSide = 0;
    battle = std::make_unique<Battle>(1);
    ASSERT_EQ(battleInstance, battle.get());
    MemoryStream none(8);
    app.session.dispatchNetMessage(kNetPauseViewable, none);
    EXPECT_EQ(battle->pauseMode, kPauseViewable);
    EXPECT_EQ(battle->handshakeState[1], kHandshakePause);
    EXPECT_EQ(battle->resumePending, 0) << "the request's status line waits for an answer";
    app.session.dispatchNetMessage(kNetConfirmYes, none);
    EXPECT_EQ(battle->handshakeState[1], 1u) << "the peer agrees to end the battle";
}

}  // namespace
