// The network screens: the join address refused unless it is an address and a
// port, the remembered join, the host screen's lines and hand-over, and the
// connecting screen's cancel.
#include "frontend/network/network_screens.h"

#include "frontend/front_end_test_support.h"
#include "frontend/network/join_address.h"
#include "ui/text_widgets.h"

namespace {

// Checks the address parser on a table of typed parts, then the join, connecting and host screens
// built under the fixture's root. The screens are driven by direct typeChar, handleCommand and
// onTimer calls, so no real input or waiting is involved. Their dealings with the outside go
// through `host`: a test sets the remembered join, connection state or listener addresses there,
// then reads back the connections made and the leaves. State that a constructor acts on has to be
// set before the screen is created.
TEST(JoinAddress, OnlyAddressesAndPortsAreTaken) {
    struct Case {
        // Kept as typed text because the form counts as well as the value: "0010" is refused
        // though it reads as 10, and so are a leading space and a trailing letter.
        std::string parts[4];
        std::string port;
        bool ok;
        uint32_t address;
        uint16_t portValue;
        // Index of the refused field: 0 to 3 for the address parts, 4 for the port, -1 when
        // nothing is refused.
        int32_t badField;
    } cases[] = {
        {{"10", "0", "0", "7"}, "7023", true, 0x0A000007u, 7023, -1},
        {{"127", "0", "0", "1"}, "1", true, 0x7F000001u, 1, -1},
        {{"255", "255", "255", "255"}, "65535", true, 0xFFFFFFFFu, 65535, -1},
        {{"300", "0", "0", "1"}, "7023", false, 0, 0, 0},  // not cut to 44
        {{"10", "0", "0", "7"}, "65536", false, 0, 0, 4},  // not cut to 0
        {{"10", "0", "0", "7"}, "0", false, 0, 0, 4},
        {{"10", "", "0", "7"}, "7023", false, 0, 0, 1},
        {{"10", "0", "-1", "7"}, "7023", false, 0, 0, 2},
        {{"10", "0", "0", "7a"}, "7023", false, 0, 0, 3},
        {{"10", "0", "0", "7"}, " 70", false, 0, 0, 4},
        {{"0010", "0", "0", "7"}, "7023", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ParsedJoinAddress p = parseJoinAddress(c.parts, c.port);
        SCOPED_TRACE(c.parts[0] + "." + c.parts[1] + "." + c.parts[2] + "." + c.parts[3] + ":" + c.port);
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.badField, c.badField);
        if (c.ok) {
            EXPECT_EQ(p.address, c.address);
            EXPECT_EQ(p.port, c.portValue);
        }
    }
}

class NetworkScreensTest : public fetest::HostedUiFixture {};

TEST_F(NetworkScreensTest, TheJoinFieldsShowTheRememberedJoin) {
    host.join = JoinAddress{{10, 0, 0, 7}, 7023};
    auto* screen = new NetworkJoinScreen(root);
    const char* expected[] = {"10", "0", "0", "7"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(screen->addressFields[i]->text, expected[i]);
    EXPECT_EQ(screen->portField->text, "7023");
    screen->close();
    // Port 0 marks that no join is remembered, so the fields stay empty even though the address
    // parts still hold 10.0.0.7.
    host.join = JoinAddress{{10, 0, 0, 7}, 0};
    auto* empty = new NetworkJoinScreen(root);
    for (auto* field : empty->addressFields) EXPECT_TRUE(field->text.empty());
    EXPECT_TRUE(empty->portField->text.empty());
    empty->close();
}

TEST_F(NetworkScreensTest, ARefusedAddressConnectsNowhere) {
    auto* screen = new NetworkJoinScreen(root);
    const char* typed[] = {"300", "0", "0", "1"};
    for (int i = 0; i < 4; ++i)
        for (const char* c = typed[i]; *c; ++c) screen->addressFields[i]->typeChar(*c);
    for (char c : std::string("7023")) screen->portField->typeChar(c);
    screen->handleCommand(NetworkJoinScreen::kJoin);
    EXPECT_TRUE(host.connectionsMade.empty());
    EXPECT_TRUE(screen->refusalLabel->visible);
    EXPECT_TRUE(screen->visible);
    EXPECT_EQ(host.join.port, 0) << "nothing is remembered";
    screen->addressFields[0]->typeChar(8);
    screen->addressFields[0]->typeChar(8);  // "3"
    screen->handleCommand(NetworkJoinScreen::kJoin);
    ASSERT_EQ(host.connectionsMade.size(), 1u);
    EXPECT_EQ(host.connectionsMade[0].first, 0x03000001u);
    EXPECT_EQ(host.connectionsMade[0].second, 7023);
    EXPECT_EQ(host.join.parts[0], 3);
    EXPECT_FALSE(screen->visible) << "hidden while connecting";
}

TEST_F(NetworkScreensTest, CancelWhileConnectedLeavesAndTheJoinScreenReturns) {
    auto* join = new NetworkJoinScreen(root);
    auto* connecting = new NetworkConnectingScreen(join, 0x7F000001u, 7023);
    // Hidden by hand, as the connecting screen is made directly here and not through kJoin;
    // otherwise the last check would hold even if cancel did nothing.
    join->setVisible(false);
    connecting->onTimer();
    EXPECT_TRUE(connecting->connectingLabel->visible);
    host.connectionState = HostConnection::State::Connected;
    connecting->onTimer();
    EXPECT_FALSE(connecting->connectingLabel->visible);
    EXPECT_TRUE(connecting->connectedLabel->visible);
    connecting->handleCommand(NetworkConnectingScreen::kCancel);
    EXPECT_EQ(host.connectionLeaves, 1);
    EXPECT_TRUE(join->visible);
}

TEST_F(NetworkScreensTest, AConnectionThatCannotBeMadeCancelsAtOnce) {
    // Set before the connecting screen exists, because the cancel has to happen in its
    // constructor: no timer tick follows.
    host.connectionState = HostConnection::State::Failed;
    auto* join = new NetworkJoinScreen(root);
    join->setVisible(false);
    auto* connecting = new NetworkConnectingScreen(join, 0x7F000001u, 7023);
    EXPECT_TRUE(connecting->closed);
    EXPECT_TRUE(join->visible);
}

TEST_F(NetworkScreensTest, TheHostScreenShowsItsAddressesAndHandsOverThePeer) {
    for (size_t n : {1u, 2u}) {
        host.listenerAddresses.assign(n, "10.1.1.1");
        auto* screen = new NetworkHostScreen(root);
        const TextLabel* portLine = nullptr;
        for (Widget* child : screen->children)
            if (auto* label = dynamic_cast<TextLabel*>(child); label && label->text == "7023") portLine = label;
        ASSERT_NE(portLine, nullptr);
        // A second address line shifts the port line by 17, from 190 to 173, measured from the
        // screen's own y.
        EXPECT_EQ(portLine->y - screen->y, n == 1 ? 190 : 173);
        screen->onTimer();
        EXPECT_FALSE(screen->closed);
        // The flag is not reset here between the passes, so the second pass's first tick finds no
        // peer only if the hand-over cleared it.
        host.peerWaiting = true;
        screen->onTimer();
        EXPECT_TRUE(screen->closed);
    }
    host.listenerWorks = false;
    auto* failed = new NetworkHostScreen(root);
    EXPECT_EQ(failed->timerPeriodMs, 0) << "no listener: nothing to poll";
    failed->close();
}

}  // namespace
