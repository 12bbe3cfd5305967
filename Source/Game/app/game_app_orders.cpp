// Orders on the selected units, picks and clicks on battle objects: the game
// application's side. The selection and the orders themselves live with the
// battle view (its selection set and selection orders); this file turns the
// interaction mode and the last pick into them.
#include "app/game_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core_system.h"
#include "battle/battle.h"
#include "battle/net/remote_orders.h"
#include "battle/phase_table.h"
#include "battleview/orders/pointer_checks.h"
#include "battleview/panels/support_panel.h"
#include "battleview/orders/selection_orders.h"
#include "battleview/selection/selection_cycle.h"
#include "battle/view/battle_view_culling.h"
#include "battleview/selection/selection_world.h"
#include "editor/scenario_editor.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "engine/render/render_state.h"
#include "engine/world/world_object.h"
#include "soldiers/soldier.h"
#include "units/formation.h"
#include "units/orders/order_messages.h"
#include "units/unit.h"
#include "units/unit_environment.h"
#include "units/team/team_world.h"
#include "vehicles/vehicle.h"
#include "structures/building.h"
#include "battleview/camera/camera_control.h"
#include "core/text/text_database.h"
#include "ui/framed_popup.h"

namespace {

// Cursor numbers of the cursor table.
constexpr uint32_t kCursorArrow3d = 1, kCursorTarget = 2, kCursorMove = 6, kCursorProhibited = 8,
                   kCursorProhibitedMove = 9;
// Command codes the picks send.
constexpr uint32_t kPickObject = 117, kPickGround = 118, kPickOutside = 119, kPickMenu = 120;
// The command of a pick that met neither an object nor the ground in modes 3 to 6.
constexpr uint32_t kArcTargetCodes[4] = {118, 118, 119, 118};
// A unit target with a time limit: 15 s.
constexpr uint32_t kTimedTargetSeconds = 15;
// Used when a Control click on a unit moves the camera to it.
constexpr float kCameraToUnitDistance = 25.0f;
// At this skill level a pick of kind 3 selects only the clicked unit and not its formation.
constexpr int32_t kSkillLevelWithoutFormationSelect = 5;

// The battle's support panel while it is open for a mission's target.
SupportPanel* shownSupportPanel() {
    // The cast gives null both for no panel and for a panel of another type, so callers only test
    // for null.
    return battleInstance ? dynamic_cast<SupportPanel*>(battleInstance->supportPanel) : nullptr;
}

bool ctrlHeld() { return coreSystem && coreSystem->controlDown; }

Vec3 memberPositionOf(const ForceMember& m) {
    Vec3 at;
    m.position(at, true);
    return at;
}

}  // namespace

Unit* GameApp::selectedOwnLiveUnit() { return ownLiveUnit(selectionSet.selection); }

// Gives 0 when no own live unit is selected, so code 16 can subtract 1 and end at -1, meaning no
// waypoint.
uint32_t GameApp::selectedWaypointCount() {
    Unit* unit = selectedOwnLiveUnit();
    return unit ? uint32_t(unit->waypoints.size()) : 0;
}

// The leading colons reach the free function; without them the name would mean this method.
bool GameApp::extendTargetOfSelection() { return ::extendTargetOfSelection(selectionSet, selectedWaypointIndex); }

bool GameApp::pickedIsBuilding() const {
    uint32_t unused = 0;
    return lastPick.object && lastPick.object->pickQuery(PickKey::IsBuilding, unused);
}

// Sorts the last pick by the object's real type. Soldiers, vehicles and buildings go to their own
// click methods, which then choose by interaction mode; any other object handles the pick itself.
void GameApp::pickedObjectClicked() {
    WorldObject* object = lastPick.object;
    if (!object) return;
    // Soldiers and vehicles answer a click through the unit they belong to.
    if (auto* soldier = dynamic_cast<Soldier*>(object)) {
        Unit* unit = soldier->team;
        // A man whose unit has a vehicle counts as a click on that vehicle, so crew and hull
        // behave the same. A soldier without a unit passes null on, which counts as a click on
        // nothing.
        if (unit && unit->vehicle) vehicleClicked(unit, unit->vehicle);
        else objectClicked(unit);
        return;
    }
    if (auto* vehicle = dynamic_cast<Vehicle*>(object)) {
        // A vehicle with a unit of its own (a tank and its crew) is that unit to
        // the player: a click on the hull selects or orders the crew. The ammunition
        // dump has no such unit and is the object itself.
        vehicleClicked(vehicle->isType271() ? nullptr : vehicle->ownerUnit, vehicle);
        return;
    }
    if (auto* building = dynamic_cast<Building*>(object)) {
        buildingClicked(building);
        return;
    }
    object->onPicked();
}

namespace {

// Following reads the battle's ground, the viewing side's sight and the
// battle camera's projection and pitch limits.
FollowSurroundings followSurroundings() {
    // These callbacks capture nothing from here and read the battle each time they run, so they
    // may outlive this call and a change of battle.
    FollowSurroundings around;
    around.groundHeight = [](float x, float y) {
        return battleInstance && battleInstance->map ? battleInstance->map->groundHeightAt(x, y) : 0.0f;
    };
    around.inSight = [](const Unit& unit) {
        const UnitEnvironment& env = unitEnv();
        const TeamWorld& world = teamWorld();
        // A unit with a vehicle is judged by the vehicle alone. On foot, one visible man is enough
        // for the whole unit to count as in sight.
        if (unit.vehicle) {
            Combatant* c = world.vehicleCombatant(unit.vehicle);
            return c && env.visibleToViewingSide(c);
        }
        std::vector<Soldier*> men;
        unit.collectMembers(men, true);
        return std::any_of(men.begin(), men.end(), [&](Soldier* s) {
            Combatant* c = world.soldierCombatant(s);
            return c && env.visibleToViewingSide(c);
        });
    };
    around.reproject = [](Camera& camera) {
        // The frustum is marked out of date before the projection is applied, so culling does not
        // go on with the old one.
        camera.frustumValid = 0;
        camera.applyProjection(true);
    };
    around.pitchWithinLimits = [](Camera&, float delta) {
        // The pitch goes through the battle and not straight to the camera, so the battle's own
        // limits hold.
        if (battleInstance) battleInstance->pitchCamera(delta);
    };
    return around;
}

}  // namespace

// The plain number lets pickGroundCommand switch on the stage without the enum.
uint32_t GameApp::orderStage() const { return uint32_t(selectionWorld().orderStage()); }

// Runs before each battle frame is drawn and drops references to members that are no longer
// active: first the group, then the selection, then the waypoint index and the followed unit. Only
// after that does the camera follow, so it never tracks a unit dropped in this frame.
void GameApp::selectionUpkeep() {
    selectionSet.pruneGroup();
    if (selectionSet.selection && !selectionSet.selection->isActive()) {
        // The mode ends before the selection goes, so no popup or support panel stays open for a
        // unit that can take no orders.
        cancelInteraction(false);
        selectionSet.deselect(selectionSet.selection);
    }
    // The index counts into the selected unit's waypoints and means nothing without a selection.
    if (!selectionSet.selection) selectedWaypointIndex = -1;
    if (followCamera.followed && !followCamera.followed->isActive()) followCamera.stop();
    Camera* camera = battleInstance ? battleInstance->currentCamera() : nullptr;
    if (camera && followCamera.followed) {
        ForceMember* s = selectionSet.selection;
        const Unit* selectedUnitNow = s && s->memberKind == ForceMemberKind::Unit ? s->asUnit() : nullptr;
        // Milliseconds become seconds: a step of 20 ms gives 0.02. Without a core system the
        // camera moves by no time at all.
        const float seconds = coreSystem ? float(coreSystem->gameDeltaMs) / 1000.0f : 0.0f;
        followCamera.update(*camera, selectedUnitNow, seconds, true, followSurroundings());
    }
}

// ---- Orders on the selection at once ----

void GameApp::chooseMovement(uint32_t code) {
    // On a refusal neither mode nor movement code changes. When the order is accepted, mode 1
    // makes the following ground clicks use this movement.
    if (!::chooseMovement(selectionSet.selection, selectedWaypointIndex, int32_t(code))) return;
    interactionMode = 1;
    movementCode = int32_t(code);
}

void GameApp::clearCommands() {
    ::clearCommands(selectionSet);
    interactionMode = 0;
}
void GameApp::toggleSecondFlag() {
    ::toggleSecondFlag(selectionSet);
    interactionMode = 0;
}
void GameApp::cyclePause() {
    ::cyclePause(selectionSet);
    interactionMode = 0;
}
void GameApp::toggleNoTarget() {
    ::toggleNoTarget(selectionSet);
    interactionMode = 0;
}
void GameApp::dismountSelection(bool all) { ::dismountSelection(selectionSet, all); }
void GameApp::toggleVehicleFlag() {
    ::toggleVehicleFlag(selectionSet);
    interactionMode = 0;
}
void GameApp::cancelTargets() { ::cancelTargets(selectionSet); }
void GameApp::offerEquipment() {}
// Squads regroup their teams once squads are more than stand-ins.
void GameApp::combineSquad() {}
void GameApp::splitSquad(uint32_t) {}
void GameApp::balanceSquad() {}
void GameApp::removeLastWaypoints() { ::removeLastWaypoints(selectionSet); }
// Turns a storey popup command into one of three orders: place the unit there at once, move the
// waypoint being edited, or add a new waypoint. Every way out after the first test cancels the
// interaction, which also closes the popup.
void GameApp::orderIntoStorey(uint32_t code) {
    Building* building = storeyBuilding;
    if (!battleInstance || !building) return;  // no storey popup was open
    Unit* unit = selectedOwnLiveUnit();
    // Checked again here because the building may have collapsed, or the unit been lost, while the
    // popup was open.
    if (building->isRubble() || !unit) {
        cancelInteraction(false);
        return;
    }
    const int32_t storeys = std::max(1, building->standingStoreyCount());
    // The top storey command follows the present height. With 3 storeys standing it gives 2, while
    // kFirstStoreyCommand + 1 gives 1 whatever the height.
    const int32_t storey = code == uint32_t(kTopStoreyCommand) ? storeys - 1 : int32_t(code) - kFirstStoreyCommand;
    // A storey offered when the popup opened may have fallen since, so the number is checked
    // against what stands now.
    if (storey < 0 || storey >= storeys) {
        cancelInteraction(false);
        return;
    }
    const UnitEnvironment& env = unitEnv();
    const uint32_t cell = building->storeyCellNumber(storey);
    const Vec3 point = env.cellPosition(cell);
    const OrderStage stage = selectionWorld().orderStage();
    // The zone is looked up at storey 0, so an upper storey counts as lying in the zone of its
    // building's foot.
    const uint32_t groundZone = selectionWorld().setupZoneAt(unit->tag.side, env.cellPosition(building->storeyCellNumber(0)));
    // Direct placing is allowed throughout setup. In the orders stage the unit must have no
    // waypoints yet, and building and unit must lie in the same zone; zone 0 means none and does
    // not count.
    const bool place = stage == OrderStage::Setup ||
                       (stage == OrderStage::Orders && unit->waypoints.empty() && groundZone != 0 &&
                        groundZone == selectionWorld().setupZoneAt(unit->tag.side, memberPositionOf(*unit)));
    if (place) {
        // The group is shifted first because the shift is measured from the unit's present cell.
        // After placeAt the unit would already stand at the goal and the group would stay behind.
        moveSelectionTo(unit, point);
        unit->placeAt(point, false);
    } else if (editedWaypoint >= 0 && size_t(editedWaypoint) < unit->waypoints.size()) {
        // Works on a copy, so the waypoint keeps its kind and other settings and only its
        // destination changes.
        Waypoint w = unit->waypoints[size_t(editedWaypoint)];
        w.isCell = 1;
        w.vehicle = nullptr;
        w.cell = cell;
        if (unit->waypoints.size() == 1) unit->replaceOnlyWaypoint(w);
        else unit->setWaypoint(w, editedWaypoint);
        editedWaypoint = -1;
    } else {
        Waypoint w = Waypoint::toCell(movementOrderKind(movementCode), cell);
        w.removable = 1;
        unit->appendWaypoint(w);
        // The group repeats the same step, not the same goal: with the unit's cell at (10, 20) and
        // the waypoint at (16, 25), each member's waypoint is offset by (6, 5). Height is left at
        // 0 since it belongs to this building.
        const Vec3 offset = unit->waypointPosition(w) - env.cellPosition(unit->cell());
        selectionSet.appendWaypointToGroup(w, Vec3(offset.x, offset.y, 0.0f));
    }
    cancelInteraction(false);
}

void GameApp::buildingClicked(Building* building) {
    switch (interactionMode) {
        case 0:
            // As on open ground, the deselection waits for the pick of kind 4.
            releasePending = 1;
            return;
        case 1:
        case 11:
            openStoreyPopup(building);
            return;
        case 2:
        case 5:
            areaTargetAtPick(building);
            return;
        case 3:
        case 4:
            arcAtPick();
            return;
        case 6:
            faceAtPick();
            return;
        case 10:
            interactionMode = 0;
            return;
        default:
            return;
    }
}

void GameApp::openStoreyPopup(Building* building) {
    // The popup opens only where a move order would be accepted, so the player is not offered
    // storeys the unit cannot enter.
    if (!building || evaluateMovePick(false) == 0 || !selectedOwnLiveUnit()) {
        cancelInteraction(false);
        return;
    }
    // At least one storey is offered even when the building reports none.
    const int32_t storeys = std::max(1, building->standingStoreyCount());
    const TextDatabase* texts = coreSystem ? coreSystem->textDatabase : nullptr;
    // Built-in words stand in when there is no text database, so the popup still works.
    const std::string roofText = texts ? texts->lookup("building entry popup", 0) : std::string("Roof");
    const std::string storeyText = texts ? texts->lookup("building entry popup", 1) : std::string("Storey");
    // The popup's commands carry only a storey number, so the building has to be remembered for
    // orderIntoStorey.
    storeyBuilding = building;
    auto* menu = new FramedPopupMenu(3, 150, false);
    for (const StoreyPopupItem& item : storeyPopupItems(uint32_t(storeys), uint32_t(storeys), false, roofText, storeyText))
        new FramedPopupMenuItem(menu, item.text, item.command, true, false);
    // 75 is half of the 150 given to the menu, so a pick at x 400 puts its left edge at 325; it
    // opens 25 below the pointer.
    menu->openAtAbsolute(lastPick.screenX - 75, lastPick.screenY + 25);
    // Ends camera drags in progress, so the map does not go on moving under the popup.
    cameraControl().clearDrags();
    popupMenu = menu;
    // Mode 8 is what makes cancelInteraction close this popup.
    interactionMode = 8;
}

// ---- Pointer checks ----

bool GameApp::canBoardPicked(Unit*, void*) {
    // Boarding a picked vehicle needs the vehicles' boarding check; until then
    // a click on a vehicle in movement mode is no boarding order.
    return false;
}

// Returns 1 when the last pick is an allowed move goal and 0 otherwise. It starts from the
// forbidden result, so a pick off the ground or without a selection falls through unchanged. The
// cursor changes only on request, which lets order code ask without side effects.
uint32_t GameApp::evaluateMovePick(bool setCursor) {
    uint32_t cursor = kCursorProhibitedMove, result = 0;
    ForceMember* selected = selectionSet.selection;
    if (!lastPick.groundHit || !selected) {
    } else if (selected->memberKind != ForceMemberKind::Unit) {
        // A selected object that is not a unit is allowed at any ground point; the cell tests
        // below apply to units only.
        cursor = kCursorMove;
        result = 1;
    } else if (Unit* unit = selectedOwnLiveUnit()) {
        const uint32_t cell = unitEnv().cellAt(lastPick.point.x, lastPick.point.y);
        const bool legAllowed = unit->lastWaypointIsCell();
        // A heavy weapon may go only to points inside its own zone, even when the cell itself
        // could be entered.
        const bool heavyOutsideZone = unit->heavyWeapon() && !isWithinOwnZone(unit, lastPick.point);
        if (legAllowed && !heavyOutsideZone && unit->canEnterCell(cell)) {
            cursor = kCursorMove;
            result = 1;
        }
    }
    if (setCursor) cursorIndex = cursor;
    return result;
}

bool GameApp::canTargetWithSelection(bool apply) {
    // Any object under the pointer will do here; whether it is an enemy is tested later, in
    // targetPickedEnemy.
    const bool allowed = selectedOwnLiveUnit() && (lastPick.secondPointValid || lastPick.object);
    if (apply) cursorIndex = allowed ? kCursorTarget : kCursorProhibited;
    return allowed;
}

bool GameApp::evaluateFacePick(bool setCursor) {
    // A direction is enough for facing, so the second point counts even where the pick did not hit
    // the ground.
    const bool allowed = lastPick.secondPointValid != 0;
    if (setCursor) cursorIndex = allowed ? kCursorTarget : kCursorProhibited;
    return allowed;
}

// Decides whether the member may simply be put down at the point. During setup every point counts;
// later both the point and the member's present place must lie in the same zone.
bool GameApp::isWithinOwnZone(ForceMember* member, const Vec3& point) {
    if (!member) return false;
    if (selectionWorld().orderStage() == OrderStage::Setup) return true;
    // A unit that already has waypoints is moving by orders and can no longer be put down
    // directly.
    if (member->memberKind == ForceMemberKind::Unit)
        if (Unit* unit = member->asUnit(); unit && !unit->waypoints.empty()) return false;
    const uint32_t zone = selectionWorld().setupZoneAt(member->tag.side, point);
    // Zone 0 means outside all zones. Without this test two points outside would count as the same
    // zone.
    return zone != 0 && zone == selectionWorld().setupZoneAt(member->tag.side, memberPositionOf(*member));
}

// Moves only the group, by the distance between the member's present cell and the goal's cell. The
// caller places the member itself afterwards, so the order of the two calls matters.
void GameApp::moveSelectionTo(ForceMember* object, const Vec3& point) {
    if (!object) return;
    const UnitEnvironment& env = unitEnv();
    const Vec3 to = env.cellPosition(env.cellAt(point.x, point.y));
    const Vec3 from = env.cellPosition(object->cell());
    selectionSet.shiftGroup(Vec3(to.x - from.x, to.y - from.y, 0.0f));
}

// ---- Orders at the picked point ----

void GameApp::appendMoveAtPick() {
    // After a successful waypoint the mode stays, so further clicks go on extending the path; a
    // refusal ends it.
    if (!appendMoveAt(selectionSet, lastPick.point, movementCode, evaluateMovePick(false) != 0)) interactionMode = 0;
}

void GameApp::deployAtPick() {
    if (selectionWorld().orderStage() == OrderStage::Live) return;
    ForceMember* selected = selectionSet.selection;
    if (selected && evaluateMovePick(false) != 0) {
        // The group shift must come before placeAt, since it is measured from where the selection
        // still stands.
        moveSelectionTo(selected, lastPick.point);
        selected->placeAt(lastPick.point, false);
    }
    interactionMode = 0;
}

void GameApp::moveOrDeployAtPick() {
    ForceMember* selected = selectionSet.selection;
    if (!selected || !selectionWorld().isLocalSide(selected->tag.side) || !selected->isIntact(true)) {
        interactionMode = 0;
        return;
    }
    // Inside the zone the member is put down at once, outside it a unit gets a waypoint. A member
    // that is not a unit gets no order there and the mode stays on.
    if (isWithinOwnZone(selected, lastPick.point)) deployAtPick();
    else if (selected->memberKind == ForceMemberKind::Unit) appendMoveAtPick();
}

void GameApp::areaTargetAtPick(void* aimObject) {
    if (selectionWorld().orderStage() == OrderStage::Setup || !canTargetWithSelection(false)) {
        // Support targeting survives a refused pick so the player can try again; ordinary
        // targeting ends.
        if (interactionMode != 5) interactionMode = 0;
        return;
    }
    // A copy, so that moving the aim does not alter the stored pick.
    Vec3 point = lastPick.point;
    if (aimObject) {
        // A building: the aim is drawn halfway toward its position.
        const Vec3& at = static_cast<WorldObject*>(static_cast<Building*>(aimObject))->position;
        // A pick at x 100 on a building at x 140 aims at 120. The height stays that of the picked
        // point.
        point.x = (point.x + at.x) * 0.5f;
        point.y = (point.y + at.y) * 0.5f;
    }
    if (interactionMode == 5) {
        // A support mission's target: a point the panel refuses leaves the mode for another try.
        if (SupportPanel* panel = shownSupportPanel(); panel && panel->placeTarget(point)) interactionMode = 0;
        return;
    }
    areaTargetAt(selectionSet, point, targetVariant);
    interactionMode = 0;
}

// An arc takes two picks. The first stores its angle in arcOrder and keeps the mode, the second
// completes the arc and gives the order. A missing unit or point, or a refused arc, ends the mode
// without an order.
void GameApp::arcAtPick() {
    Unit* unit = selectedOwnLiveUnit();
    if (!unit || !lastPick.secondPointValid) {
        interactionMode = 0;
        return;
    }
    // With a waypoint selected the arc is measured from there instead, because the unit will cover
    // it from that place.
    Vec3 origin = memberPositionOf(*unit);
    if (selectedWaypointIndex >= 0 && size_t(selectedWaypointIndex) < unit->waypoints.size())
        origin = unit->waypointPosition(unit->waypoints[size_t(selectedWaypointIndex)]);
    const bool shift = coreSystem && coreSystem->shiftDown;
    TargetArc arc;
    switch (arcFromPoints(origin, lastPick.secondPoint, shift, interactionMode == 4, arcOrder, arc)) {
        case ArcPickResult::FirstClick:
            // Returns without touching the mode, so the next pick is taken as the second side.
            return;
        case ArcPickResult::Complete:
            coverArc(selectionSet, arc);
            break;
        case ArcPickResult::Refused:
            break;
    }
    interactionMode = 0;
}

void GameApp::faceAtPick() {
    if (evaluateFacePick(false)) faceAt(selectionSet, lastPick.secondPoint);
    // The mode ends whether or not the pick gave a direction.
    interactionMode = 0;
}

// Runs for every ground pick in mode 11. A pick of kind 2 is the click that ends the drag; others
// only move the waypoint along.
void GameApp::dragSelectedWaypoint() {
    const bool click = lastPick.kind == 2;
    // The exact comparison is intended, as only an unchanged point may be skipped. A click passes
    // even at the same point, or the drag could not end.
    if (!click && lastPick.point.x == dragPoint[0] && lastPick.point.y == dragPoint[1] &&
        lastPick.point.z == dragPoint[2])
        return;  // the pointer moved without moving on the map
    editedWaypoint = selectedWaypointIndex;
    dragPoint[0] = lastPick.point.x;
    dragPoint[1] = lastPick.point.y;
    dragPoint[2] = lastPick.point.z;
    // A forbidden place leaves the waypoint where it was last allowed; a click there still ends
    // the drag.
    if (Unit* unit = selectedOwnLiveUnit(); unit && evaluateMovePick(false) != 0)
        moveWaypointTo(*unit, editedWaypoint, lastPick.point, click);
    if (!click) return;
    editedWaypoint = -1;
    interactionMode = 0;
}

void GameApp::beginWaypointDrag() {
    interactionMode = 11;
    editedWaypoint = -1;
    Unit* unit = selectedOwnLiveUnit();
    // A movement already chosen is kept. The index is checked against the present waypoint count
    // before it is used below.
    if (movementCode >= 1 || !unit || selectedWaypointIndex < 0 || size_t(selectedWaypointIndex) >= unit->waypoints.size())
        return;
    // The control panel shows the dragged waypoint's movement.
    const int32_t code = movementCodeOfOrderKind(unit->waypoints[size_t(selectedWaypointIndex)].kind);
    if (code > 0) movementCode = code;
}

void GameApp::placeHeldObject() {
    heldObject = nullptr;
    interactionMode = 0;
}

void GameApp::openObjectMenu() { cancelInteraction(false); }

// ---- Clicks on objects ----

void GameApp::select(ForceMember* member) { selectionSet.select(member); }

void GameApp::objectClicked(Unit* unit) {
    // An inactive unit is treated like a click on nothing.
    if (unit && !unit->isActive()) unit = nullptr;
    // Control is tested before the mode, so looking at a unit neither selects it nor gives an
    // order.
    if (unit && ctrlHeld()) {
        if (battleInstance) battleInstance->moveCameraToPoint(lastPick.point, kCameraToUnitDistance);
        return;
    }
    switch (interactionMode) {
        case 0: {
            if (!unit) return;
            // A pick of kind 3 takes the whole formation: the clicked unit becomes the selection
            // and its active fellow members form the group. Other sides' units, the editor, the
            // end of the battle and the highest checked skill level stop at the single unit.
            if (lastPick.kind == 3) {
                selectedWaypointIndex = -1;
                selectionSet.group.clear();
                select(unit);
                const bool ownFormation = selectionWorld().isLocalSide(unit->tag.side);
                const bool endShown = battleInstance && battleInstance->endOfBattleWindow;
                if (!ownFormation || endShown || options.skillLevel == kSkillLevelWithoutFormationSelect ||
                    scenarioEditor || !unit->formation)
                    return;
                // The clicked unit is left out because it is already the main selection, and
                // orders go to selection and group separately.
                for (Unit* member : unit->formation->members)
                    if (member && member != unit && member->isActive()) selectionSet.group.insert(member);
                return;
            }
            // Clicking the selected unit again changes nothing, so its selected waypoint is kept.
            if (selectionSet.selection == unit) return;
            selectedWaypointIndex = -1;
            select(unit);
            return;
        }
        case 1:
        case 11:
            if (unit && unit->vehicle) vehicleClicked(nullptr, unit->vehicle);
            return;
        case 2:
            // Variant 2 aims at the ground, so the click goes on as a ground pick and the unit
            // under the pointer is ignored.
            if (targetVariant == 2) {
                dispatchCommand(kPickGround);
                return;
            }
            [[fallthrough]];
        case 5: {
            if (!unit) return;
            // A unit with a vehicle is targeted through the vehicle and not as men on foot.
            if (unit->vehicle) {
                vehicleClicked(unit, unit->vehicle);
                return;
            }
            targetPickedEnemy(unit, nullptr);
            return;
        }
        case 10:
            interactionMode = 0;
            return;
        default:
            return;
    }
}

// The selected unit and its group take the picked enemy, a unit or a vehicle,
// as their target when the selection may fire at it now; the targeting ends either way.
void GameApp::targetPickedEnemy(Unit* unit, Vehicle* vehicle) {
    Unit* shooter = selectedOwnLiveUnit();
    // Callers pass either a unit or a vehicle; the common base lets both go through the same side
    // test.
    const ForceMember* enemy = unit ? static_cast<const ForceMember*>(unit) : static_cast<const ForceMember*>(vehicle);
    if (interactionMode == 5) {
        // The support panel takes an enemy as its mission's target; anything else,
        // or a target it refuses, closes the panel with the mode.
        SupportPanel* panel = shownSupportPanel();
        // The tests run from left to right, so the panel is asked only about a present enemy. A
        // non-null enemy without a unit also guarantees that the vehicle may be dereferenced.
        if (panel && enemy && selectionWorld().orderStage() != OrderStage::Setup &&
            !selectionWorld().isLocalSide(enemy->tag.side) && canTargetWithSelection(false) &&
            (unit ? panel->targetUnit(*unit) : panel->targetVehicle(*vehicle))) {
            interactionMode = 0;
            return;
        }
        cancelInteraction(false);
        return;
    }
    if (shooter && enemy && selectionWorld().orderStage() != OrderStage::Setup &&
        !selectionWorld().isLocalSide(enemy->tag.side) && canTargetWithSelection(false) && interactionMode == 2) {
        // Variant 1 makes the order direct and variant 3 limits it to 15 seconds; the others pass
        // false and 0.
        const bool direct = targetVariant == 1;
        const uint32_t seconds = targetVariant == 3 ? kTimedTargetSeconds : 0;
        if (unit) {
            shooter->targetUnit(unit, direct, seconds);
            // The group gets the same target and settings as the selected unit, which the group
            // call does not cover.
            selectionSet.targetUnitForGroup(unit, direct, seconds);
        } else {
            shooter->targetVehicle(vehicle, direct, seconds);
            selectionSet.targetVehicleForGroup(vehicle, direct, seconds);
        }
    }
    cancelInteraction(false);
}

// Works together with objectClicked, and the two can call each other. This does not loop:
// objectClicked comes here only in modes 1, 2, 5 and 11, which are settled in the cases below,
// while the default case calls it in the other modes.
void GameApp::vehicleClicked(Unit* clickedUnit, Vehicle* vehicle) {
    switch (interactionMode) {
        case 1:
        case 11:
            // Boarding needs the vehicles' boarding check (see canBoardPicked).
            interactionMode = 0;
            return;
        case 2:
            if (targetVariant == 2) {
                dispatchCommand(kPickGround);
                return;
            }
            [[fallthrough]];
        case 5: {
            targetPickedEnemy(nullptr, vehicle);
            return;
        }
        default:
            if (clickedUnit) {
                objectClicked(clickedUnit);
                return;
            }
            // Lets objectClicked finish the current mode first, such as leaving mode 10; the
            // vehicle itself is selected only if that ends in mode 0.
            objectClicked(nullptr);
            if (interactionMode == 0) select(static_cast<ForceMember*>(vehicle));
            return;
    }
}

// ---- The drag box ----

void GameApp::beginDragBox() {
    interactionMode = 7;
    // -1 marks a box without a start point; trackDragBox fills it in and finishDragBox ignores a
    // box that never got one.
    dragBoxStart[0] = dragBoxStart[1] = dragBoxEnd[0] = dragBoxEnd[1] = -1;
    const bool own = selectionSet.selection && selectionWorld().isLocalSide(selectionSet.selection->tag.side);
    selectionSet.beginDragBox(own);
}

// The first call sets start and end to the same point, later calls move only the end. The player
// may drag in any direction, as dragBoxRect gets both corners at the end.
void GameApp::trackDragBox(int32_t x, int32_t y) {
    if (dragBoxStart[0] < 0) {
        dragBoxStart[0] = x;
        dragBoxStart[1] = y;
    }
    dragBoxEnd[0] = x;
    dragBoxEnd[1] = y;
}

void GameApp::finishDragBox() {
    // Cleared before the checks, so the mode ends even when the box was never drawn.
    interactionMode = 0;
    if (!battleInstance || dragBoxStart[0] < 0) return;
    const DragBox box = dragBoxRect(dragBoxStart[0], dragBoxStart[1], dragBoxEnd[0], dragBoxEnd[1]);
    const Widget* screen = battleInstance->gameScreen;
    // The projected positions are brought to the game screen's own origin to match the box: with
    // the screen at x 40, a projected 300 is compared as 260.
    const int32_t originX = screen ? screen->x : 0, originY = screen ? screen->y : 0;
    std::vector<ForceMember*> inside;
    const auto consider = [&](ForceMember* m) {
        // Only active members of the local side can be caught; passengers are left out.
        if (!m || !m->isActive() || !selectionWorld().isLocalSide(m->tag.side) || m->isPassenger()) return;
        Vec3 at;
        m->position(at, true);
        int32_t sx = 0, sy = 0;
        float depth = 0.0f;
        if (projectToScreen(false, sx, sy, depth, at.x, at.y, at.z) && box.contains(sx - originX, sy - originY))
            inside.push_back(m);
    };
    for (Team* t : battleInstance->primaryTeams) consider(t);
    for (Vehicle* v : battleInstance->primaryVehicles) consider(v);
    selectionSet.selectInDragBox(inside);
    // The old index belonged to the previous selection.
    selectedWaypointIndex = -1;
}

// ---- Selection cycling ----

void GameApp::cycleSelection(bool previous) {
    if (!battleInstance) return;
    ForceMember* selected = selectionSet.selection;
    // Cycling starts only from a unit. With a vehicle or nothing selected the start is null and
    // side 0 is passed.
    Unit* selectedUnitNow = selected && selected->memberKind == ForceMemberKind::Unit ? selected->asUnit() : nullptr;
    std::vector<const ForceMember*> group(selectionSet.group.begin(), selectionSet.group.end());
    const bool wide = battleInstance->endOfBattleWindow != nullptr;
    Unit* next = nextInCycle(cycleCandidatesOf(*battleInstance), selectedUnitNow,
                             selectedUnitNow ? selectedUnitNow->tag.side : 0, files.localSide, wide, group,
                             previous ? CycleDirection::Previous : CycleDirection::Next);
    // When no candidate is found the present selection stays.
    if (next) selectAndFrameUnit(next);
}

void GameApp::selectAndFrameUnit(Unit* unit) {
    if (!unit || !unit->isActive()) return;
    // A pause that lets the battle only be watched (or locks it) picks nothing.
    const uint32_t pause = battleInstance ? battleInstance->appliedPauseMode : kPauseNone;
    if (pause == kPauseViewable || pause == kPauseLocked) return;
    // The old mode is cancelled before the selection changes, so a half-finished order cannot pass
    // to the new unit.
    cancelInteraction(false);
    selectedWaypointIndex = -1;
    select(unit);
    Camera* camera = battleInstance ? battleInstance->currentCamera() : nullptr;
    if (!camera) return;
    if (followCamera.followed) {
        // While following, the camera goes on to the newly picked unit.
        followCamera.follow(unit);
        // Zero seconds: this step only turns to the new unit, and time passes in selectionUpkeep.
        followCamera.update(*camera, unit, 0.0f, false, followSurroundings());
        return;
    }
    Vec3 centre;
    unit->centroid(centre);
    // A unit already in view leaves the camera alone. Otherwise the camera only turns toward the
    // unit's centre and keeps its position.
    if (classifySphereInView(Sphere(centre, 0.1f), *camera) != 0) return;
    camera->setHeading(headingBetween(camera->position, centre));
}

// Stopping needs neither selection nor camera, so following can always be switched off; starting
// needs both.
void GameApp::toggleFollow() {
    if (followCamera.followed) {
        followCamera.stop();
        return;
    }
    Unit* unit = selectedOwnLiveUnit();
    Camera* camera = battleInstance ? battleInstance->currentCamera() : nullptr;
    if (!unit || !camera) return;
    followCamera.follow(unit);
    followCamera.update(*camera, unit, 0.0f, false, followSurroundings());
}

// ---- Picks ----

void GameApp::onPick(const PickResult& pick) {
    // Stored before anything else, since the commands sent below carry no position and read it
    // from here.
    lastPick = pick;
    const bool rightClickMenus = options.setting35 == 1 || options.setting35 == 2;
    switch (pick.kind) {
        case 5:
            if (rightClickMenus && pick.object) dispatchCommand(kPickMenu);
            return;
        case 0:
        case 1:
            onPointerMove();
            return;
        case 2:
        case 3: {
            // An object comes before the ground behind it. With neither, but a valid second point,
            // the mode decides: mode 3 sends 118 for its arc, mode 5 sends 119, which cancels.
            uint32_t command = kPickOutside;
            if (pick.object) command = kPickObject;
            else if (pick.groundHit) command = kPickGround;
            else if (!pick.secondPointValid) command = kPickOutside;
            else if (interactionMode >= 3 && interactionMode <= 6) command = kArcTargetCodes[interactionMode - 3];
            dispatchCommand(command);
            return;
        }
        case 4:
            // Completes a click on nothing that began in mode 0. If another mode has started
            // meanwhile, the selection is kept; the flag is cleared in both cases.
            if (releasePending && interactionMode == 0) onEmptyClick();
            releasePending = 0;
            return;
        default:
            return;
    }
}

void GameApp::onPointerMove() {
    if (!battleInstance) {
        cursorIndex = 0;
        return;
    }
    if (lastPick.kind == 1) {
        cursorIndex = kCursorArrow3d;
        return;
    }
    // Only picks of kind 0 show whether an order would be possible; click picks leave the cursor
    // as it is.
    if (lastPick.kind != 0) return;
    switch (interactionMode) {
        case 0:
        case 7:
        case 10:
            cursorIndex = kCursorArrow3d;
            return;
        case 1:
        case 11:
            // Called only for the cursor; the result is not needed here.
            evaluateMovePick(true);
            return;
        case 2:
        case 5:
            canTargetWithSelection(true);
            return;
        case 3:
        case 4:
        case 6:
            evaluateFacePick(true);
            return;
        default:
            return;
    }
}

// Works in two steps: with a waypoint selected the first empty click drops only the waypoint and
// the group, and the next one deselects the unit.
void GameApp::onEmptyClick() {
    if (selectedOwnLiveUnit() && selectedWaypointIndex >= 0) {
        selectedWaypointIndex = -1;
        selectionSet.group.clear();
        groupCleared = 1;
    } else {
        objectClicked(nullptr);
        select(nullptr);
    }
    releasePending = 0;
}

void GameApp::resolveCatalogueInheritance() {
    // The vehicle type rows come with the vehicles subsystem; there is nothing
    // to resolve yet.
}

int32_t GameApp::orderTargetSide(uint16_t code, uint16_t identifier) const {
    return remoteOrderTargetSide(code, identifier);
}

// Applies an order from the other player. The sender is taken to be the opposite side: local side
// 0 gives 1 and local side 1 gives 0.
void GameApp::applyRemoteOrder(uint16_t code, MemoryStream& payload) {
    // The session has checked that the object is the other player's; the order's
    // own reader checks every object it names again against the sender's side.
    const uint32_t senderSide = 1u - (files.localSide & 1u);
    const bool executionRow = battleInstance && battleInstance->phaseRow().kind == 2;
    const RemoteOrderResult result = applyRemoteOrderMessage(code, payload, senderSide, executionRow);
    // An order that fails is only reported and the game goes on.
    if (result != RemoteOrderResult::Applied)
        std::fprintf(stderr, "Network: order %u from the other player was not applied (%u)\n", code,
                     static_cast<unsigned>(result));
}
