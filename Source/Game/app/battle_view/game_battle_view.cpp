// The game application's side of the battle view: the camera control reads the
// core system's clock, keys and modifiers and the application's interaction
// mode; the battle screen's widgets and the camera hooks are put in place.
#include <cmath>
#include <memory>

#include "app/core_system.h"
#include "app/game_app.h"
#include "app/battle_view/game_battle_view.h"
#include "app/battle_view/game_battle_announce.h"
#include "app/battle_view/game_selection_world.h"
#include "battle/battle.h"
#include "battle/view/battle_view_contacts.h"
#include "battle/phase_table.h"
#include "battle/turns/turn_playback.h"
#include "battle/services/battle_player_hook.h"
#include "battleview/battle_view_install.h"
#include "battleview/camera/camera_control.h"
#include "battleview/commands/command_facts.h"
#include "battleview/commands/command_keys.h"
#include "battleview/commands/command_pages.h"
#include "battleview/control_panel.h"
#include "battleview/game_screen.h"
#include "battleview/hud/pointer_texts.h"
#include "battleview/hud/hud_host.h"
#include "battleview/panels/battle_dialogs.h"
#include "battleview/panels/info_windows.h"
#include "frontend/options/hotkeys_screen.h"
#include "frontend/save/save_game_screen.h"
#include "frontend/progress/load_progress_screen.h"
#include "battleview/markers/marker_objects.h"
#include "battleview/markers/unit_markers.h"
#include "battleview/selection/selection_groups.h"
#include "units/team/team.h"
#include "battle/fog/fog_of_war.h"
#include "core/time/clock.h"
#include "app/pick_result.h"
#include "core/text/text_database.h"
#include "units/unit.h"
#include "core/io/stream.h"
#include "editor/scenario_editor.h"
#include "scenario/campaign_script.h"
#include "scenario/mission_tables.h"

namespace {

// The queries answered from the core system have a fallback for when there is none: no time
// passes, no key is held, no window is open and the screen counts as 1024 by 768.
class GameCameraInput final : public CameraInput {
public:
    explicit GameCameraInput(GameApp& a) : app(a) {}
    uint32_t frameDeltaMs() const override { return coreSystem ? coreSystem->frameDeltaMs : 0; }
    uint32_t nowMs() const override { return coreSystem ? coreSystem->nowMs : 0; }
    bool isKeyDown(int32_t key) const override { return coreSystem && coreSystem->isKeyDown(key); }
    bool optionHeld() const override { return coreSystem && coreSystem->optionDown; }
    bool shiftHeld() const override { return coreSystem && coreSystem->shiftDown; }
    bool controlHeld() const override { return coreSystem && coreSystem->controlDown; }
    bool windowOpenAbove() const override { return coreSystem && coreSystem->topWindow(); }
    // Looks the binding up under the text key of one of three configurations. An index outside 0
    // to 2, a missing text database or a blank entry falls through to the base class's text.
    std::string cameraKeyText(int32_t configuration, int32_t k) const override {
        static const char* const kKeys[3] = {"camera keys", "camera keys rts", "camera keys fps"};
        const TextDatabase* texts = coreSystem ? coreSystem->textDatabase : nullptr;
        if (texts && configuration >= 0 && configuration < 3) {
            const std::string& text = texts->lookup(kKeys[configuration], k);
            // A table without the key yields blanks: the built-in bindings stand.
            if (!text.empty() && text[0] != ' ') return text;
        }
        return CameraInput::cameraKeyText(configuration, k);
    }
    int32_t interactionMode() const override { return int32_t(app.interactionMode); }
    void setInteractionMode(int32_t mode) override {
        // The release of a box drag: what the box covers is selected.
        if (app.interactionMode == 7 && mode == 0) app.finishDragBox();
        // Written last, so finishDragBox still runs in mode 7, and whatever mode it leaves behind
        // is replaced by the requested one.
        app.interactionMode = uint32_t(mode);
    }
    void beginBoxSelection() override { app.beginDragBox(); }
    void beginWaypointDrag() override { app.beginWaypointDrag(); }
    void finishWaypointDrag() override {
        // The release ends the drag as a click at the last point.
        app.lastPick.kind = 2;
        // dragSelectedWaypoint takes no argument, so the kind has to be changed in lastPick before
        // the call; the point stays where the last pick left it.
        app.dragSelectedWaypoint();
    }
    int32_t screenWidth() const override { return coreSystem ? coreSystem->screenWidth : 1024; }
    int32_t screenHeight() const override { return coreSystem ? coreSystem->screenHeight : 768; }

private:
    GameApp& app;
};

// The battle's keys as the game application answers them.
class GameBattleKeys final : public BattleKeyHost {
public:
    explicit GameBattleKeys(GameApp& a) : app(a) {}
    uint32_t interactionMode() const override { return app.interactionMode; }
    void cancelInteraction() override { app.cancelInteraction(false); }
    bool takesOrders() const override { return battleTakesOrders(battleInstance); }
    bool endOfBattleWindow() const override { return battleInstance && battleInstance->endOfBattleWindow; }
    bool supportPanelOpen() const override { return battleInstance && battleInstance->isSupportPanelOpen(); }
    // -1 means there is no group to report: either no battle is running or its panel widget is not
    // a ControlPanel.
    int32_t currentCommandGroup() const override {
        const ControlPanel* panel = battleInstance ? dynamic_cast<ControlPanel*>(battleInstance->controlPanel) : nullptr;
        return panel ? panel->currentGroup : -1;
    }
    const TextDatabase* texts() const override { return coreSystem ? coreSystem->textDatabase : nullptr; }
    void openCommandPopup() override { app.openCommandPopup(); }
    void handleCommand(int32_t code) override { app.handleCommand(code); }
    // runCommand exists on the concrete ControlPanel, hence the cast; panelCommand below goes
    // through handleCommand and so works with whatever widget stands in controlPanel.
    void runPanelCommand(int32_t command) override {
        if (auto* panel = battleInstance ? dynamic_cast<ControlPanel*>(battleInstance->controlPanel) : nullptr)
            panel->runCommand(command, true);
    }
    void panelCommand(int32_t code) override {
        if (battleInstance && battleInstance->controlPanel) battleInstance->controlPanel->handleCommand(code);
    }
    void cycleSelection(bool previous) override { app.cycleSelection(previous); }
    void toggleFollow() override { app.toggleFollow(); }
    bool controlHeld() const override { return coreSystem && coreSystem->controlDown; }
    // Collects the facts chooseSelectionGroup decides on and stores its choice under the digit.
    // With nothing selected the facts come out null or false and the choice is still asked for. A
    // refused choice returns false and leaves the group already stored under that digit untouched.
    bool storeSelectionGroup(int32_t digitKey) override {
        ForceMember* selected = app.selectionSet.selection;
        Unit* unit = selected ? selected->asUnit() : nullptr;
        const bool activeOwnUnit = unit && unit->tag.side == app.files.localSide && unit->isActive();
        Team* team = unit ? unit->asTeam() : nullptr;
        const bool heads = team && team->isFormationHeadquarters(false);
        SelectionGroupChoice choice =
            chooseSelectionGroup(selected, activeOwnUnit, heads, app.difficultyRow().level, app.selectionSet.group);
        if (!choice.stored) return false;
        selectionGroups().store(digitKey, std::move(choice.members));
        return true;
    }
    void showBriefText(const std::string& text) override {
        if (auto* screen = battleInstance ? dynamic_cast<GameScreen*>(battleInstance->gameScreen) : nullptr)
            screen->showBriefText(text);
    }
    int32_t renderingSetting() const override { return app.options.detailLevel; }
    void setRenderingSetting(int32_t value) override { app.options.detailLevel = value; }
    // False once answerPauseRequest has set resumePending, and also while the battle is waiting
    // for the peer.
    bool pauseRequestWaiting() const override {
        const Battle* b = battleInstance;
        return b && !b->resumePending && !b->awaitingPeer;
    }
    // Only records the answer in the battle; the pause itself is not started or ended here.
    // Setting resumePending also makes pauseRequestWaiting false, so the next key is not taken as
    // a second answer.
    void answerPauseRequest(bool accept) override {
        if (!battleInstance) return;
        battleInstance->resumePending = 1;
        battleInstance->pauseState.pauseAnswer = accept ? 1 : 0;
    }
    uint32_t activePauseMode() const override { return battleInstance ? battleInstance->appliedPauseMode : 0; }
    bool following() const override { return app.followCamera.followed != nullptr; }
    // Asked separately from endOfBattleWindow because the window can exist while hidden;
    // showEndOfBattleWindowAgain makes that same window visible instead of building a new one.
    bool endOfBattleWindowShown() const override {
        return battleInstance && battleInstance->endOfBattleWindow && battleInstance->endOfBattleWindow->isShown();
    }
    void showEndOfBattleWindowAgain() override {
        if (!battleInstance || !battleInstance->endOfBattleWindow) return;
        battleInstance->closeSupportPanel();
        battleInstance->endOfBattleWindow->setVisible(true);
    }
    void setPauseCaptionHidden(bool hidden) override {
        if (auto* screen = battleInstance ? dynamic_cast<GameScreen*>(battleInstance->gameScreen) : nullptr)
            screen->hud.pauseCaptionHidden = hidden;
    }
    int32_t phaseKind() const override { return battleInstance ? battleInstance->phaseRow().kind : -1; }
    bool editorOpen() const override { return scenarioEditor != nullptr; }
    bool phaseAllowsPause() const override { return battleInstance && battleInstance->phaseRow().pauseToggle; }
    void togglePause() override {
        if (!battleInstance) return;
        battleInstance->togglePause();
        // The pause was toggled from a key and not from the panel, so the panel's play buttons
        // have to be brought into step here.
        if (auto* panel = dynamic_cast<ControlPanel*>(battleInstance->controlPanel)) panel->updatePlayButtons();
    }
    bool shiftHeld() const override { return coreSystem && coreSystem->shiftDown; }
    // The remembered unit may have changed since it was selected. It is taken only while it is
    // active and on the local side; otherwise the present selection stays as it is.
    void reselectPrevious() override {
        ForceMember* previous = app.selectionSet.previousSelection;
        Unit* unit = previous ? previous->asUnit() : nullptr;
        if (unit && unit->tag.side == app.files.localSide && unit->isActive()) app.selectAndFrameUnit(unit);
    }

private:
    // gameBattleKey builds this object anew for each key, so nothing can be remembered in it from
    // one key to the next; lasting state belongs in the application or the battle.
    GameApp& app;
};

// The selection and the difficulty row as the battle's units ask for them.
class GamePlayerHook final : public BattlePlayerHook {
public:
    explicit GamePlayerHook(GameApp& a) : app(a) {}
    int32_t selectedWaypointIndex() const override { return app.selectedWaypointIndex; }
    void setSelectedWaypointIndex(int32_t index) override { app.selectedWaypointIndex = index; }
    const Unit* selectedUnit() const override {
        return app.selectionSet.selection ? app.selectionSet.selection->asUnit() : nullptr;
    }
    // Takes a member out of the selection set, the stored digit groups and the follow camera, the
    // three places here that refer to members by pointer. A null member is ignored.
    void forgetSelected(const ForceMember* member) override {
        if (!member) return;
        // Read before deselect changes the selection. The waypoint index counts within the
        // selected unit's route, so it is reset only when that unit is the one forgotten, not when
        // another member of the group goes.
        const bool wasSelected = app.selectionSet.selection == member;
        app.selectionSet.deselect(member);
        selectionGroups().forget(member);
        if (wasSelected) app.selectedWaypointIndex = -1;
        if (app.followCamera.followed && static_cast<const ForceMember*>(app.followCamera.followed) == member)
            app.followCamera.stop();
    }
    bool ordersWhilePaused() const override { return app.difficultyRow().flag7 != 0; }
    void unitClicked(Unit& unit) override { app.objectClicked(&unit); }

private:
    GameApp& app;
};

// These objects are owned here, while the battle view gets only raw pointers to them, so a pointer
// has to be withdrawn before its object is reset. The camera input and the player hook keep a
// reference to the application, which must outlive them.
std::unique_ptr<GameCameraInput> gameCameraInput;
std::unique_ptr<GamePlayerHook> gamePlayerHook;
std::unique_ptr<GameSelectionWorld> gameSelectionWorld;

// An own or enemy unit knows of another when one of the other's men is among
// its contacts; members that are not units know of nobody.
bool unitKnowsOf(const ForceMember& observer, const ForceMember& target) {
    // The const is cast away only to reach asUnit. The order of the two matters below: the
    // observer is asked about the target's men, not the other way round.
    Unit* a = const_cast<ForceMember&>(observer).asUnit();
    Unit* b = const_cast<ForceMember&>(target).asUnit();
    return a && b && a->firstVisibleMember(b) != nullptr;
}

// Fills the marker layer's view of the application and returns false, with the output untouched,
// when there is no application or no battle. The announcement, which expects one call a frame, is
// carried by this hook. The group is handed over as a pointer into the selection set, not as a
// copy.
bool gameMarkerView(UnitMarkerView& out) {
    if (!gameApp || !battleInstance) return false;
    announceBattleView(*gameApp);
    out.localSide = gameApp->files.localSide;
    out.selection = gameApp->selectionSet.selection;
    out.group = &gameApp->selectionSet.group;
    out.inspectEnemyUnits = fogViewer().showAll;
    // Enemy kinds show under the difficulty row's flag11, and on any difficulty as soon as the
    // end-of-battle window exists, even while it is hidden.
    out.revealEnemyKinds = gameApp->difficultyRow().flag11 != 0 || battleInstance->endOfBattleWindow != nullptr;
    out.iconMode = gameApp->options.iconMode;
    out.dragBox = gameApp->interactionMode == 7;
    out.wallMs = coreClock.nowMs;
    out.knows = unitKnowsOf;
    return true;
}

// Gives a point only in interaction mode 2 and when the last pick hit the ground; otherwise the
// output is not written and must not be read.
bool gameTargetPointer(Vec3& out) {
    if (!gameApp || gameApp->interactionMode != 2 || !gameApp->lastPick.groundHit) return false;
    out = gameApp->lastPick.point;
    return true;
}

bool coreShiftHeld() { return coreSystem && coreSystem->shiftDown; }
bool coreControlHeld() { return coreSystem && coreSystem->controlDown; }

// A pick of the game screen as the game application takes it.
// While an order waits for its point, the pointer says what a click will do
// and how far the point lies from the selected unit.
void showPointerTexts(const MousePick& pick) {
    auto* screen = battleInstance ? dynamic_cast<GameScreen*>(battleInstance->gameScreen) : nullptr;
    if (!screen || !gameApp) return;
    // The text depends on the mode, the movement code and whether the pointer is over the map.
    // With no text for them, the screen's hover fields are left alone.
    const int32_t text = pointerTextForMode(gameApp->interactionMode, gameApp->movementCode, 0, pick.onMap);
    if (text == pointer_text::kNone) return;
    screen->mouseTextIndex = text;
    if (const Unit* unit = gameApp->selectedOwnLiveUnit()) {
        Vec3 from;
        unit->position(from, false);
        // Measured on the map plane without the height: a unit at 10, 20 and a point at 13, 24 are
        // 5 apart, whatever the slope between them.
        screen->hoverDistance = std::hypot(pick.point.x - from.x, pick.point.y - from.y);
    }
}

// Turns a pick of the game screen into the application's PickResult. The order counts: the drag
// box follows the pointer first, then a dragged waypoint, then onPick handles the pick, and the
// pointer texts come last so that they describe the mode onPick leaves.
void handleBattlePick(const MousePick& pick) {
    if (!gameApp) return;
    if (gameApp->interactionMode == 7) gameApp->trackDragBox(pick.x, pick.y);
    PickResult r;
    switch (pick.code) {
        // Code 0 stays kind 0 only when a point was found. Codes 2 to 5 keep their number and the
        // rest become kind 1, so code 0 without a point and code 9 both give 1.
        case 0: r.kind = pick.pointFound ? 0 : 1; break;
        case 2: r.kind = 2; break;
        case 3: r.kind = 3; break;
        case 4: r.kind = 4; break;
        case 5: r.kind = 5; break;
        default: r.kind = 1; break;
    }
    r.screenX = pick.x;
    r.screenY = pick.y;
    r.shiftDown = pick.shift;
    r.controlDown = pick.control;
    r.groundHit = pick.onMap;
    r.secondPointValid = pick.onMap;
    // The screen supplies a single point, so it serves as both points, and onMap above serves as
    // both validity flags.
    r.point = r.secondPoint = pick.point;
    r.object = pick.object;
    // A dragged waypoint follows every pick on the map before the pick is handled.
    if (gameApp->interactionMode == 11 && r.kind == 0) {
        // The drag works from lastPick, so the new pick has to be stored there first; otherwise
        // the waypoint would trail one pick behind the pointer.
        gameApp->lastPick = r;
        gameApp->dragSelectedWaypoint();
    }
    gameApp->onPick(r);
    showPointerTexts(pick);
}

// The HUD's questions answered by the game application.
void installGameHudHost() {
    // The battle's key-capture window shares the command-binding screen's flags.
    keyCaptureState = KeyCaptureState{&keyCaptureActive, &capturedKey};
    // The icon mode shows the contact icons in its modes 1 and 2 (and the unit
    // markers only in 2).
    contactViewHost.contactIconsShown = [] { return !gameApp || gameApp->options.iconMode != 0; };
    // Hidden enemies are marked where last seen on the four easier levels only.
    contactViewHost.marksHiddenContacts = [] { return !gameApp || gameApp->difficultyRow().level <= 3; };
    // A clicked contact icon is a click on the ground it stands over.
    contactViewHost.contactPicked = [] {
        if (gameApp) gameApp->handleCommand(118);
    };
    // Returns a selected unit of either side, or null for an object that is not a unit. Code that
    // acts on orders uses selectedOwnLiveUnit instead.
    hudHost.selectedUnit = []() -> Unit* {
        return gameApp && gameApp->selectionSet.selection ? gameApp->selectionSet.selection->asUnit() : nullptr;
    };
    hudHost.selectedVehicle = []() -> Vehicle* {
        return gameApp && gameApp->selectionSet.selection ? gameApp->selectionSet.selection->asVehicle() : nullptr;
    };
    hudHost.localSide = []() -> uint32_t { return gameApp ? gameApp->files.localSide : 0; };
    hudHost.viewRights = [] {
        HudViewRights r;
        r.inspectEnemyUnits = fogViewer().showAll;
        // The fog viewer's showAll decides these rights together with inspectEnemyUnits; the HUD
        // is given either the whole set or none of it.
        r.revealEnemyUnitBox = r.revealEnemySoldiers = r.revealEnemySuppression = r.revealEnemyVehicleState =
            r.inspectEnemyUnits;
        return r;
    };
    hudHost.interactionMode = []() -> uint32_t { return gameApp ? gameApp->interactionMode : 0; };
    // A negative start x means that no box is being dragged. The corners are kept in display
    // pixels and given relative to the game screen: a start x of 300 with the screen at 20 gives
    // 280. They are not sorted, so the end may be smaller than the start.
    hudHost.dragBox = [](int32_t out[4]) {
        if (!gameApp || gameApp->dragBoxStart[0] < 0 || !battleInstance || !battleInstance->gameScreen) return false;
        const Widget* screen = battleInstance->gameScreen;
        out[0] = gameApp->dragBoxStart[0] - screen->x;
        out[1] = gameApp->dragBoxStart[1] - screen->y;
        out[2] = gameApp->dragBoxEnd[0] - screen->x;
        out[3] = gameApp->dragBoxEnd[1] - screen->y;
        return true;
    };
    hudHost.selectAndFollow = [](Unit* unit) {
        if (!gameApp || !unit) return;
        gameApp->selectAndFrameUnit(unit);
        gameApp->followCamera.follow(unit);
    };
    // 0 means no unit is followed, 1 that one is followed, and 2 that the camera also turns with
    // it.
    hudHost.followState = []() -> uint32_t {
        if (!gameApp || !gameApp->followCamera.followed) return 0;
        return gameApp->followCamera.turnWithUnit ? 2 : 1;
    };
    hudHost.playMode = []() -> uint32_t { return gameApp ? uint32_t(gameApp->options.playMode) : 0; };
    // True only for the side that joined a connected game, and only in phases whose row sets
    // lagGuard.
    hudHost.isPauseClient = [] {
        return gameApp && gameApp->session.hasConnection() && !gameApp->session.isHost() && battleInstance &&
               battleInstance->phaseRow().lagGuard;
    };
    hudHost.sendNetMessage = [](uint16_t code, const std::vector<uint8_t>& payload, bool urgent) {
        if (!gameApp) return;
        // A message without content is sent with a null stream, not with an empty one.
        if (payload.empty()) {
            gameApp->session.sendNetMessage(code, nullptr, urgent);
            return;
        }
        MemoryStream stream(uint32_t(payload.size()));
        stream.write(payload.data(), uint32_t(payload.size()));
        // Writing leaves the position behind the last byte, so without this the send would start
        // reading at the end. The stream is local and is gone when this function returns.
        stream.rewind();
        gameApp->session.sendNetMessage(code, &stream, urgent);
    };
}

// The pause and the end of a battle as the dialogs ask for them. A game on
// one computer has nobody to wait for: the pause it asks for is in force at
// once, and its window offers the way back.
bool gameOnOneComputer() { return gameApp && gameApp->options.playMode <= 1; }

// Puts the requested pause in force. On one computer the requested mode is copied straight to the
// applied one; a network game leaves that to the battle's acceptPauseRequest. Besides the dialogs,
// showPauseRequestStatus below calls this directly when there is no peer to ask.
void acceptBattlePause() {
    Battle* b = battleInstance;
    if (!b) return;
    if (gameOnOneComputer()) {
        b->appliedPauseMode = b->pauseMode;
        b->setPaused(false);
    } else {
        b->acceptPauseRequest();
    }
    // A battle that already has its end-of-battle window gets no pause window as well.
    if (!b->endOfBattleWindow) new InternetPlayWindow(b->gameScreen);
}

// Ends the pause; a network game ends it through the battle's handshake, which
// waits while a side still asks for the pause unless forced, and tells the peer.
void endBattlePause(bool notify, bool force) {
    Battle* b = battleInstance;
    if (!b) return;
    if (!gameOnOneComputer()) {
        if (force) b->forceResumeAfterPause(notify);
        else b->resumeAfterPause(notify);
        return;
    }
    // With nobody to agree with, the requested mode, the applied mode and both handshake slots are
    // cleared together, so nothing of the old request is left to be taken for a new one.
    b->appliedPauseMode = b->pauseMode = 0;
    b->handshakeState[0] = b->handshakeState[1] = 0;
    // A phase whose row has no running clock is left as it stands.
    if (b->phaseRow().clockRuns) b->setPaused(true);
}
// The dialog hooks pass only notify, so these two functions fix the force argument for them.
void resumeBattleAfterPause(bool notify) { endBattlePause(notify, false); }
void forceResumeBattleAfterPause(bool notify) { endBattlePause(notify, true); }

void installGameDialogHost() {
    // The argument is not used. On one computer the request is accepted on the spot and no status
    // is shown; a network game shows it and waits for the other side.
    battleDialogHost.showPauseRequestStatus = [](bool) {
        Battle* b = battleInstance;
        auto* screen = b ? dynamic_cast<GameScreen*>(b->gameScreen) : nullptr;
        if (!screen || !gameApp) return;
        if (gameOnOneComputer()) {
            acceptBattlePause();
            return;
        }
        b->showPauseRequestStatus(true);
    };
    battleDialogHost.acceptPauseRequest = acceptBattlePause;
    battleDialogHost.resumeAfterPause = resumeBattleAfterPause;
    battleDialogHost.forceResumeAfterPause = forceResumeBattleAfterPause;
    battleDialogHost.clearSelection = [] {
        if (!gameApp) return;
        // The index counts within the selected unit's waypoints and means nothing once the
        // selection is gone.
        gameApp->selectedWaypointIndex = -1;
        gameApp->select(nullptr);
    };
    battleDialogHost.leaveBattle = [] {
        if (!gameApp) return;
        // Through the network session's side of the game application, which leaves a battle the same way.
        static_cast<NetSessionHost&>(*gameApp).deleteBattle();
        gameApp->showMainMenu();
    };
    // This copies the function assigned just above, so leaveBattle has to be set first, and
    // assigning it anew later would not change peerLeftQuit.
    battleDialogHost.peerLeftQuit = battleDialogHost.leaveBattle;
    hudPauseHost.forceResumeAfterPause = forceResumeBattleAfterPause;
}

// The progress bar of a turn being computed stands alone on the screen: the
// game screen and the HUD strip are hidden until the turn is done.
std::unique_ptr<ActionProgressView> turnProgressView;

// Does nothing without a battle and skips a widget that is absent, so closing the progress display
// is harmless after the battle has gone.
void showBattleScreens(bool shown) {
    if (!battleInstance) return;
    if (battleInstance->gameScreen) battleInstance->gameScreen->setVisible(shown);
    if (battleInstance->hudStrip) battleInstance->hudStrip->setVisible(shown);
}

// The three hooks share turnProgressView: open creates it, update steps it and close destroys it.
// An update outside an open display does nothing, and a second open replaces the view.
void installTurnProgressDisplay() {
    turnProgressDisplay.open = [](uint32_t start, uint32_t end) {
        showBattleScreens(false);
        turnProgressView = std::make_unique<ActionProgressView>(start, end);
    };
    turnProgressDisplay.update = [] {
        if (turnProgressView) turnProgressView->update();
    };
    turnProgressDisplay.close = [] {
        // The bar is destroyed before the battle screens return, so the two are not shown
        // together.
        turnProgressView.reset();
        showBattleScreens(true);
    };
}

}  // namespace

// Connects the battle view to the application; uninstallGameBattleView is the counterpart. The
// hooks read the global gameApp, while the three owned objects are built on the argument, so both
// should be the same application.
void installGameBattleView(GameApp& app) {
    installTurnProgressDisplay();
    installGameDialogHost();
    installGameHudHost();
    // Stored groups hold plain member pointers, which must not be carried over into another
    // battle.
    selectionGroups().clear();
    installBattleView();
    gameCameraInput = std::make_unique<GameCameraInput>(app);
    installCameraInput(gameCameraInput.get());
    gameSelectionWorld = std::make_unique<GameSelectionWorld>(app);
    installSelectionWorld(gameSelectionWorld.get());
    gamePlayerHook = std::make_unique<GamePlayerHook>(app);
    installBattlePlayerHook(gamePlayerHook.get());
    gameScreenHost.shiftHeld = coreShiftHeld;
    gameScreenHost.controlHeld = coreControlHeld;
    ControlPanel::shiftHeld = coreShiftHeld;
    ControlPanel::controlHeld = coreControlHeld;
    // False tells the panel that there is no application to ask, and the facts are then left
    // unwritten.
    ControlPanel::selectionFacts = [](CommandFacts& out) {
        if (!gameApp) return false;
        gatherCommandFacts(gameApp->selectionSet.selection, !gameApp->selectionSet.group.empty(),
                           gameApp->selectedWaypointIndex, out);
        return true;
    };
    ControlPanel::interaction = [](PanelInteraction& out) {
        if (!gameApp) return false;
        out.mode = gameApp->interactionMode;
        out.subKind = gameApp->targetVariant;
        const Unit* unit = gameApp->selectedOwnLiveUnit();
        const int32_t w = gameApp->selectedWaypointIndex;
        // The index may be -1 or beyond the end of this unit's route, so it is checked before use.
        // With three waypoints, index 2 gives the last one's kind and index 3 gives -1, the value
        // for no waypoint.
        out.waypointOrderKind = unit && w >= 0 && size_t(w) < unit->waypoints.size() ? int32_t(unit->waypoints[size_t(w)].kind) : -1;
        return true;
    };
    ControlPanel::campaignExists = [] { return currentCampaign != nullptr; };
    ControlPanel::cancelInteraction = [](bool remember) {
        if (gameApp) gameApp->cancelInteraction(remember);
    };
    ControlPanel::showBriefing = [](int32_t which) {
        if (gameApp) gameApp->showBriefing(which != 0);
    };
    ControlPanel::openSaveScreen = [] { new SaveGameScreen(false, false); };
    ControlPanel::selectionSet = []() -> SelectionSet* { return gameApp ? &gameApp->selectionSet : nullptr; };
    ActionCommandPage::selectedUnit = []() -> const Unit* {
        return gameApp && gameApp->selectionSet.selection ? gameApp->selectionSet.selection->asUnit() : nullptr;
    };
    battleViewHost.cameraShakeSetting = [] { return gameApp ? gameApp->options.cameraShake : 2; };
    battleViewHost.forceSideGroup = forceSideGroup;
    battleViewHost.forceVariantTag = forceVariantTag;
    gameScreenHost.handleBattleMouse = handleBattlePick;
    gameScreenHost.pointOrderMode = [] { return gameApp && gameApp->isPointOrderMode(); };
    // When the first test fails, the waypoint index is not written either, so the caller may read
    // it only with a unit returned. Unlike the HUD's selectedUnit, this answers with an own live
    // unit only.
    gameScreenHost.pathUnit = [](int32_t* selectedWaypoint) -> Unit* {
        // A replayed turn shows what happened, not the orders.
        if (!gameApp || !battleInstance || battleInstance->phaseRow().replayKind == 1) return nullptr;
        *selectedWaypoint = gameApp->selectedWaypointIndex;
        return gameApp->selectedOwnLiveUnit();
    };
    gameScreenHost.markerView = gameMarkerView;
    gameScreenHost.targetPointer = gameTargetPointer;
    markerClickHost.unitClicked = [](ForceMember& m) {
        if (gameApp) gameApp->objectClicked(m.asUnit());
    };
    // A marker click changes the selected waypoint in mode 0 alone; in the other modes the index
    // stays as it was.
    markerClickHost.waypointPicked = [](int32_t index) {
        if (gameApp && gameApp->interactionMode == 0) gameApp->selectedWaypointIndex = index;
    };
    gameScreenHost.setLensFlareTarget = [](Widget* view) {
        if (coreSystem) coreSystem->setLensFlareTarget(view);
    };
    gameScreenHost.playMusicCue = [](int32_t cue, float gain) {
        if (gameApp) gameApp->playMusic(uint32_t(cue), false, true, gain);
    };
}

bool gameBattleKey(GameApp& app, int32_t key, bool numpad) {
    GameBattleKeys keys(app);
    return handleBattleKey(key, numpad, keys);
}

// An unknown digit or an empty group leaves the current selection as it is.
void recallSelectionGroup(GameApp& app, int32_t digitKey) {
    const std::vector<ForceMember*>* members = selectionGroups().find(digitKey);
    if (!members || members->empty()) return;
    // The first stored member becomes the selection and the others the group: of A, B and C, A is
    // selected and B and C are grouped. The group is cleared after select, so nothing select
    // leaves there mixes with the recalled members.
    app.select(members->front());
    app.selectionSet.group.clear();
    for (size_t i = 1; i < members->size(); ++i) app.selectionSet.group.insert((*members)[i]);
}

void uninstallGameBattleView() {
    selectionGroups().clear();
    hudHost = HudHost{};
    battleDialogHost = BattleDialogHost{};
    hudPauseHost = HudPauseHost{};
    // The remaining gameScreenHost hooks stay set; they test gameApp or coreSystem themselves
    // before using it.
    gameScreenHost.markerView = nullptr;
    gameScreenHost.targetPointer = nullptr;
    markerClickHost = MarkerClickHost{};
    // Here and for the two objects below, the installed pointer is set to null before its object
    // is destroyed, so the battle view is not left holding a pointer to a dead object.
    installCameraInput(nullptr);
    gameCameraInput.reset();
    installSelectionWorld(nullptr);
    gameSelectionWorld.reset();
    installBattlePlayerHook(nullptr);
    gamePlayerHook.reset();
}
