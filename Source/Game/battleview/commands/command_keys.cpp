#include "battleview/commands/command_keys.h"

#include <algorithm>

#include <cctype>
#include <string>

#include "battle/battle.h"
#include "battle/battle_pause.h"
#include "battleview/camera/camera_control.h"
#include "battleview/panels/chat_entry_window.h"
#include "core/text/text_database.h"

const int32_t keypadCommandOffset[9] = {6, 7, 8, 3, 4, 5, 0, 1, 2};
const int32_t commandGroupFirst[4] = {1, 12, 20, 28};
const int32_t commandGroupLast[4] = {11, 19, 27, 33};

namespace {

constexpr int32_t kDirectCommandKeys = 33;
constexpr int32_t kDefaultCommandKeys = 9;
constexpr int32_t kClearCommandsIndex = 15;
constexpr int32_t kRemoveLastWaypointCommand = 35;
// The control panel's own codes: previous and next group, groups 0..3.
constexpr int32_t kPanelPreviousGroup = 54, kPanelNextGroup = 59, kPanelFirstGroup = 55;

int32_t upperKey(int32_t key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

// The key an entry binds: the upper-cased first character, 0 for none (an
// empty entry or one that starts with a blank or a tab).
int32_t boundKey(const TextDatabase& texts, const char* table, int32_t entry) {
    const std::string& text = texts.lookup(table, entry);
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return 0;
    return upperKey(static_cast<unsigned char>(text[0]));
}

// A pause in which the battle may only be watched, or is locked.
bool watchOnlyPause(const BattleKeyHost& host) {
    const uint32_t mode = host.activePauseMode();
    return mode == kPauseViewable || mode == kPauseLocked;
}

constexpr int32_t kSetUpPhaseKind = 0;
constexpr int32_t kNoPauseMessage = 15;

// Escape shows the captions of a pause again, brings back a hidden
// end-of-battle window, ends the editor's preview, or pauses (Shift: without
// the captions) where the phase allows it.
void escapeKey(BattleKeyHost& host) {
    host.setPauseCaptionHidden(false);
    if (host.endOfBattleWindow()) {
        if (!host.endOfBattleWindowShown()) host.showEndOfBattleWindowAgain();
        return;
    }
    if (host.phaseKind() == kSetUpPhaseKind) {
        if (host.editorOpen()) host.returnToEditor();
        return;
    }
    if (host.phaseAllowsPause()) {
        host.togglePause();
        if (host.shiftHeld()) host.setPauseCaptionHidden(true);
        return;
    }
    const TextDatabase* texts = host.texts();
    host.showBriefText(texts ? texts->lookup("gamescreenplayermessages", kNoPauseMessage) : std::string());
}

}  // namespace

int32_t commandIndexForKey(int32_t key, bool numpad, int32_t group, const TextDatabase* texts, bool endOfBattle) {
    if (endOfBattle) return 0;
    if (key == kKeyDelete) return kClearCommandsIndex;
    const int32_t k = upperKey(key);
    if (texts)
        for (int32_t i = 0; i < kDirectCommandKeys; ++i)
            if (boundKey(*texts, "command keys direct", i) == k) return i + 1;
    int32_t digit = key;
    if (!numpad) {
        digit = 0;
        if (texts)
            for (int32_t j = 0; j < kDefaultCommandKeys && digit == 0; ++j)
                if (boundKey(*texts, "command keys default", j) == k) digit = '1' + keypadCommandOffset[j];
        if (digit == 0) return 0;
    }
    const int32_t d = digit - '1';
    if (d < 0 || d > 8 || group < 0 || group > 3) return 0;
    const int32_t command = keypadCommandOffset[d] + commandGroupFirst[group];
    return command <= commandGroupLast[group] ? command : 0;
}

ChatEntryWindow* BattleKeyHost::chatWindow() const {
    return battleInstance ? dynamic_cast<ChatEntryWindow*>(battleInstance->chatEntryWindow) : nullptr;
}

bool BattleKeyHost::chatMayOpen() const {
    const Battle* b = battleInstance;
    if (!b || !b->gameScreen || !b->gameScreen->isShown()) return false;
    if (b->endOfBattleWindow && b->endOfBattleWindow->isShown()) return false;
    return !cameraInput().windowOpenAbove();
}

bool handleBattleKey(int32_t key, bool numpad, BattleKeyHost& host) {
    // "misc keys" 2 and 3: the rendering setting down or up, shown with its name.
    if (const TextDatabase* texts = host.texts(); texts && !numpad) {
        const int32_t k = upperKey(key);
        for (int32_t entry : {2, 3}) {
            if (boundKey(*texts, "misc keys", entry) != k) continue;
            const int32_t setting = std::clamp(host.renderingSetting() + (entry == 2 ? -1 : 1), kLowestRenderingSetting,
                                               kHighestRenderingSetting);
            host.setRenderingSetting(setting);
            host.showBriefText(texts->lookup("toggle messages", 7) + ": " + texts->lookup("speedvsquality message", setting));
            return true;
        }
    }
    const uint32_t mode = host.interactionMode();
    if (mode == 8 || mode == 9) {
        if (key != kKeyBackspace) return false;
        host.cancelInteraction();
        return true;
    }
    // While an opponent's pause request waits, Space agrees and Delete
    // refuses, as its status line says; otherwise Delete clears commands.
    if ((key == kKeySpace || key == kKeyDelete) && host.pauseRequestWaiting()) {
        host.answerPauseRequest(key == kKeySpace);
        return true;
    }
    if (key == kKeySpace) {
        if (host.endOfBattleWindow() || host.supportPanelOpen() || !host.takesOrders()) return false;
        host.openCommandPopup();
        return true;
    }
    if (key == kKeyTab) {
        // Following stops at any time; it starts only where units may be picked.
        if (host.following() || !watchOnlyPause(host)) host.toggleFollow();
        return true;
    }
    if (key >= '1' && key <= '9' && !numpad) {
        // Digits store groups only with Control; otherwise they are no hot key.
        if (!host.controlHeld()) return false;
        if (host.storeSelectionGroup(key)) {
            const TextDatabase* texts = host.texts();
            host.showBriefText((texts ? texts->lookup("gamescreenplayermessages", 24) : std::string()) + " " +
                               char(key));
        }
        return true;
    }
    if (ChatEntryWindow* chat = host.chatWindow()) {
        // "misc keys" 4 opens the chat line; Return sends what was typed.
        const TextDatabase* texts = host.texts();
        if (texts && !numpad && boundKey(*texts, "misc keys", 4) == upperKey(key) && !chat->isShown() &&
            host.chatMayOpen()) {
            chat->setVisible(true);
            return true;
        }
        if (key == kKeyReturn && chat->isShown() && !cameraInput().windowOpenAbove()) {
            chat->send();
            return true;
        }
    }
    if (key == kKeyEscape) {
        escapeKey(host);
        return true;
    }
    if (host.supportPanelOpen()) return false;
    if (key == kKeyF12) {
        host.reselectPrevious();
        return true;
    }
    if (numpad && key == '/') {
        host.panelCommand(kPanelPreviousGroup);
        return true;
    }
    if (numpad && key == '*') {
        host.panelCommand(kPanelNextGroup);
        return true;
    }
    if (key >= kKeyF5 && key < kKeyF5 + 4) {
        host.panelCommand(kPanelFirstGroup + key - kKeyF5);
        return true;
    }
    if (const TextDatabase* texts = host.texts()) {
        // "misc keys" 0 and 1: the previous and the next unit of the cycle.
        const int32_t k = upperKey(key);
        for (int32_t entry : {0, 1})
            if (!numpad && boundKey(*texts, "misc keys", entry) == k) {
                if (!watchOnlyPause(host)) host.cycleSelection(entry == 0);
                return true;
            }
    }
    if (key == kKeyBackspace) {
        if (!host.takesOrders()) return false;
        host.handleCommand(kRemoveLastWaypointCommand);
        return true;
    }
    const int32_t command =
        commandIndexForKey(key, numpad, host.currentCommandGroup(), host.texts(), host.endOfBattleWindow());
    if (command == 0 || !host.takesOrders()) return false;
    host.runPanelCommand(command);
    return true;
}
