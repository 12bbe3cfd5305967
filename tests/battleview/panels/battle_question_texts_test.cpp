// The battle's yes/no questions as the player reads them in the shipped texts:
// each asks about what its first button does, that button answers "Yes" and
// does it, the second answers "No" and only closes; a lone notice has "OK".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../frontend/shipped_texts.h"
#include "../../ui/ui_test_support.h"
#include "battleview/hud/hud_host.h"
#include "battleview/panels/battle_dialogs.h"
#include "ui/image_button.h"

namespace {

// Counts the calls of the leaveBattle hook. It is outside the fixture because that hook captures
// nothing.
int leaves = 0;

class BattleQuestionTexts : public fetest::WithShippedTexts<uitest::UiFixture> {
protected:
    void SetUp() override {
        WithShippedTexts::SetUp();
        savedHost = hudHost;
        // The hook reads the fixture's static playMode, which it can do without capturing the
        // fixture. A test that needs a certain play mode has to set it before it creates the
        // dialog, since the words and buttons are read as soon as the dialog exists.
        hudHost.playMode = [] { return playMode; };
        leaves = 0;
        battleDialogHost.leaveBattle = [] { ++leaves; };
    }
    void TearDown() override {
        // Both sets of hooks are undone before the base fixture goes: hudHost gets its saved copy
        // back, battleDialogHost a default-constructed one.
        hudHost = savedHost;
        battleDialogHost = BattleDialogHost{};
        WithShippedTexts::TearDown();
    }
    // The buttons come out in the order of the dialog's children, so index 0 is the first answer
    // and index 1 the second.
    static std::vector<ImageButton*> buttons(Widget& dialog) {
        std::vector<ImageButton*> out;
        for (Widget* w : dialog.children)
            if (auto* b = dynamic_cast<ImageButton*>(w)) out.push_back(b);
        return out;
    }
    static std::string question(Widget& dialog) { return fetest::wordsShownIn(dialog); }

    HudHost savedHost;
    static inline uint32_t playMode = 1;
};

// The table holds a telling part of each text, so the rest of the wording may change freely. Code
// 43 stands in it twice because its question depends on the play mode: in mode 1 it ends the
// battle, in mode 4 it makes the opponent an offer.
TEST_F(BattleQuestionTexts, EachQuestionAsksWhatItsYesDoes) {
    struct Case {
        int32_t code;
        uint32_t playMode;
        const char* asks;  // a word the question must hold
    } cases[] = {
        {41, 1, "leave this battle"},  {43, 1, "end the battle"},      {43, 4, "offer your opponent"},
        {44, 1, "concede"},            {48, 4, "giving orders"},       {49, 4, "look around"},
        {50, 4, "chat"},               {52, 5, "back to the editor"},  {338, 1, "delete"},
        {488, 5, "leave the scenario editor"}, {495, 5, "new scenario"},
        {kPauseUnansweredQuestion, 4, "has not answered the pause"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        playMode = c.playMode;
        auto* dialog = new BattleConfirmationDialog(c.code);
        const std::string asked = question(*dialog);
        EXPECT_NE(asked.find(c.asks), std::string::npos) << asked;
        EXPECT_NE(asked.find('?'), std::string::npos) << "a question: " << asked;
        const std::vector<ImageButton*> b = buttons(*dialog);
        ASSERT_EQ(b.size(), 2u);
        // The commands are compared with the dialog's own question, which ties the labels to the
        // order: "Yes" must carry the first command and "No" the second.
        EXPECT_EQ(b[0]->command, dialog->question.first);
        EXPECT_EQ(b[0]->label, "Yes");
        EXPECT_EQ(b[1]->command, dialog->question.second);
        EXPECT_EQ(b[1]->label, "No");
        dialog->close();
    }
}

TEST_F(BattleQuestionTexts, ThePeerGoneIsANoticeWithOk) {
    auto* dialog = new BattleConfirmationDialog(380);
    EXPECT_NE(question(*dialog).find("left the battle"), std::string::npos) << question(*dialog);
    const std::vector<ImageButton*> b = buttons(*dialog);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0]->label, "OK");
    dialog->close();
}

// The quit key's question, and the one asked when the opponent leaves a pause
// unanswered: "Yes" leaves the battle, "No" stays in it.
TEST_F(BattleQuestionTexts, YesLeavesTheBattleAndNoStays) {
    for (int32_t code : {int32_t(41), kPauseUnansweredQuestion}) {
        for (const char* answer : {"No", "Yes"}) {
            SCOPED_TRACE(answer);
            SCOPED_TRACE(code);
            // Four dialogs are answered in this test, so the count starts again for each one.
            leaves = 0;
            auto* dialog = new BattleConfirmationDialog(code);
            const std::vector<ImageButton*> b = buttons(*dialog);
            // The button is looked up by the label the player reads, not by its place, so swapped
            // labels would send the wrong command and show up in the count of leaves.
            const auto pressed = std::find_if(b.begin(), b.end(), [&](ImageButton* x) { return x->label == answer; });
            // A label that is not found must stop the test here, because the iterator is
            // dereferenced next.
            ASSERT_NE(pressed, b.end());
            EXPECT_TRUE(dialog->handleCommand((*pressed)->command));
            EXPECT_TRUE(dialog->closed);
            EXPECT_EQ(leaves, std::string(answer) == "Yes" ? 1 : 0);
        }
    }
}

}  // namespace
