// The order families a client forwards that name no unit first: the IED
// trigger, the vehicle dismount, the equipment hand-overs and the fire-mission
// request, which goes to whatever the support assets install.
#include <gtest/gtest.h>

#include <vector>

#include "app/game_app.h"
#include "battle/net/remote_orders.h"
#include "core/io/stream.h"
#include "units/unit_test_support.h"

namespace {

// Applies client orders as the host would, from raw payload bytes with the low byte first, and
// checks the result or the effect. Most tests call applyRemoteOrderMessage directly to see its
// result code, while the fire-mission test goes through the application's session interface to a
// recorder installed in a global slot. That slot outlives a test, so it has to be emptied again.
MemoryStream orderPayload(const std::vector<uint8_t>& b) {
    MemoryStream s(uint32_t(b.size()) + 1);
    s.write(b.data(), uint32_t(b.size()));
    // Writing left the position behind the last byte, so it goes back to the start before the
    // returned stream is built.
    s.seek(0, kSeekStart);
    return MemoryStream(s, s.size());
}

// Knows one address, 0x8005 of side 1, and answers -1 for others. A request is recorded with its
// sender's side after reading only the two address bytes; what follows stays unread.
class RecordingFireRequests : public FireMissionRequests {
public:
    int32_t addressedSide(uint16_t address) const override { return address == 0x8005 ? 1 : -1; }
    bool applyRequest(Stream& payload, uint32_t senderSide) override {
        uint16_t address = 0;
        readU16(payload, address);
        requests.push_back({address, senderSide});
        return true;
    }
    std::vector<std::pair<uint16_t, uint32_t>> requests;
};

TEST(RemoteOrderFamilies, OrdersNamingNoObjectOrCarryingTheWrongBytesDoNothing) {
    unittest::UnitTestScope scope;
    struct Case {
        uint16_t code;
        std::vector<uint8_t> payload;
        RemoteOrderResult expected;
    };
    // Where the payload starts with {7, 0} it names object 7, which does not exist here. Rows that
    // still give BadPayload therefore show that length and flag are checked before the object is
    // looked up.
    const std::vector<Case> cases = {
        {26, {7, 0}, RemoteOrderResult::UnknownObject},
        {26, {7, 0, 1}, RemoteOrderResult::BadPayload},
        {33, {7, 0, 1}, RemoteOrderResult::UnknownObject},
        {33, {7, 0, 2}, RemoteOrderResult::BadPayload},  // the flag is 0 or 1
        {37, {7, 0, 0, 0, 0, 0, 9, 0, 3, 0}, RemoteOrderResult::UnknownObject},
        {37, {7, 0, 0, 0}, RemoteOrderResult::BadPayload},
        {38, {7, 0, 9, 0, 1, 0, 30, 0}, RemoteOrderResult::UnknownObject},
        {39, {7, 0, 3, 0}, RemoteOrderResult::UnknownObject},
        {39, {7, 0, 3, 0, 0}, RemoteOrderResult::BadPayload},
        {40, {7, 0}, RemoteOrderResult::UnknownObject},
        {41, {7, 0}, RemoteOrderResult::BadPayload},
        {42, {1, 0x80}, RemoteOrderResult::Refused},  // nothing installed takes it
        {43, {7, 0}, RemoteOrderResult::UnknownCode},
    };
    for (const Case& c : cases) {
        MemoryStream s = orderPayload(c.payload);
        EXPECT_EQ(applyRemoteOrderMessage(c.code, s, 1, true), c.expected) << "code " << c.code;
    }
    // The same address belongs to side 1 in the next test; with no support installed it has no
    // side.
    EXPECT_EQ(remoteOrderTargetSide(42, 0x8005), -1);
}

TEST(RemoteOrderFamilies, AFireMissionRequestGoesToTheInstalledSupportWithTheSendersSide) {
    unittest::UnitTestScope scope;
    GameApp app{GameApp::FieldsOnly{}};
    NetSessionHost& host = app;
    // The host plays side 0, and applyRemoteOrder is given no side, so the recorded sender 1 is
    // the other player.
    app.files.localSide = 0;
    RecordingFireRequests requests;
    installFireMissionRequests(&requests);
    EXPECT_EQ(host.orderTargetSide(42, 0x8005), 1);
    EXPECT_EQ(host.orderTargetSide(42, 0x8006), -1);
    MemoryStream s = orderPayload({0x05, 0x80, 1, 2, 3});
    host.applyRemoteOrder(42, s);
    // The recorder is a local object, so it is uninstalled before the ASSERT below, which can
    // leave the test early.
    installFireMissionRequests(nullptr);
    ASSERT_EQ(requests.requests.size(), 1u);
    EXPECT_EQ(requests.requests[0], (std::pair<uint16_t, uint32_t>{0x8005, 1}));
}

// The unit orders keep their way: the client's own unit is ordered, the
// host's is not, and a squad order names a squad.
TEST(RemoteOrderFamilies, AUnitOrderForTheHostsUnitIsRefusedAndASquadOrderNeedsASquad) {
    unittest::UnitTestScope scope;
    unittest::FakeUnit clients(1), hosts(0);
    clients.holdFireFlag = 0;
    hosts.holdFireFlag = 0;
    // Ids travel as 16 bits, low byte first: 0x0123 would be sent as 0x23, 0x01.
    const uint16_t c = uint16_t(clients.id), h = uint16_t(hosts.id);
    MemoryStream own = orderPayload({uint8_t(c), uint8_t(c >> 8)});
    EXPECT_EQ(applyRemoteOrderMessage(32, own, 1, true), RemoteOrderResult::Applied);
    EXPECT_EQ(clients.holdFireFlag, 1);
    MemoryStream foreign = orderPayload({uint8_t(h), uint8_t(h >> 8)});
    EXPECT_EQ(applyRemoteOrderMessage(32, foreign, 1, true), RemoteOrderResult::WrongSide);
    EXPECT_EQ(hosts.holdFireFlag, 0);
    // The id is valid and belongs to the sender, but it names a unit and not a squad, so order 40
    // answers as if nothing had that id.
    MemoryStream notSquad = orderPayload({uint8_t(c), uint8_t(c >> 8)});
    EXPECT_EQ(applyRemoteOrderMessage(40, notSquad, 1, true), RemoteOrderResult::UnknownObject);
}

}  // namespace
