/*
 * Exercises the orders a player gives to a selection: removing and dragging waypoints, choosing a
 * movement, setting moves and area targets, waiting and halting. The functions read the selected
 * unit and its group from a SelectionSet and write straight into the units' waypoints, command and
 * start delay, which the tests then inspect. The selected unit decides what happens, and the group
 * units follow it, with exceptions for blind units and passengers. The fixture's scope supplies
 * the cells and the sight answers that these orders draw on.
 */
#include "battleview/orders/selection_orders.h"

#include <gtest/gtest.h>

#include <numbers>

#include "battleview/selection/selection_set.h"
#include "battleview/selection/selection_test_support.h"
#include "units/orders/waypoint.h"

using namespace selectiontest;

namespace {

// Members are built in declaration order and destroyed in reverse, so the scope exists before the
// units and outlives them. Keep it first when adding members.
class SelectionOrdersTest : public ::testing::Test {
protected:
    SelectionScope scope;
    SelectionSet set;
    PlacedUnit leader{0, Vec3(100, 100, 0)}, second{0, Vec3(120, 100, 0)}, third{0, Vec3(140, 100, 0)};

    // The leader is the selection itself and is not in the group, so group effects are checked on
    // the second and third units alone.
    void selectTrio() {
        set.select(&leader);
        set.group = {&second, &third};
    }
    // Waypoints are appended to whatever route the unit already has, so a test that reuses a unit
    // must clear its route first. The cells count up from 10.
    static void giveWaypoints(Unit& u, int n) {
        for (int i = 0; i < n; ++i) {
            Waypoint w = Waypoint::toCell(1, uint32_t(10 + i));
            w.removable = 1;  // as the player's movement orders make them
            u.waypoints.push_back(w);
        }
    }
};

// The leader goes from 2 waypoints to 1, so each group unit loses one as well: 3 becomes 2 and 1
// becomes 0.
TEST_F(SelectionOrdersTest, RemovingTheLastWaypointWhileTheSelectedUnitKeepsSomeTakesOneFromEachGroupUnit) {
    selectTrio();
    giveWaypoints(leader, 2);
    giveWaypoints(second, 3);
    giveWaypoints(third, 1);
    removeLastWaypoints(set);
    EXPECT_EQ(leader.waypoints.size(), 1u);
    EXPECT_EQ(second.waypoints.size(), 2u);
    EXPECT_EQ(third.waypoints.size(), 0u);
}

// The leader's count reaches 0 here, and that empties the group's routes whatever their length, 3
// and 2 in this case.
TEST_F(SelectionOrdersTest, RemovingTheSelectedUnitsOnlyWaypointClearsEveryGroupUnitsRoute) {
    selectTrio();
    giveWaypoints(leader, 1);
    giveWaypoints(second, 3);
    giveWaypoints(third, 2);
    removeLastWaypoints(set);
    EXPECT_TRUE(leader.waypoints.empty());
    EXPECT_TRUE(second.waypoints.empty());
    EXPECT_TRUE(third.waypoints.empty());
}

// The group holds an own unit with a route, yet it keeps both waypoints because the selected unit
// belongs to the other side.
TEST_F(SelectionOrdersTest, OrdersNeedAnOwnUnitThatCanAct) {
    PlacedUnit enemy{1, Vec3(300, 300, 0)};
    set.select(&enemy);
    set.group = {&second};
    giveWaypoints(enemy, 2);
    giveWaypoints(second, 2);
    removeLastWaypoints(set);
    clearCommands(set);
    EXPECT_EQ(enemy.waypoints.size(), 2u);
    EXPECT_EQ(second.waypoints.size(), 2u);
    EXPECT_EQ(ownLiveUnit(&enemy), nullptr);
    EXPECT_EQ(ownLiveUnit(&leader), &leader);
    leader.members.clear();  // no leader: cannot act
    EXPECT_EQ(ownLiveUnit(&leader), nullptr);
}

// The result tells whether the movement mode should start. Index 1 names an existing waypoint, so
// its kind is rewritten and the answer is false; index -1 means no waypoint, so the mode starts.
// With nothing selected the answer is false too.
TEST_F(SelectionOrdersTest, ChoosingAMovementWithAWaypointSelectedChangesItsKindInsteadOfStartingTheMode) {
    set.select(&leader);
    giveWaypoints(leader, 2);
    scope.env.selectedIndex = 1;
    EXPECT_FALSE(chooseMovement(set.selection, 1, 3));
    EXPECT_EQ(leader.waypoints[1].kind, movementOrderKind(3));
    EXPECT_TRUE(chooseMovement(set.selection, -1, 3));
    EXPECT_FALSE(chooseMovement(nullptr, -1, 3));
    PlacedVehicleMember vehicleMember(Vec3(10, 10, 0));
    EXPECT_TRUE(chooseMovement(&vehicleMember, 1, 3));  // a vehicle always starts the mode
}

// The kinds are not a plain offset of the codes: code 2 gives 3 and code 5 gives 9, but code 6
// gives 10. A code past 11 falls back to kind 0, and a kind no code produces, such as 2, maps back
// to code 0.
TEST_F(SelectionOrdersTest, MovementCodesMapToTheirOrderKinds) {
    const uint32_t expected[12] = {0, 1, 3, 5, 7, 9, 10, 11, 12, 13, 14, 15};
    for (int32_t code = 0; code <= 11; ++code) EXPECT_EQ(movementOrderKind(code), expected[code]) << code;
    EXPECT_EQ(movementOrderKind(12), 0u);
    EXPECT_EQ(movementCodeOfOrderKind(10), 6);
    EXPECT_EQ(movementCodeOfOrderKind(2), 0);
}

// The leader starts at (100, 100), so the legs run along +y, then -x, then -y. Each heading is
// taken from the end of the previous leg, and the first from the unit's own place. Movement code 2
// gives kind 3.
TEST_F(SelectionOrdersTest, ThreeClicksGiveThreeWaypointsEachFacingOnFromThePrevious) {
    set.select(&leader);
    // Cell centres: an on-foot waypoint leads to its cell's centre.
    const Vec3 points[3] = {Vec3(100, 204, 0), Vec3(52, 204, 0), Vec3(52, 100, 0)};
    for (const Vec3& p : points) ASSERT_TRUE(appendMoveAt(set, p, 2, true));
    ASSERT_EQ(leader.waypoints.size(), 3u);
    const float pi = std::numbers::pi_v<float>;
    EXPECT_NEAR(leader.waypoints[0].faceAngle, pi / 2, 1e-5f);
    EXPECT_NEAR(leader.waypoints[1].faceAngle, pi, 1e-5f);
    EXPECT_NEAR(leader.waypoints[2].faceAngle, 3 * pi / 2, 1e-5f);  // wrapped, not -pi/2
    for (const Waypoint& w : leader.waypoints) {
        EXPECT_EQ(w.kind, 3u);
        EXPECT_EQ(w.removable, 1);
        EXPECT_EQ(w.isCell, 1);
        EXPECT_EQ(w.hasPoint, 0);
        EXPECT_EQ(w.command.kind, uint32_t(kCommandKeep));
    }
    EXPECT_EQ(leader.waypoints[2].cell, scope.env.cellAt(52, 100));
    // With the last argument false the move is refused and the route keeps its three waypoints.
    EXPECT_FALSE(appendMoveAt(set, Vec3(10, 10, 0), 2, false));
    EXPECT_EQ(leader.waypoints.size(), 3u);
}

TEST_F(SelectionOrdersTest, AMoveGivesEachGroupUnitTheWaypointShiftedByItsOwnPlace) {
    set.select(&leader);
    set.group = {&second};
    ASSERT_TRUE(appendMoveAt(set, Vec3(100, 300, 0), 1, true));
    ASSERT_EQ(second.waypoints.size(), 1u);
    // The offset is from the leader's cell centre (the fake's cells are at the origin).
    const Vec3 leaderTarget = leader.waypointPosition(leader.waypoints[0]);
    // The expected offset is worked out through the same cell and waypoint lookups the units use,
    // so the test does not depend on the size of a cell.
    const Vec3 offset = leaderTarget - scope.env.cellPosition(leader.cell());
    EXPECT_FLOAT_EQ(second.waypoints[0].pointX, 120.0f + offset.x);
    EXPECT_FLOAT_EQ(second.waypoints[0].pointY, 100.0f + offset.y);
}

// Height plays no part: points that differ only in z count as coinciding. The direction (1, -1) is
// -45 degrees, which wraps to 315.
TEST_F(SelectionOrdersTest, HeadingBetweenPointsIsWrappedAndZeroWhenTheyCoincide) {
    EXPECT_FLOAT_EQ(headingBetween(Vec3(5, 5, 0), Vec3(5, 5, 3)), 0.0f);
    EXPECT_NEAR(headingBetween(Vec3(0, 0, 0), Vec3(1, -1, 0)), 7 * std::numbers::pi_v<float> / 4, 1e-5f);
}

// Mode 3 reaches the group and mode 2 only the selected unit. The third unit is listed as blind,
// so it gets no area command although it is in the group.
TEST_F(SelectionOrdersTest, AnAreaTargetGoesToTheGroupUnitsThatSeeItAndTheSelfVariantOnlyToTheSelection) {
    selectTrio();
    scope.world.blindUnits = {&third};
    EXPECT_EQ(areaTargetAt(set, Vec3(150, 150, 0), 3), ModeAfterOrder::End);
    EXPECT_EQ(leader.command.kind, uint32_t(kCommandArea));
    EXPECT_EQ(leader.command.timeLimit, 15000u);  // milliseconds
    EXPECT_EQ(second.command.kind, uint32_t(kCommandArea));
    EXPECT_NE(third.command.kind, uint32_t(kCommandArea));

    areaTargetAt(set, Vec3(160, 160, 0), 2);
    EXPECT_EQ(leader.command.kind, uint32_t(kCommandAreaSecond));
    // The second unit still holds the command from the first call, which shows that the self
    // variant did not touch it.
    EXPECT_EQ(second.command.kind, uint32_t(kCommandArea));
}

TEST_F(SelectionOrdersTest, ADraggedWaypointTakesTheNewPlaceFacingOnFromTheOneBeforeAndDropsItsTarget) {
    set.select(&leader);
    ASSERT_TRUE(appendMoveAt(set, Vec3(100, 204, 0), 1, true));
    ASSERT_TRUE(appendMoveAt(set, Vec3(100, 300, 0), 1, true));
    // A target is put on the waypoint first, so that its reset to kCommandNone after the drag can
    // be seen.
    leader.waypoints[1].command.kind = kCommandArea;
    ASSERT_TRUE(moveWaypointTo(leader, 1, Vec3(4, 204, 0), false));
    ASSERT_EQ(leader.waypoints.size(), 2u);
    const Waypoint& w = leader.waypoints[1];
    EXPECT_EQ(w.cell, scope.env.cellAt(4, 204));
    EXPECT_FLOAT_EQ(w.pointX, 4.0f);
    EXPECT_NEAR(w.faceAngle, std::numbers::pi_v<float>, 1e-5f);  // west from the first waypoint's cell
    EXPECT_EQ(w.command.kind, uint32_t(kCommandNone));
    // The route has two waypoints, so index 2 is one past the end; it and -1 are refused.
    EXPECT_FALSE(moveWaypointTo(leader, 2, Vec3(4, 4, 0), true));
    EXPECT_FALSE(moveWaypointTo(leader, -1, Vec3(4, 4, 0), true));
}

// The count must stay at 1: the old waypoint may neither remain beside the new one nor leave the
// route empty.
TEST_F(SelectionOrdersTest, AnOnlyWaypointDroppedByTheFinalClickIsReplacedWhole) {
    set.select(&leader);
    ASSERT_TRUE(appendMoveAt(set, Vec3(100, 204, 0), 1, true));
    ASSERT_TRUE(moveWaypointTo(leader, 0, Vec3(52, 204, 0), true));
    ASSERT_EQ(leader.waypoints.size(), 1u);
    EXPECT_EQ(leader.waypoints[0].cell, scope.env.cellAt(52, 204));
}

TEST_F(SelectionOrdersTest, TheWaitOrderSwitchesBetweenWaitingToBeToldAndGoingAtOnceForTheGroupToo) {
    struct Case {
        // Only a delay of 0 turns into waiting, which is -1; both -1 and a running delay of 3000
        // become 0.
        int32_t before, after;
    } cases[] = {{0, -1}, {-1, 0}, {3000, 0}};
    for (const Case& c : cases) {
        selectTrio();
        leader.setStartDelay(c.before);
        // The group starts from 777, which differs from each expected result. The second unit must
        // take the leader's new value; toggling its own 777 would always give 0 and fail the first
        // case.
        second.setStartDelay(777);
        third.setStartDelay(777);
        third.passenger = true;
        toggleWaitForSelection(set);
        EXPECT_EQ(leader.startDelay(), c.after) << c.before;
        EXPECT_EQ(second.startDelay(), c.after) << c.before;
        // A passenger goes when his vehicle goes.
        EXPECT_EQ(third.startDelay(), 777) << c.before;
    }
    // Nothing without an own unit selected.
    PlacedUnit enemy{1, Vec3(300, 300, 0)};
    // Had the toggle acted on this unit, a delay of 0 would have become -1.
    set.select(&enemy);
    toggleWaitForSelection(set);
    EXPECT_EQ(enemy.startDelay(), 0);
}

// The passenger loses its route like the others but never seeks cover itself. Evading before the
// battle runs only drops the routes, so no unit evaluates threats.
TEST_F(SelectionOrdersTest, HaltDropsEveryRouteAndEvadeAlsoSeeksCoverWhileTheBattleRuns) {
    struct Case {
        const char* what;
        bool evade, battleRuns;
        uint32_t evaluations;
    } cases[] = {{"halt", false, true, 0}, {"evade", true, true, 1}, {"evade in the orders phase", true, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectTrio();
        third.passenger = true;
        // The units are shared by all three cases, so routes, delays and counters are set anew
        // each time; otherwise the evaluations of one case would be counted in the next.
        for (PlacedUnit* u : {&leader, &second, &third}) {
            u->waypoints.clear();
            giveWaypoints(*u, 2);
            u->setStartDelay(-1);
            u->threatEvaluations = 0;
        }
        haltSelection(set, c.evade, c.battleRuns);
        for (PlacedUnit* u : {&leader, &second, &third}) EXPECT_TRUE(u->waypoints.empty());
        EXPECT_EQ(leader.startDelay(), 0);
        EXPECT_EQ(second.startDelay(), 0);
        EXPECT_EQ(leader.threatEvaluations, c.evaluations);
        EXPECT_EQ(second.threatEvaluations, c.evaluations);
        EXPECT_EQ(third.threatEvaluations, 0u);
    }
}

}  // namespace
