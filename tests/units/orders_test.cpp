// Waypoints, commands, the order operations and their network messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "engine/world/world_object.h"
#include "unit_test_support.h"
#include "units/orders/order_kinds.h"
#include "units/orders/order_messages.h"

using namespace unittest;

namespace {

// Holds the fake environment the units talk to. Tests steer it through phase, selectedIndex and
// forwarding, and read the orders a unit sends to the host from env.sent.
class OrdersTest : public ::testing::Test {
protected:
    UnitTestScope scope;
};

// Leaves isCell at its default, a cell destination; a test that wants another kind of destination
// sets isCell to 0 afterwards.
Waypoint cellWaypoint(uint32_t kind, uint32_t cell) {
    Waypoint w;
    w.kind = kind;
    w.cell = cell;
    return w;
}

TEST_F(OrdersTest, CommandOfKindOneIsItsBitByteAndANoLimitByte) {
    UnitCommand c;
    MemoryStream s(8);
    c.write(s);
    EXPECT_EQ(bytesOf(s), (std::vector<uint8_t>{0x01, 0x00}));
}

TEST_F(OrdersTest, OlderFilesLackFaceAngleAndSmokeAngle) {
    Waypoint w = cellWaypoint(1, 40);
    // A value unlike the default, so reading the trailing bytes by mistake would show up in back.
    w.faceAngle = 2.0f;
    MemoryStream s(64);
    w.write(s);
    // Version 3 has no face angle: the last four bytes are not read.
    s.rewind();
    Waypoint back;
    ASSERT_EQ(back.read(s, 3), OrderReadResult::Ok);
    EXPECT_EQ(back.faceAngle, -1.0f);

    UnitCommand smoke;
    smoke.kind = kCommandSmoke;
    smoke.count = 2;
    smoke.angle = 1.0f;
    MemoryStream c(16);
    // Written by hand, as write produces the current layout. The count is little-endian, so 2, 0
    // is 2, and the absent angle must keep its default of -1.
    const uint8_t old[] = {7, 2, 0};  // bits, u16 count; no angle, no limit before 38
    c.write(old, sizeof old);
    c.rewind();
    UnitCommand read;
    ASSERT_EQ(read.read(c, 37), OrderReadResult::Ok);
    EXPECT_EQ(read.kind, uint32_t(kCommandSmoke));
    EXPECT_EQ(read.count, 2u);
    EXPECT_EQ(read.angle, -1.0f);
}

TEST_F(OrdersTest, WaypointRoundTripAndUnknownKindIsInvalid) {
    Waypoint w = cellWaypoint(9, 512);
    w.pauseMs = 15000;
    w.hasPoint = 1;
    w.pointX = 12.5f;
    w.pointY = 99.0f;
    w.command.kind = kCommandArea;
    w.command.cell = 77;
    w.command.timeLimit = 30000;
    MemoryStream s(64);
    w.write(s);
    s.rewind();
    Waypoint back;
    ASSERT_EQ(back.read(s, kUnitRecordVersion), OrderReadResult::Ok);
    EXPECT_EQ(back.kind, 9u);
    EXPECT_EQ(back.pauseMs, 15000);
    EXPECT_EQ(back.pointY, 99.0f);
    EXPECT_EQ(back.command.cell, 77u);
    EXPECT_EQ(back.command.timeLimit, 30000u);

    // Byte 0 holds the bits and byte 1 the kind. Kind 40 does not exist, and it must be refused
    // before it can serve as an index into the kind table.
    s.data()[1] = 40;  // the kind byte
    s.rewind();
    EXPECT_EQ(back.read(s, kUnitRecordVersion), OrderReadResult::Invalid);
}

TEST_F(OrdersTest, HeavyLoadTurnsAFastMoveIntoTheSlowKindOfTheSameDestination) {
    FakeUnit u;
    // At load 52 the speed class drops from 6 to 4, turning kind 1 into kind 5. The lighter load
    // of 40 further down costs only one class and gives kind 3.
    u.load = 52.0f;
    u.appendWaypoint(cellWaypoint(1, 10));  // speed class 6
    ASSERT_EQ(u.waypoints.size(), 1u);
    EXPECT_EQ(orderKindRow(u.waypoints[0].kind).speedClass, 4u);
    EXPECT_EQ(u.waypoints[0].kind, 5u);
    Waypoint boarding = cellWaypoint(2, 0);
    // Kind 2 is the counterpart of kind 1 for a destination that is not a cell, so it must slow to
    // 6 and not to 5.
    boarding.isCell = 0;
    u.appendWaypoint(boarding);
    EXPECT_EQ(u.waypoints.back().kind, 6u);
    u.load = 40.0f;
    u.appendWaypoint(cellWaypoint(1, 30));
    EXPECT_EQ(u.waypoints.back().kind, 3u);  // speed class 5
}

TEST_F(OrdersTest, AppendingTheOnlyWaypointsCellAgainChangesNothingButIsSent) {
    scope.env.forwarding = true;
    FakeUnit u;
    u.appendWaypoint(cellWaypoint(1, 10));
    // Same cell but another kind: the route keeps its first waypoint and kind 1, yet a second
    // message goes out, so the host sees the order and decides for itself.
    u.appendWaypoint(cellWaypoint(3, 10));
    ASSERT_EQ(u.waypoints.size(), 1u);
    EXPECT_EQ(u.waypoints[0].kind, 1u);
    ASSERT_EQ(scope.env.sent.size(), 2u);
    EXPECT_EQ(scope.env.sent[1].code, 19);
}

// Members carry smoke by the test's say; a vehicle the unit controls has a discharger or not.
class SmokeEnv : public FakeUnitEnv {
public:
    // Identity is enough here: soldiers and vehicles are compared by address and never read.
    bool soldierCarriesSmoke(const Soldier* s) const override { return carriers.count(s) != 0; }
    bool vehicleControlledBy(const Vehicle* v, const Unit*) const override { return v == controlled; }
    bool vehicleHasSmokeDischarger(const Vehicle*) const override { return discharger; }
    std::set<const Soldier*> carriers;
    const Vehicle* controlled = nullptr;
    bool discharger = false;
};

TEST_F(OrdersTest, SmokeIsCountedUntilTheLimitOrTheLastGrenade) {
    SmokeEnv env;
    // Replaces the fixture's environment with a local one. It has to be swapped back at the end,
    // because this one is gone before the fixture's scope is torn down.
    installUnitEnvironment(&env);
    FakeUnit u;
    SoldierToken a;
    u.members = {soldierOf(a)};
    env.carriers.insert(soldierOf(a));
    u.command.kind = kCommandFace;
    // True means there is no smoke left to count, which also holds for a command that is not
    // smoke; that command is left alone.
    EXPECT_TRUE(u.advanceSmokeCount(1, 3, false));  // not a smoke command
    EXPECT_EQ(u.command.kind, uint32_t(kCommandFace));
    u.command = UnitCommand{};
    u.command.kind = kCommandSmoke;
    // Each call adds the one grenade laid: 1, then 2, then 3, which meets the limit of 3 and
    // resets the command to none.
    EXPECT_FALSE(u.advanceSmokeCount(1, 3, false));
    EXPECT_FALSE(u.advanceSmokeCount(1, 3, false));
    EXPECT_TRUE(u.advanceSmokeCount(1, 3, false));  // the third reaches the limit
    EXPECT_EQ(u.command.kind, uint32_t(kCommandNone));
    u.command.kind = kCommandSmokeHere;
    u.command.count = 0;
    EXPECT_TRUE(u.advanceSmokeCount(0, 3, false));  // nothing laid: over
    u.command.kind = kCommandSmokeHere;
    u.command.count = 0;
    // The count would be only 1 of 3, but with no carrier left the command could never finish, so
    // it ends here.
    env.carriers.clear();  // the last grenade went
    EXPECT_TRUE(u.advanceSmokeCount(1, 3, false));
    EXPECT_FALSE(u.hasSmokeOfKind(false));
    // Aboard its own vehicle the discharger decides; only a vehicle's smoke counts when asked.
    env.carriers.insert(soldierOf(a));
    EXPECT_TRUE(u.hasSmokeOfKind(false));
    EXPECT_FALSE(u.hasSmokeOfKind(true));
    // Gives the unit a non-null vehicle with a real object behind it; the fake environment only
    // compares its address.
    WorldObject hull;
    u.vehicle = reinterpret_cast<Vehicle*>(&hull);
    env.controlled = u.vehicle;
    // The soldier still carries smoke, but aboard the controlled vehicle only the discharger
    // counts.
    EXPECT_FALSE(u.hasSmokeOfKind(false));
    env.discharger = true;
    EXPECT_TRUE(u.hasSmokeOfKind(true));
    // hull is destroyed before u, so the unit must not keep the pointer.
    u.vehicle = nullptr;
    installUnitEnvironment(&scope.env);
}

TEST_F(OrdersTest, PauseCycles) {
    FakeUnit u;
    u.ownStartDelay = -1;
    std::vector<int32_t> seen;
    // Ten steps from 0 to 90000, then -1, then 0 again: twelve calls go once round the cycle and
    // show that it restarts.
    for (int i = 0; i < 12; ++i) {
        u.cyclePauseTime();
        seen.push_back(u.ownStartDelay);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 5000, 10000, 15000, 20000, 30000, 45000, 60000, 75000, 90000, -1, 0}));
    struct Case {
        int32_t from, to;
    };
    // A value between two steps moves up to the next one, so 12000 becomes 15000. From 90000, the
    // last step, it wraps to -1.
    for (const Case& c : {Case{12000, 15000}, Case{88000, 90000}, Case{90000, -1}}) {
        u.ownStartDelay = c.from;
        u.cyclePauseTime();
        EXPECT_EQ(u.ownStartDelay, c.to) << c.from;
    }
}

TEST_F(OrdersTest, RemovingTheOnlyWaypointDuringExecutionStopsTheRoute) {
    FakeUnit u;
    u.appendWaypoint(cellWaypoint(1, 10));
    u.ownStartDelay = 500;
    scope.env.phase = 2;
    // During execution the last waypoint is not taken away: the call returns false and clears the
    // start delay instead, so the 500 does not linger.
    EXPECT_FALSE(u.removeLastWaypoint(false));
    EXPECT_EQ(u.waypoints.size(), 1u);
    EXPECT_EQ(u.ownStartDelay, 0);
}

TEST_F(OrdersTest, SelectedWaypointIsCappedAndKindFollowsTheDestination) {
    FakeUnit u;
    for (uint32_t c : {10u, 20u, 30u}) u.pushWaypoint(cellWaypoint(1, c));
    // Beyond the three waypoints on purpose; the index is capped to the last one and not treated
    // as no selection.
    scope.env.selectedIndex = 5;
    ASSERT_NE(u.selectedWaypoint(), nullptr);
    EXPECT_EQ(u.selectedWaypoint()->cell, 30u);
    u.waypoints[1].isCell = 0;
    scope.env.selectedIndex = 1;
    // Asks for order 1 on a waypoint that is not a cell, so the matching kind 2 is stored.
    u.setSelectedWaypointOrder(1);
    EXPECT_EQ(u.waypoints[1].kind, 2u);
}

TEST_F(OrdersTest, MessagesCarryNoSelectionAs65535) {
    scope.env.forwarding = true;
    FakeUnit u;
    u.clearCommand();
    ASSERT_EQ(scope.env.sent.size(), 1u);
    EXPECT_EQ(scope.env.sent[0].code, 28);
    // The unit id comes first as two little-endian bytes, then the selected index as two more. The
    // expected high byte of 0 relies on the test's ids staying below 256.
    EXPECT_EQ(scope.env.sent[0].payload, (std::vector<uint8_t>{uint8_t(u.id), 0, 0xFF, 0xFF}));
}

TEST_F(OrdersTest, RelativeTimeLimitStartsWithExecution) {
    FakeUnit u;
    scope.env.phase = 1;
    u.targetArea(Vec3(20.0f, 20.0f, 0.0f), false, false, false, 30);
    EXPECT_EQ(u.command.kind, uint32_t(kCommandArea));
    // 30 seconds are stored as 30000 ms, still a duration because execution has not begun.
    EXPECT_EQ(u.command.timeLimit, 30000u);
    scope.env.phase = 2;
    UnitTestScope::now = 60000;
    u.update(20);
    // The first update in execution adds the clock: 60000 + 30000 = 90000. The second update must
    // not add it again, or the limit would keep moving away.
    EXPECT_EQ(u.command.timeLimit, 90000u);
    u.update(20);
    EXPECT_EQ(u.command.timeLimit, 90000u);
    // Given during execution it is absolute at once.
    u.targetArea(Vec3(20.0f, 20.0f, 0.0f), false, false, false, 10);
    // 60000 + 10 * 1000 = 70000, with no update needed in between.
    EXPECT_EQ(u.command.timeLimit, 70000u);
}

// The client's order reaches the host's copy of the unit through the message.
class OrderLinkTest : public ::testing::Test {
protected:
    UnitTestScope scope;

    // Plays the host: forwarding is switched off so that applying the order acts on the unit
    // instead of sending it once more. The stream is rewound because it was just written.
    UnitOrderResult replay(const SentOrder& order, uint32_t senderSide) {
        MemoryStream s(64);
        if (!order.payload.empty()) s.write(order.payload.data(), uint32_t(order.payload.size()));
        s.rewind();
        scope.env.forwarding = false;
        return applyUnitOrderMessage(order.code, s, senderSide);
    }
    // Plays the client: runs the operation with forwarding on and returns the first message it
    // sent. Old messages are cleared first so they cannot be mistaken for it. The empty fallback
    // keeps a failed check from calling front on an empty vector.
    SentOrder sentOnClient(const std::function<void()>& op) {
        scope.env.forwarding = true;
        scope.env.sent.clear();
        op();
        EXPECT_FALSE(scope.env.sent.empty());
        return scope.env.sent.empty() ? SentOrder{} : scope.env.sent.front();
    }
};

TEST_F(OrderLinkTest, HostAppliesTheClientsOrdersToTheClientsOwnUnitsOnly) {
    FakeUnit own(1);
    FakeUnit enemy(0);
    // Stand in for the host's copies: the same units, reset before replay.
    SentOrder append = sentOnClient([&] { own.appendWaypoint(cellWaypoint(1, 44)); });
    // The client has already applied the order locally to this same object, so it is undone; the
    // waypoint found later must come from the message.
    own.waypoints.clear();
    EXPECT_EQ(replay(append, 1), UnitOrderResult::Applied);
    ASSERT_EQ(own.waypoints.size(), 1u);
    EXPECT_EQ(own.waypoints[0].cell, 44u);

    SentOrder hostile = sentOnClient([&] { enemy.toggleHoldFire(); });
    enemy.holdFireFlag = 0;
    // The enemy unit belongs to side 0 and the sender is side 1, so the order is refused and the
    // flag stays at 0.
    EXPECT_EQ(replay(hostile, 1), UnitOrderResult::WrongSide);
    EXPECT_EQ(enemy.holdFireFlag, 0);
    EXPECT_EQ(unitOrderTargetSide(hostile.code, uint16_t(enemy.id)), 0);
}

TEST_F(OrderLinkTest, PayloadsThatAreNotExactlyTheirCodesAreRefused) {
    FakeUnit own(1);
    SentOrder face = sentOnClient([&] { own.orderFace(Vec3(150.0f, 100.0f, 0.0f)); });
    // Reset so that the check after the three refusals can tell that none of them changed the
    // command.
    own.command = UnitCommand();
    SentOrder cut = face;
    cut.payload.pop_back();
    EXPECT_EQ(replay(cut, 1), UnitOrderResult::BadPayload);
    SentOrder longer = face;
    longer.payload.push_back(0);
    EXPECT_EQ(replay(longer, 1), UnitOrderResult::BadPayload);
    SentOrder nan = face;
    const float bad = std::nanf("");
    // Offset 2 skips the two-byte unit id, so the NaN lands in the first float. The length is
    // still right, so only a check of the value can refuse it.
    std::memcpy(&nan.payload[2], &bad, 4);
    EXPECT_EQ(replay(nan, 1), UnitOrderResult::BadPayload);
    EXPECT_EQ(own.command.kind, uint32_t(kCommandNone));
    EXPECT_EQ(replay(face, 1), UnitOrderResult::Applied);
    EXPECT_EQ(own.command.kind, uint32_t(kCommandFace));
    EXPECT_NEAR(own.command.angle, 0.0f, 1e-6);

    // Well formed in length, with unit id, waypoint index 0 and then the kind; it is the kind 26
    // that gets it refused.
    SentOrder unknown = {kOrderSetSelectedWaypointKind, {uint8_t(own.id), 0, 0, 0, 26}};
    EXPECT_EQ(replay(unknown, 1), UnitOrderResult::BadPayload);
    // Id 64 belongs to no unit in this test, which is reported separately from a bad payload.
    SentOrder nobody = {kOrderToggleHoldFire, {0x40, 0}};
    EXPECT_EQ(replay(nobody, 1), UnitOrderResult::UnknownUnit);
}

TEST_F(OrderLinkTest, NoSelectionComesBackAsNoSelection) {
    FakeUnit own(1);
    for (uint32_t c : {10u, 20u, 30u}) own.pushWaypoint(cellWaypoint(1, c));
    // Sent while nothing is selected, so the message carries 65535 as its index.
    SentOrder clear = sentOnClient([&] { own.command = UnitCommand::face(1.0f); own.clearCommand(); });
    own.command = UnitCommand::face(1.0f);
    own.waypoints.back().command = UnitCommand::face(2.0f);
    // Points at the last waypoint. If the host used its own selection, that waypoint's command
    // would be cleared in place of the unit's.
    scope.env.selectedIndex = 2;  // the host's own selection
    ASSERT_EQ(replay(clear, 1), UnitOrderResult::Applied);
    // 65535 is no selection: the unit's own command is cleared, not the last waypoint's.
    EXPECT_EQ(own.command.kind, uint32_t(kCommandNone));
    EXPECT_EQ(own.waypoints.back().command.kind, uint32_t(kCommandFace));
    // Applying a client's order must leave the host player's selection as it was.
    EXPECT_EQ(scope.env.selectedIndex, 2);
}

TEST_F(OrderLinkTest, WaypointMessagesCannotGrowARouteWithoutBound) {
    FakeUnit own(1);
    SentOrder append = sentOnClient([&] { own.appendWaypoint(cellWaypoint(1, 1)); });
    own.waypoints.clear();
    // Fills the route exactly to the limit, so a single further append is already one too many.
    // The cells differ from each other and from the appended cell 1, so the refusal cannot be put
    // down to a repeated destination.
    for (uint32_t i = 0; i < Unit::kMaxWaypoints; ++i) own.pushWaypoint(cellWaypoint(1, 1000 + i));
    EXPECT_EQ(replay(append, 1), UnitOrderResult::BadPayload);
    EXPECT_EQ(own.waypoints.size(), size_t(Unit::kMaxWaypoints));
}

}  // namespace
