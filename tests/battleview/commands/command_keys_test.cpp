#include "battleview/commands/command_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "battleview/panels/chat_entry_window.h"
#include "core/text/text_database.h"
#include "ui/text_widgets.h"

namespace {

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
    for (const Case& k : cases)
        EXPECT_EQ(commandIndexForKey(k.key, true, k.group, nullptr, false), k.expected)
            << char(k.key) << " in group " << k.group;
    // Digits off the keypad bind nothing without "command keys default".
    EXPECT_EQ(commandIndexForKey('7', false, 0, nullptr, false), 0);
}

TEST(CommandIndexForKey, DeleteClearsInEveryGroupAndNothingBindsAfterTheBattle) {
    for (int32_t g = 0; g < 4; ++g) EXPECT_EQ(commandIndexForKey(kKeyDelete, false, g, nullptr, false), 15);
    EXPECT_EQ(commandIndexForKey(kKeyDelete, false, 0, nullptr, true), 0);
    EXPECT_EQ(commandIndexForKey('7', true, 0, nullptr, true), 0);
}

TEST(CommandIndexForKey, DirectKeysBindByTheirFirstCharacterAndDefaultKeysByPosition) {
    // Entry 1 starts with a blank and entry 2 with a tab: they bind nothing.
    std::string table = "Command Keys Direct\n<E>m\n<E> f\n<E>\ta\n";
    for (int i = 3; i < 33; ++i) table += i == 11 ? "<E>Target\n" : "<E>\n";
    table += "\nCommand Keys Default\n";
    for (const char* k : {"q", "w", "e", "a", "s", "d", "z", "x", "c"}) table += std::string("<E>") + k + "\n";
    TextDatabase texts;
    ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
    ASSERT_EQ(texts.variantCount("command keys direct"), 33);
    EXPECT_EQ(commandIndexForKey('m', false, 2, &texts, false), 1);
    EXPECT_EQ(commandIndexForKey('M', false, 2, &texts, false), 1);
    EXPECT_EQ(commandIndexForKey('t', false, 0, &texts, false), 12);
    EXPECT_EQ(commandIndexForKey('f', false, 0, &texts, false), 0);
    EXPECT_EQ(commandIndexForKey('a', false, 0, &texts, false), 4);  // default position 3, not the tabbed entry
    // Default entry j is position j of the group: "q" the first, "c" the ninth.
    EXPECT_EQ(commandIndexForKey('q', false, 0, &texts, false), 1);
    EXPECT_EQ(commandIndexForKey('c', false, 0, &texts, false), 9);
    EXPECT_EQ(commandIndexForKey('q', false, 2, &texts, false), 20);
    EXPECT_EQ(commandIndexForKey('c', false, 1, &texts, false), 0);
}

class RecordingKeys : public BattleKeyHost {
public:
    const TextDatabase* table = nullptr;
    std::vector<bool> cycles;
    const TextDatabase* texts() const override { return table; }
    void cycleSelection(bool previous) override { cycles.push_back(previous); }
    int follows = 0;
    void toggleFollow() override { ++follows; }
    uint32_t mode = 0;
    bool orders = true, support = false, endWindow = false;
    int32_t group = 0;
    int popups = 0, cancels = 0;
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
    void setRenderingSetting(int32_t v) override { setting = v; }
    void reselectPrevious() override { ++reselections; }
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
        EXPECT_TRUE(handleBattleKey(kKeyBackspace, false, keys));
        EXPECT_EQ(keys.cancels, 1);
        EXPECT_EQ(keys.popups, 0);
        EXPECT_TRUE(keys.commands.empty());
    }
}

TEST(HandleBattleKey, KeypadDigitsRunCommandsAndTheGroupKeysTurnThePanel) {
    RecordingKeys keys;
    keys.group = 2;
    EXPECT_TRUE(handleBattleKey('7', true, keys));
    EXPECT_TRUE(handleBattleKey(kKeyDelete, false, keys));
    EXPECT_EQ(keys.panelRuns, (std::vector<int32_t>{20, 15}));
    EXPECT_TRUE(handleBattleKey('/', true, keys));
    EXPECT_TRUE(handleBattleKey('*', true, keys));
    EXPECT_TRUE(handleBattleKey(kKeyF5 + 3, false, keys));
    EXPECT_EQ(keys.panelCodes, (std::vector<int32_t>{54, 59, 58}));
    keys.support = true;  // the support panel takes the keys
    EXPECT_FALSE(handleBattleKey('7', true, keys));
    EXPECT_FALSE(handleBattleKey(kKeySpace, false, keys));
}

TEST(HandleBattleKey, TheMiscKeysCycleThroughTheUnits) {
    const std::string table = "Misc Keys\n<E>-\n<E>+\n";
    TextDatabase texts;
    ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
    RecordingKeys keys;
    keys.table = &texts;
    EXPECT_TRUE(handleBattleKey('-', false, keys));
    EXPECT_TRUE(handleBattleKey('+', false, keys));
    EXPECT_EQ(keys.cycles, (std::vector<bool>{true, false}));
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
    EXPECT_EQ(keys.storedKeys, std::vector<int32_t>{'4'});
    ASSERT_EQ(keys.briefs.size(), 1u);
    EXPECT_EQ(keys.briefs[0].back(), '4');
    // Nothing stored (the easiest level, a unit that heads nothing): no message.
    keys.storeAnswer = false;
    EXPECT_TRUE(handleBattleKey('5', false, keys));
    EXPECT_EQ(keys.briefs.size(), 1u);
    EXPECT_TRUE(keys.panelRuns.empty());
}

TEST(HandleBattleKey, TheRenderingKeysStepTheSettingWithinZeroToSevenAndShowIt) {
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
    const std::string table = "Misc Keys\n<E>-\n<E>+\n<E>[\n<E>]\n<E>t\n";
    TextDatabase texts;
    ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
    RecordingKeys keys;
    keys.table = &texts;
    // Outside network play there is no chat line: the key is an ordinary one.
    EXPECT_FALSE(handleBattleKey('t', false, keys));
    EXPECT_FALSE(handleBattleKey(kKeyReturn, false, keys));

    Widget screen(nullptr, 0, 155, 1024, 613, false, true, false);
    keys.chat = new ChatEntryWindow(&screen);
    keys.chatMay = false;  // a window stands above the game screen
    EXPECT_FALSE(handleBattleKey('T', false, keys));
    EXPECT_FALSE(keys.chat->visible);
    keys.chatMay = true;
    EXPECT_TRUE(handleBattleKey('T', false, keys));
    EXPECT_TRUE(keys.chat->visible);
    for (char c : std::string("go")) keys.chat->textField->typeChar(c);
    // The key again while the line is open is no chat key (the field takes it).
    EXPECT_FALSE(handleBattleKey('t', true, keys));
    EXPECT_TRUE(handleBattleKey(kKeyReturn, false, keys));
    EXPECT_FALSE(keys.chat->visible) << "Return sends and closes";
    // Opening again starts with an empty line.
    EXPECT_TRUE(handleBattleKey('t', false, keys));
    EXPECT_TRUE(keys.chat->textField->text.empty());
    // Return is left to the other keys while the line is closed.
    keys.chat->setVisible(false);
    EXPECT_FALSE(handleBattleKey(kKeyReturn, false, keys));
}

}  // namespace
