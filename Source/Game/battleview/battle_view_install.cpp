/*
 * Connects the battle screen, the view host and a few free callbacks to the concrete widgets and
 * the camera control. One install call fills the tables with plain functions and captureless
 * lambdas, so later calls from the battle arrive here and are passed on. Widgets come in as base
 * pointers and are cast down at run time; a widget of another type makes the call do nothing. The
 * one piece of state kept here is whether the camera took the last key.
 */
#include "battleview/battle_view_install.h"

#include "battle/battle.h"
#include "battle/combat/battle_blast_effects.h"
#include "battleview/camera/camera_control.h"
#include "battleview/control_panel.h"
#include "battleview/game_screen.h"
#include "battleview/map_label_drawing.h"
#include "battleview/hud/hud_overlay.h"
#include "battleview/panels/chat_entry_window.h"
#include "battleview/panels/soldier_view_panel.h"
#include "battleview/panels/support_panel.h"
#include "battleview/panels/support_roster.h"
#include "battleview/panels/unit_view_panel.h"

namespace {

Widget* makeBattleGameScreen(Widget* parent, int x, int y, int width, int height) {
    return new GameScreen(parent, x, y, width, height);
}

// Indexes 0 to 3 pick the dedicated panels; any other index falls through to a plain widget filled
// with a flat colour.
Widget* makeBattlePanel(int which, Widget* strip) {
    if (which == 2) return new ControlPanel(strip);
    if (which == 0) return new UnitViewPanel(strip);
    if (which == 1) return new SoldierViewPanel(strip);
    if (which == 3) return new SupportPanel(strip);
    auto* panel = new Widget(strip, 352, 0, 352, -1, false, true, false);
    panel->setFillBackground(true);
    panel->setBackgroundColor(0.18f, 0.17f, 0.14f);
    if (which == 3) panel->setVisible(false);
    return panel;
}

// The last count is accepted to fit the hook's signature and is not used.
void battleSupportIndicators(Widget* panel, uint32_t artillery, uint32_t air, uint32_t) {
    if (auto* unitView = dynamic_cast<UnitViewPanel*>(panel)) unitView->setSupportButtons(artillery, air);
}

void battlePhaseControls(Widget* panel, bool goEnabled, bool replayShown) {
    auto* controls = dynamic_cast<ControlPanel*>(panel);
    if (!controls) return;
    controls->setGoEnabled(goEnabled);
    controls->showReplayControls(replayShown);
    controls->refreshHighLevelButtons();
}

bool cameraTookKey = false;

// keyPressed sets result to true before it decides whether to take the key, so result counts only
// together with cameraTookKey. Without that test a refused key would be reported as handled.
bool battleCameraKey(int32_t key, bool& keepHeld) {
    bool result = false;
    cameraTookKey = cameraControl().keyPressed(key, keepHeld, result);
    return cameraTookKey && result;
}

void battleCameraWheel(int32_t delta) { cameraControl().scrollWheel(delta); }
void battleCameraEdge(int32_t edge, int32_t position) { cameraControl().screenEdge(edge, position); }

}  // namespace

bool cameraTookLastKey() { return cameraTookKey; }

void installBattleView() {
    battleScreenHooks.makeGameScreen = makeBattleGameScreen;
    battleScreenHooks.makePanel = makeBattlePanel;
    battleScreenHooks.phaseControls = battlePhaseControls;
    battleScreenHooks.setSupportIndicators = battleSupportIndicators;
    // The roster takes the opposite sense of this flag, so it is negated for both the asset list
    // and the window; the two must agree. The support panel is looked up when the window is made,
    // not at installation.
    battleScreenHooks.makeSupportRosterWindow = [](Widget* root, bool batteries, bool) -> Widget* {
        SupportPanel* panel = battleSupportPanel();
        return new SupportRoster(root, rosterAssetsOfSide(hudLocalSide(), !batteries), !batteries, panel);
    };
    battleScreenHooks.makeSupportTabWindow = [](Widget* root) -> Widget* { return new SupportTabWindow(root); };
    // The host's callback is tested on each call, so it may be set after installation or left
    // empty, which reads as not held.
    SupportRoster::shiftHeld = [] { return gameScreenHost.shiftHeld && gameScreenHost.shiftHeld(); };
    battleScreenHooks.setSupportPanelMode = [](Widget* panel, uint32_t mode) {
        if (auto* support = dynamic_cast<SupportPanel*>(panel)) support->open(mode);
    };
    battleScreenHooks.makeChatEntryWindow = [](Widget* gameScreen) -> Widget* { return new ChatEntryWindow(gameScreen); };
    addExplosionFlash = [](Widget* gameScreen, const Vec3& point, float chargeKg, float radius) {
        if (auto* screen = dynamic_cast<GameScreen*>(gameScreen)) screen->addFlash(point, chargeKg, radius);
    };
    // Looks the panel up afresh each time because the battle may be gone or replaced between
    // calls; with no battle or no soldier panel the answer is null.
    hudHoveredSoldier = []() -> const Soldier* {
        auto* panel = battleInstance ? dynamic_cast<SoldierViewPanel*>(battleInstance->soldierViewPanel) : nullptr;
        return panel ? panel->hoveredSoldier : nullptr;
    };
    battleViewHost.cameraKey = battleCameraKey;
    battleViewHost.cameraWheel = battleCameraWheel;
    battleViewHost.cameraEdge = battleCameraEdge;
    battleViewHost.cameraZoom = cameraZoomFactor;
    battleScreenHooks.showPauseStatus = [](Widget* screen, const std::string& text, bool opponentsRequest) {
        auto* game = dynamic_cast<GameScreen*>(screen);
        if (!game) return;
        game->showStatusLine(text);
        // The chat squawk calls the player to answer.
        constexpr int32_t kChatSquawkCue = 8;
        if (opponentsRequest && gameScreenHost.playMusicCue) gameScreenHost.playMusicCue(kChatSquawkCue, 1.0f);
    };
    uiHooks.clearCameraDrag = [] { cameraControl().clearDrags(); };
    installMapLabelDrawing();
}
