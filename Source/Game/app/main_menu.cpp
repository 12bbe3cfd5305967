// The main menu and the screen flow outside a battle: the reset between games,
// the splash screen and its buttons, the notices, the missing-archive report,
// the front-end screens over a blank root panel, and the effective play mode.
#include <cstring>

#include "app/core_system.h"
#include "app/game_app.h"
#include "app/setup/objective_tint.h"
#include "audio/sound_system.h"
#include "battle/battle.h"
#include "battleview/panels/battle_dialogs.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "editor/scenario_editor.h"
#include "frontend/front_end_host.h"
#include "frontend/front_end_screens.h"
#include "frontend/load_game/load_game_screen.h"
#include "journal/event_journal.h"
#include "scenario/campaign_file.h"
#include "scenario/campaign_script.h"
#include "scenario/objectives/mission_in_battle.h"
#include "weapons/support/support_ammunition.h"
#include "weapons/weapon_tables.h"
#include "frontend/quick_battle/quick_battle_screen.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

const uint32_t mainMenuCommands[8] = {325, 328, 326, 327, 368, 357, 324, 322};

const DataFileRow dataFileTable[kDataFileCount] = {
    {"harrowmere v100a", 0},
    {"harrowmere v100b", 0},
    {"harrowmere v101", 0},
    {"harrowmere v110", 0},
    {"harrowmere v110a morrowgate", 1},
    {"harrowmere v110b morrowgate", 1},
    {"harrowmere v110c morrowgate", 1},
    {"harrowmere v111", 0},
    {"harrowmere v112", 0},
    {"harrowmere v120", 0},
    {"harrowmere v200", 5},
    {"harrowmere v201", 5},
    {"harrowmere v210a", 5},
    {"harrowmere v210b", 5},
    {"harrowmere v210c velcourt", 2},
    {"harrowmere v210d velcourt", 2},
    {"harrowmere v210e velcourt", 2},
    {"harrowmere v211", 0},
    {"harrowmere v220", 0},
};

const char* const kMissingDataFilesText =
    "The following data files are missing.  Please contact customer service.";

namespace {

const std::string& text(const char* key, int32_t number) {
    static const std::string none;
    TextDatabase* db = coreSystem ? coreSystem->textDatabase : nullptr;
    return db ? db->lookup(key, number) : none;
}

Font* font(int slot) { return gameApp && slot >= 0 && slot < kFontSlotCount ? gameApp->fonts[slot] : nullptr; }

// The caption under the version text: the engine generation.
const char* const kEngineCaption = "Engine generation ";

}  // namespace

// ---- Blank root panel and screens ----

Widget* GameApp::createBlankRootPanel() {
    rootPanel = new Widget(nullptr, 0, 0, -1, -1, false, true, true);
    rootPanel->setFillBackground(true);
    rootPanel->setBackgroundColor(0.0f, 0.0f, 0.0f);
    return rootPanel;
}

void GameApp::closeAllWindows() {
    if (coreSystem) coreSystem->closeAllWindows();
    // Every window goes, and the screens and popups on them with it: nothing
    // may reach them afterwards (a key or wheel event for a screen that was
    // closed would land on a deleted widget).
    basePanel = nullptr;
    rootPanel = nullptr;
    loadGameScreen = nullptr;
    quickBattleScreen = nullptr;
    progressScreen = nullptr;
    progressPanel = nullptr;
    popupMenu = nullptr;
}

void GameApp::openScreenRoot() {
    closeAllWindows();
    createBlankRootPanel();
}

void GameApp::showBlankScreen() {
    openScreenRoot();
    session.startState = 4;
}

void GameApp::resetRootPanel(bool withPanel) {
    closeAllWindows();
    if (withPanel) createBlankRootPanel();
}

void GameApp::showLoadGameScreen(uint32_t listMode, bool reset, int32_t a, int32_t b) {
    if (reset) openScreenRoot();
    loadGameScreen = new LoadGameScreen(rootPanel, listMode, a, b);
}

void GameApp::showQuickBattleScreen() {
    openScreenRoot();
    quickBattleScreen = new QuickBattleScreen(rootPanel);
}

void GameApp::showPlayerOptionsScreen() {
    char ext[3] = {0, 0, 0};
    const bool isSavedBattle = !currentCampaign && files.filePath.extension3(ext) && std::memcmp(ext, "btb", 3) == 0;
    const bool fromMemory = files.setupData && files.setupFromMemory;
    openScreenRoot();
    new PlayerOptionsScreen(rootPanel, isSavedBattle, fromMemory);
}

void GameApp::showNetworkJoinScreen() {
    session.receiver.reset();  // a header half received from an earlier peer is dropped
    openScreenRoot();
    new NetworkJoinScreen(rootPanel);
}

void GameApp::showChooseForceScreen(uint32_t firstSideGroup, uint32_t secondSideGroup, uint32_t battleType) {
    openScreenRoot();
    auto* panel = new Widget(rootPanel, -1, -1, 640, 405, false, true, true);
    panel->setBackground("force choice screen background");
    announceScreen("choose force");
    const int w = panel->width, h = panel->height;
    new TextLabel(panel, 0, h - 120, w, 80, text("choose force screen", 0), 0, font(27), nullptr, 0, true);

    ButtonStyle first;
    first.imageName = firstSideGroup == 1 && secondSideGroup == 1 ? "force choice red button"
                                                                  : "force choice blue button";
    new ImageButton(panel, 70, 60, 349, first);
    ButtonStyle second;
    second.imageName = firstSideGroup == 0 && secondSideGroup == 0 ? "force choice blue button"
                                                                   : "force choice red button";
    new ImageButton(panel, w - 270, 60, 350, second);

    new TextLabel(panel, 70, 27, 200, 30, forceName("force names", 0, false), 0, font(29), nullptr, 0, true);
    new TextLabel(panel, w - 270, 27, 200, 30, forceName("force names", 1, false), 0, font(29), nullptr, 0, true);
    if (battleType != 3) {
        new TextLabel(panel, 70, 7, 200, 30, text("quick battle screen", battleType > 3 ? 10 : 11), 0, font(29),
                      nullptr, 0, true);
        new TextLabel(panel, w - 270, 7, 200, 30, text("quick battle screen", battleType < 3 ? 10 : 11), 0,
                      font(29), nullptr, 0, true);
    }
}

// ---- Play mode and file kinds ----

uint32_t GameApp::playModeFor(uint32_t storedMode, bool connected, bool editorIsOpen) {
    if ((storedMode == 4 || storedMode == 6) && connected) return 4;
    if (editorIsOpen) return 5;
    return storedMode;
}

uint32_t GameApp::playMode() const {
    return playModeFor(storedPlayMode(), session.hostConnection || session.clientConnection, scenarioEditor != nullptr);
}

uint32_t GameApp::fileKindOfPath(const FilePath& path) {
    static const char* const kinds[8] = {"btt", "btb", "bts", "ema", "cam", "pfc", "txt", "xml"};
    char ext[3] = {0, 0, 0};
    if (!path.extension3(ext)) return 9;
    for (uint32_t k = 0; k < 8; ++k)
        if (std::memcmp(ext, kinds[k], 3) == 0) return k;
    return 9;
}

// ---- Missing archives ----

std::string GameApp::missingDataFilesMessage() {
    std::string message;
    if (!coreSystem) return message;
    const ResourceManager& resources = coreSystem->resourceManager;
    // Every row is checked (not only every other one), so that no missing
    // archive goes unreported.
    for (const DataFileRow& row : dataFileTable) {
        if (row.module != 0 && !isModuleCodeInstalled(uint8_t(row.module))) continue;
        if (resources.isArchiveLoaded(row.name)) continue;
        if (message.empty()) message = std::string(kMissingDataFilesText) + "\r\n\r\n";
        message += row.name;
        message += ".brz\r\n";
    }
    return message;
}

// ---- The main menu ----

void GameApp::showMainMenu() {
    // The current file's requirements, for the module notice below.
    ModuleRequirements previousModules = files.moduleRequirements;

    // Nothing of the previous game stays.
    session.resetSessionState();
    session.startState = 0;
    files.turnState = 0;
    selectedWaypointIndex = -1;
    cursorShown = 1;
    releasePending = 0;
    files.moduleRequirements.clear();
    loadGameScreen = nullptr;
    quickBattleScreen = nullptr;
    delete currentCampaign;
    EventJournal::reset();

    openScreenRoot();

    if (coreSystem) {
        coreSystem->gameClockRunning = 1;
        coreSystem->resourceManager.clearVariantLevels();
    }
    playMusic(0, true, false, 0.38f);

    announceScreen("main menu");
    auto* splash = new SplashScreen(rootPanel, -1, -1);
    splash->setBackground("splash background");
    splash->setTimer(-1);

    ButtonStyle style;
    style.imageName = "huge blank button";
    style.hasRollover = 1;
    style.hasDim = 1;
    style.normalFont = 32;
    style.rolloverFont = 33;
    style.pressedFont = 33;
    style.disabledFont = 25;
    const int buttonX = (splash->width - 280) / 2;
    for (int i = 0; i < 8; ++i) {
        style.label = text("splash screen", i);
        new ImageButton(splash, buttonX, 425 - 31 * i, int(mainMenuCommands[i]), style);
    }

    const int w = splash->width;
    new TextLabel(splash, w - 300, 36, 300, 12, session.versionText, 1, font(35), nullptr, 0, true);
    new TextLabel(splash, w - 301, 37, 300, 12, session.versionText, 1, font(34), nullptr, 0, true);
    const std::string caption = std::string(kEngineCaption) + "4";
    new TextLabel(splash, w - 300, 24, 300, 12, caption, 1, font(35), nullptr, 0, true);
    new TextLabel(splash, w - 301, 25, 300, 12, caption, 1, font(34), nullptr, 0, true);

    showModuleIcons(splash);

    if (files.damagedTurnFileNotice) {
        files.damagedTurnFileNotice = 0;
        Notices::showMessageBox();
    }
    if (session.versionMismatchNotice) {
        session.versionMismatchNotice = 0;
        Notices::showVersionMismatch(session.versionText, session.peerVersion);
    }
    if (session.moduleMismatchNotice) {
        session.moduleMismatchNotice = 0;
        Notices::showModuleMismatch(previousModules);
    }
    if (moduleWarningCount > 0) {
        // The program cannot run without the module: the notice's OK ends it.
        ModuleNotice::endProgram = [] {
            if (coreSystem) coreSystem->running = 0;
        };
        Notices::showModuleWarning(moduleWarningCount);
    }

    const std::string missing = missingDataFilesMessage();
    if (!missing.empty()) {
        auto* notice = new TextBlock(rootPanel, -1, 340, 290, 340, 0, missing, font(22), nullptr);
        notice->setEnabled(false);
    }
}

// ---- Hooks of the network session and the game files ----

bool GameApp::battleExists() const { return battleInstance != nullptr; }
void GameApp::swapPlayers() {
    if (battleInstance) battleInstance->swapHotSeatSides();
}
bool GameApp::editorOpen() const { return scenarioEditor != nullptr; }
bool GameApp::campaignExists() const { return currentCampaign != nullptr; }
bool GameApp::battleHasGameScreen() const { return battleInstance && battleInstance->gameScreen; }

PauseHandshake* GameApp::pauseHandshake() { return battleInstance ? &battleInstance->pauseState : nullptr; }
void GameApp::acceptPauseRequest() {
    if (battleInstance) battleInstance->acceptPauseRequest();
}
void GameApp::showPauseRequestStatus(uint32_t ownRequest) {
    if (battleInstance) battleInstance->showPauseRequestStatus(ownRequest != 0);
}
void GameApp::pauseAnswerOverdue() {
    // Asked on the battle's screen: yes leaves for the main menu (the peer is
    // told), no waits on and is asked again after another time-out.
    if (battleInstance && battleInstance->gameScreen) new BattleConfirmationDialog(kPauseUnansweredQuestion);
}
void GameApp::resumeAfterPause(bool notify) {
    if (battleInstance) battleInstance->resumeAfterPause(notify);
}
void GameApp::forceResumeAfterPause(bool notify) {
    if (battleInstance) battleInstance->forceResumeAfterPause(notify);
}

void GameApp::deleteBattle() {
    Battle* b = battleInstance;
    if (!b) return;
    // The battle's units go with it: nothing of it may stay selected.
    selectionSet.clear();
    selectedWaypointIndex = -1;
    storeyBuilding = nullptr;
    followCamera.stop();
    b->destroy();
    delete b;
    battleInstance = nullptr;
    battleMissionUpkeep = nullptr;
    objectiveRecordTarget = nullptr;
    missionUpkeep.reset();
    // The fog's view of the player goes with the battle it pointed into.
    refreshFogViewer();
}

bool GameApp::createBattle(uint32_t firstPhase) {
    deleteBattle();
    new Battle(firstPhase);  // publishes itself in battleInstance
    // The menus build the range tables a slice a frame; a starting battle
    // finishes them at once, so that none of its frames integrates flights for them.
    precomputeRangeTables(true);
    precomputeSupportRangeTables(true);
    if (!objectiveTint) objectiveTint = std::make_unique<MissionObjectiveTint>(battleMission);
    battleInstance->objectiveTint = objectiveTint.get();
    if (!objectiveTriggers) objectiveTriggers = std::make_unique<MissionObjectiveTriggers>(battleMission);
    battleInstance->aiObjectives = objectiveTriggers.get();
    // The battle's mission timer serves this game's mission; a replayed turn
    // gives the reached objectives back to it.
    missionUpkeep = std::make_unique<MissionInBattle>(battleMission);
    battleMissionUpkeep = missionUpkeep.get();
    objectiveRecordTarget = missionUpkeep.get();
    return true;
}

void GameApp::seedBattle(uint32_t seed) {
    setupSeed = seed;
    if (battleInstance) battleInstance->seedRandom(seed);
}

void GameApp::leaveAfterPeerLeft() {
    if (battleInstance) battleInstance->leaveAfterPeerLeft();
}

void GameApp::receiveStateSync(MemoryStream* payload) {
    if (battleInstance) battleInstance->receiveStateSync(payload);
}

void GameApp::receiveJournalBatch(MemoryStream& payload, bool compressed) {
    if (battleInstance) battleInstance->receiveJournalBatch(payload, compressed);
}

void GameApp::receiveReinforcementTimes(MemoryStream& payload) {
    if (battleInstance) battleInstance->receiveReinforcementTimes(payload);
}

void GameApp::sendReinforcementTimes() {
    if (battleInstance) battleInstance->sendReinforcementTimes();
}

void GameApp::endPhase(uint32_t force) {
    if (battleInstance) battleInstance->endPhase(force != 0);
}

void GameApp::restartTurnTimer() {
    if (battleInstance) battleInstance->restartTurnTimer();
}

