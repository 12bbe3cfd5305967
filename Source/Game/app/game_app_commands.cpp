// Command dispatch: every button, popup item, hot key and panel reaches the
// game application as one command code.
#include <memory>

#include "app/core_system.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "editor/scenario_editor.h"
#include "frontend/front_end_screens.h"
#include "frontend/load_game/load_game_screen.h"
#include "scenario/mission_tables.h"
#include "scenario/campaign_file.h"
#include "scenario/campaign_script.h"
#include "frontend/quick_battle/quick_battle_screen.h"

// Each row's first number equals its index, so row 5 is {5, 9, 1}. Rows 12 to 34 hold 0 in the
// second column just as row 0 does, so a 0 there does not identify a row.
const CommandOrderRow commandOrderTable[35] = {
    {0, 0, 1},   {1, 1, 1},   {2, 3, 1},   {3, 5, 1},   {4, 7, 1},   {5, 9, 1},   {6, 10, 1},
    {7, 11, 1},  {8, 12, 1},  {9, 13, 1},  {10, 14, 1}, {11, 15, 1}, {12, 0, 1},  {13, 0, 1},
    {14, 0, 1},  {15, 0, 1},  {16, 0, 1},  {17, 0, 1},  {18, 0, 1},  {19, 0, 1},  {20, 0, 1},
    {21, 0, 1},  {22, 0, 1},  {23, 0, 1},  {24, 0, 1},  {25, 0, 1},  {26, 0, 1},  {27, 0, 1},
    {28, 0, 1},  {29, 0, 1},  {30, 0, 1},  {31, 0, 1},  {32, 0, 1},  {33, 0, 1},  {34, 0, 1},
};

// Indexed by code minus 13, so it covers codes 13 to 19: 13 gives 1, 17 gives 2, 19 gives 3 and
// the codes between them give 0.
const uint32_t targetVariantTable[7] = {1, 0, 0, 0, 2, 0, 3};

namespace {

// The range test must come before the subtraction: for code 12 the unsigned result would wrap to a
// huge index. Codes outside 13 to 19 get variant 0.
uint32_t variantOfCode(uint32_t code) { return code >= 13 && code <= 19 ? targetVariantTable[code - 13] : 0; }

// Without a core system the key counts as released, so commands take their plain form.
bool controlHeld() { return coreSystem && coreSystem->controlDown; }
bool shiftHeld() { return coreSystem && coreSystem->shiftDown; }

}  // namespace

// A negative command becomes a huge unsigned value, which the upper limit in dispatchCommand then
// drops.
void GameApp::handleCommand(int32_t command) { dispatchCommand(uint32_t(command)); }

// Brings every mode back to 0 and closes what the mode had open: the popup in modes 8 and 9, the
// support panel in mode 5. The selection and the selected waypoint stay as they are.
void GameApp::cancelInteraction(bool remember) {
    if (remember) rememberedMode = interactionMode;
    if (interactionMode == 8 || interactionMode == 9) {
        if (popupMenu) popupMenu->close();
        popupMenu = nullptr;
    }
    if (interactionMode == 5 && battleInstance) battleInstance->closeSupportPanel();
    // Has to come last, because the tests above still read the old mode to know what to close.
    interactionMode = 0;
}

// The pointer is dropped only when the closing menu is the current one, so the closing of another
// menu does not make the application forget the one on screen.
void GameApp::popupClosed(Widget* menu) {
    if (menu && menu == popupMenu) popupMenu = nullptr;
    if (battleInstance) interactionMode = 0;
}

void GameApp::takeOffer(uint32_t) {
    // An offer goes to a unit of the local side that can act, from the offer
    // list the vehicles fill; neither exists without a battle.
    if (!battleInstance || !selectedOwnLiveUnit()) return;
}

// The wide ranges for storeys and offers are taken out first, then codes outside 1 to 368 are
// dropped, then the movements 1 to 11; the switch handles what remains. Most mode commands cancel
// the old mode before setting the new one, because cancelInteraction always ends in mode 0.
void GameApp::dispatchCommand(uint32_t code) {
    if (code >= 221 && code <= 321) {
        orderIntoStorey(code);
        return;
    }
    if (code >= 121 && code <= 220) {
        takeOffer(code);
        return;
    }
    if (code < 1 || code > 368) return;

    if (code <= 11) {
        // Cancelling first means that a movement the selection refuses leaves mode 0, not the mode
        // the player was in before.
        cancelInteraction(false);
        chooseMovement(code);
        return;
    }
    switch (code) {
        case 12:
        case 13:
        case 17:
            cancelInteraction(false);
            interactionMode = 2;
            // Code 12 gives variant 0, code 13 gives 1 and code 17 gives 2; the target clicks read
            // it later.
            targetVariant = variantOfCode(code);
            return;
        case 14:
        case 18: {
            const uint32_t mode = code == 14 ? 3 : 4;
            // Repeating the command in its own mode returns before the reset below, so an arc
            // whose first side is already picked is kept.
            if (interactionMode == mode) return;
            arcOrder.firstAngle = -1.0f;
            cancelInteraction(false);
            interactionMode = mode;
            return;
        }
        case 15:
            cancelInteraction(false);
            clearCommands();
            return;
        case 16:
            if (interactionMode == 6) return;
            cancelInteraction(false);
            // Coming from movement with no waypoint selected, the last one is taken: with 3
            // waypoints the index becomes 2, with none it stays -1.
            if (rememberedMode == 1 && selectedWaypointIndex < 0) {
                if (selectedOwnLiveUnit()) selectedWaypointIndex = int32_t(selectedWaypointCount()) - 1;
            }
            interactionMode = 6;
            return;
        case 19:
            // When the selection's target could be extended, the command is done and the current
            // mode is left alone. Otherwise the player picks a target with variant 3, the one with
            // a time limit.
            if (extendTargetOfSelection()) return;
            cancelInteraction(false);
            interactionMode = 2;
            targetVariant = 3;
            return;
        case 20:
            cancelInteraction(false);
            toggleSecondFlag();
            return;
        case 21:
            cancelInteraction(false);
            cyclePause();
            return;
        case 22:
            cancelInteraction(false);
            toggleNoTarget();
            return;
        case 23:
            dismountSelection(false);
            return;
        case 24:
            dismountSelection(true);
            return;
        case 25:
            toggleVehicleFlag();
            return;
        case 26:
            cancelTargets();
            return;
        case 27:
            offerEquipment();
            return;
        case 28:
            combineSquad();
            return;
        case 29:
        case 30:
        case 31:
            splitSquad(code);
            return;
        case 33:
            balanceSquad();
            return;
        case 35:
            if (interactionMode != 0) {
                // The mode is saved because cancelInteraction clears it. With the storey popup
                // open (mode 8) the command only closes the popup; from other modes it cancels and
                // goes on to remove waypoints.
                const uint32_t was = interactionMode;
                cancelInteraction(false);
                if (was == 8) return;
            }
            removeLastWaypoints();
            return;
        case 72:
        case 73:
        case 74:
            // The old mode, the selected waypoint and the group are dropped before the panel
            // opens; the main selection stays.
            cancelInteraction(false);
            selectedWaypointIndex = -1;
            selectionSet.group.clear();
            if (battleInstance) battleInstance->openSupportPanel(code);
            return;
        case 75:
            if (battleInstance) battleInstance->closeSupportPanel();
            return;
        case 86:
        case 87:
        case 88:
            // Mode 5 waits for a target pick on the map, so the game screen has to take input
            // again.
            if (battleInstance && battleInstance->gameScreen) battleInstance->gameScreen->setEnabled(true);
            if (interactionMode == 8 || interactionMode == 9) {
                if (popupMenu) popupMenu->close();
                popupMenu = nullptr;
            }
            if (interactionMode == 5 && battleInstance) battleInstance->closeSupportPanel();
            interactionMode = 5;
            return;
        case 117:
            pickObjectCommand();
            return;
        case 118:
            pickGroundCommand();
            return;
        case 120:
            pickMenuCommand();
            return;
        case 119:
            // In mode 0 nothing is deselected yet: the flag waits for the pick of kind 4, which
            // onPick turns into the empty click.
            if (interactionMode == 0)
                releasePending = 1;
            else
                cancelInteraction(false);
            return;
        case 322:
            // Only the running flag is cleared here; this command tears nothing down itself.
            if (coreSystem) coreSystem->running = 0;
            return;
        case 324:
            session.releaseConnections();
            closeAllWindows();
            files.moduleRequirements.clear();
            // An editor that is already open is kept, so repeating the command does not create a
            // second one.
            if (!scenarioEditor) new ScenarioEditor(nullptr, nullptr);
            return;
        case 325:
        case 326:
        case 327:
            // Remembered because the confirm command 332 is the same for all uses of the load
            // screen and chooses its next step by this value.
            session.startCommand = code;
            showLoadGameScreen(code, true, 7, 7);
            return;
        case 328:
            showQuickBattleScreen();
            return;
        case 330:
            showMainMenu();
            return;
        case 331:
            showMainMenu();
            showQuickBattleScreen();
            return;
        case 332: {
            session.releaseConnections();
            FilePath chosen;
            if (!loadGameScreen || !loadGameScreen->selectedPath(chosen)) {
                showMainMenu();
                return;
            }
            files.filePath = chosen;
            const LoadGameEntry* chosenEntry = loadGameScreen->selectedEntry();
            // An open quick battle screen comes before the start command: it only wanted a map, so
            // the choice goes back to it and no game start begins.
            if (quickBattleScreen) {
                const void* entry = chosenEntry;
                loadGameScreen->close();
                quickBattleScreen->useChosenMap(entry);
                return;
            }
            switch (session.startCommand) {
                case 329:
                    resumeCampaignStart();
                    return;
                case 326: {
                    // The unique_ptr closes the file on every way out. Without a core system it is
                    // null, which leads back to the main menu like a file that could not be
                    // opened.
                    std::unique_ptr<Stream> file(coreSystem ? coreSystem->openFile(files.filePath, false) : nullptr);
                    if (!file) {
                        showMainMenu();
                        return;
                    }
                    delete currentCampaign;
                    if (!readCampaignFile(*file) || !currentCampaign) {
                        showMainMenu();
                        return;
                    }
                    // The campaign fixes the player's side, so this path shows no force choice.
                    files.localSide = currentCampaign->playerSide;
                    // With Shift held the load screen opens a second time under start command 329,
                    // so the next confirm goes to resumeCampaignStart.
                    if (shiftHeld()) {
                        session.startCommand = 329;
                        showLoadGameScreen(329, true, 7, 7);
                    } else {
                        showPlayerOptionsScreen();
                    }
                    return;
                }
                case 325: {
                    // The force choice offers the sides of the scenario's two
                    // force rows.
                    const ScenarioHeader& header = chosenEntry->header;
                    showChooseForceScreen(forceSideGroup(uint32_t(header.forceRow[0])),
                                          forceSideGroup(uint32_t(header.forceRow[1])), uint32_t(header.battleType));
                    return;
                }
                default:
                    showBlankScreen();
                    return;
            }
        }
        case 349:
        case 350:
            // Code 349 gives side 0 and code 350 gives side 1.
            files.localSide = code - 349;
            showPlayerOptionsScreen();
            return;
        case 357:
            openScreenRoot();
            new OptionsScreen(rootPanel);
            return;
        case 368:
            showNetworkJoinScreen();
            return;
        default:
            // 32, 34, 36..38, 41..44, 46..71, 76..85, 89..116, 323, 329, 333..348, 351..356,
            // 358..367: taken by the widgets that send them, or sent by nothing.
            return;
    }
}

void GameApp::pickObjectCommand() {
    if (!battleInstance) return;  // picks exist only over a battle's map
    // Buildings are sorted out before the mode is looked at, since the boarding test below has no
    // meaning for them; buildingClicked does its own choice by mode.
    if (pickedIsBuilding()) {
        if (interactionMode == 0 && controlHeld() && !scenarioEditor && lastPick.groundHit)
            battleInstance->moveCameraToPoint(lastPick.point, 15.0f);
        else
            pickedObjectClicked();
        return;
    }
    switch (interactionMode) {
        case 0:
        case 2:
        case 5:
            pickedObjectClicked();
            return;
        case 1:
        case 11:
            // While moving, an object that cannot be boarded does not block the order: the click
            // counts for the ground beneath it, if the pick hit any.
            if (canBoardPicked(selectedOwnLiveUnit(), nullptr))
                pickedObjectClicked();
            else if (lastPick.groundHit)
                dispatchCommand(118);
            return;
        default:
            if (lastPick.groundHit) dispatchCommand(118);
            return;
    }
}

void GameApp::pickGroundCommand() {
    if (!battleInstance) return;
    // Control or a pick of kind 3 moves the camera in any mode and returns, so such a click never
    // places an order as well.
    if ((controlHeld() || lastPick.kind == 3) && lastPick.groundHit) {
        battleInstance->moveCameraToPoint(lastPick.point, 20.0f);
        return;
    }
    switch (interactionMode) {
        case 0:
            releasePending = 1;
            return;
        case 1:
            // The stage decides what a movement click means: stage 1 chooses between deploying and
            // a waypoint, stage 2 deploys, any other stage adds a waypoint.
            switch (orderStage()) {
                case 1: moveOrDeployAtPick(); return;
                case 2: deployAtPick(); return;
                default: appendMoveAtPick(); return;
            }
        case 2:
        case 5:
            // Null says that no building was hit, so the picked point is used as it is.
            areaTargetAtPick(nullptr);
            return;
        case 3:
        case 4:
            arcAtPick();
            return;
        case 6:
            faceAtPick();
            return;
        case 10:
            placeHeldObject();
            return;
        case 11:
            dragSelectedWaypoint();
            return;
        default:
            return;
    }
}

void GameApp::pickMenuCommand() {
    if (!battleInstance || pickedIsBuilding()) return;
    // Only modes in which a click on an object has a meaning of its own lead to the menu; in the
    // movement modes the object must also be one the unit can board.
    switch (interactionMode) {
        case 0:
        case 2:
        case 5:
            break;
        case 1:
        case 11:
            if (!canBoardPicked(selectedOwnLiveUnit(), nullptr)) return;
            break;
        default:
            return;
    }
    pickedObjectClicked();
    // The battle is tested again because the click above can run further commands. The menu stays
    // shut once the battle has ended, while the support panel is open, or when no orders may be
    // given.
    if (battleInstance && !battleInstance->endOfBattleWindow && battleInstance->controlPanel && !battleInstance->isSupportPanelOpen() &&
        battleInstance->canIssueOrders())
        openObjectMenu();
}
