// What a unit does with its orders: arriving at waypoints, losing its target,
// dropping vanished cells and turning its command into a target.
#include <gtest/gtest.h>

#include <cstdlib>

#include "map/battle_map.h"
#include "map/sight/target_ref.h"
#include "unit_test_support.h"

using namespace unittest;

namespace {

// Follows a unit's command through its life on a FakeUnit. It arrives with a waypoint, is dropped
// when its target stays out of sight, when its cells vanish or when the unit holds fire, and is
// turned into a TargetRef for aiming. UnitTestScope supplies the fake environment and a clock that
// the tests set by hand before the call that reads it. The last tests cover the spoken cues: which
// number belongs to which pair of classes, and how often a speaker calls.
class UnitBehaviourTest : public ::testing::Test {
protected:
    UnitTestScope scope;
};

// Reports every vehicle as knocked out, whoever asks.
struct KnockedOutEnv : FakeUnitEnv {
    bool vehicleIsKnockedOutFor(const Vehicle*, uint32_t) const override { return true; }
};

TEST_F(UnitBehaviourTest, ArrivalTakesTheWaypointsPauseCommandAndFacing) {
    FakeUnit u;
    Waypoint w = Waypoint::toCell(11, 50);  // speed class 8 moves in reverse
    w.pauseMs = 7000;
    w.faceAngle = 1.0f;
    w.holdFire = 1;
    u.pushWaypoint(w);
    // Arrival removes the waypoint and hands its pause, hold-fire flag and facing to the unit.
    u.arriveAtWaypoint();
    EXPECT_TRUE(u.waypoints.empty());
    EXPECT_EQ(u.ownStartDelay, 7000);
    EXPECT_EQ(u.holdFireFlag, 1);
    EXPECT_EQ(u.command.kind, uint32_t(kCommandFace));
    // Moving in reverse turns the facing by half a circle: 1.0 becomes about 4.14.
    EXPECT_NEAR(u.command.angle, 1.0f + 3.14159265f, 1e-5);

    Waypoint area = Waypoint::toCell(9, 60);  // speed class 3: an area command stays behind
    area.command.kind = kCommandArea;
    area.command.cell = 61;
    // Reset first, so that the empty command below shows that the area command was not taken over.
    u.command = UnitCommand();
    u.pushWaypoint(area);
    u.pushWaypoint(Waypoint::toCell(1, 70));
    u.arriveAtWaypoint();
    EXPECT_EQ(u.command.kind, uint32_t(kCommandNone));
    // One arrival uses up one waypoint; the one to cell 70 is still ahead.
    EXPECT_EQ(u.waypoints.size(), 1u);
}

TEST_F(UnitBehaviourTest, CopiedTimeLimitIsArmedAsTheUnitsOwn) {
    FakeUnit u;
    scope.env.phase = 2;
    UnitTestScope::now = 40000;
    Waypoint w = Waypoint::toCell(1, 5);
    w.command.kind = kCommandTargetVehicle;
    w.command.timeLimit = 20000;  // a waypoint keeps a duration
    u.pushWaypoint(w);
    u.arriveAtWaypoint();
    // On arrival the duration becomes a point in time: 40000 on the clock plus 20000 gives 60000.
    EXPECT_EQ(u.command.timeLimit, 60000u);
}

TEST_F(UnitBehaviourTest, TargetUnitIsDroppedSomeTimeAfterSightIsLost) {
    SoldierToken a;
    FakeUnit target(1);
    // The target needs a member in action, or the command would end at the first check.
    target.members = {soldierOf(a)};
    FakeUnit u;
    u.command.kind = kCommandTargetUnit;
    u.command.unit = &target;
    UnitTestScope::now = 100000;
    // The first check without sight only notes the time; the waiting starts from there.
    EXPECT_FALSE(u.checkTargetLoss(100000));
    EXPECT_EQ(u.command.lostSightTime, 100000u);
    // The deadline lies 40 to 50 s on: never before.
    EXPECT_FALSE(u.checkTargetLoss(139999));
    // The two times lie just outside the possible deadlines, 140000 to 150000, so the result holds
    // whatever length is drawn.
    EXPECT_TRUE(u.checkTargetLoss(150001));
    EXPECT_EQ(u.command.kind, uint32_t(kCommandNone));

    // A target without anyone in action ends the command at once.
    target.members.clear();
    u.command.kind = kCommandTargetUnit;
    u.command.unit = &target;
    EXPECT_TRUE(u.checkTargetLoss(150002));
}

TEST_F(UnitBehaviourTest, DroppingCellsCutsTheRouteAndAreaCommand) {
    FakeUnit u;
    for (uint32_t c : {10u, 20u, 30u, 40u}) u.pushWaypoint(Waypoint::toCell(1, c));
    u.command.kind = kCommandArea;
    u.command.cell = 35;
    // The waypoint at cell 30 is in the range and takes the one behind it along, although cell 40
    // is not. Two remain, 10 and 20. The command's cell 35 equals the upper bound, so the bound
    // itself belongs to the range.
    u.dropCellRange(25, 35, true);
    EXPECT_EQ(u.waypoints.size(), 2u);
    EXPECT_EQ(u.command.kind, uint32_t(kCommandNone));
    u.ownStartDelay = 900;
    // Cell 10 is the first waypoint, so the whole route goes, and with it the start delay.
    u.dropCellRange(5, 10, false);
    EXPECT_TRUE(u.waypoints.empty());
    EXPECT_EQ(u.ownStartDelay, 0);
}

TEST_F(UnitBehaviourTest, CommandAsTargetReference) {
    FakeUnit u;
    TargetRef r;
    u.commandAsTargetRef(r);
    EXPECT_EQ(r.kind, uint32_t(kTargetNothing));
    // Without a command the flag alone changes the answer from nothing to none wanted.
    u.holdFireFlag = 1;
    u.commandAsTargetRef(r);
    EXPECT_EQ(r.kind, uint32_t(kTargetNoneWanted));
    u.holdFireFlag = 0;
    u.command.kind = kCommandAreaSecond;
    u.command.cell = 77;
    u.commandAsTargetRef(r);
    EXPECT_EQ(r.kind, uint32_t(kTargetAreaCell));
    EXPECT_EQ(r.target, 77u);
    u.command.kind = kCommandSmoke;
    u.command.angle = -1.0f;
    u.commandAsTargetRef(r);
    EXPECT_EQ(r.kind, uint32_t(kTargetCountedFire));

    KnockedOutEnv knocked;
    installUnitEnvironment(&knocked);
    u.command.kind = kCommandTargetVehicle;
    u.holdFireFlag = 1;
    // The conversion also changes the unit: a command against a knocked-out vehicle is cleared,
    // and the hold-fire flag then decides the reference.
    u.commandAsTargetRef(r);
    EXPECT_EQ(r.kind, uint32_t(kTargetNoneWanted));
    EXPECT_EQ(u.command.kind, uint32_t(kCommandNone));
    // The other environment is local to this test, so the global pointer must leave it before the
    // test returns.
    installUnitEnvironment(&scope.env);
}

// An area command turned into a target aims somewhere in the cell, not always
// at its reference point; other kinds and a cell the map lacks keep no offset.
TEST_F(UnitBehaviourTest, AreaTargetsTakeAnAimOffsetInTheCell) {
    BattleMap map(2, 2, nullptr);
    map.cellGrid.createSquareCells();
    BattleMap* previous = currentMap;
    currentMap = &map;
    FakeUnit u;
    TargetRef r;
    for (uint32_t kind : {kCommandArea, kCommandAreaSecond}) {
        u.command.kind = kind;
        u.command.cell = 1;
        bool moved = false;
        // A single draw may well land on the reference point, so one offset other than zero in 40
        // tries is enough.
        for (int i = 0; i < 40; ++i) {
            u.commandAsTargetRef(r);
            EXPECT_EQ(r.target, 1u);
            EXPECT_GE(r.dx, -4);
            EXPECT_LE(r.dx, 4);
            EXPECT_GE(r.dy, -4);
            EXPECT_LE(r.dy, 4);
            moved = moved || r.dx != 0 || r.dy != 0;
        }
        EXPECT_TRUE(moved) << kind;
    }
    u.command.cell = 100000;  // not a cell of the map
    u.commandAsTargetRef(r);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.dy, 0);
    // Cell 1 is valid again, so here it is the kind of command that rules out an offset.
    u.command.kind = kCommandArc;
    u.command.cell = 1;
    u.commandAsTargetRef(r);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.dy, 0);
    // The map is a local object; the global pointer must not outlive it.
    currentMap = previous;
}

TEST_F(UnitBehaviourTest, PlacementStaysOnTheMap) {
    FakeUnit u;
    EXPECT_FALSE(u.canPlaceAt(Vec3(-0.5f, 10.0f, 0.0f)));
    // The width itself is already off the map, while a hundredth less is still on it.
    EXPECT_FALSE(u.canPlaceAt(Vec3(scope.env.width, 10.0f, 0.0f)));
    EXPECT_TRUE(u.canPlaceAt(Vec3(scope.env.width - 0.01f, 10.0f, 0.0f)));
    Waypoint boarding = Waypoint::toCell(2, 0);
    // A waiting waypoint that is not a cell blocks placement.
    boarding.isCell = 0;
    u.pushWaypoint(boarding);
    EXPECT_FALSE(u.canPlaceAt(Vec3(10.0f, 10.0f, 0.0f)));
}

TEST_F(UnitBehaviourTest, HoldFireClearsAnEngagingCommand) {
    FakeUnit u;
    u.command = UnitCommand::face(1.0f);
    u.toggleHoldFire();
    EXPECT_EQ(u.holdFireFlag, 1);
    EXPECT_EQ(u.command.kind, uint32_t(kCommandNone));
    EXPECT_TRUE(u.holdsFire(0));
    u.pushWaypoint(Waypoint::toCell(1, 3));
    // With a waypoint in the route the toggle goes to the last waypoint, and the unit's own flag
    // stays as it was.
    u.toggleHoldFire();
    EXPECT_EQ(u.waypoints.back().holdFire, 1);
    EXPECT_EQ(u.holdFireFlag, 1);
}

}  // namespace

namespace {

// Own class 0 uses one set of cues, and the other own classes tried here use a second set 85
// higher: 555 and 640, 606 and 691, 538 and 623.
TEST(TargetCallsTest, CueByBroadClasses) {
    struct Case {
        uint32_t own, target, cue;
    };
    for (const Case& c : {Case{0, 0, 555}, Case{1, 0, 640}, Case{0, 6, 606}, Case{2, 6, 691}, Case{0, 3, 538},
                          Case{4, 3, 623}})
        EXPECT_EQ(targetUnitCue(c.own, c.target), c.cue) << c.own << " " << c.target;
    // A last argument of 3 gives the same cues as target class 3 above. With 0 the middle argument
    // chooses: 2 leads to 572 and 5 to 589, again 85 higher for own class 1.
    EXPECT_EQ(targetVehicleCue(1, 2, 3), 623u);
    EXPECT_EQ(targetVehicleCue(0, 2, 3), 538u);
    EXPECT_EQ(targetVehicleCue(1, 2, 0), 657u);
    EXPECT_EQ(targetVehicleCue(1, 5, 0), 674u);
    EXPECT_EQ(targetVehicleCue(0, 2, 0), 572u);
    EXPECT_EQ(targetVehicleCue(0, 5, 0), 589u);
}

TEST(TargetCallsTest, TheSpeakerCallsATargetHalfTheTimeUnlessExposedInAVehicle) {
    UnitTestScope scope;
    SoldierToken speaker;
    FakeUnit u;
    u.members = {soldierOf(speaker)};
    FakeUnit target(1);
    // A fixed seed makes the count repeatable. About 100 calls are expected from 200 tries, and
    // the wide bounds of 60 and 140 leave room for different generators.
    std::srand(11);
    for (int i = 0; i < 200; ++i) u.targetUnit(&target, false, 0);
    const size_t calls = scope.env.cues.size();
    EXPECT_GT(calls, 60u);
    EXPECT_LT(calls, 140u);
    for (uint32_t cue : scope.env.cues) EXPECT_EQ(cue, 555u);
    scope.env.soldiers[soldierOf(speaker)].exposedInVehicle = true;
    for (int i = 0; i < 50; ++i) u.targetUnit(&target, false, 0);
    // Fifty more targets add no cue, so the exposed speaker stays silent throughout and not just
    // half the time.
    EXPECT_EQ(scope.env.cues.size(), calls);
}

}  // namespace
