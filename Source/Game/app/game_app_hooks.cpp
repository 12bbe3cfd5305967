// The game application's side of the frame: the handler operations the frame
// step calls every frame and for every key and wheel event.
#include <GL/glew.h>

#include "app/core_system.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "audio/sound_system.h"
#include "battle/battle.h"
#include "battle/fog/fog_of_war.h"
#include "battle/phase_table.h"
#include "app/battle_view/game_battle_view.h"
#include "battleview/battle_view_install.h"
#include "battleview/camera/camera_control.h"
#include "battleview/commands/command_facts.h"
#include "battleview/control_panel.h"
#include "battleview/game_screen.h"
#include "battleview/screen_effects.h"
#include "core/text/text_database.h"
#include "editor/scenario_editor.h"
#include "frontend/front_end_screens.h"
#include "frontend/front_end_host.h"
#include "frontend/load_game/load_game_screen.h"
#include "frontend/options/hotkeys_screen.h"
#include "weapons/weapon_tables.h"
#include "engine/world/view_state.h"
#include "engine/images/texture_cache.h"

const GraphicsQualityRow graphicsQualityTable[7] = {
    {0, 0.0f, 2, 3, 0, 1024, 1}, {1, 0.0f, 1, 2, 0, 1024, 2}, {2, 0.0f, 0, 1, 0, 2048, 3},
    {3, 0.0f, 0, 0, 0, 2048, 4}, {4, 2.0f, 0, 0, 0, 4096, 6}, {5, 4.0f, 0, 0, 2, 4096, 0},
    {6, -1.0f, 0, 0, 2, 8192, 0},
};

namespace {

// The interaction mode while the player draws a drag box.
constexpr uint32_t kDragBoxMode = 7;

// The last mouse position the handler received (the object menu opens there).
int32_t lastMouseX = 0, lastMouseY = 0;

bool endOfBattleShown() { return battleInstance && battleInstance->endOfBattleWindow && battleInstance->endOfBattleWindow->isShown(); }

// The options fields the Option keys flip (identified by their toggle message).
struct OptionFlag {
    int32_t key;
    bool OptionsRecord::*flag;
    uint32_t message;
};
const OptionFlag kOptionFlags[] = {
    {'B', &OptionsRecord::setting09, 16}, {'E', &OptionsRecord::setting20, 20},
    {'H', &OptionsRecord::setting18, 15}, {'J', &OptionsRecord::setting11, 5},
    {'K', &OptionsRecord::setting10, 12}, {'L', &OptionsRecord::setting03, 6},
    {'P', &OptionsRecord::setting32, 9},  {'W', &OptionsRecord::setting07, 3},
    {'Z', &OptionsRecord::setting04, 19},
};
// The three-state values the Option keys step: key, field, message p and s.
struct OptionStep {
    int32_t key;
    int32_t OptionsRecord::*value;
    uint32_t message, stateWord;
};
const OptionStep kOptionSteps[] = {
    {'C', &OptionsRecord::cameraShake, 10, 11},
    {'I', &OptionsRecord::iconMode, 4, 13},
    {'T', &OptionsRecord::setting08, 8, 14},
};

}  // namespace

void GameApp::beginDraw() {
    if (battleInstance) glClear(GL_DEPTH_BUFFER_BIT);
}

bool GameApp::mouseEvent(int32_t code, int32_t x, int32_t y) {
    lastMouseX = x;
    lastMouseY = y;
    if (!battleInstance || endOfBattleShown()) return false;
    // The camera control takes the event first; only a right click it did not
    // use for a drag goes on.
    if (!cameraControl().mouseEvent(code, x, y)) return false;
    if (battleInstance->closeSupportPanelIfOpen()) return false;
    if (interactionMode == 0)
        onEmptyClick();
    else
        cancelInteraction(false);
    return false;
}

void GameApp::openCommandPopup() {
    if (!battleInstance) return;
    auto* panel = dynamic_cast<ControlPanel*>(battleInstance->controlPanel);
    if (!panel) return;
    CommandFacts facts;
    gatherCommandFacts(selectionSet.selection, !selectionSet.group.empty(), selectedWaypointIndex, facts);
    // The popup's top-left corner at the pointer.
    panel->openCommandPopup(facts, lastMouseX, lastMouseY);
}

void GameApp::screenEdge(int32_t edge, int32_t position) {
    if (battleInstance) {
        if (!endOfBattleShown()) battleInstance->screenEdge(edge, position);
        return;
    }
    if (scenarioEditor) scenarioEditor->screenEdge(edge, position);
}

void GameApp::update(uint32_t gameDeltaMs) {
    // The frame's clicks and the battle's step ask the fog with this frame's selection.
    refreshFogViewer();
    if (battleInstance && battleInstance->gameScreen) battleInstance->update(gameDeltaMs);
}

void GameApp::refreshFogViewer() {
    FogViewer& viewer = fogViewer();
    if (!battleInstance) {
        viewer = FogViewer{};
        return;
    }
    const DifficultyRow& row = difficultyRow();
    viewer.showAll = row.flag46 != 0;
    viewer.ownSideAlwaysKnown = row.flag44 != 0;
    viewer.ignoreSelectedUnitKnowledge = row.flag5 != 0;
    viewer.reportsFromSelectedUnit = row.flag5 == 0;
    viewer.selectedUnit = selectedOwnLiveUnit();
    viewer.dragBoxDrawn = interactionMode == kDragBoxMode;
    viewer.groupSelection.clear();
    for (const ForceMember* member : selectionSet.group) viewer.groupSelection.insert(member);
}

void GameApp::beforeDraw(bool, int32_t, int32_t) {
    precomputeRangeTables(false);
    precomputeSupportRangeTables(false);
    if (battleInstance) {
        battleInstance->firstFrameSetup();
        battleInstance->refreshTerrainTint();
        battleInstance->prepareView();
        selectionUpkeep();
        refreshFogViewer();
    } else {
        cursorIndex = 0;
    }

    const bool network = (isNetworkPlay() && session.activeConnection()) || (playMode() == 4 && !scenarioEditor);
    if (network) {
        session.networkBeforeDraw();
        if (session.startState == 1 && session.peerBattleBuilt) return;
    }

    switch (session.startState) {
        case 2:
            session.startState = 3;
            break;
        case 3:
            session.startState = 1;
            if (scenarioEditor) scenarioEditor->setPreview(true);
            break;
        case 4:
            session.startState = 5;
            break;
        case 5:
            advanceGameStart();
            break;
        default:
            break;
    }
}

void GameApp::afterDraw(bool, int32_t, int32_t) {
    if (textureReloadRequest) {
        if (coreSystem) TextureCache::of(coreSystem->resourceManager).purgeUnusedTextures();
        textureReloadRequest = 0;
    }
    if (battleInstance && battleInstance->gameScreen) {
        static const Battle* announcedBattle = nullptr;
        if (announcedBattle != battleInstance) {
            announcedBattle = battleInstance;
            announceScreen("battle");
        }
        closeProgressScreen(true);  // the first drawn battle frame ends the loading screen
        // The listener stands where the battle's camera drew this frame from.
        if (coreSystem && coreSystem->soundSystem && viewState.camera)
            coreSystem->soundSystem->setListener(*viewState.camera);
        battleInstance->afterDrawStep(false);
        session.lagGuardStep();
    }
}

void GameApp::setActive(bool active) {
    SoundSystem* sound = coreSystem ? coreSystem->soundSystem : nullptr;
    if (active) {
        if (sound) sound->resumeAll();
        return;
    }
    if (sound) sound->pauseAll();
    if (battleInstance) battleInstance->autoPauseCheck();
}

bool GameApp::isInputAllowed() {
    // Both host interfaces ask for the phase kind; this application answers
    // neither yet, so the default (-1) stands.
    return !(coreSystem && coreSystem->gameClockRunning && battleInstance && GameFileHost::battlePhaseKind() == 2);
}

namespace {

int32_t clampQuality(int32_t& level) {
    if (level < 0) level = 0;
    if (level > 6) level = 6;
    return level;
}

}  // namespace

int32_t GameApp::textureReduction() {
    const GraphicsQualityRow& row = graphicsQualityTable[clampQuality(options.graphicsQuality)];
    const int32_t mode = textureMode;
    if (mode == 0) return 0;
    return mode == 1 ? row.dropMode1 : row.dropOther;
}

float GameApp::textureAnisotropy() { return graphicsQualityTable[clampQuality(options.graphicsQuality)].anisotropy; }

bool GameApp::isMultisampleEnabled() { return options.multisample; }

bool GameApp::keyPressed(int32_t key, bool numpad, bool repeat) {
    keyConsumed = 1;
    if (keyCaptureActive) {
        // The key prompt of the command-binding screen takes the key.
        capturedKey = key;
        return false;
    }
    if (coreSystem && coreSystem->topWindow()) {
        if (key == ' ' && interactionMode == 9) cancelInteraction(false);
        return false;
    }
    if (battleInstance) {
        // A camera key held down acts in every frame: the held keys are kept.
        const bool keepHeld = battleInstance->handleMiscKey(key, numpad, repeat);
        if (keepHeld) keyConsumed = 0;
        // A key the camera did not take may be a command key.
        if (!keepHeld && (numpad || !cameraTookLastKey())) gameBattleKey(*this, key, numpad);
        return keepHeld;
    }
    if (scenarioEditor) {
        scenarioEditor->keyPressed(key, numpad, repeat);
        return false;
    }
    if (loadGameScreen) loadGameScreen->moveSelection(key);
    return false;
}

std::string toggleMessageText(const TextDatabase& texts, uint32_t index, uint32_t state) {
    return texts.lookup("toggle messages", int32_t(index)) + " " + texts.lookup("toggle messages", int32_t(state));
}

void GameApp::showToggleMessage(uint32_t index, uint32_t state) {
    // The timed text of the game screen exists only in a battle.
    if (!battleInstance || !coreSystem || !coreSystem->textDatabase) return;
    auto* screen = dynamic_cast<GameScreen*>(battleInstance->gameScreen);
    if (!screen) return;
    screen->showBriefText(toggleMessageText(*coreSystem->textDatabase, index, state));
}

void GameApp::optionKeyPressed(int32_t key, bool) {
    for (const OptionFlag& f : kOptionFlags) {
        if (f.key != key) continue;
        options.*f.flag = !(options.*f.flag);
        showToggleMessage(f.message, options.*f.flag ? 1 : 0);
        return;
    }
    for (const OptionStep& s : kOptionSteps) {
        if (s.key != key) continue;
        int32_t& v = options.*s.value;
        v = ((v % 3) + 3 + 1) % 3;
        showToggleMessage(s.message, v == 0 ? 0 : (v == 1 ? s.stateWord : 1));
        return;
    }
    switch (key) {
        case 'Q':
            if (battleInstance) {
                // In a battle Q passes the phase's quit command (leave the battle,
                // or back to the editor) to the control panel, which asks first.
                if (battleInstance->controlPanel && !battleInstance->endOfBattleWindow)
                    battleInstance->controlPanel->handleCommand(battleInstance->phaseRow().quitCommand);
                return;
            }
            // Outside a battle Option-Q (also the window's close request) ends the
            // program the way the menu's quit command does; otherwise the window
            // could not be closed from the main menu.
            dispatchCommand(322);
            return;
        case 'S': {
            SoundSystem* sound = coreSystem ? coreSystem->soundSystem : nullptr;
            const bool on = !(sound ? sound->soundOn != 0 : options.soundOn);
            if (sound) sound->setSoundOn(on);
            options.soundOn = on;
            showToggleMessage(2, on ? 1 : 0);
            return;
        }
        case 'M':
        case 'R': {
            // The blur and bump-mapping effects exist only over a battle's game screen.
            if (!battleInstance || !battleInstance->controlPanel || !battleInstance->gameScreen) return;
            if (coreSystem && coreSystem->topWindow()) return;
            if (key == 'M') {
                showToggleMessage(18, toggleBlurEffect(*battleInstance->gameScreen) ? 1 : 0);
                return;
            }
            const bool on = toggleBumpMapping();
            options.bumpMappingOff = !on;
            showToggleMessage(17, on ? 1 : 0);
            return;
        }
        default:
            if (battleInstance && key >= '1' && key <= '9') recallSelectionGroup(*this, key);
            return;
    }
}

void GameApp::scrollWheel(int32_t delta) {
    if (battleInstance && !endOfBattleShown()) {
        battleInstance->scrollWheel(delta);
        return;
    }
    if (loadGameScreen) loadGameScreen->scrollWheel(delta);
}
