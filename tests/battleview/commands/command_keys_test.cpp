/*
 * Checks how a key press becomes an action in battle. commandIndexForKey turns a key, the current
 * command group and the text tables into a panel command number, with 0 for no command.
 * handleBattleKey asks a BattleKeyHost about the state of the battle, calls the host's methods for
 * the effect and returns whether it took the key. Two host classes stand in for the game:
 * RecordingKeys keeps separate lists and counters, and LoggingKeys, built on it, writes effects
 * into one ordered log. Tests set the host's fields first, then send keys and read back what was
 * recorded.
 */
#include "battleview/commands/command_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "battleview/panels/chat_entry_window.h"
#include "core/text/text_database.h"
#include "ui/text_widgets.h"

namespace {

// The keypad is read from the top row down, so 7 8 9 are positions 1 to 3, 4 5 6 are 4 to 6, and 1
// 2 3 are 7 to 9. In group 1, which starts at command 12, the key 2 is position 8 and gives 12 + 7
// = 19. Positions past the end of a group, the digit 0 and groups outside 0 to 3 give 0.
TEST(CommandIndexForKey, KeypadDigitsFollowTheKeypadLayoutOfTheCurrentGroup) {
    struct Case {
        int32_t key;
        int32_t group;
        int32_t expected;
    };
    const Case cases[] = {
        {'7', 0, 1},  {'9', 0, 3},  {'5', 0, 5},  {'3', 0, 9},  {'7', 1, 12}, {'2', 1, 19},
        {'3', 1, 0},  // group 1 has eight commands: the ninth position is empty
        {'7', 3, 28}, {'4', 3, 31}, {'6', 3, 33}, {'1', 3, 0}, {'2', 3, 0}, {'3', 3, 0},
        {'0', 0, 0},  {'5', 4, 0},  {'5', -1, 0},
    };
    // The text tables are null here, so the keypad bindings must not need them. The last argument
    // says whether the battle is over.
    for (const Case& k : cases)
        EXPECT_EQ(commandIndexForKey(k.key, true, k.group, nullptr, false), k.expected)
            << char(k.key) << " in group " << k.group;
    // Digits off the keypad bind nothing without "command keys default".
    EXPECT_EQ(commandIndexForKey('7', false, 0, nullptr, false), 0);
}

TEST(CommandIndexForKey, DeleteClearsInEveryGroupAndNothingBindsAfterTheBattle) {
    // Delete is not a keypad digit and ignores the group: the answer is 15 in each of the four.
    for (int32_t g = 0; g < 4; ++g) EXPECT_EQ(commandIndexForKey(kKeyDelete, false, g, nullptr, false), 15);
    EXPECT_EQ(commandIndexForKey(kKeyDelete, false, 0, nullptr, true), 0);
    EXPECT_EQ(commandIndexForKey('7', true, 0, nullptr, true), 0);
}

TEST(CommandIndexForKey, DirectKeysBindByTheirFirstCharacterAndDefaultKeysByPosition) {
    // Entry 1 starts with a blank and entry 2 with a tab: they bind nothing.
    std::string table = "Command Keys Direct\n<E>m\n<E> f\n<E>\ta\n";
    // Three entries are already written, so counting from 3 to 32 brings the total to 33. Counting
    // starts at 0, so index 11 is the twelfth entry and "Target" belongs to command 12.
    for (int i = 3; i < 33; ++i) table += i == 11 ? "<E>Target\n" : "<E>\n";
    table += "\nCommand Keys Default\n";
    // Nine keys, one for each position that a group can have on the keypad.
    for (const char* k : {"q", "w", "e", "a", "s", "d", "z", "x", "c"}) table += std::string("<E>") + k + "\n";
    TextDatabase texts;
    ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
    // An entry's place in the list is its command number, so the empty entries must be kept when
    // loading. If they were dropped, "Target" would move up and bind another command. The name is
    // looked up in lower case although the table spells it with capitals.
    ASSERT_EQ(texts.variantCount("command keys direct"), 33);
    // A direct key ignores the current group: command 1 is reached from group 2. The next check
    // shows that upper and lower case are the same key.
    EXPECT_EQ(commandIndexForKey('m', false, 2, &texts, false), 1);
    EXPECT_EQ(commandIndexForKey('M', false, 2, &texts, false), 1);
    // The first character of "Target" is the key and the rest of the word has no part in the
    // match.
    EXPECT_EQ(commandIndexForKey('t', false, 0, &texts, false), 12);
    EXPECT_EQ(commandIndexForKey('f', false, 0, &texts, false), 0);
    EXPECT_EQ(commandIndexForKey('a', false, 0, &texts, false), 4);  // default position 3, not the tabbed entry
    // Default entry j is position j of the group: "q" the first, "c" the ninth.
    EXPECT_EQ(commandIndexForKey('q', false, 0, &texts, false), 1);
    EXPECT_EQ(commandIndexForKey('c', false, 0, &texts, false), 9);
    // The same key follows the group: position 1 is command 1 in group 0 and command 20 in group
    // 2.
    EXPECT_EQ(commandIndexForKey('q', false, 2, &texts, false), 20);
    // The ninth position of group 1 is empty, just as with the keypad.
    EXPECT_EQ(commandIndexForKey('c', false, 1, &texts, false), 0);
}

// A host without a game behind it. Its plain fields are the answers to the questions that
// handleBattleKey asks, so a test sets them directly. The action methods only note that they were
// called and with what, apart from setRenderingSetting, which changes the setting itself.
class RecordingKeys : public BattleKeyHost {
public:
    // Null until a test supplies texts; the keys bound through "Misc Keys" then have no binding.
    // The host does not own the table, so the test must keep it alive.
    const TextDatabase* table = nullptr;
    std::vector<bool> cycles;
    const TextDatabase* texts() const override { return table; }
    void cycleSelection(bool previous) override { cycles.push_back(previous); }
    int follows = 0;
    void toggleFollow() override { ++follows; }
    // Modes 8 and 9 stand for an open popup menu; 0 leaves the keys to their normal work.
    uint32_t mode = 0;
    bool orders = true, support = false, endWindow = false;
    int32_t group = 0;
    int popups = 0, cancels = 0;
    // Three separate paths: handleCommand takes codes such as 35, runPanelCommand takes command
    // numbers found by commandIndexForKey, and panelCommand takes the codes that turn the panel.
    std::vector<int32_t> commands, panelRuns, panelCodes;
    uint32_t interactionMode() const override { return mode; }
    void cancelInteraction() override { ++cancels; }
    bool takesOrders() const override { return orders; }
    bool endOfBattleWindow() const override { return endWindow; }
    bool supportPanelOpen() const override { return support; }
    int32_t currentCommandGroup() const override { return group; }
    void openCommandPopup() override { ++popups; }
    void handleCommand(int32_t code) override { commands.push_back(code); }
    void runPanelCommand(int32_t c) override { panelRuns.push_back(c); }
    void panelCommand(int32_t c) override { panelCodes.push_back(c); }
    // Decides what storeSelectionGroup reports back, so a test can play a store that fails.
    bool control = false, storeAnswer = true;
    std::vector<int32_t> storedKeys;
    std::vector<std::string> briefs;
    int32_t setting = 3;
    int reselections = 0;
    bool controlHeld() const override { return control; }
    bool storeSelectionGroup(int32_t key) override {
        storedKeys.push_back(key);
        return storeAnswer;
    }
    void showBriefText(const std::string& text) override { briefs.push_back(text); }
    int32_t renderingSetting() const override { return setting; }
    // The new value is kept, so a second key press steps on from the first.
    void setRenderingSetting(int32_t v) override { setting = v; }
    void reselectPrevious() override { ++reselections; }
    // Null stands for play outside the network, where no chat line exists.
    ChatEntryWindow* chat = nullptr;
    bool chatMay = true;
    ChatEntryWindow* chatWindow() const override { return chat; }
    bool chatMayOpen() const override { return chatMay; }
};

TEST(HandleBattleKey, SpaceOpensThePopupAndBackspaceTakesBackTheLastWaypoint) {
    RecordingKeys keys;
    EXPECT_TRUE(handleBattleKey(kKeySpace, false, keys));
    EXPECT_EQ(keys.popups, 1);
    EXPECT_TRUE(handleBattleKey(kKeyBackspace, false, keys));
    EXPECT_EQ(keys.commands, std::vector<int32_t>{35});
    // A host that takes no orders leaves all three kinds of key unused: the result is false and
    // the counts from before do not move.
    keys.orders = false;
    EXPECT_FALSE(handleBattleKey(kKeySpace, false, keys));
    EXPECT_FALSE(handleBattleKey(kKeyBackspace, false, keys));
    EXPECT_FALSE(handleBattleKey('7', true, keys));
    EXPECT_EQ(keys.popups, 1);
    EXPECT_TRUE(keys.panelRuns.empty());
}

TEST(HandleBattleKey, WhileAPopupMenuIsOpenOnlyBackspaceActsAndItEndsTheMode) {
    for (uint32_t mode : {8u, 9u}) {
        RecordingKeys keys;
        keys.mode = mode;
        EXPECT_FALSE(handleBattleKey(kKeySpace, false, keys));
        EXPECT_FALSE(handleBattleKey('7', true, keys));
        // Backspace is taken by the popup and ends there. The empty commands list below shows that
        // it does not also take back a waypoint.
        EXPECT_TRUE(handleBattleKey(kKeyBackspace, false, keys));
        EXPECT_EQ(keys.cancels, 1);
        EXPECT_EQ(keys.popups, 0);
        EXPECT_TRUE(keys.commands.empty());
    }
}

TEST(HandleBattleKey, KeypadDigitsRunCommandsAndTheGroupKeysTurnThePanel) {
    RecordingKeys keys;
    // Group 2 begins at command 20, so the keypad 7 below must give 20, while Delete gives 15
    // whatever the group.
    keys.group = 2;
    EXPECT_TRUE(handleBattleKey('7', true, keys));
    EXPECT_TRUE(handleBattleKey(kKeyDelete, false, keys));
    EXPECT_EQ(keys.panelRuns, (std::vector<int32_t>{20, 15}));
    EXPECT_TRUE(handleBattleKey('/', true, keys));
    EXPECT_TRUE(handleBattleKey('*', true, keys));
    // The function keys are consecutive from F5, and the one three further on selects group 3
    // directly, with code 58.
    EXPECT_TRUE(handleBattleKey(kKeyF5 + 3, false, keys));
    EXPECT_EQ(keys.panelCodes, (std::vector<int32_t>{54, 59, 58}));
    keys.support = true;  // the support panel takes the keys
    EXPECT_FALSE(handleBattleKey('7', true, keys));
    EXPECT_FALSE(handleBattleKey(kKeySpace, false, keys));
}

TEST(HandleBattleKey, TheMiscKeysCycleThroughTheUnits) {
    // Position in the list gives the meaning: the first entry selects the previous unit and the
    // second the next one.
    const std::string table = "Misc Keys\n<E>-\n<E>+\n";
    TextDatabase texts;
    ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
    RecordingKeys keys;
    keys.table = &texts;
    EXPECT_TRUE(handleBattleKey('-', false, keys));
    EXPECT_TRUE(handleBattleKey('+', false, keys));
    EXPECT_EQ(keys.cycles, (std::vector<bool>{true, false}));
    // The support panel shuts out the cycling keys as well, so the list stays at the two entries
    // recorded above.
    keys.support = true;
    EXPECT_FALSE(handleBattleKey('+', false, keys));
    EXPECT_EQ(keys.cycles.size(), 2u);
}

TEST(HandleBattleKey, TabTogglesTheFollowCamera) {
    RecordingKeys keys;
    EXPECT_TRUE(handleBattleKey(kKeyTab, false, keys));
    EXPECT_TRUE(handleBattleKey(kKeyTab, false, keys));
    EXPECT_EQ(keys.follows, 2);
}

TEST(HandleBattleKey, ControlWithADigitStoresAGroupAndTellsSoOnlyWhenStored) {
    RecordingKeys keys;
    // Without Control a digit does nothing, not even a hot key.
    EXPECT_FALSE(handleBattleKey('4', false, keys));
    EXPECT_TRUE(keys.storedKeys.empty());
    keys.control = true;
    EXPECT_TRUE(handleBattleKey('4', false, keys));
    // The host receives the character code '4', not the number 4.
    EXPECT_EQ(keys.storedKeys, std::vector<int32_t>{'4'});
    ASSERT_EQ(keys.briefs.size(), 1u);
    // The message ends with the digit that was pressed. The size check before it must be an
    // ASSERT, since reading element 0 of an empty list would be undefined.
    EXPECT_EQ(keys.briefs[0].back(), '4');
    // Nothing stored (the easiest level, a unit that heads nothing): no message.
    keys.storeAnswer = false;
    // The key still counts as taken although nothing was stored; only the message is left out.
    EXPECT_TRUE(handleBattleKey('5', false, keys));
    EXPECT_EQ(keys.briefs.size(), 1u);
    EXPECT_TRUE(keys.panelRuns.empty());
}

TEST(HandleBattleKey, TheRenderingKeysStepTheSettingWithinZeroToSevenAndShowIt) {
    // The eighth entry of "Toggle Messages" is the label, and "SpeedVsQuality Message" holds one
    // text for each setting from 0 to 7. Setting 0 therefore shows "Detail: fastest" and setting 7
    // "Detail: finest".
    const std::string table =
        "Misc Keys\n<E>-\n<E>+\n<E>[\n<E>]\n\nToggle Messages\n<E>a\n<E>b\n<E>c\n<E>d\n<E>e\n<E>f\n<E>g\n<E>Detail\n"
        "\nSpeedVsQuality Message\n<E>fastest\n<E>1\n<E>2\n<E>3\n<E>4\n<E>5\n<E>6\n<E>finest\n";
    TextDatabase texts;
    ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
    RecordingKeys keys;
    keys.table = &texts;
    keys.setting = 1;
    EXPECT_TRUE(handleBattleKey('[', false, keys));
    EXPECT_EQ(keys.setting, 0);
    // At the limit the key is still taken and the text is still shown; just the value stays where
    // it is.
    EXPECT_TRUE(handleBattleKey('[', false, keys));
    EXPECT_EQ(keys.setting, 0) << "not below 0";
    ASSERT_FALSE(keys.briefs.empty());
    EXPECT_EQ(keys.briefs.back(), "Detail: fastest");
    keys.setting = 6;
    EXPECT_TRUE(handleBattleKey(']', false, keys));
    EXPECT_TRUE(handleBattleKey(']', false, keys));
    EXPECT_EQ(keys.setting, 7) << "not above 7";
    EXPECT_EQ(keys.briefs.back(), "Detail: finest");
}

TEST(HandleBattleKey, F12SelectsThePreviousSelectionAgain) {
    RecordingKeys keys;
    EXPECT_TRUE(handleBattleKey(kKeyF12, false, keys));
    EXPECT_EQ(keys.reselections, 1);
}

TEST(HandleBattleKey, TheChatKeyOpensTheLineOnlyInNetworkPlayAndReturnSendsIt) {
    // The chat key is the fifth misc entry, so the four before it must be present to keep its
    // place.
    const std::string table = "Misc Keys\n<E>-\n<E>+\n<E>[\n<E>]\n<E>t\n";
    TextDatabase texts;
    ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
    RecordingKeys keys;
    keys.table = &texts;
    // Outside network play there is no chat line: the key is an ordinary one.
    EXPECT_FALSE(handleBattleKey('t', false, keys));
    EXPECT_FALSE(handleBattleKey(kKeyReturn, false, keys));

    Widget screen(nullptr, 0, 155, 1024, 613, false, true, false);
    // A chat window that is not null is what tells handleBattleKey that the game runs over the
    // network.
    keys.chat = new ChatEntryWindow(&screen);
    keys.chatMay = false;  // a window stands above the game screen
    EXPECT_FALSE(handleBattleKey('T', false, keys));
    EXPECT_FALSE(keys.chat->visible);
    keys.chatMay = true;
    EXPECT_TRUE(handleBattleKey('T', false, keys));
    EXPECT_TRUE(keys.chat->visible);
    // The letters go straight into the field instead of through handleBattleKey, so that Return
    // has a text to send.
    for (char c : std::string("go")) keys.chat->textField->typeChar(c);
    // The key again while the line is open is no chat key (the field takes it).
    EXPECT_FALSE(handleBattleKey('t', true, keys));
    EXPECT_TRUE(handleBattleKey(kKeyReturn, false, keys));
    EXPECT_FALSE(keys.chat->visible) << "Return sends and closes";
    // Opening again starts with an empty line.
    EXPECT_TRUE(handleBattleKey('t', false, keys));
    // The "go" typed before must be gone, or it would be sent a second time with the next message.
    EXPECT_TRUE(keys.chat->textField->text.empty());
    // Return is left to the other keys while the line is closed.
    keys.chat->setVisible(false);
    EXPECT_FALSE(handleBattleKey(kKeyReturn, false, keys));
}

// Every effect a key has, in order, as a line of text.
class LoggingKeys : public RecordingKeys {
public:
    // One list for the different effects, so that their order can be compared too. Calls without
    // an override here, such as runPanelCommand and cancelInteraction, still go to the lists and
    // counters of the base class.
    std::vector<std::string> log;
    bool waiting = false, following_ = false, endShown = false, editor = false, pausable = false, shift = false;
    // The cases below use 0 for no pause, 1 for a pause in which orders are still given, 2 for one
    // in which the battle may only be watched, and 3 for a locked battle.
    uint32_t pauseMode = 0;
    // Kind 0 is the set-up, where Escape leads back to the editor or does nothing more; with 2 it
    // may pause.
    int32_t kind = 2;
    void cycleSelection(bool previous) override { log.push_back(previous ? "previous unit" : "next unit"); }
    void toggleFollow() override { log.push_back("toggle follow"); }
    void openCommandPopup() override { log.push_back("popup"); }
    void handleCommand(int32_t code) override { log.push_back("command " + std::to_string(code)); }
    void setRenderingSetting(int32_t v) override {
        // Stored as well as logged, so that renderingSetting() agrees with the log afterwards.
        setting = v;
        log.push_back("rendering " + std::to_string(v));
    }
    void showBriefText(const std::string& text) override { log.push_back("brief " + text); }
    void reselectPrevious() override { log.push_back("reselect"); }
    bool pauseRequestWaiting() const override { return waiting; }
    void answerPauseRequest(bool accept) override { log.push_back(accept ? "pause agreed" : "pause refused"); }
    uint32_t activePauseMode() const override { return pauseMode; }
    bool following() const override { return following_; }
    bool endOfBattleWindowShown() const override { return endShown; }
    void showEndOfBattleWindowAgain() override { log.push_back("end window again"); }
    void setPauseCaptionHidden(bool hidden) override { log.push_back(hidden ? "captions hidden" : "captions shown"); }
    int32_t phaseKind() const override { return kind; }
    bool editorOpen() const override { return editor; }
    void returnToEditor() override { log.push_back("back to the editor"); }
    bool phaseAllowsPause() const override { return pausable; }
    void togglePause() override { log.push_back("pause toggled"); }
    bool shiftHeld() const override { return shift; }
};

// The shipped bindings of the five misc keys and the texts they show.
const char kBattleKeyTexts[] =
    "Misc Keys\n<E>-\n<E>=\n<E>;\n<E>'\n<E>`\n<E>Shift+Esc\n<E>Esc\n\n"
    "Toggle Messages\n<E>a\n<E>b\n<E>c\n<E>d\n<E>e\n<E>f\n<E>g\n<E>Rendering\n\n"
    "SpeedVsQuality Message\n<E>Fastest\n<E>1\n<E>2\n<E>Balanced\n<E>4\n<E>5\n<E>6\n<E>Best\n\n"
    "gamescreenplayermessages\n<E>0\n<E>1\n<E>2\n<E>3\n<E>4\n<E>5\n<E>6\n<E>7\n<E>8\n<E>9\n<E>10\n<E>11\n<E>12\n"
    "<E>13\n<E>14\n<E>No pause now\n";

TEST(HandleBattleKey, EachBattleKeyHasItsEffectAndNoOther) {
    TextDatabase texts;
    // The size of the array includes the closing null character, which is not part of the text,
    // hence the - 1.
    ASSERT_TRUE(texts.loadText(kBattleKeyTexts, uint32_t(sizeof kBattleKeyTexts - 1)));
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*setUp)(LoggingKeys&);
        int32_t key;
        bool numpad;
        // The full log expected from one key press, in order. An empty list means that the key
        // must leave no entry in it.
        std::vector<std::string> effects;
    };
    const auto none = [](LoggingKeys&) {};
    // Escape logs "captions shown" first in each of its cases, before it is decided what else
    // happens. For the rendering keys the starting setting is 3, so lowering gives 2 and raising
    // gives 4, each followed by its text.
    const Case cases[] = {
        {"misc 0: the previous unit", none, '-', false, {"previous unit"}},
        {"misc 1: the next unit", none, '=', false, {"next unit"}},
        {"misc 1 while a pause for orders stands", [](LoggingKeys& k) { k.pauseMode = 1; }, '=', false, {"next unit"}},
        {"misc 0 while the battle may only be watched", [](LoggingKeys& k) { k.pauseMode = 2; }, '-', false, {}},
        {"misc 1 while the battle is locked", [](LoggingKeys& k) { k.pauseMode = 3; }, '=', false, {}},
        {"misc 0 from the keypad is no misc key", none, '-', true, {}},
        {"misc 2 lowers the rendering setting", none, ';', false, {"rendering 2", "brief Rendering: 2"}},
        {"misc 3 raises it", none, '\'', false, {"rendering 4", "brief Rendering: 4"}},
        {"misc 2 stops at 0", [](LoggingKeys& k) { k.setting = 0; }, ';', false,
         {"rendering 0", "brief Rendering: Fastest"}},
        {"misc 3 stops at 7", [](LoggingKeys& k) { k.setting = 7; }, '\'', false, {"rendering 7", "brief Rendering: Best"}},
        {"misc 2 acts even while a popup is open", [](LoggingKeys& k) { k.mode = 8; }, ';', false,
         {"rendering 2", "brief Rendering: 2"}},
        {"Tab follows", none, kKeyTab, false, {"toggle follow"}},
        {"Tab does not start following in a watch-only pause", [](LoggingKeys& k) { k.pauseMode = 2; }, kKeyTab, false,
         {}},
        {"Tab stops following in a locked pause",
         [](LoggingKeys& k) {
             // Following is already on, so Tab may switch it off even in a locked pause. The case
             // before has it off in a watch-only pause, and there Tab does nothing.
             k.pauseMode = 3;
             k.following_ = true;
         },
         kKeyTab, false, {"toggle follow"}},
        {"Space answers a waiting pause request yes", [](LoggingKeys& k) { k.waiting = true; }, kKeySpace, false,
         {"pause agreed"}},
        {"Delete refuses it", [](LoggingKeys& k) { k.waiting = true; }, kKeyDelete, false, {"pause refused"}},
        {"Backspace while a request waits still takes back a waypoint", [](LoggingKeys& k) { k.waiting = true; },
         kKeyBackspace, false, {"command 35"}},
        {"Space without a request opens the popup", none, kKeySpace, false, {"popup"}},
        {"Backspace without a request takes back a waypoint", none, kKeyBackspace, false, {"command 35"}},
        {"Escape pauses where the phase pauses", [](LoggingKeys& k) { k.pausable = true; }, kKeyEscape, false,
         {"captions shown", "pause toggled"}},
        {"Shift-Escape pauses without the captions",
         [](LoggingKeys& k) {
             // With Shift the captions are hidden after the pause is toggled. The order matters,
             // since Escape has shown them at the start.
             k.pausable = true;
             k.shift = true;
         },
         kKeyEscape, false, {"captions shown", "pause toggled", "captions hidden"}},
        {"Escape where the phase does not pause says so", none, kKeyEscape, false,
         {"captions shown", "brief No pause now"}},
        {"Escape brings back a hidden end-of-battle window", [](LoggingKeys& k) { k.endWindow = true; }, kKeyEscape,
         false, {"captions shown", "end window again"}},
        {"Escape leaves a shown end-of-battle window",
         [](LoggingKeys& k) {
             // The phase would allow a pause here, yet none is logged: a window already on the
             // screen takes precedence over pausing.
             k.endWindow = k.endShown = true;
             k.pausable = true;
         },
         kKeyEscape, false, {"captions shown"}},
        {"Escape in the editor's preview goes back to the editor",
         [](LoggingKeys& k) {
             // Pausing is allowed in this case too, so the log shows that the way back to the
             // editor comes before it.
             k.kind = 0;
             k.editor = k.pausable = true;
         },
         kKeyEscape, false, {"captions shown", "back to the editor"}},
        {"Escape in a set-up without the editor does nothing more",
         [](LoggingKeys& k) {
             // Without the editor the kind of phase alone prevents the pause, although the phase
             // is marked as allowing one.
             k.kind = 0;
             k.pausable = true;
         },
         kKeyEscape, false, {"captions shown"}},
        {"Escape acts with the support panel open",
         [](LoggingKeys& k) {
             // The open support panel blocks Space, the keypad and the cycling keys, but not
             // Escape.
             k.support = true;
             k.pausable = true;
         },
         kKeyEscape, false, {"captions shown", "pause toggled"}},
        {"F12 selects the last unit again", none, kKeyF12, false, {"reselect"}},
    };
    for (const Case& c : cases) {
        // A new host for each case, so that the log starts empty and no setting carries over.
        LoggingKeys keys;
        keys.table = &texts;
        // The setup must run before the key is sent, because handleBattleKey reads these fields
        // while it decides.
        c.setUp(keys);
        handleBattleKey(c.key, c.numpad, keys);
        EXPECT_EQ(keys.log, c.effects) << c.what;
    }
}

}  // namespace
