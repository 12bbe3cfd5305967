// The control panel: the right-hand part of the battle's HUD strip. It holds
// the command-group pages, the high-level commands, the go button that ends a
// phase, the replay buttons (rewind to the turn start, rewind, fast forward,
// play) and the quick orders, and shows the time left in the battle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battleview/commands/command_pages.h"
#include "battleview/commands/command_popup.h"
#include "ui/widget.h"

class Battle;
class Button;
class ButtonGroup;
class SelectionSet;
class CommandPage;
class CommandPanel;
struct CommandFacts;

// The group of a panel command (4 for numbers beyond the last group).
int32_t commandGroupOf(int32_t command);
// The replay seek of a rewind or fast forward: 20 s with Shift, else 10 s
// with Control, else 5 s.
int32_t replaySeekMs(bool shift, bool control);

// The panel's clock: the battle's time left, its absolute value as
// minutes:seconds (hours:minutes:seconds from one hour on), red once the
// battle runs over its length.
struct PanelClock {
    std::string text;
    bool overrun = false;
};
PanelClock panelClock(const Battle& battle);

// What the player is doing with the pointer, as the panel's command pages
// follow it.
struct PanelInteraction {
    uint32_t mode = 0;
    // Which area target the targeting mode (2) places: 1, 2 or 3.
    uint32_t subKind = 0;
    // The order kind of the selected waypoint of the selected own unit that
    // can act; -1 without one.
    int32_t waypointOrderKind = -1;
};
// The command whose button shows the interaction mode (0: the mode shows none).
int32_t commandOfInteraction(uint32_t mode, uint32_t subKind);

// The high-level buttons the panel offers in the current phase.
enum class HighLevelButton : int32_t { Save, Conditions, Briefing, Keys, EndBattle, Ceasefire, Quit, Campaign };
bool highLevelButtonPresent(HighLevelButton button, const Battle* battle);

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
    // The game application's cancelInteraction, or clearing the mode without it.
    void endInteraction(bool remember);
    // Shows the page of the group (hiding and clearing the old one) and
    // selects its selector; no interaction is cancelled.
    void switchToGroup(int32_t group);
    // Asks the game application for the selection and decides the command
    // buttons for it; without an own selection the page area is hidden.
    void refreshForSelection(std::vector<int32_t>* collected = nullptr);
    // Selects on the pages the command of what the player is doing.
    void syncWithInteraction();
    // Shows the high-level buttons the phase offers and hides the others.
    void refreshHighLevelButtons();
    // The pause toggle shows whether the selected own unit waits to be told.
    void refreshPauseToggle();
    // Wait (64), halt (65) or evade (66) for the selection, while orders may
    // be given outside the set-up.
    void quickOrder(int32_t command);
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
    CommandPage* pages[4] = {nullptr, nullptr, nullptr, nullptr};
    Widget* highLevelArea = nullptr;
    // The high-level buttons by HighLevelButton.
    Button* highLevelButtons[8] = {};
    // The "PAUSE" button of network play (null elsewhere): shown by the first go.
    Button* pauseButton = nullptr;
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
    // The player's interaction (null: none, mode 0).
    static inline bool (*interaction)(PanelInteraction& out) = nullptr;
    // The game application's selection (null: none).
    static inline SelectionSet* (*selectionSet)() = nullptr;
    // A campaign is being played (null: none).
    static inline bool (*campaignExists)() = nullptr;
    // Ends the player's interaction mode, closing its popup menu or support
    // panel; with remember the mode is kept for the command that follows
    // (null: the battle's interaction mode is cleared).
    static inline void (*cancelInteraction)(bool remember) = nullptr;
    // The mission's briefing (0) or its second briefing (1), and the save
    // screen of a battle (null: nothing opens).
    static inline void (*showBriefing)(int32_t which) = nullptr;
    static inline void (*openSaveScreen)() = nullptr;
};
