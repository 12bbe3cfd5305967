/*
 * Checks how one selected object and the group around it change under clicks, Shift-clicks and
 * drag boxes, and how orders given to the group reach its members. Clicks go through select, which
 * reads the Shift key from the installed selection world, so a test sets that key before each
 * call. Group orders act on the group and leave the selection out. Many tests fill the group
 * directly to skip the clicking. The fake world and environment also supply the zones, map size
 * and vehicle commanders that decide which members an order affects.
 */
#include "battleview/selection/selection_set.h"

#include <gtest/gtest.h>

#include "battleview/selection/selection_test_support.h"
#include "units/orders/waypoint.h"

using namespace selectiontest;

namespace {

class SelectionSetTest : public ::testing::Test {
protected:
    // Declared first so that the fake environment and world are installed before the units are
    // built and outlive them.
    SelectionScope scope;
    SelectionSet set;
    PlacedUnit a{0, Vec3(100, 100, 0)}, b{0, Vec3(120, 100, 0)}, c{0, Vec3(140, 100, 0)};
    PlacedUnit enemy{1, Vec3(300, 300, 0)};
};

TEST_F(SelectionSetTest, SelectingTheSelectionAgainChangesNothingAlsoWithShift) {
    set.select(&a);
    set.select(&b);
    ASSERT_EQ(set.selection, &b);
    ASSERT_EQ(set.previousSelection, &a);
    // With Shift held, the selected unit must not be toggled into its own group, and without it
    // the previous selection must not be overwritten by b itself.
    for (bool shift : {false, true}) {
        scope.world.shift = shift;
        set.select(&b);
        EXPECT_EQ(set.selection, &b);
        EXPECT_EQ(set.previousSelection, &a);
        EXPECT_TRUE(set.group.empty());
    }
}

TEST_F(SelectionSetTest, ShiftAddsAndRemovesOwnUnitsButAnEnemyReplacesTheSelection) {
    set.select(&a);
    scope.world.shift = true;
    set.select(&b);
    set.select(&c);
    EXPECT_EQ(set.selection, &a);
    EXPECT_EQ(set.group, (SelectionSet::Group{&b, &c}));
    set.select(&b);  // a second Shift-click takes it out again
    EXPECT_EQ(set.group, (SelectionSet::Group{&c}));

    // Shift is still held here, yet the enemy is not added: the selection is replaced, a becomes
    // the previous one and the group {c} is dropped.
    set.select(&enemy);
    EXPECT_EQ(set.selection, &enemy);
    EXPECT_EQ(set.previousSelection, &a);
    EXPECT_TRUE(set.group.empty());
}

TEST_F(SelectionSetTest, SelectingAGroupMemberSwapsItWithTheSelection) {
    set.select(&a);
    scope.world.shift = true;
    set.select(&b);
    scope.world.shift = false;
    // Without Shift, a click on a group member keeps the group: b leaves it to become the
    // selection and a takes its place.
    set.select(&b);
    EXPECT_EQ(set.selection, &b);
    EXPECT_EQ(set.group, (SelectionSet::Group{&a}));
    // Any other object empties the group.
    set.select(&c);
    EXPECT_TRUE(set.group.empty());
}

TEST_F(SelectionSetTest, APassengerWhoseVehicleCommanderIsInTheGroupHandsTheSelectionToTheCommander) {
    int vehicleToken_ = 0;
    Vehicle* vehicle = vehicleToken(vehicleToken_);
    b.vehicle = vehicle;  // the commander
    c.vehicle = vehicle;
    c.passenger = true;
    scope.world.commanders[vehicle] = &b;
    set.select(&a);
    scope.world.shift = true;
    set.select(&b);
    scope.world.shift = false;
    set.select(&c);  // not in the group: the group empties, the commander with it
    EXPECT_EQ(set.selection, &c);

    set.select(&b);
    scope.world.shift = true;
    set.select(&a);
    scope.world.shift = false;
    // The group was {a} with b selected, so the swap makes a the selection and leaves the
    // commander in the group, as the handover needs.
    set.select(&a);  // swap: b joins the group
    ASSERT_EQ(set.group, (SelectionSet::Group{&b}));
    scope.world.shift = true;
    set.select(&c);  // joins the group; the selection stays a
    scope.world.shift = false;
    // The swap alone would give selection c and group {a, b}. As c is a passenger and its
    // commander b is in that group, the two change places, leaving {a, c}.
    set.select(&c);  // c from the group: a joins, then the commander b takes over
    EXPECT_EQ(set.selection, &b);
    EXPECT_EQ(set.group, (SelectionSet::Group{&a, &c}));
    // The token is a local of this test while the units belong to the fixture, so the pointers are
    // cleared before it goes away.
    b.vehicle = c.vehicle = nullptr;
}

TEST_F(SelectionSetTest, AGroupWaypointThatWouldLeaveTheMapMovesOnlyTheOthers) {
    scope.env.width = scope.env.height = 400.0f;
    PlacedUnit nearEdge{0, Vec3(390, 100, 0)};
    set.select(&a);
    scope.world.shift = true;
    set.select(&b);
    set.select(&nearEdge);
    Waypoint w = Waypoint::toCell(1, 0);
    // The group is given an offset, not a target: each member adds it to its own place. b goes
    // from x 120 to 140, but nearEdge would reach 410 on a map 400 wide and gets no waypoint.
    set.appendWaypointToGroup(w, Vec3(20, 0, 0));
    ASSERT_EQ(b.waypoints.size(), 1u);
    EXPECT_FLOAT_EQ(b.waypoints[0].pointX, 140.0f);
    EXPECT_EQ(b.waypoints[0].cell, scope.env.cellAt(140.0f, 100.0f));
    EXPECT_EQ(b.waypoints[0].hasPoint, 0);  // on foot: the cell, not the exact point
    EXPECT_TRUE(nearEdge.waypoints.empty());
    EXPECT_TRUE(a.waypoints.empty());  // the selection takes its own order, not the group's
}

TEST_F(SelectionSetTest, GroupWaypointKindsFitEachMember) {
    struct Case {
        uint32_t given;
        bool inVehicle;
        bool squad;
        uint32_t expected;
    };
    // Kind 11 survives only aboard a vehicle and kind 10 only for a squad on foot; otherwise both
    // turn into 3. Kind 5 passes unchanged.
    const Case cases[] = {
        {11, false, false, 3}, {11, true, false, 11}, {10, false, false, 3},
        {10, false, true, 10}, {10, true, true, 3},   {5, false, false, 5},
    };
    int vehicleToken_ = 0;
    for (const Case& k : cases) {
        PlacedUnit member{0, Vec3(50, 50, 0)};
        if (k.inVehicle) member.vehicle = vehicleToken(vehicleToken_);
        member.isSquad = k.squad;
        struct SquadWorld : TestSelectionWorld {
            uint32_t subunitCount(Unit& u) const override { return u.isSquad ? 3 : 1; }
        } world;
        // This world lives for one pass of the loop, so the fixture's world must be installed
        // again before the pass ends, or a dangling one would stay behind.
        installSelectionWorld(&world);
        SelectionSet s;
        s.select(&a);
        s.group.insert(&member);
        s.appendWaypointToGroup(Waypoint::toCell(k.given, 0), Vec3(8, 0, 0));
        ASSERT_EQ(member.waypoints.size(), 1u) << k.given;
        EXPECT_EQ(member.waypoints[0].kind, k.expected) << k.given << " vehicle " << k.inVehicle;
        EXPECT_EQ(member.waypoints[0].hasPoint, k.inVehicle ? 1 : 0);
        member.vehicle = nullptr;
        installSelectionWorld(&scope.world);
    }
}

TEST_F(SelectionSetTest, ADestroyedMemberLeavesAtOnceAnInactiveOneAtTheNextPrune) {
    set.select(&a);
    scope.world.shift = true;
    set.select(&b);
    set.select(&c);
    set.dragBaseGroup = {&b};
    // The result tells group members from the selection: b gives 1, while a gives 0 although the
    // selection is cleared all the same.
    EXPECT_EQ(set.deselect(&b), 1u);
    EXPECT_EQ(set.group, (SelectionSet::Group{&c}));
    EXPECT_EQ(set.deselect(&a), 0u);
    EXPECT_EQ(set.selection, nullptr);

    // Going inactive does not touch the group by itself, so until pruneGroup runs it can still
    // hold such members.
    c.active = 0;
    EXPECT_EQ(set.group.size(), 1u);
    set.pruneGroup();
    EXPECT_TRUE(set.group.empty());
}

TEST_F(SelectionSetTest, OnlyUnitsTakeOrdersButAVehicleIsShifted) {
    PlacedVehicleMember vehicleMember(Vec3(200, 200, 0));
    set.select(&a);
    set.group = {&b, &vehicleMember};
    set.appendWaypointToGroup(Waypoint::toCell(1, 0), Vec3(10, 0, 0));
    EXPECT_EQ(b.waypoints.size(), 1u);

    set.shiftGroup(Vec3(5, 5, 0));
    EXPECT_FLOAT_EQ(vehicleMember.at.x, 205.0f);
    EXPECT_FLOAT_EQ(b.at.x, 125.0f);
    EXPECT_TRUE(b.waypoints.empty());  // a shifted unit loses its waypoints
}

TEST_F(SelectionSetTest, InAnOrdersPhaseAShiftStaysInsideTheMembersSetUpZone) {
    scope.world.stage = OrderStage::Orders;
    // Zone 1 ends at x 400. A shift by 10 would put this unit at 405, in zone 2, so it stays,
    // while b moves from 120 to 130 within zone 1.
    PlacedUnit atZoneEdge{0, Vec3(395, 100, 0)};
    set.group = {&b, &atZoneEdge};
    set.shiftGroup(Vec3(10, 0, 0));
    EXPECT_FLOAT_EQ(b.at.x, 130.0f);
    EXPECT_FLOAT_EQ(atZoneEdge.at.x, 395.0f);  // would cross into zone 2
    // Now start and target both report zone 0. Equal zones are therefore not enough for a move;
    // the zone must also be a real one.
    scope.world.zonesOff = true;
    set.shiftGroup(Vec3(10, 0, 0));
    EXPECT_FLOAT_EQ(b.at.x, 130.0f);  // outside any zone nothing moves
}

TEST_F(SelectionSetTest, GroupOrdersSkipWhomTheirConditionsExclude) {
    set.select(&a);
    set.group = {&b, &c};
    c.heavy = true;
    set.dismountGroup(true);
    ASSERT_EQ(scope.world.dismounts.size(), 1u);
    EXPECT_EQ(scope.world.dismounts[0].first, &b);

    scope.world.blindUnits = {&c};
    set.targetAreaForGroup(Vec3(150, 150, 0), false, 0);
    EXPECT_EQ(b.command.kind, kCommandArea);
    EXPECT_NE(c.command.kind, kCommandArea);

    c.passenger = true;
    b.waypoints.clear();
    set.turnGroupTowards(Vec3(120, 200, 0));
    EXPECT_EQ(b.command.kind, kCommandFace);
    EXPECT_NE(c.command.kind, kCommandFace);
}

TEST_F(SelectionSetTest, RemovingAllWaypointsOfTheGroupStopsWhenAUnitRefuses) {
    set.group = {&b, &c};
    Waypoint removable = Waypoint::toCell(1, 1);
    removable.removable = 1;
    for (int i = 0; i < 3; ++i) b.waypoints.push_back(removable);
    c.waypoints.push_back(Waypoint::toCell(1, 1));  // fixed: the player cannot remove it
    c.waypoints.push_back(removable);
    // Removal works from the last waypoint back. c loses its second one, then the fixed first one
    // refuses and ends the loop; starting at the front would leave both.
    set.removeAllWaypointsForGroup();
    EXPECT_TRUE(b.waypoints.empty());
    EXPECT_EQ(c.waypoints.size(), 1u);  // the fixed first waypoint stays
}

TEST(DragBoxRect, CornersAreSortedWhicheverWayTheBoxWasDrawn) {
    const DragBox box = dragBoxRect(300, 100, 120, 240);
    EXPECT_EQ(box.left, 120);
    EXPECT_EQ(box.right, 300);
    EXPECT_EQ(box.top, 100);
    EXPECT_EQ(box.bottom, 240);
    // The edges belong to the box: the point lies on both the left and the bottom side.
    EXPECT_TRUE(box.contains(120, 240));
    EXPECT_FALSE(box.contains(119, 200));
}

TEST_F(SelectionSetTest, ADragBoxAddsWhatItCoversToTheSelectionAndItsGroup) {
    set.select(&a);
    scope.world.shift = true;
    set.select(&b);
    scope.world.shift = false;
    // The base group takes in the selection as well as the group, so the box adds to {a, b}.
    // Afterwards a remains the selection and only b and c form the group.
    set.beginDragBox(true);
    EXPECT_EQ(set.dragBaseGroup, (SelectionSet::Group{&a, &b}));
    set.selectInDragBox({&c});
    EXPECT_EQ(set.selection, &a);
    EXPECT_EQ(set.group, (SelectionSet::Group{&b, &c}));
}

TEST_F(SelectionSetTest, ADragBoxFromAnEnemySelectionStartsAfreshWithTheFirstCoveredUnit) {
    set.select(&enemy);
    set.beginDragBox(false);
    EXPECT_EQ(set.selection, nullptr);
    EXPECT_TRUE(set.dragBaseGroup.empty());
    set.selectInDragBox({&b, &c});
    ASSERT_NE(set.selection, nullptr);
    // Which unit counts as first depends on the order the group type keeps, not on the order in
    // the list, so the expected one is read from an equal group.
    EXPECT_EQ(set.selection, *SelectionSet::Group({&b, &c}).begin());
    EXPECT_EQ(set.group.size(), 1u);
    // An empty box over nothing keeps nothing selected.
    SelectionSet fresh;
    fresh.beginDragBox(true);
    fresh.selectInDragBox({});
    EXPECT_EQ(fresh.selection, nullptr);
    EXPECT_TRUE(fresh.group.empty());
}

}  // namespace
