// The control panel: the right-hand part of the battle's HUD strip. It holds
// the command-group pages, the high-level commands, the go button that ends a
// phase, the replay buttons (rewind to the turn start, rewind, fast forward,
// play) and the quick orders, and shows the time left in the battle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "battleview/commands/command_popup.h"
#include "ui/widget.h"

class Button;
class ButtonGroup;
class CommandPanel;
struct CommandFacts;

// The first command number of each command group, then one past the last.
constexpr int32_t commandGroupStarts[5] = {0, 11, 19, 27, 33};
// The group of a panel command (4 for numbers beyond the last group).
int32_t commandGroupOf(int32_t command);
// The replay seek of a rewind or fast forward: 20 s with Shift, else 10 s
// with Control, else 5 s.
int32_t replaySeekMs(bool shift, bool control);

class ControlPanel : public Widget {
public:
    explicit ControlPanel(Widget* parent);
    ~ControlPanel() override;

    bool handleCommand(int command) override;
    void onTimer() override;
    void draw() override;
    // A panel command run by a hot key or the command popup (1..33; others refused).
    bool runCommand(int32_t command, bool flag);
    void setGoEnabled(bool enabled);
    void showReplayControls(bool shown);
    void updatePlayButtons();
    void blinkGo();
    void selectGroup(int32_t group);
    // Decides the state of every command of the current group for the facts,
    // shows it on the page and records the enabled ones in commandMap; each
    // enabled command is appended to collected when given.
    void refreshCommands(const CommandFacts& facts, std::vector<int32_t>* collected = nullptr);
    // Decides every group (the popup offers them all) into commandMap.
    void refreshAllGroups(const CommandFacts& facts);
    // The command popup at (x, y) when at least one command is enabled; null otherwise.
    CommandPanel* openCommandPopup(const CommandFacts& facts, int x, int y);

    int32_t currentGroup = 0;
    int32_t rememberedCommand = 0;
    Widget* pageArea = nullptr;
    Widget* pages[4] = {nullptr, nullptr, nullptr, nullptr};
    Widget* highLevelArea = nullptr;
    Widget* replayArea = nullptr;
    Button* goButton = nullptr;
    // Shown over the go button, in its place, while it blinks.
    Button* goBlinkButton = nullptr;
    // The play button of a phase that does not replay, and the two faces of
    // the replay's play button: the clock running and the clock stopped.
    Button* playButton = nullptr;
    Button* playActiveButton = nullptr;
    Button* playPausedButton = nullptr;
    Button* pauseToggle = nullptr;
    Button* haltButton = nullptr;
    Button* evadeButton = nullptr;
    Button* captionButton = nullptr;
    Button* groupSelectors[4] = {nullptr, nullptr, nullptr, nullptr};
    // Keeps the selector of the shown group selected; the panel owns it.
    std::unique_ptr<ButtonGroup> selectorGroup;
    // The button of each panel command (index = command number; 0 unused).
    Button* commandButtons[34] = {};
    CommandMap commandMap;

    // What the panel asks of the game application (null: nothing held).
    static inline bool (*shiftHeld)() = nullptr;
    static inline bool (*controlHeld)() = nullptr;
    // The facts of the current selection for the command states (null: the
    // panel leaves its buttons as they are).
    static inline bool (*selectionFacts)(CommandFacts& out) = nullptr;
};
