#include "battleview/control_panel.h"

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battleview/commands/command_availability.h"
#include "battleview/commands/command_popup.h"
#include "battleview/game_screen.h"
#include "battleview/panels/battle_dialogs.h"
#include "battleview/panels/info_windows.h"
#include "journal/battle_environment.h"
#include "ui/button.h"

namespace {

// A plain filled button: the panel's pictures come with the HUD's images.
// The panel's buttons are plain coloured boxes standing in for the HUD's
// picture buttons, and act as those do on a press: a press that began on a
// button is not the start of a camera drag.
class PanelButton final : public Button {
public:
    using Button::Button;
    void mouseEvent(int code, int mx, int my, int captureState) override {
        Button::mouseEvent(code, mx, my, captureState);
        clearCameraDragOnPress(code);
    }
};

Button* panelButton(Widget* parent, int x, int y, int w, int h, int command, float r, float g, float b) {
    auto* button = new PanelButton(parent, x, y, w, h, command, false, true);
    button->setFillBackground(true);
    button->setBackgroundColor(r, g, b);
    return button;
}

}  // namespace

int32_t commandGroupOf(int32_t c) {
    if (c < 12) return 0;
    if (c < 20) return 1;
    if (c < 28) return 2;
    if (c < 34) return 3;
    return 4;
}

int32_t replaySeekMs(bool shift, bool control) { return shift ? 20000 : control ? 10000 : 5000; }

ControlPanel::ControlPanel(Widget* parent) : Widget(parent, 704, 0, 320, -1, false, true, false) {
    setFillBackground(true);
    setBackgroundColor(0.22f, 0.2f, 0.16f);
    panelButton(this, 144, 7, 100, 20, 37, 0.8f, 0.45f, 0.1f);
    for (int32_t g = 0; g < 4; ++g) groupSelectors[g] = panelButton(this, 125 + 25 * g, 134, 22, 18, 55 + g, 0.5f, 0.5f, 0.45f);
    Widget* pageArea = new Widget(this, 8, 31, 235, 101, false, true, false);
    for (int32_t g = 0; g < 4; ++g) {
        pages[g] = new Widget(pageArea, 0, 0, 235, 101, false, true, false);
        pages[g]->setVisible(g == 0);
        int32_t slot = 0;
        for (int32_t c = commandGroupStarts[g] + 1; c <= commandGroupStarts[g + 1]; ++c, ++slot) {
            const int32_t p = g == 0 && slot == 9 ? 8 : g == 0 && slot == 10 ? 5 : slot;
            const int32_t column = p % 3, row = p / 3;
            const int32_t bx = 80 * column + (c % 3 == 1 ? 0 : 1), by = 101 - 33 - 34 * row;
            commandButtons[c] = panelButton(pages[g], bx, by, 74, 30, c, 0.35f, 0.33f, 0.28f);
        }
    }
    highLevelArea = new Widget(this, 8, 37, 235, 98, false, true, false);
    highLevelArea->setFillBackground(true);
    highLevelArea->setBackgroundColor(0.0f, 0.0f, 0.0f);
    const int32_t highLevel[8][3] = {{0, 75, 40}, {0, 50, 38}, {0, 25, 39}, {0, 0, 42},
                                    {80, 75, 43}, {80, 50, 44}, {80, 25, 41}, {80, 0, 45}};
    for (const auto& h : highLevel) panelButton(highLevelArea, h[0], h[1], 76, 22, h[2], 0.8f, 0.45f, 0.1f);
    highLevelArea->setVisible(false);
    goButton = panelButton(this, 269, 44, 44, 30, 67, 0.1f, 0.7f, 0.1f);
    goButton->setVisible(false);
    replayArea = new Widget(this, 249, 81, 68, 64, false, true, false);
    replayArea->setPassEventsToParent(true);
    panelButton(replayArea, 0, 0, 36, 30, 69, 0.3f, 0.3f, 0.6f);
    panelButton(replayArea, 0, 33, 36, 30, 68, 0.2f, 0.2f, 0.5f);
    panelButton(replayArea, 40, 0, 28, 30, 70, 0.3f, 0.3f, 0.6f);
    playButton = panelButton(replayArea, 40, 33, 28, 30, 71, 0.2f, 0.6f, 0.2f);
    replayArea->setVisible(false);
    panelButton(this, 25, 135, 22, 18, 64, 0.6f, 0.6f, 0.2f);
    panelButton(this, 49, 135, 22, 18, 65, 0.7f, 0.2f, 0.2f);
    panelButton(this, 73, 135, 22, 18, 66, 0.2f, 0.5f, 0.7f);
    setTimer(-1);
}

void ControlPanel::selectGroup(int32_t g) {
    if (g < 0 || g > 3 || g == currentGroup) return;
    battleEnv().setInteractionMode(0);
    pages[currentGroup]->setVisible(false);
    currentGroup = g;
    pages[currentGroup]->setVisible(true);
}

bool ControlPanel::runCommand(int32_t command, bool flag) {
    if (command < 1 || command > 33) return false;
    highLevelArea->setVisible(false);
    selectGroup(commandGroupOf(command));
    sendCommand(command);
    (void)flag;
    return true;
}

bool ControlPanel::handleCommand(int command) {
    Battle* b = battleInstance;
    auto closeArea = [&] { highLevelArea->setVisible(false); };
    switch (command) {
        case 37:
            highLevelArea->setVisible(!highLevelArea->isShown());
            return true;
        case 38:
            closeArea();
            new ConditionsWindow();
            return true;
        case 42:
            closeArea();
            new HotkeyReferenceWindow();
            return true;
        case 46:
            closeArea();
            new PauseModeDialog();
            return true;
        case 41: case 43: case 44: case 52: case 380:
            // Leaving, ending and the peer's departure are asked first.
            closeArea();
            new BattleConfirmationDialog(command);
            return true;
        case 39: case 40: case 45:
            // The briefing and the save screen belong to the game application.
            closeArea();
            return false;
        case 55: case 56: case 57: case 58:
            closeArea();
            selectGroup(command - 55);
            return true;
        case 54: case 59: {
            closeArea();
            const int32_t next = command == 59 ? (currentGroup + 1) % 4 : (currentGroup + 3) % 4;
            if (next != currentGroup) groupSelectors[next]->press(true);
            return true;
        }
        case 64: case 65: case 66:
            return true;
        case 67:
            if (b && !b->endOfBattleWindow) b->endPhase(false);
            return true;
        case 68:
            if (b) b->replayFromTurnStart();
            return true;
        case 69: case 70: {
            const bool shift = shiftHeld && shiftHeld(), control = controlHeld && controlHeld();
            const int32_t d = replaySeekMs(shift, control);
            if (b) b->seekReplayBy(command == 69 ? -d : d);
            return true;
        }
        case 71:
            if (b) b->togglePause();
            updatePlayButtons();
            return true;
        default:
            return false;
    }
}

void ControlPanel::setGoEnabled(bool enabled) {
    goButton->setVisible(enabled);
    goButton->setEnabled(enabled);
}

void ControlPanel::showReplayControls(bool shown) { replayArea->setVisible(shown); }

void ControlPanel::updatePlayButtons() {
    const bool running = battleEnv().gameClockRunning();
    playButton->setBackgroundColor(running ? 0.2f : 0.6f, running ? 0.7f : 0.6f, 0.2f);
}

void ControlPanel::onTimer() {
    updatePlayButtons();
    CommandFacts facts;
    if (selectionFacts && selectionFacts(facts)) refreshCommands(facts);
}

void ControlPanel::refreshCommands(const CommandFacts& facts, std::vector<int32_t>* collected) {
    if (currentGroup < 0 || currentGroup > 3) return;
    for (int32_t c = commandGroupStarts[currentGroup] + 1; c <= commandGroupStarts[currentGroup + 1]; ++c) {
        const CommandState s = commandState(c, facts);
        if (Button* button = commandButtons[c]) {
            button->setVisible(s != CommandState::Hidden);
            button->setEnabled(s == CommandState::Enabled);
        }
        if (s != CommandState::Enabled) {
            auto group = commandMap.find(currentGroup);
            if (group != commandMap.end()) group->second.erase(c);
            continue;
        }
        commandMap[currentGroup][c] = commandButtons[c] ? commandButtons[c]->state : 0;
        if (collected) collected->push_back(c);
    }
}

void ControlPanel::refreshAllGroups(const CommandFacts& facts) {
    const int32_t shown = currentGroup;
    for (int32_t g = 0; g < 4; ++g) {
        currentGroup = g;
        refreshCommands(facts);
    }
    currentGroup = shown;
}

CommandPanel* ControlPanel::openCommandPopup(const CommandFacts& facts, int px, int py) {
    refreshAllGroups(facts);
    bool any = false;
    for (const auto& [group, commands] : commandMap) any = any || !commands.empty();
    if (!any) return nullptr;
    auto* popup = new CommandPanel(nullptr, true);
    popup->placeAt(px, py, commandMap);
    return popup;
}

void ControlPanel::draw() {
    Widget::draw();
    Battle* b = battleInstance;
    if (!b || b->phaseRow().kind == 0) return;
    const int32_t elapsed = b->phaseRow().replayKind != 0 ? int32_t((battleEnv().gameTime() - b->turnStart) / 1000u) : 0;
    const float white[3] = {1.0f, 1.0f, 1.0f};
    drawHudText(x + 284, y + 16, formatBattleClock(60 - elapsed), 0, white);
}
