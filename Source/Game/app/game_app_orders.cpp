// Orders on the selected units, picks and clicks on battle objects. Units,
// vehicles, world objects and the battle's phases come with their own
// subsystems; until they exist nothing can be selected or picked, so these
// operations find nothing to act on.
#include "app/game_app.h"
#include "battle/battle.h"

Unit* GameApp::selectedOwnLiveUnit() {
    // Only a unit of the local side that can act qualifies; without the units
    // subsystem no selection can be such a unit.
    return nullptr;
}

uint32_t GameApp::selectedWaypointCount() { return 0; }
bool GameApp::extendTargetOfSelection() { return false; }
bool GameApp::pickedIsBuilding() const { return false; }
void GameApp::pickedObjectClicked() {}
uint32_t GameApp::orderStage() const { return 0; }

void GameApp::chooseMovement(uint32_t code) {
    // Without a selected waypoint to change, the movement mode starts.
    (void)code;
    interactionMode = 1;
}
void GameApp::clearCommands() {}
void GameApp::toggleSecondFlag() {}
void GameApp::cyclePause() {}
void GameApp::toggleNoTarget() {}
void GameApp::dismountSelection(bool) {}
void GameApp::toggleVehicleFlag() {}
void GameApp::cancelTargets() {}
void GameApp::offerEquipment() {}
void GameApp::combineSquad() {}
void GameApp::splitSquad(uint32_t) {}
void GameApp::balanceSquad() {}
void GameApp::removeLastWaypoints() {}
void GameApp::orderIntoStorey(uint32_t) {}
bool GameApp::canBoardPicked(Unit*, void*) { return false; }
void GameApp::moveOrDeployAtPick() {}
void GameApp::deployAtPick() {}
void GameApp::appendMoveAtPick() {}
void GameApp::areaTargetAtPick(void*) {}
void GameApp::arcAtPick() {}
void GameApp::faceAtPick() {}
void GameApp::dragSelectedWaypoint() {}
void GameApp::placeHeldObject() {
    heldObject = nullptr;
    interactionMode = 0;
}
void GameApp::openObjectMenu() {}
void GameApp::objectClicked(Unit*) {}
void GameApp::select(ForceMember* member) { selection = member; }

void GameApp::onPick(const PickResult& pick) { lastPick = pick; }

void GameApp::onPointerMove() {
    if (!battleInstance) cursorIndex = 0;
}

void GameApp::onEmptyClick() {
    objectClicked(nullptr);
    select(nullptr);
    releasePending = 0;
}

void GameApp::resolveCatalogueInheritance() {
    // The vehicle type rows come with the vehicles subsystem; there is nothing
    // to resolve yet.
}
