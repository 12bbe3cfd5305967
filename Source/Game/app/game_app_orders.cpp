// Orders on the selected units, picks and clicks on battle objects. Units,
// vehicles, world objects and the battle's phases come with their own
// subsystems; until they exist nothing can be selected or picked, so these
// operations find nothing to act on.
#include "app/game_app.h"

#include <cstdio>

#include "battle/battle.h"
#include "units/orders/order_messages.h"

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

int32_t GameApp::orderTargetSide(uint16_t code, uint16_t identifier) const {
    return isUnitOrderCode(code) ? unitOrderTargetSide(code, identifier) : -1;
}

void GameApp::applyRemoteOrder(uint16_t code, MemoryStream& payload) {
    // The session has checked that the unit is the other player's; the unit's own
    // reader checks it again against the side the order came from.
    const uint32_t senderSide = 1u - (files.localSide & 1u);
    const UnitOrderResult result = applyUnitOrderMessage(code, payload, senderSide);
    if (result != UnitOrderResult::Applied && result != UnitOrderResult::NotHandledHere)
        std::fprintf(stderr, "Network: order %u from the other player was not applied (%u)\n", code,
                     static_cast<unsigned>(result));
}
