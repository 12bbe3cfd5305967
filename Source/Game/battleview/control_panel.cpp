/*
 * Runs the battle's control panel: the command pages, the high-level area, the quick orders, the
 * go and replay buttons and the clock. The constructor builds the widgets, and onTimer then keeps
 * polling the selection and the pointer's interaction to bring pages, button states and faces into
 * line. Unit commands 1 to 33 enter through runCommand, which presses the page's button or sends
 * the command on, while the panel's own codes are carried out by handleCommand. The enabled
 * commands are recorded in commandMap, from which openCommandPopup fills the popup. Hooks such as
 * selectionFacts and interaction may be unset and are tested before use.
 */
#include "battleview/control_panel.h"

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battleview/commands/command_availability.h"
#include "battle/phase_stage.h"
#include "battleview/commands/command_pages.h"
#include "battleview/commands/command_popup.h"
#include "battleview/game_screen.h"
#include "battleview/orders/selection_orders.h"
#include "battleview/panels/battle_dialogs.h"
#include "battleview/panels/info_windows.h"
#include "core/text/text_database.h"
#include "journal/battle_environment.h"
#include "ui/button.h"
#include "ui/image_button.h"
#include "units/unit.h"

namespace {

// The panel's font slots: labels of the plain buttons, the caption and the clock.
constexpr int kLabelFont = 3;
constexpr int kCaptionFont = 16, kClockFont = 0;
// The caption's text while the high-level area is open.
constexpr int kHighLevelCaption = 4;

std::string panelText(const char* key, int32_t index) {
    return activeTextDatabase ? activeTextDatabase->lookup(key, index) : std::string();
}

// The panel's plain buttons: a rollover face and the pressed face, no dim
// face (an unavailable one is hidden), the label in the small font.
ButtonStyle plainStyle(const char* image, std::string label = {}) {
    ButtonStyle style;
    style.imageName = image;
    style.hasRollover = 1;
    style.label = std::move(label);
    style.normalFont = kLabelFont;
    return style;
}

// The phase row the panel reads; without a battle, a battle row.
const PhaseRow* currentRow() { return battleInstance ? &battleInstance->phaseRow() : nullptr; }

// Network play that is not continuous asks for a pause with a button of its own.
bool networkTurnPlay(const PhaseRow* row) {
    // A null row counts as a battle row here, as it does in highLevelButtonPresent.
    return (!row || row->kind != 0) && battleEnv().playMode() == 4 && battleEnv().storedPlayMode() != 6;
}

}  // namespace

// The limits must agree with commandGroupStarts: 19 is the last command of group 1 and 20 the
// first of group 2. From 34 on the result is 4, which switchToGroup refuses.
int32_t commandGroupOf(int32_t c) {
    if (c < 12) return 0;
    if (c < 20) return 1;
    if (c < 28) return 2;
    if (c < 34) return 3;
    return 4;
}

// Shift wins when both keys are held.
int32_t replaySeekMs(bool shift, bool control) { return shift ? 20000 : control ? 10000 : 5000; }

PanelClock panelClock(const Battle& battle) {
    const int32_t left = battle.gameClock().leftSec;
    return {formatBattleClock(left), left < 0};
}

// The codes returned for a mode lie between 12 and 19, so such an interaction belongs to the page
// of group 1. 0 means that the mode stands for no command.
int32_t commandOfInteraction(uint32_t mode, uint32_t subKind) {
    switch (mode) {
        case 2: return subKind == 1 ? 13 : subKind == 2 ? 17 : subKind == 3 ? 19 : 12;
        case 3: return 14;
        case 4: return 18;
        case 6: return 16;
        default: return 0;
    }
}

bool highLevelButtonPresent(HighLevelButton button, const Battle* battle) {
    const PhaseRow* row = battle ? &battle->phaseRow() : nullptr;
    const bool battleRow = !row || row->kind != 0;
    switch (button) {
        case HighLevelButton::Save:
            // Saving is withheld during the set-up and in network play that is not continuous.
            // Without a battle only the play mode decides.
            return !(row && phaseStageOf(*row) == PhaseStage::Setup) &&
                   !(battleEnv().playMode() == 4 && battleEnv().storedPlayMode() != 6);
        case HighLevelButton::EndBattle:
        case HighLevelButton::Ceasefire:
            return battleRow;
        case HighLevelButton::Campaign:
            return battleRow && ControlPanel::campaignExists && ControlPanel::campaignExists();
        default:
            return true;
    }
}

ControlPanel::ControlPanel(Widget* parent)
    : Widget(parent, 704, 0, 320, -1, false, true, false), selectorGroup(std::make_unique<ButtonGroup>(false)) {
    const uint32_t mode = battleEnv().playMode();
    setBackground(mode == 0 || mode == 4 ? "control panel background rt" : "control panel background tb", 1, true);
    captionButton = new ImageButton(this, 144, 7, 37,
                                    plainStyle("medium orange button", panelText("command group selectors long", kHighLevelCaption)));
    for (int32_t g = 0; g < 4; ++g) {
        ButtonStyle style = plainStyle("command group selector", panelText("command group selectors", g));
        style.labelY = 2;
        groupSelectors[g] = new ImageRadioButton(selectorGroup.get(), false, this, 125 + 25 * g, 134, 55 + g, style);
    }
    // The selector is set without sending 55, since page 0 is the one made visible below.
    selectorGroup->selectCommand(55, false);
    pageArea = new Widget(this, 8, 31, CommandPage::kWidth, CommandPage::kHeight, false, true, false);
    for (uint32_t g = 0; g < 4; ++g) {
        pages[g] = g < 2 ? static_cast<CommandPage*>(new RadioCommandPage(pageArea, g)) : new ActionCommandPage(pageArea, g);
        pages[g]->setVisible(g == 0);
        // Indexed by command number, so that refreshCommands can read a button's state without
        // searching the page.
        for (Button* b : pages[g]->buttons) commandButtons[b->command] = b;
    }
    highLevelArea = new Widget(this, 8, 37, 235, 98, false, true, false);
    highLevelArea->setFillBackground(true);
    highLevelArea->setBackgroundColor(0.0f, 0.0f, 0.0f);
    const int32_t quitCommand = battleInstance ? battleInstance->phaseRow().quitCommand : 41;
    // Each row is x, y and command. The row order must match HighLevelButton and the text rows,
    // because refreshHighLevelButtons turns the index straight into that type.
    const int32_t highLevel[8][3] = {{0, 75, 40}, {0, 50, 38}, {0, 25, 39}, {0, 0, 42},
                                    {80, 75, 43}, {80, 50, 44}, {80, 25, quitCommand}, {80, 0, 45}};
    for (int32_t n = 0; n < 8; ++n)
        highLevelButtons[n] = new ImageButton(highLevelArea, highLevel[n][0], highLevel[n][1], highLevel[n][2],
                                              plainStyle("small orange button", panelText("high level command buttons", n)));
    // Made only for this kind of play, so pauseButton has to be tested before use. It shares the
    // place of the last high-level button and stays hidden until command 67 shows it.
    if (networkTurnPlay(currentRow())) {
        pauseButton = new ImageButton(highLevelArea, 80, 0, 46, plainStyle("small orange button", "PAUSE"));
        pauseButton->setVisible(false);
        pauseButton->setEnabled(false);
    }
    highLevelArea->setVisible(false);
    goButton = new ImageButton(this, 269, 44, 67, plainStyle("go button"));
    goButton->setVisible(false);
    // The blinking image lies on the go button and sends the same 67, so a press works whichever
    // of the two is on top.
    goBlinkButton = new ImageButton(this, 269, 44, 67, plainStyle("go button blink"));
    goBlinkButton->setVisible(false);
    replayArea = new Widget(this, 249, 81, 68, 64, false, true, false);
    replayArea->setPassEventsToParent(true);
    new ImageButton(replayArea, 0, 0, 69, plainStyle("rewind button"));
    new ImageButton(replayArea, 0, 33, 68, plainStyle("rewind full button"));
    new ImageButton(replayArea, 40, 0, 70, plainStyle("fast forward button"));
    // Three faces of one button share a place and a command; updatePlayButtons shows exactly one
    // of them.
    playButton = new ImageButton(replayArea, 40, 33, 71, plainStyle("play button"));
    playActiveButton = new ImageButton(replayArea, 40, 33, 71, plainStyle("play button active"));
    playPausedButton = new ImageButton(replayArea, 40, 33, 71, plainStyle("play button when paused"));
    replayArea->setVisible(false);
    pauseToggle = new ImageToggleButton(this, 25, 135, 64, plainStyle("pause"));
    haltButton = new ImageButton(this, 49, 135, 65, plainStyle("halt"));
    evadeButton = new ImageButton(this, 73, 135, 66, plainStyle("evade"));
    updatePlayButtons();
    refreshHighLevelButtons();
    setTimer(-1);
}

ControlPanel::~ControlPanel() = default;

// The player's own change of page, which ends the pointer's interaction. syncWithInteraction uses
// switchToGroup instead, because it follows a running interaction and must not cancel it.
void ControlPanel::selectGroup(int32_t g) {
    if (g < 0 || g > 3 || g == currentGroup) return;
    endInteraction(false);
    switchToGroup(g);
}

void ControlPanel::switchToGroup(int32_t g) {
    if (g < 0 || g > 3) return;
    if (g != currentGroup) {
        // The old page is hidden and cleared while currentGroup still points at it.
        pages[currentGroup]->setVisible(false);
        pages[currentGroup]->clearSelection();
        currentGroup = g;
        pages[currentGroup]->setVisible(true);
    }
    // Done even when the group stays the same, so that the selector buttons agree with the page
    // again.
    selectorGroup->selectCommand(55 + currentGroup, false);
}

bool ControlPanel::runCommand(int32_t command, bool flag) {
    if (command < 1 || command > 33) return false;
    highLevelArea->setVisible(false);
    switchToGroup(commandGroupOf(command));
    // The button is judged just below, so its visible and enabled flags are first brought up to
    // date for the page just switched to.
    refreshForSelection();
    // A button that takes no press (hidden or disabled for the selection)
    // still passes its command on: the game application decides whether the
    // order applies, and the set-up places a team with the movement keys.
    const Button* button = pages[currentGroup]->buttonFor(command);
    // With the flag set, the button must really be on show and open to input. Without it, its own
    // flags are enough and the press is forced, which lets the popup run a command whose page is
    // covered.
    const bool pressable = button && (flag ? button->isShown() && button->isInteractive() : button->visible && button->enabled);
    if (pressable) pages[currentGroup]->pressCommand(command, flag);
    else sendCommand(command);
    return true;
}

void ControlPanel::refreshForSelection(std::vector<int32_t>* collected) {
    CommandFacts facts;
    // Without facts the page stays as it is; it is not treated as an empty selection.
    if (!selectionFacts || !selectionFacts(facts)) return;
    // Without an own selection there are no commands to show.
    pageArea->setVisible(facts.selected != SelectedObjectKind::None);
    if (facts.selected != SelectedObjectKind::None) refreshCommands(facts, collected);
}

// Makes the page show what the pointer is doing: first the interaction's own command, then the
// selected waypoint's movement, else nothing. rememberedCommand carries the last movement shown
// over to modes 1 and 11.
void ControlPanel::syncWithInteraction() {
    PanelInteraction in;
    // An unset hook leaves the default values in force, while a hook that returns false leaves the
    // page alone.
    if (interaction && !interaction(in)) return;
    const uint32_t m = in.mode;
    auto showAndSelect = [&](int32_t c) {
        switchToGroup(commandGroupOf(c));
        pages[currentGroup]->showAndSelect(c);
    };
    if (m == 1 || m == 11) {
        // Placing waypoints again after a pause keeps the command last shown.
        if (rememberedCommand >= 1) showAndSelect(rememberedCommand);
        return;
    }
    if (const int32_t c = commandOfInteraction(m, in.subKind)) {
        showAndSelect(c);
        rememberedCommand = 0;
        return;
    }
    // Mode 8 changes neither the page nor the remembered command.
    if (m == 8) return;
    if (in.waypointOrderKind < 0) {
        // In the listed modes the page loses its selection. In the remaining ones it keeps it, but
        // the remembered command is dropped either way.
        if (m == 0 || m == 5 || m == 7 || m == 9 || m == 10) pages[currentGroup]->clearSelection();
        rememberedCommand = 0;
        return;
    }
    // The selected waypoint's movement shows on the page when that page is shown.
    const int32_t c = movementCodeOfOrderKind(uint32_t(in.waypointOrderKind));
    // A waypoint never turns the page: with group 1 shown, a movement code from 1 to 11 only
    // clears that page's selection.
    if (c == 0 || commandGroupOf(c) != currentGroup) {
        pages[currentGroup]->clearSelection();
        rememberedCommand = 0;
        return;
    }
    showAndSelect(c);
    rememberedCommand = c;
}

void ControlPanel::refreshHighLevelButtons() {
    const Battle* b = battleInstance;
    for (int32_t n = 0; n < 8; ++n) {
        const bool present = highLevelButtonPresent(HighLevelButton(n), b);
        highLevelButtons[n]->setVisible(present);
        highLevelButtons[n]->setEnabled(present);
    }
    // No quick orders while the forces are being placed.
    const bool setUp = b && phaseStageOf(b->phaseRow()) == PhaseStage::Setup;
    for (Button* quick : {pauseToggle, haltButton, evadeButton}) quick->setVisible(!setUp);
}

// Carries out 64 (wait), 65 and 66 (halt, the latter with the evading flag) on the whole selection
// set. Nothing happens without a battle or a set, while orders are refused, or during the set-up.
void ControlPanel::quickOrder(int32_t command) {
    Battle* b = battleInstance;
    SelectionSet* set = selectionSet ? selectionSet() : nullptr;
    if (!b || !set || !b->canIssueOrders()) return;
    const PhaseStage stage = phaseStageOf(b->phaseRow());
    if (stage == PhaseStage::Setup) return;
    if (command == 64) toggleWaitForSelection(*set);
    else haltSelection(*set, command == 66, stage == PhaseStage::Execution);
}

void ControlPanel::refreshPauseToggle() {
    // Any other state means that the pointer is using the button; overwriting it would take away
    // the rollover or pressed face.
    if (pauseToggle->state != kButtonNormal && pauseToggle->state != kButtonSelected) return;
    const Unit* unit = battleEnv().selectedOwnLiveUnit();
    pauseToggle->state = unit && unit->startDelay() != 0 ? kButtonSelected : kButtonNormal;
    pauseToggle->markDirty();
}

// Without the hook the mode is simply set to 0 and remember has no effect.
void ControlPanel::endInteraction(bool remember) {
    if (cancelInteraction)
        cancelInteraction(remember);
    else
        battleEnv().setInteractionMode(0);
}

bool ControlPanel::handleCommand(int command) {
    Battle* b = battleInstance;
    // Every command ends what the pointer was doing; the mode is remembered
    // so that a command passed on (face, 16) can still ask what it was.
    endInteraction(true);
    auto closeArea = [&] { highLevelArea->setVisible(false); };
    const bool battleOver = b && b->endOfBattleWindow;
    // A replayed turn of an e-mail battle shows what happened: it is not
    // the place to end the battle or to pause it.
    const bool emailReplay = b && b->phaseRow().replayKind != 0 && battleEnv().playMode() == 3;
    switch (command) {
        case 37:
            // The same command opens and closes the area, so it is the one case that must not call
            // closeArea first.
            highLevelArea->setVisible(!highLevelArea->isShown());
            return true;
        case 38:
            closeArea();
            new ConditionsWindow();
            return true;
        case 39: case 45:
            // Over the editor's preview the editor shows its own texts.
            if (showBriefing && !battleEnv().editorOpen()) showBriefing(command == 45 ? 1 : 0);
            closeArea();
            return true;
        case 40:
            if (openSaveScreen) openSaveScreen();
            closeArea();
            return true;
        case 42:
            closeArea();
            new HotkeyReferenceWindow();
            return true;
        case 46:
            if (!battleOver && !emailReplay) new PauseModeDialog();
            closeArea();
            return true;
        case 41: case 52: case 380:
            // Leaving and the peer's departure are asked first, unless the
            // battle's end already asks what comes next.
            if (!battleOver) new BattleConfirmationDialog(command);
            closeArea();
            return true;
        case 43: case 44:
            if (!battleOver && !emailReplay) new BattleConfirmationDialog(command);
            closeArea();
            return true;
        case 55: case 56: case 57: case 58:
            closeArea();
            selectGroup(command - 55);
            return true;
        case 54: case 59: {
            closeArea();
            // Adding 3 steps back by one without going negative: from group 0 it gives 3, and from
            // 3 the step forward gives 0.
            const int32_t next = command == 59 ? (currentGroup + 1) % 4 : (currentGroup + 3) % 4;
            // Pressing the selector sends 55 + next, so the change takes the same path as a click
            // on it.
            if (next != currentGroup) groupSelectors[next]->press(true);
            return true;
        }
        case 64: case 65: case 66:
            quickOrder(command);
            return true;
        case 67:
            if (b && !b->endOfBattleWindow) {
                // Tested and shown before endPhase is called, so that the row read is that of the
                // phase being ended.
                if (pauseButton && networkTurnPlay(&b->phaseRow())) {
                    pauseButton->setVisible(true);
                    pauseButton->setEnabled(true);
                }
                b->endPhase(false);
            }
            return true;
        case 68:
            if (b) b->replayFromTurnStart();
            return true;
        case 69: case 70: {
            // An unset hook counts as a key that is not held.
            const bool shift = shiftHeld && shiftHeld(), control = controlHeld && controlHeld();
            const int32_t d = replaySeekMs(shift, control);
            if (b) b->seekReplayBy(command == 69 ? -d : d);
            return true;
        }
        case 71:
            if (b) b->togglePause();
            // The play face follows at once instead of waiting for the next timer call.
            updatePlayButtons();
            return true;
        default:
            // Unit commands end up here as well: false reports them as not handled, although the
            // interaction has already been ended above.
            return false;
    }
}

void ControlPanel::setGoEnabled(bool enabled) {
    goButton->setVisible(enabled);
    goButton->setEnabled(enabled);
    // blinkGo returns early while the go button takes no input, so it would leave a lit image
    // standing. Switching on is left to blinkGo.
    if (!enabled) goBlinkButton->setVisible(false);
}

void ControlPanel::showReplayControls(bool shown) { replayArea->setVisible(shown); }

void ControlPanel::updatePlayButtons() {
    const bool replaying = battleInstance && battleInstance->phaseRow().replayKind == 1;
    const bool running = battleEnv().gameClockRunning();
    playButton->setVisible(!replaying);
    playActiveButton->setVisible(replaying && running);
    playPausedButton->setVisible(replaying && !running);
}

// The blinking go image asks for the end of the phase: shown every other half
// second while the go button can be pressed and is not under the pointer.
void ControlPanel::blinkGo() {
    Battle* b = battleInstance;
    if (!b || !goButton->isInteractive()) return;
    // Both images are tested because either may be the one under the pointer. Returning leaves the
    // picture as it is, so it does not blink away during a press.
    if (goButton->state != kButtonNormal || goBlinkButton->state != kButtonNormal) return;
    const PhaseRow& row = b->phaseRow();
    // A replay asks for the go button only once its turn is over.
    if (row.replayKind == 1 && !b->isTurnOver()) return;
    // Even half seconds are lit: 1200 ms gives 2 and shows the image, 1700 ms gives 3 and hides
    // it.
    bool on = (widgetNowMs() / 500) % 2 == 0;
    // A continuous phase asks only while its clock stands.
    if (on && row.endButton == 2) on = !battleEnv().gameClockRunning() && !b->endOfBattleWindow;
    goBlinkButton->setVisible(on);
}

void ControlPanel::onTimer() {
    // The clock that draw writes changes by itself, so the panel is repainted under the same
    // condition that draw uses for it.
    if (battleInstance && battleInstance->phaseRow().kind != 0) markDirty();
    refreshForSelection();
    syncWithInteraction();
    blinkGo();
    updatePlayButtons();
    refreshPauseToggle();
}

void ControlPanel::refreshCommands(const CommandFacts& facts, std::vector<int32_t>* collected) {
    if (currentGroup < 0 || currentGroup > 3) return;
    // The starts hold the last number before each group, so group 1 runs from 11 + 1 = 12 to 19.
    for (int32_t c = commandGroupStarts[currentGroup] + 1; c <= commandGroupStarts[currentGroup + 1]; ++c) {
        const CommandState s = commandState(c, facts);
        pages[currentGroup]->setCommandState(s, c);
        if (s != CommandState::Enabled) {
            // Only enabled commands stay in the map. find is used so that a group is not entered
            // merely to erase from it; a group emptied this way remains, and the popup dims its
            // button.
            auto group = commandMap.find(currentGroup);
            if (group != commandMap.end()) group->second.erase(c);
            continue;
        }
        // Read after setCommandState, so the popup gets the button's state as it stands after this
        // refresh.
        commandMap[currentGroup][c] = commandButtons[c] ? commandButtons[c]->state : 0;
        if (collected) collected->push_back(c);
    }
}

// refreshCommands works on currentGroup, so the member itself is moved through the groups and then
// put back. switchToGroup would not do here, as it would change the visible page and clear its
// selection.
void ControlPanel::refreshAllGroups(const CommandFacts& facts) {
    const int32_t shown = currentGroup;
    for (int32_t g = 0; g < 4; ++g) {
        currentGroup = g;
        refreshCommands(facts);
    }
    currentGroup = shown;
}

CommandPanel* ControlPanel::openCommandPopup(const CommandFacts& facts, int px, int py) {
    // The timer refreshes only the current group, so the other three may be out of date until this
    // call.
    refreshAllGroups(facts);
    bool any = false;
    // Groups can be present but empty, so the size of commandMap would not tell whether there is
    // anything to offer.
    for (const auto& [group, commands] : commandMap) any = any || !commands.empty();
    if (!any) return nullptr;
    auto* popup = new CommandPanel(nullptr, true);
    popup->placeAt(px, py, commandMap);
    return popup;
}

void ControlPanel::draw() {
    // The widget is drawn first, so that the caption and the clock lie on top of it.
    Widget::draw();
    CommandFacts facts;
    const bool selected = selectionFacts && selectionFacts(facts) && facts.selected != SelectedObjectKind::None;
    if (highLevelArea->isShown() || selected) {
        // Rows 0 to 3 of the text are the groups' names, so currentGroup serves directly as the
        // index; an open high-level area takes precedence.
        const int32_t caption = highLevelArea->isShown() ? kHighLevelCaption : currentGroup;
        drawHudText(71, 11, panelText("command group selectors long", caption), kCaptionFont, nullptr);
    }
    Battle* b = battleInstance;
    if (!b || b->phaseRow().kind == 0) return;
    const PanelClock clock = panelClock(*b);
    const float white[3] = {1.0f, 1.0f, 1.0f}, red[3] = {1.0f, 0.0f, 0.0f};
    // Time left below zero marks the clock as overrun and turns it red; exactly zero is still
    // white.
    drawHudText(284, 16, clock.text, kClockFont, clock.overrun ? red : white);
}
