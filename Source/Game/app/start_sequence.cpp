// The game start sequence: a load-progress screen, the loader, and then, by
// what was loaded and by the play mode, the battle, the force purchase, the
// player identity or save-game screen, the campaign's player options, or the
// way back to the main menu. Also the variant used when a campaign battle is
// chosen by hand, which loads the battle only to inspect it.
#include "app/start_sequence.h"

#include "app/core_system.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "core/io/stream.h"
#include "editor/scenario_editor.h"
#include "frontend/front_end_screens.h"
#include "scenario/campaign_script.h"
#include "scenario/scenario_header.h"

const uint32_t startLoadKindTable[5] = {51, 51, 5, 51, 5};

Campaign* heldCampaign = nullptr;

bool firstPhaseRowForStartCommand(uint32_t command, uint32_t* row) {
    if (command < kFirstStartCommand || command > kLastStartCommand) return false;
    if (row) *row = startLoadKindTable[command - kFirstStartCommand];
    return true;
}

bool scenarioHeaderSide(const uint8_t* bytes, uint32_t size, int32_t version, bool currentLayout,
                        uint8_t& side) {
    side = 0;
    if (!bytes) return false;
    MemoryStream block(size);
    block.write(bytes, size);
    block.rewind();
    ScenarioHeader header;
    if (header.read(block, version, currentLayout, true) != HeaderReadResult::Ok) return false;
    side = uint8_t(header.sideChoice);
    return true;
}

// ---- Progress screen and force purchase ----

void GameApp::closeProgressScreen(bool finish) {
    if (!progressScreen || !progressPanel) return;
    if (finish) progressScreen->setCategory(5, 0);
    progressPanel->close();
    progressScreen = nullptr;
    progressPanel = nullptr;
}

uint32_t GameApp::openForcePurchase(bool forced) {
    const uint32_t mode = storedPlayMode();
    const bool own = forced || mode == 3;
    closeProgressScreen(false);
    uint32_t side = 0;
    if (own || mode == 2 || mode == 4 || mode == 6)
        side = files.localSide & 1u;
    else
        side = files.sideSettings[0].present ? 0 : 1;
    closeAllWindows();
    rootPanel = nullptr;
    deleteBattle();
    // The editor publishes itself; one left open from before gives way.
    delete scenarioEditor;
    new ScenarioEditor(&files.sideSettings[side], own ? &files.filePath : nullptr);
    session.startState = 1;
    return side;
}

// ---- The start sequence ----

void GameApp::advanceGameStart() {
    closeAllWindows();
    rootPanel = nullptr;
    cursorShown = 0;
    showLoadProgress(nullptr, files.localSide);

    uint32_t firstPhase = 0;
    if (!firstPhaseRowForStartCommand(session.startCommand, &firstPhase)) {
        closeProgressScreen(true);
        showMainMenu();
        return;
    }

    const bool fromMemory = files.setupFromMemory != 0;
    // The header was read under the flag as it stood during the load.
    const bool currentLayout = readAsCurrentVersion != 0;
    // No kind until the loader reads one (none of the kinds below).
    uint32_t kind = 0xFFFFFFFFu;
    const bool ok = files.loadGame(firstPhase, kind);
    readAsCurrentVersion = 0;
    const bool pending = files.sideSettings[0].present || files.sideSettings[1].present;

    if (!ok && !pending) {
        closeProgressScreen(true);
        if (!heldCampaign) {
            // The peer waits for this side's battle: tell it, on whichever
            // connection this side holds, that the game is off.
            if (isNetworkPlay() && session.activeConnection()) session.sendNetMessage(kNetLeave, nullptr, true);
            deleteBattle();
            showMainMenu();
            if (storedPlayMode() == 6 && kind == kFileSavedBattle) {
                // A saved battle of a continuous network game needs a
                // connection: the player hosts it.
                showNetworkHostScreen();
            } else if (!files.lastFileError.empty()) {
                // The player chose this game: he is told why it did not start.
                Notices::showLoadFailure(files.lastFileError);
            }
        }
    } else if (heldCampaign) {
        // The loaded battle is only inspected (resumeCampaignStart).
    } else if (storedPlayMode() == 3 && !scenarioEditor && session.startCommand == 325) {
        // A new e-mail game: the side that moves first saves, the other side
        // first identifies itself.
        closeProgressScreen(true);
        uint8_t s = 0;
        const bool known = files.scenarioHeaderBlock &&
                           scenarioHeaderSide(files.scenarioHeaderBlock->data(), files.scenarioHeaderBlock->size(),
                                              GameFiles::headerVersion, currentLayout, s);
        const uint32_t base = fromMemory ? 4 : 0;
        if (known && s == files.localSide && (!fromMemory || !files.sideSettings[s & 1u].present)) {
            files.turnState = base;
            new SaveGameScreen(true, false);
        } else {
            files.turnState = base + 1;
            showPlayerIdentityScreen(nullptr, nullptr);
        }
        session.startState = 7;
    } else if (kind == kFileTurn && files.turnState != 3) {
        if (files.turnState == 8) {
            readAsCurrentVersion = 1;
            openForcePurchase(true);
            readAsCurrentVersion = 0;
            showPlayerIdentityScreen(nullptr, nullptr);
        } else {
            closeProgressScreen(true);
            showPlayerIdentityScreen(nullptr, nullptr);
            session.startState = 7;
        }
    } else if (!ok) {
        // A purchase comes first.
        openForcePurchase(false);
    } else if (kind == kFileScenario && battleInstance) {
        // Bought or generated forces have no author's places: they start in
        // their sides' set-up zones.
        if (purchaseBattle()) battleInstance->deployForcesInZones();
        // Each side's view goes to its first own unit when it is first shown.
        battleInstance->startFromScenario(true);
        session.startState = 6;
        closeProgressScreen(true);
        GameFiles::versionOverride = GameFiles::fileVersion = kCurrentDataVersion;
    } else if (kind != kFileScenario && battleInstance) {
        battleInstance->finishLoading();
        session.startState = 6;
        battleInstance->autoPauseCheck();
        closeProgressScreen(true);
        GameFiles::versionOverride = GameFiles::fileVersion = kCurrentDataVersion;
        if (kind == kFileSavedBattle && battleInstance->isBattleOver()) battleInstance->endBattle();
    } else if (kind != kFileScenario && currentCampaign) {
        showPlayerOptionsScreen();
        session.startState = 0;
    } else {
        // Loaded, yet nothing to start: staying in this state would load the
        // same game again every frame.
        closeProgressScreen(true);
        showMainMenu();
    }

    session.requestReinforcementTimes();
}

void GameApp::resumeCampaignStart() {
    if (!currentCampaign) {
        // Nothing to hold aside: without it the chosen battle would simply start.
        showMainMenu();
        return;
    }
    // Hold the running campaign aside so the loader reads the chosen file, not
    // the campaign's next battle.
    heldCampaign = currentCampaign;
    currentCampaign = nullptr;
    advanceGameStart();

    // Whatever the file brought (a battle, a campaign) is not kept.
    deleteBattle();
    if (currentCampaign && currentCampaign != heldCampaign) delete currentCampaign;
    currentCampaign = heldCampaign;
    heldCampaign = nullptr;

    if (!progressScreen) {
        // The load failed: the main menu (which ends the campaign).
        showMainMenu();
        return;
    }
    closeProgressScreen(true);
    showPlayerOptionsScreen();
}
