/*
 * Keeps the player's selected object and group consistent through clicks and box drags, then fans
 * orders out to the group. Clicks go through select; a drag calls beginDragBox to fix the base
 * set, then selectInDragBox to rebuild selection and group from it. Both finish in
 * swapPassengerForCommander, and both keep the selected object out of the group. Unit orders share
 * forEachGroupUnit, which filters for units that can act, while shiftGroup walks members of every
 * kind itself. Questions about keys, sides, zones and phase go to the installed SelectionWorld.
 */
#include "battleview/selection/selection_set.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "battleview/selection/selection_world.h"
#include "units/force_member.h"
#include "units/orders/waypoint.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {

SelectionWorld defaultSelectionWorld;
SelectionWorld* installedSelectionWorld = nullptr;

// A group member that takes unit orders: a unit that can act.
Unit* actingUnitOf(ForceMember* member) {
    // The kind is tested before asUnit, so null, other kinds of member and units that cannot act
    // all come back as null.
    if (!member || member->memberKind != ForceMemberKind::Unit) return nullptr;
    Unit* unit = member->asUnit();
    return unit && unit->canAct(true) ? unit : nullptr;
}

Vec3 memberPosition(const ForceMember& member) {
    Vec3 at;
    member.position(at, true);
    return at;
}

// The cell of a point rounded to whole metres.
uint32_t cellAtRoundedPoint(const Vec3& point) {
    // Halves round up: 12.5 becomes 13 and 12.4 becomes 12.
    return unitEnv().cellAt(std::floor(point.x + 0.5f), std::floor(point.y + 0.5f));
}

// Waypoint kinds that appendWaypointToGroup compares; the first two fall back to the plain move
// for units that cannot carry them out.
constexpr uint32_t kOrderKindVehicleMove = 11;
constexpr uint32_t kOrderKindSquadMove = 10;
constexpr uint32_t kOrderKindPlainMove = 3;

}  // namespace

uint32_t SelectionWorld::destinationCellAt(const Vec3& point) const { return unitEnv().cellAt(point.x, point.y); }

// Two stands for any squad, which is enough for the "fewer than two" test in
// appendWaypointToGroup.
uint32_t SelectionWorld::subunitCount(Unit& unit) const { return unit.asSquad() ? 2 : 1; }

SelectionWorld& selectionWorld() { return installedSelectionWorld ? *installedSelectionWorld : defaultSelectionWorld; }
// The pointer is kept but not owned, so the world must outlive its installation; installing null
// brings the default back.
void installSelectionWorld(SelectionWorld* world) { installedSelectionWorld = world; }

bool isOnMap(const Vec3& point) {
    const UnitEnvironment& env = unitEnv();
    return point.x >= 0.0f && point.x < env.mapWidth() && point.y >= 0.0f && point.y < env.mapHeight();
}

// Corners (300, 40) and (120, 200) give left 120, right 300, top 40, bottom 200, whichever way the
// mouse was dragged.
DragBox dragBoxRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DragBox box;
    box.left = std::min(x0, x1);
    box.right = std::max(x0, x1);
    box.top = std::min(y0, y1);
    box.bottom = std::max(y0, y1);
    return box;
}

void SelectionSet::beginDragBox(bool selectionIsOwn) {
    // Must come before the copy below: dropping a selection through select also empties the group,
    // so the base set then starts empty.
    if (!selectionIsOwn) select(nullptr);
    dragBaseGroup = group;
    if (selection) dragBaseGroup.insert(selection);
}

void SelectionSet::selectInDragBox(const std::vector<ForceMember*>& inside) {
    group.clear();
    // Starting from a copy of the base set means a second call in the same drag does not pile up
    // on the first. With base {A, B}, selection A and B, C inside, the set is {A, B, C} and the
    // group ends as {B, C}.
    Group chosen = dragBaseGroup;
    for (ForceMember* m : inside)
        if (m) chosen.insert(m);
    if (selection && !chosen.count(selection)) selection = nullptr;
    // The set is ordered by pointer value, so "first" says nothing about position on screen or
    // order in the box.
    if (!selection && !chosen.empty()) selection = *chosen.begin();
    for (ForceMember* m : chosen)
        if (m != selection) group.insert(m);
    swapPassengerForCommander();
}

void SelectionSet::select(ForceMember* object) {
    // Selecting the current selection again changes nothing, so the group survives it, with or
    // without Shift.
    if (object == selection) return;
    SelectionWorld& world = selectionWorld();
    if (object && selection && world.shiftDown() && world.isLocalSide(object->tag.side)) {
        // erase answers 0 for an object not in the group, which makes this a toggle; the selection
        // itself stays.
        if (!group.erase(object)) group.insert(object);
    } else {
        // Picking a group member only changes the lead: with A selected and group {B, C},
        // selecting B leaves B selected and group {A, C}.
        if (object && selection && group.count(object)) {
            group.erase(object);
            group.insert(selection);
        } else {
            group.clear();
        }
        // Null is never stored here, so after A, then nothing, then B, the previous selection is
        // still A.
        if (selection) previousSelection = selection;
        selection = object;
        if (!object) return;
    }
    swapPassengerForCommander();
}

void SelectionSet::swapPassengerForCommander() {
    SelectionWorld& world = selectionWorld();
    // A passenger whose vehicle's commander is in the group: the commander leads.
    if (selection && selection->isPassenger()) {
        Vehicle* vehicle = selection->vehicleAboard();
        Unit* commander = vehicle ? world.commandingUnitOf(vehicle) : nullptr;
        // Converted because the group is keyed by ForceMember pointers; a null commander stays
        // null and fails the next test.
        ForceMember* commanderMember = commander;
        if (commanderMember && commanderMember != selection && group.count(commanderMember)) {
            // The two trade places, so the group keeps its size and the new selection is not also
            // a group member.
            group.erase(commanderMember);
            group.insert(selection);
            selection = commanderMember;
        }
    }
}

uint32_t SelectionSet::eraseFromGroup(ForceMember* object) { return uint32_t(group.erase(object)); }

uint32_t SelectionSet::deselect(const ForceMember* object) {
    // The cast only serves the set's key type. The object is compared by address and not
    // dereferenced here.
    ForceMember* key = const_cast<ForceMember*>(object);
    group.erase(key);
    const uint32_t removed = uint32_t(dragBaseGroup.erase(key));
    if (selection == object) selection = nullptr;
    if (previousSelection == object) previousSelection = nullptr;
    return removed;
}

void SelectionSet::pruneGroup() {
    // Collected first, because erasing inside the range loop would invalidate its iterator.
    // Members are dereferenced, so one about to be destroyed has to go through deselect
    // beforehand.
    std::vector<ForceMember*> gone;
    for (ForceMember* m : group)
        if (!m->isActive()) gone.push_back(m);
    for (ForceMember* m : gone) group.erase(m);
}

void SelectionSet::clear() {
    selection = previousSelection = nullptr;
    group.clear();
    dragBaseGroup.clear();
}

void SelectionSet::forEachGroupUnit(const std::function<void(Unit&)>& action) const {
    // A copy: an order may end a unit's part in the group.
    const Group members = group;
    for (ForceMember* m : members)
        if (Unit* u = actingUnitOf(m)) action(*u);
}

// Each unit gets its own destination, which keeps the group's formation: with offset (10, 0), a
// unit at (200, 300) is sent to (210, 300). Units whose destination is off the map are skipped,
// and the others still go.
void SelectionSet::appendWaypointToGroup(const Waypoint& waypoint, const Vec3& offset) {
    SelectionWorld& world = selectionWorld();
    const UnitEnvironment& env = unitEnv();
    // Capturing by reference works because forEachGroupUnit runs the action before it returns and
    // keeps no copy.
    forEachGroupUnit([&](Unit& u) {
        if (u.isPassenger()) return;
        if (u.vehicle && env.vehicleMobilityStatus(u.vehicle) > 1) return;
        const Vec3 destination = memberPosition(u) + offset;
        if (!isOnMap(destination)) return;
        // A fresh copy for each unit, so a kind changed for one does not carry over to the next.
        Waypoint w = waypoint;
        const bool inVehicle = u.vehicle != nullptr;
        w.hasPoint = inVehicle ? 1 : 0;
        w.pointX = destination.x;
        w.pointY = destination.y;
        w.isCell = 1;
        w.vehicle = nullptr;
        w.cell = cellAtRoundedPoint(destination);
        // Kind 11 survives only with a vehicle, and kind 10 only on foot with two or more
        // sub-units. A single team given kind 10 therefore gets kind 3.
        if (w.kind == kOrderKindVehicleMove && !inVehicle) w.kind = kOrderKindPlainMove;
        if (w.kind == kOrderKindSquadMove && (world.subunitCount(u) < 2 || inVehicle)) w.kind = kOrderKindPlainMove;
        u.appendWaypoint(w);
    });
}

void SelectionSet::targetAreaForGroup(const Vec3& point, bool secondFlag, uint32_t seconds) {
    SelectionWorld& world = selectionWorld();
    forEachGroupUnit([&](Unit& u) {
        // Sight is tested unit by unit, so part of the group may take the target while the rest
        // keep what they were doing.
        if (world.canSeeAreaFrom(u, point)) u.targetArea(point, secondFlag, false, false, seconds);
    });
}

void SelectionSet::targetUnitForGroup(Unit* target, bool flag, uint32_t seconds) {
    forEachGroupUnit([&](Unit& u) { u.targetUnit(target, flag, seconds); });
}

void SelectionSet::targetVehicleForGroup(Vehicle* target, bool flag, uint32_t seconds) {
    forEachGroupUnit([&](Unit& u) { u.targetVehicle(target, flag, seconds); });
}

void SelectionSet::targetArcForGroup(const TargetArc& arc) {
    forEachGroupUnit([&](Unit& u) { u.setCoveredArc(arc); });
}

void SelectionSet::extendTargetTimeForGroup() {
    forEachGroupUnit([](Unit& u) { u.extendTargetTime(); });
}

void SelectionSet::clearCommandForGroup() {
    forEachGroupUnit([](Unit& u) { u.clearCommand(); });
}

void SelectionSet::turnGroupTowards(const Vec3& point) {
    forEachGroupUnit([&](Unit& u) {
        if (!u.isPassenger()) u.orderFace(point);
    });
}

void SelectionSet::copySecondFlagToGroup(const Unit& source) {
    SelectionWorld& world = selectionWorld();
    forEachGroupUnit([&](Unit& u) {
        // Squads are excluded even if asTeam answers for them.
        if (u.asTeam() && !u.asSquad() && world.teamHasUsableWeapon(u)) u.copyDeployWeapon(source);
    });
}

void SelectionSet::copyNoTargetFlagToGroup(const Unit& source) {
    forEachGroupUnit([&](Unit& u) { u.copyHoldFire(source); });
}

void SelectionSet::dismountGroup(bool all) {
    SelectionWorld& world = selectionWorld();
    forEachGroupUnit([&](Unit& u) {
        // Units with a heavy weapon are passed over and stay as they are.
        if (!u.heavyWeapon()) world.orderDismount(u, all);
    });
}

void SelectionSet::copyVehicleFlagToGroup(const Unit& source) {
    forEachGroupUnit([&](Unit& u) { u.copyVehicleFlag(source); });
}

void SelectionSet::copyStartDelayToGroup(const Unit& source) {
    forEachGroupUnit([&](Unit& u) {
        if (!u.isPassenger()) u.copyStartDelay(source);
    });
}

// Gives the smoke order to units that have grenades of kind 0 and are not passengers; no target is
// changed in this method.
void SelectionSet::cancelTargetsForGroup() {
    SelectionWorld& world = selectionWorld();
    forEachGroupUnit([&](Unit& u) {
        if (world.hasGrenadesOfKind(u, 0) && !u.isPassenger()) u.orderSmoke();
    });
}

void SelectionSet::removeLastWaypointForGroup() {
    forEachGroupUnit([](Unit& u) { u.removeLastWaypoint(false); });
}

void SelectionSet::removeAllWaypointsForGroup() {
    forEachGroupUnit([](Unit& u) {
        // Bounded by the waypoints the unit holds: a unit that keeps its last
        // one (in execution) refuses and the loop ends.
        for (size_t n = u.waypoints.size() + 1; n > 0 && u.removeLastWaypoint(false); --n) {
        }
    });
}

// The cover command: each unit leaves the cell it stands in for the best cover
// its threats allow, and calls it out.
void SelectionSet::evaluateThreatsForGroup() {
    forEachGroupUnit([](Unit& u) {
        if (!u.isPassenger()) u.evaluateThreats(2, true);
    });
}

void SelectionSet::shiftGroup(const Vec3& offset) {
    SelectionWorld& world = selectionWorld();
    const UnitEnvironment& env = unitEnv();
    // A copy, so the walk does not depend on the group staying unchanged while members are moved.
    const Group members = group;
    for (ForceMember* m : members) {
        if (m->isPassenger() || !m->isActive()) continue;
        const Vec3 from = memberPosition(*m);
        const Vec3 destination = from + offset;
        if (!isOnMap(destination)) continue;
        if (world.isOrdersPhase()) {
            Vehicle* aboard = m->vehicleAboard();
            if (aboard && env.vehicleMobilityStatus(aboard) > 1) continue;
            const uint32_t zone = world.setupZoneAt(m->tag.side, from);
            // A member in zone 1 may move only to a point also in zone 1; starting outside every
            // zone, it cannot be moved at all in this phase.
            if (zone == 0 || zone != world.setupZoneAt(m->tag.side, destination)) continue;
        }
        // Reached only once the move is accepted, so a refused unit keeps its waypoints.
        if (m->memberKind == ForceMemberKind::Unit)
            if (Unit* u = m->asUnit()) u->clearWaypoints();
        m->placeAt(destination, true);
    }
}
