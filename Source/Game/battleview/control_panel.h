// The control panel: the right-hand part of the battle's HUD strip. It holds
// the command-group pages, the high-level commands, the go button that ends a
// phase, the replay buttons (rewind to the turn start, rewind, fast forward,
// play) and the quick orders, and shows the time left in the battle.
#pragma once

#include <cstdint>

#include "ui/widget.h"

class Button;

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

    bool handleCommand(int command) override;
    void onTimer() override;
    void draw() override;
    // A panel command run by a hot key or the command popup (1..33; others refused).
    bool runCommand(int32_t command, bool flag);
    void setGoEnabled(bool enabled);
    void showReplayControls(bool shown);
    void updatePlayButtons();
    void selectGroup(int32_t group);

    int32_t currentGroup = 0;
    int32_t rememberedCommand = 0;
    Widget* pages[4] = {nullptr, nullptr, nullptr, nullptr};
    Widget* highLevelArea = nullptr;
    Widget* replayArea = nullptr;
    Button* goButton = nullptr;
    Button* playButton = nullptr;
    Button* groupSelectors[4] = {nullptr, nullptr, nullptr, nullptr};

    // What the panel asks of the game application (null: nothing held).
    static inline bool (*shiftHeld)() = nullptr;
    static inline bool (*controlHeld)() = nullptr;
};
