// The battle's dialogs, chat line and information windows: what each sends to
// the other player, what it does to the pause handshake, and how it closes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../battle/battle_test_support.h"
#include "battleview/hud/hud_host.h"
#include "battleview/panels/battle_dialogs.h"
#include "battleview/panels/chat_entry_window.h"
#include "battleview/panels/info_windows.h"
#include "core/io/stream.h"
#include "ui/button.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

namespace {

// One call of the sendNetMessage hook. The payload is copied because the hook receives it by
// reference and the tests look at it after the call has returned.
struct SentMessage {
    uint16_t code;
    std::vector<uint8_t> payload;
    bool urgent;
};
std::vector<SentMessage> dialogSent;
// The hooks installed in SetUp capture nothing, so the answers they give and the calls they count
// have to live at file scope. SetUp resets them, or one test would see the messages and counts of
// the one before.
bool dialogClient = false;
uint32_t dialogPlayModeValue = 1;
int dialogAccepted = 0, dialogResumed = 0, dialogStatusShown = 0;

class BattleDialogFixture : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        make(1);
        // Dialogs need a root to hang from. One is made here if none exists, and ownRoot stays
        // null otherwise, which tells TearDown whose root it is.
        if (!Widget::root()) ownRoot = new Widget(nullptr, 0, 0, 1024, 768, false, true, false);
        dialogSent.clear();
        dialogClient = false;
        dialogPlayModeValue = 1;
        dialogAccepted = dialogResumed = dialogStatusShown = 0;
        // The copy has to be taken before the hooks below are replaced. battleDialogHost gets no
        // such copy: TearDown sets it back to a default-constructed one.
        savedHost = hudHost;
        hudHost.sendNetMessage = [](uint16_t code, const std::vector<uint8_t>& p, bool urgent) {
            dialogSent.push_back({code, p, urgent});
        };
        hudHost.isPauseClient = [] { return dialogClient; };
        hudHost.playMode = [] { return dialogPlayModeValue; };
        battleDialogHost.acceptPauseRequest = [] { ++dialogAccepted; };
        battleDialogHost.forceResumeAfterPause = [](bool) { ++dialogResumed; };
        battleDialogHost.showPauseRequestStatus = [](bool) { ++dialogStatusShown; };
    }
    void TearDown() override {
        hudHost = savedHost;
        battleDialogHost = BattleDialogHost{};
        // The tests create their dialogs with new and never delete them; closed ones are cleared
        // here, before the battle and the root are torn down.
        if (Widget::root()) Widget::root()->deleteClosedChildren();
        BattleFixture::TearDown();
        // Both conditions matter: a root that was there before SetUp is left alone, and ownRoot is
        // deleted only while it is still the current root.
        if (ownRoot && Widget::root() == ownRoot) delete ownRoot;
    }
    Widget* ownRoot = nullptr;
    HudHost savedHost;
};

// The chosen mode is the button's command less 47, so command 50 gives pause mode 3. The client
// notes that mode locally and sends an empty message 48, but its handshake state stays 0 until the
// host has answered.
TEST_F(BattleDialogFixture, AClientChoosingLockedSendsOnlyItsRequestAndWaits) {
    dialogClient = true;
    auto* dialog = new PauseModeDialog();
    EXPECT_TRUE(dialog->handleCommand(50));
    EXPECT_TRUE(dialog->closed);
    ASSERT_EQ(dialogSent.size(), 1u);
    EXPECT_EQ(dialogSent[0].code, 48);
    EXPECT_TRUE(dialogSent[0].payload.empty());
    EXPECT_TRUE(dialogSent[0].urgent);
    EXPECT_EQ(dialogStatusShown, 1);
    EXPECT_EQ(battle->pauseMode, 3u);
    EXPECT_EQ(battle->handshakeState[0], 0u) << "the client waits for the host";
}

// The host sends message 50 with two 32-bit numbers, low byte first: the command 50 and the mode
// 3. Its own handshake state becomes 3 at once; the other side's follows in play mode 1, and stays
// 0 in play mode 4, where that player has yet to answer.
TEST_F(BattleDialogFixture, TheHostChoosingLockedSendsCommandAndModeAndPausesBothSidesOnlyInALocalGame) {
    for (uint32_t playMode : {1u, 4u}) {
        SCOPED_TRACE(playMode);
        dialogPlayModeValue = playMode;
        dialogSent.clear();
        // The pass with play mode 1 leaves 3 in both states, so they are cleared before the pass
        // with play mode 4 expects a 0 in the second.
        battle->handshakeState[0] = battle->handshakeState[1] = 0;
        auto* dialog = new PauseModeDialog();
        dialog->handleCommand(50);
        ASSERT_EQ(dialogSent.size(), 1u);
        EXPECT_EQ(dialogSent[0].code, 50);
        const std::vector<uint8_t> expected = {50, 0, 0, 0, 3, 0, 0, 0};
        EXPECT_EQ(dialogSent[0].payload, expected);
        EXPECT_EQ(battle->handshakeState[0], 3u);
        EXPECT_EQ(battle->handshakeState[1], playMode <= 1 ? 3u : 0u);
    }
}

// The pause-mode question names each mode and tells the players what it lets them do.
TEST_F(BattleDialogFixture, ThePauseModeQuestionNamesAndExplainsEachMode) {
    struct Case {
        uint32_t mode;
        std::string label, explanation;
    };
    const Case cases[] = {
        {1, "Playable", "Both players can do whatever they want, including issuing Commands"},
        {2, "Viewable", "Players can look around, but can not access Commands"},
        {3, "Locked", "Everything except chat is locked down"},
        {0, "", ""},
        {4, "", ""},
    };
    // Modes 0 and 4 lie just outside the valid range 1 to 3 and must give empty texts.
    for (const Case& c : cases) {
        EXPECT_EQ(pauseModeChoice(c.mode).label, c.label) << c.mode;
        EXPECT_EQ(pauseModeChoice(c.mode).explanation, c.explanation) << c.mode;
    }
    // The question's buttons, from the top, then its way out.
    auto* dialog = new PauseModeDialog();
    // The three lists are filled in the order of the dialog's children, so the test also fixes the
    // order in which the buttons are added.
    std::vector<std::string> labels;
    std::vector<int> commands, heights;
    for (Widget* child : dialog->children)
        if (auto* button = dynamic_cast<ImageButton*>(child)) {
            labels.push_back(button->label);
            commands.push_back(button->command);
            // The position is taken relative to the dialog, so it holds wherever the dialog
            // stands. Coordinates grow upwards: 160 is the top button and 20 the bottom one.
            heights.push_back(button->y - dialog->y);
        }
    EXPECT_EQ(labels, (std::vector<std::string>{"Playable", "Viewable", "Locked", "Cancel"}));
    EXPECT_EQ(commands, (std::vector<int>{48, 49, 50, 323}));
    EXPECT_EQ(heights, (std::vector<int>{160, 120, 80, 20}));
    dialog->handleCommand(323);
}

// 323 is the cancel command in all three dialogs. Besides closing them it must leave no trace: no
// message goes out and the pause mode keeps its initial 0.
TEST_F(BattleDialogFixture, CancelOnlyCloses) {
    auto* pause = new PauseModeDialog();
    pause->handleCommand(323);
    auto* confirm = new BattleConfirmationDialog(41);
    confirm->handleCommand(323);
    auto* play = new InternetPlayWindow(nullptr);
    play->handleCommand(323);
    EXPECT_TRUE(pause->closed && confirm->closed && play->closed);
    EXPECT_TRUE(dialogSent.empty());
    EXPECT_EQ(battle->pauseMode, 0u);
}

// Code 43 shows why play mode and handshake state are passed in. In play mode 1 it gives text 9,
// in mode 4 with state 0 text 10, and in mode 4 with state 1 or 4 text 11, whose first button is
// 53 and withdraws the agreement. A second command of 0 stands for no second button, and a text of
// -1 for a code without a text of its own.
TEST_F(BattleDialogFixture, QuestionsByCode) {
    struct Case {
        int32_t code;
        uint32_t playMode, state;
        int32_t text, first, second;
    } cases[] = {
        {41, 1, 0, 4, 41, 323},  {43, 1, 0, 9, 43, 323},   {43, 4, 0, 10, 43, 323}, {43, 4, 1, 11, 53, 323},
        {43, 4, 4, 11, 53, 323}, {44, 1, 0, 8, 44, 323},   {48, 4, 0, 21, 48, 51},  {50, 4, 0, 23, 50, 51},
        {380, 4, 0, 14, 380, 0}, {488, 1, 0, 17, 488, 323}, {42, 1, 0, -1, 42, 323},
        {kPauseUnansweredQuestion, 4, 0, 26, 41, 323},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ConfirmationQuestion q = confirmationQuestion(c.code, c.playMode, c.state);
        EXPECT_EQ(q.text, c.text);
        EXPECT_EQ(q.first, c.first);
        EXPECT_EQ(q.second, c.second);
    }
}

TEST_F(BattleDialogFixture, WithdrawingAnAgreementSendsFromAClientAndClearsTheStateOnTheHost) {
    // A joining player of a network game tells the host.
    env.mode = env.stored = 4;
    // This test goes through the battle fixture's env, not through the dialog hooks: the message
    // lands in env.sent, and dialogClient plays no part.
    env.client = true;
    (new BattleConfirmationDialog(43))->handleCommand(53);
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, 44);
    env.client = false;
    env.mode = env.stored = 1;
    battle->handshakeState[0] = 1;
    (new BattleConfirmationDialog(43))->handleCommand(53);
    EXPECT_EQ(battle->handshakeState[0], 0u);
    // The count is still the 1 from the client's half above, because env.sent is not cleared in
    // between.
    EXPECT_EQ(env.sent.size(), 1u) << "the host sends nothing";
}

TEST_F(BattleDialogFixture, AgreeingToEndAgainstTheComputerEndsTheBattleAtOnce) {
    env.mode = env.stored = 1;
    (new BattleConfirmationDialog(43))->handleCommand(43);
    // The player's state includes the base of the current phase row: with a base of 2, for
    // example, it would be 3 * 2 + 1 = 7. The computer's state is a plain 1.
    EXPECT_EQ(battle->handshakeState[0], 3u * battle->phaseRow().handshakeBase + 1u);
    EXPECT_EQ(battle->handshakeState[1], 1u) << "the computer agrees with the player";
    EXPECT_TRUE(battle->battleEnded) << "an agreement both sides hold ends the battle";
}

// The two answers take different ways. 49 takes on pause mode 2, sets the own handshake state to
// 3, calls the accept hook and sends message 51; 51 calls the hook that forces the battle to
// resume.
TEST_F(BattleDialogFixture, AcceptingThePeersPauseRequestAnswersIt) {
    (new BattleConfirmationDialog(49))->handleCommand(49);
    EXPECT_EQ(battle->pauseMode, 2u);
    EXPECT_EQ(battle->handshakeState[0], 3u);
    EXPECT_EQ(dialogAccepted, 1);
    ASSERT_EQ(dialogSent.size(), 1u);
    EXPECT_EQ(dialogSent[0].code, 51);
    (new BattleConfirmationDialog(49))->handleCommand(51);
    EXPECT_EQ(dialogResumed, 1);
}

TEST_F(BattleDialogFixture, ThePeerLeftNoticeHasOneDefaultButton) {
    auto* dialog = new BattleConfirmationDialog(380);
    int buttons = 0;
    // The comparison yields a bool, which adds 1 for a child that is a button and 0 for the other
    // widgets.
    for (Widget* w : dialog->children) buttons += dynamic_cast<Button*>(w) != nullptr;
    EXPECT_EQ(buttons, 1);
    for (Widget* w : dialog->children) {
        if (auto* b = dynamic_cast<Button*>(w)) {
            EXPECT_EQ(b->isDefault, 1) << "Return confirms it";
        }
    }
    // Code 42 has the text -1 but still the commands 42 and 323, so both buttons must appear even
    // with nothing to ask.
    auto* two = new BattleConfirmationDialog(42);
    buttons = 0;
    for (Widget* w : two->children) buttons += dynamic_cast<Button*>(w) != nullptr;
    EXPECT_EQ(buttons, 2) << "a code without a text still asks";
}

TEST_F(BattleDialogFixture, TheInternetPlayWindowStandsLeftOfTheTopRightCorner) {
    Widget parent(Widget::root(), 0, 0, 1024, 613, false, true, false);
    auto* play = new InternetPlayWindow(&parent);
    // With a parent 1024 wide and 613 high this gives x = 779 and y = 453, which is near the top
    // because y grows upwards.
    EXPECT_EQ(play->x, 1024 - 85 - 160);
    EXPECT_EQ(play->y, 613 - 160);
    dialogClient = true;
    play->handleCommand(47);
    ASSERT_EQ(dialogSent.size(), 1u);
    // The client's message code differs from the command that caused it: command 47 goes out as
    // message 49.
    EXPECT_EQ(dialogSent[0].code, 49);
}

TEST_F(BattleDialogFixture, AChatLineIsSentWithItsLengthAndAnEmptyOneIsNot) {
    Widget screen(Widget::root(), 0, 155, 1024, 613, false, true, false);
    auto* chat = new ChatEntryWindow(&screen);
    EXPECT_FALSE(chat->visible) << "hidden at creation";
    // The screen starts at y = 155, so the line stands at 155 + 613 - 30 = 738.
    EXPECT_EQ(chat->y, screen.y + 613 - 30) << "along the top of the game screen";
    chat->setVisible(true);
    for (char c : std::string("hello")) chat->textField->typeChar(c);
    chat->send();
    ASSERT_EQ(dialogSent.size(), 1u);
    EXPECT_EQ(dialogSent[0].code, 4);
    // The length comes first as two bytes, low byte first, then the characters without a closing
    // zero.
    const std::vector<uint8_t> expected = {5, 0, 'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(dialogSent[0].payload, expected);
    EXPECT_FALSE(chat->visible);
    chat->setVisible(true);
    EXPECT_TRUE(chat->textField->text.empty()) << "every opening starts empty";
    chat->send();
    EXPECT_EQ(dialogSent.size(), 1u) << "an empty line sends nothing";
    // The field itself stops taking characters at the limit, so typing 100 leaves exactly
    // kMaxChatLength of them.
    for (int i = 0; i < 100; ++i) chat->textField->typeChar('x');
    EXPECT_EQ(chat->textField->text.size(), size_t(ChatEntryWindow::kMaxChatLength));
}

// Ten ticks make a second. blocks[4] shows the 5 and blocks[0] the 1, so tick 10 switches to
// blocks[3] and tick 40 to blocks[0]. The window stays open through tick 50 and closes at the
// 51st.
TEST_F(BattleDialogFixture, KeyCaptureCountsDownFiveSecondsAndClosesAfterFivePointOne) {
    auto* window = new KeyCaptureWindow();
    EXPECT_EQ(*keyCaptureState.active, 1);
    EXPECT_TRUE(window->blocks[4]->visible);
    for (int tick = 1; tick <= 50; ++tick) {
        window->onTimer();
        ASSERT_FALSE(window->closed) << tick;
        if (tick == 10) {
            EXPECT_TRUE(window->blocks[3]->visible && !window->blocks[4]->visible) << "4";
        }
        if (tick == 40) {
            EXPECT_TRUE(window->blocks[0]->visible) << "1";
        }
    }
    window->onTimer();
    EXPECT_TRUE(window->closed) << "after 5.1 s";
    EXPECT_EQ(*keyCaptureState.active, 0);
    EXPECT_EQ(*keyCaptureState.key, 0);

    // A key in the last second closes it at the next tick with the key kept.
    auto* second = new KeyCaptureWindow();
    // 45 ticks are 4.5 seconds, so the window is still waiting when the key is written into the
    // shared state. Tick 46 closes it.
    for (int tick = 0; tick < 45; ++tick) second->onTimer();
    *keyCaptureState.key = 65;
    second->onTimer();
    EXPECT_TRUE(second->closed);
    EXPECT_EQ(*keyCaptureState.key, 65);
    EXPECT_EQ(*keyCaptureState.active, 0);

    // Cancel leaves nothing captured.
    auto* third = new KeyCaptureWindow();
    *keyCaptureState.key = 0;
    // The shared key was set back to 0 just before this, since the second window left 65 in it and
    // that would hide what cancelling does.
    third->handleCommand(323);
    EXPECT_TRUE(third->closed);
    EXPECT_EQ(*keyCaptureState.key, 0);
    EXPECT_EQ(*keyCaptureState.active, 0);
}

// The first argument is the kind of mouse event: 0 is a move, 5 a right click. The kind 7 event at
// -5, -5 lies outside the card and must close it as well.
TEST_F(BattleDialogFixture, InformationWindowsCloseOnClicksNotOnMoves) {
    auto* info = new ConditionsWindow();
    info->mouseEvent(0, 10, 10, 0);
    EXPECT_FALSE(info->closed);
    info->mouseEvent(5, 10, 10, 0);
    EXPECT_TRUE(info->closed) << "a right click";
    auto* card = new HotkeyReferenceWindow();
    card->mouseEvent(7, -5, -5, 0);
    EXPECT_TRUE(card->closed) << "a click outside";
}

TEST(HotkeyCard, TheLeftKeysFollowTheCameraKeysAndTheActionsStay) {
    // Finds the row of the nth entry of a column, counting from 0 in the order of the layout, or
    // -1 if the column has fewer entries. The count advances for entries of that column alone, as
    // the column is tested first.
    auto rowOf = [](const std::vector<HotkeyCardEntry>& card, int32_t column, size_t nth) {
        size_t seen = 0;
        for (const HotkeyCardEntry& e : card)
            if (e.column == column && seen++ == nth) return e.row;
        return -1;
    };
    const std::vector<HotkeyCardEntry> three = hotkeyCardLayout(3);
    // The argument of hotkeyCardLayout is the number of camera keys. Three of them fill rows 0 to
    // 2 and push the next entry to row 3; with none, the left column starts at row 0.
    EXPECT_EQ(rowOf(three, 0, 3), 3) << "\"hotkeys key left\" 0 after three camera keys";
    EXPECT_EQ(rowOf(three, 0, 5), 6) << "\"misc keys\" 0";
    const std::vector<HotkeyCardEntry> none = hotkeyCardLayout(0);
    EXPECT_EQ(rowOf(none, 0, 0), 0);
    for (size_t i : {size_t(0), size_t(13), size_t(14), size_t(20), size_t(21), size_t(28)})
        EXPECT_EQ(rowOf(three, 1, i), rowOf(none, 1, i)) << "actions do not move";
    // The rows run ahead of the index by one more after each group: entry 14 stands in row 15, 21
    // in row 23 and 28 in row 31.
    EXPECT_EQ(rowOf(three, 1, 14), 15);
    EXPECT_EQ(rowOf(three, 1, 21), 23);
    EXPECT_EQ(rowOf(three, 1, 28), 31);
    EXPECT_EQ(rowOf(three, 2, 4), 5);
    EXPECT_EQ(rowOf(three, 2, 12), 15);
}

}  // namespace
