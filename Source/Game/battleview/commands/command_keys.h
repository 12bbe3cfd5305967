// The battle's keys after the camera's: the command popup (Space), taking back
// the last waypoint (Backspace), the control panel's group keys, and the
// chat line's keys (open, Return sends), and the
// command hot keys, direct ("command keys direct": one key per command) or by
// position in the current group (the keypad digits, or "command keys default").
#pragma once

#include <cstdint>
#include <string>

class ChatEntryWindow;
class TextDatabase;

// Key codes as the key dispatch delivers them.
constexpr int32_t kKeyBackspace = 8, kKeyTab = 9, kKeyReturn = 13, kKeyEscape = 27, kKeySpace = 32,
                  kKeyDelete = 127, kKeyF5 = 260, kKeyF12 = 267;

// Digit d (1..9) of a group's keypad layout: 7 8 9 the first row, 1 2 3 the last.
extern const int32_t keypadCommandOffset[9];
extern const int32_t commandGroupFirst[4];
extern const int32_t commandGroupLast[4];

// The command index 1..33 a key stands for in the current command group
// (15 for Delete), or 0. Without texts only Delete and the keypad digits bind.
int32_t commandIndexForKey(int32_t key, bool numpad, int32_t currentGroup, const TextDatabase* texts,
                           bool endOfBattleWindow);

// What the keys act on.
class BattleKeyHost {
public:
    virtual ~BattleKeyHost() = default;
    virtual uint32_t interactionMode() const = 0;
    virtual void cancelInteraction() = 0;
    // The player may give orders now (and no end-of-battle window is open).
    virtual bool takesOrders() const = 0;
    virtual bool endOfBattleWindow() const { return false; }
    virtual bool supportPanelOpen() const { return false; }
    virtual int32_t currentCommandGroup() const = 0;
    virtual const TextDatabase* texts() const { return nullptr; }
    // Opens the command popup at the pointer.
    virtual void openCommandPopup() = 0;
    virtual void handleCommand(int32_t code) = 0;
    // A command of the control panel pressed as a click would be (refused while
    // its button is hidden, disabled or under a window); the panel's own codes.
    virtual void runPanelCommand(int32_t command) = 0;
    virtual void panelCommand(int32_t code) = 0;
    // Selects the previous (true) or next unit of the cycle and brings it into view.
    virtual void cycleSelection(bool previous) { (void)previous; }
    // Tab: stops following, or follows the selected unit.
    virtual void toggleFollow() {}
    virtual bool controlHeld() const { return false; }
    // Control with a digit: stores the selection's group under the digit; true when stored.
    virtual bool storeSelectionGroup(int32_t digitKey) {
        (void)digitKey;
        return false;
    }
    // A short text in the middle of the game screen.
    virtual void showBriefText(const std::string& text) { (void)text; }
    // The rendering setting (0..7) and a change of it.
    virtual int32_t renderingSetting() const { return 3; }
    virtual void setRenderingSetting(int32_t value) { (void)value; }
    // F12: the previous selection, selected again and framed.
    virtual void reselectPrevious() {}
    // An opponent's pause request waits for this player's answer (Space
    // agrees, Backspace refuses); the game screen carries the answer out.
    virtual bool pauseRequestWaiting() const { return false; }
    virtual void answerPauseRequest(bool accept) { (void)accept; }
    // The pause mode in force: while the battle may only be watched (or is
    // locked) the keys do not pick units.
    virtual uint32_t activePauseMode() const { return 0; }
    virtual bool following() const { return false; }
    // Escape.
    virtual bool endOfBattleWindowShown() const { return false; }
    // Closes the support panel and shows the hidden end-of-battle window again.
    virtual void showEndOfBattleWindowAgain() {}
    virtual void setPauseCaptionHidden(bool hidden) { (void)hidden; }
    virtual int32_t phaseKind() const { return -1; }
    virtual bool editorOpen() const { return false; }
    // Ends the editor's preview of the battle.
    virtual void returnToEditor() {}
    virtual bool phaseAllowsPause() const { return false; }
    virtual void togglePause() {}
    virtual bool shiftHeld() const { return false; }
    // The chat line of a network battle (none outside network play).
    virtual ChatEntryWindow* chatWindow() const;
    // The chat line may open: the game screen shows, no window stands above
    // it and no end-of-battle window is shown.
    virtual bool chatMayOpen() const;
};

// The rendering setting's bounds.
constexpr int32_t kLowestRenderingSetting = 0, kHighestRenderingSetting = 7;

// Handles one key the camera did not take; true when the key was used.
bool handleBattleKey(int32_t key, bool numpad, BattleKeyHost& host);
