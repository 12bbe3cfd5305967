/*
 * Carries out the player's orders on the selected unit and mirrors most of them to the rest of the
 * selection group. Orders given through a SelectionSet first ask for an own unit that can act and
 * do nothing without one. The unit is changed first and the group afterwards, because several
 * group calls take their values from the unit. Movement orders are built as waypoints from a map
 * point, and the same heading calculation serves new and moved waypoints.
 */
#include "battleview/orders/selection_orders.h"

#include <cmath>
#include <numbers>

#include "battleview/selection/selection_set.h"
#include "battleview/selection/selection_world.h"
#include "units/force_member.h"
#include "units/orders/waypoint.h"
#include "units/unit.h"
#include "units/unit_environment.h"
#include "vehicles/vehicle.h"

namespace {

// Order kinds of the movement commands 1..11.
constexpr uint32_t kMovementOrderKinds[11] = {1, 3, 5, 7, 9, 10, 11, 12, 13, 14, 15};
// A target whose time runs out: 15 s.
constexpr uint32_t kTimedTargetSeconds = 15;

Unit* selectedUnitOf(SelectionSet& set) { return ownLiveUnit(set.selection); }

Vec3 positionOfUnit(const Unit& unit) {
    Vec3 at;
    unit.position(at, true);
    return at;
}

}  // namespace

// Code 6 gives kind 10; a code outside 1 to 11 gives 0 instead of reading past the table.
uint32_t movementOrderKind(int32_t code) { return code >= 1 && code <= 11 ? kMovementOrderKinds[code - 1] : 0; }

// The reverse lookup: kind 10 gives code 6, and a kind that is not in the table, such as 2, gives
// 0.
int32_t movementCodeOfOrderKind(uint32_t kind) {
    for (int32_t code = 1; code <= 11; ++code)
        if (kMovementOrderKinds[code - 1] == kind) return code;
    return 0;
}

// The gate for the orders below: null for an empty selection, a member that is not a unit, a unit
// of another side, or one that cannot act.
Unit* ownLiveUnit(ForceMember* selection) {
    if (!selection || selection->memberKind != ForceMemberKind::Unit) return nullptr;
    Unit* unit = selection->asUnit();
    if (!unit || !selectionWorld().isLocalSide(unit->tag.side) || !unit->canAct(true)) return nullptr;
    return unit;
}

// True leaves the movement choice for the caller to go on with. False means either that no usable
// unit is selected or that the order has already gone to the selected waypoint. A selected member
// that is not a unit answers true before any of the unit checks.
bool chooseMovement(ForceMember* selection, int32_t selectedWaypointIndex, int32_t code) {
    if (selection && selection->memberKind != ForceMemberKind::Unit) return true;
    Unit* unit = ownLiveUnit(selection);
    if (!unit) return false;
    if (selectedWaypointIndex >= 0) {
        unit->setSelectedWaypointOrder(movementOrderKind(code));
        return false;
    }
    return true;
}

namespace {

// An order given to the selected unit and then passed on to its group; nothing
// without a selected unit.
template <class UnitOrder, class GroupOrder>
void orderSelectedAndGroup(SelectionSet& set, UnitOrder&& onUnit, GroupOrder&& onGroup) {
    Unit* unit = selectedUnitOf(set);
    if (!unit) return;
    // Must run before onGroup: the copying group calls receive this unit and have to find its new
    // state, not the one before the toggle.
    onUnit(*unit);
    onGroup(*unit);
}

}  // namespace

void clearCommands(SelectionSet& set) {
    orderSelectedAndGroup(set, [](Unit& u) { u.clearCommand(); }, [&](Unit&) { set.clearCommandForGroup(); });
}

void toggleSecondFlag(SelectionSet& set) {
    orderSelectedAndGroup(set, [](Unit& u) { u.toggleDeployWeapon(); }, [&](Unit& u) { set.copySecondFlagToGroup(u); });
}

void cyclePause(SelectionSet& set) {
    orderSelectedAndGroup(set, [](Unit& u) { u.cyclePauseTime(); }, [&](Unit& u) { set.copyStartDelayToGroup(u); });
}

void toggleWaitForSelection(SelectionSet& set) {
    Unit* unit = selectedUnitOf(set);
    if (!unit) return;
    // A passenger does not hold up another unit's vehicle.
    if (unit->vehicle && unit->vehicle->ownerUnit != unit && unit->vehicle->crewUnit != unit) return;
    // Any delay that is not zero, whether a timed pause or the -1 wait, is cleared; only a zero
    // delay becomes -1.
    unit->setStartDelay(unit->startDelay() != 0 ? 0 : -1);
    set.copyStartDelayToGroup(*unit);
}

void haltSelection(SelectionSet& set, bool evade, bool battleRuns) {
    Unit* unit = selectedUnitOf(set);
    if (!unit) return;
    // The delay is cleared before the waypoints go, and the group gets the same zero delay.
    unit->setStartDelay(0);
    set.copyStartDelayToGroup(*unit);
    // Bounded by the waypoints held: the one the unit must keep ends the loop.
    for (size_t n = unit->waypoints.size() + 1; n > 0 && unit->removeLastWaypoint(false); --n) {
    }
    set.removeAllWaypointsForGroup();
    // Threats are evaluated only after the old route has been removed, and only when evasion was
    // asked for while the battle runs.
    if (!evade || !battleRuns) return;
    unit->evaluateThreats(2, true);
    set.evaluateThreatsForGroup();
}

void toggleNoTarget(SelectionSet& set) {
    orderSelectedAndGroup(set, [](Unit& u) { u.toggleHoldFire(); }, [&](Unit& u) { set.copyNoTargetFlagToGroup(u); });
}

void dismountSelection(SelectionSet& set, bool all) {
    orderSelectedAndGroup(
        set, [&](Unit& u) { selectionWorld().orderDismount(u, all); }, [&](Unit&) { set.dismountGroup(all); });
}

void toggleVehicleFlag(SelectionSet& set) {
    orderSelectedAndGroup(set, [](Unit& u) { u.toggleVehicleFlag(); }, [&](Unit& u) { set.copyVehicleFlagToGroup(u); });
}

void cancelTargets(SelectionSet& set) {
    orderSelectedAndGroup(set, [](Unit& u) { u.orderSmoke(); }, [&](Unit&) { set.cancelTargetsForGroup(); });
}

void removeLastWaypoints(SelectionSet& set) {
    Unit* unit = selectedUnitOf(set);
    if (!unit) return;
    unit->removeLastWaypoint(false);
    // The group follows the unit's state after the removal: it loses one waypoint while the unit
    // still has some, and all of them once the unit has none.
    if (!unit->waypoints.empty()) set.removeLastWaypointForGroup();
    else set.removeAllWaypointsForGroup();
}

bool extendTargetOfSelection(SelectionSet& set, int32_t selectedWaypointIndex) {
    Unit* unit = selectedUnitOf(set);
    // When the unit's target time cannot be extended, the group is left alone too.
    if (!unit || !unit->extendTargetTime()) return false;
    // With a waypoint selected, the extension stays with this unit and is not passed on.
    if (selectedWaypointIndex < 0) set.extendTargetTimeForGroup();
    return true;
}

float headingBetween(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    // Two equal points have no direction, so the heading is defined as 0. Otherwise negative atan2
    // results gain a full turn: straight down the y axis gives -pi/2, which becomes about 4.71.
    // arcFromPoints depends on the result not being negative.
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float angle = std::atan2(dy, dx);
    if (angle < 0.0f) angle += 2.0f * std::numbers::pi_v<float>;
    return angle;
}

Waypoint movementWaypointTo(Unit& unit, const Vec3& point, int32_t movementCode) {
    Waypoint w;
    w.kind = movementOrderKind(movementCode);
    w.removable = 1;
    w.generated = 0;
    w.holdFire = 0;
    w.deployWeapon = 0;
    // A heavy weapon that is not yet deployed takes its deploy setting from the last waypoint, or
    // from the unit itself when the route is empty. In other cases the flag stays 0.
    if (unit.heavyWeapon() && !selectionWorld().heavyWeaponDeployed(unit))
        w.deployWeapon = unit.waypoints.empty() ? unit.deployWeapon() : unit.waypoints.back().deployWeapon;
    w.pauseMs = 0;
    // The facing runs along the new leg, so it is measured from the end of the present route, not
    // from where the unit stands, unless there are no waypoints.
    const Vec3 previous = unit.waypoints.empty() ? positionOfUnit(unit) : unit.waypointPosition(unit.waypoints.back());
    w.faceAngle = headingBetween(previous, point);
    w.isCell = 1;
    w.vehicle = nullptr;
    w.cell = selectionWorld().destinationCellAt(point);
    // Only a unit with a vehicle aims for the exact point, and not on a bridge cell; otherwise
    // hasPoint is 0, although the coordinates are filled in either way.
    w.hasPoint = unit.vehicle && !selectionWorld().isBridgeCell(w.cell) ? 1 : 0;
    w.pointX = point.x;
    w.pointY = point.y;
    w.command = UnitCommand::keep();
    return w;
}

bool appendMoveAt(SelectionSet& set, const Vec3& point, int32_t movementCode, bool pointAllowed) {
    Unit* unit = selectedUnitOf(set);
    if (!unit || !pointAllowed) return false;
    const Waypoint w = movementWaypointTo(*unit, point, movementCode);
    unit->appendWaypoint(w);
    // The offset runs from the unit's own cell to the new waypoint, with the height dropped. A
    // cell at (10, 20) and a waypoint at (40, 25) give (30, 5, 0), which lets the group's move be
    // expressed relative to a start position.
    const Vec3 offset = unit->waypointPosition(w) - unitEnv().cellPosition(unit->cell());
    set.appendWaypointToGroup(w, Vec3(offset.x, offset.y, 0.0f));
    return true;
}

bool moveWaypointTo(Unit& unit, int32_t index, const Vec3& point, bool finalClick) {
    // The negative test comes first, since a negative index cast to size_t would become a huge
    // number.
    if (index < 0 || size_t(index) >= unit.waypoints.size()) return false;
    // Edits a copy, so the order kind, pause and flags survive the move, and the route changes
    // only when the finished waypoint is written back.
    Waypoint w = unit.waypoints[size_t(index)];
    // The first waypoint has no predecessor, so its facing is measured from the unit.
    const Vec3 previous = index == 0 ? positionOfUnit(unit) : unit.waypointPosition(unit.waypoints[size_t(index) - 1]);
    w.isCell = 1;
    w.vehicle = nullptr;
    w.cell = selectionWorld().destinationCellAt(point);
    w.hasPoint = unit.vehicle && !selectionWorld().isBridgeCell(w.cell) ? 1 : 0;
    w.pointX = point.x;
    w.pointY = point.y;
    w.faceAngle = headingBetween(previous, point);
    // A target taken up at the old place makes no sense at the new one.
    switch (w.command.kind) {
        case kCommandTargetUnit: case kCommandTargetVehicle: case kCommandArea: case kCommandAreaSecond:
        case kCommandSupportArea:
            w.command = UnitCommand::none();
            break;
        default:
            break;
    }
    // A lone waypoint is replaced only on the final click; until then, and on longer routes, it is
    // updated in place by index.
    if (unit.waypoints.size() == 1 && finalClick) unit.replaceOnlyWaypoint(w);
    else unit.setWaypoint(w, index);
    return true;
}

ModeAfterOrder areaTargetAt(SelectionSet& set, const Vec3& point, uint32_t variant) {
    Unit* unit = selectedUnitOf(set);
    if (!unit) return ModeAfterOrder::End;
    // Variant 2 goes to the selected unit alone; the other variants are passed on to the group.
    if (variant == 2) {
        unit->targetArea(point, false, true, false, 0);
        return ModeAfterOrder::End;
    }
    // Only variant 3 sets a time limit, 15 seconds; the others pass 0.
    const uint32_t seconds = variant == 3 ? kTimedTargetSeconds : 0;
    unit->targetArea(point, variant == 1, false, false, seconds);
    set.targetAreaForGroup(point, variant == 1, seconds);
    return ModeAfterOrder::End;
}

// Ends the pointing mode whether or not a unit took the order.
ModeAfterOrder faceAt(SelectionSet& set, const Vec3& point) {
    Unit* unit = selectedUnitOf(set);
    if (!unit) return ModeAfterOrder::End;
    unit->orderFace(point);
    set.turnGroupTowards(point);
    return ModeAfterOrder::End;
}

void coverArc(SelectionSet& set, const TargetArc& arc) {
    Unit* unit = selectedUnitOf(set);
    if (!unit) return;
    // The unit and its group receive the same arc, with its bearing and ranges unchanged for each
    // member's own position.
    unit->setCoveredArc(arc);
    set.targetArcForGroup(arc);
}
