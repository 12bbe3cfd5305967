// The front end's questions in the shipped texts: the answer labelled "Yes"
// does what the question asks, "No" does the other thing.
#include <filesystem>
#include <string>
#include <vector>

#include "battleview/panels/battle_dialogs.h"
#include "frontend/front_end_test_support.h"
#include "frontend/load_game/load_game_screen.h"
#include "frontend/save/save_game_screen.h"
#include "frontend/shipped_texts.h"
#include "ui/image_button.h"

namespace {

class ShippedAnswers : public fetest::WithShippedTexts<fetest::HostedUiFixture> {
protected:
    static ImageButton* labelled(Widget& w, const std::string& label) {
        for (Widget* c : w.children)
            if (auto* b = dynamic_cast<ImageButton*>(c); b && b->label == label) return b;
        return nullptr;
    }
};

// The delete question of the saved-game list is the battle's yes-or-no window:
// "Yes" removes the marked file and its row, "No" only closes the question.
TEST_F(ShippedAnswers, TheDeleteQuestionRemovesTheMarkedFileOnlyOnYes) {
    testsupport::TempFolder saves("brov-delete-question");
    ASSERT_TRUE(saves.made());
    host.files.userFolders[3] = FilePath(saves.path(), true);
    fetest::GameFileRecipe recipe;
    recipe.kind = kFileSavedBattle;
    const std::string file = saves / "old battle.bts";
    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(fetest::writeBytes(file, fetest::gameFileBytes(recipe)));
        auto* screen = new LoadGameScreen(root, 327, 7, 7);
        ASSERT_EQ(screen->entryCount(), 1);
        screen->handleCommand(LoadGameScreen::kDelete);
        auto* question = dynamic_cast<BattleConfirmationDialog*>(core->topWindow());
        ASSERT_NE(question, nullptr) << "the battle's question window asks";
        EXPECT_EQ(question->question.first, LoadGameScreen::kDeleteConfirmed);
        EXPECT_NE(fetest::wordsShownIn(*question).find("delete the marked files?"), std::string::npos)
            << fetest::wordsShownIn(*question);
        ImageButton* button = labelled(*question, answer);
        ASSERT_NE(button, nullptr);
        question->sendCommand(button->command);
        EXPECT_TRUE(question->closed);
        const bool yes = std::string(answer) == "Yes";
        EXPECT_EQ(std::filesystem::exists(file), !yes);
        EXPECT_EQ(screen->entryCount(), yes ? 0 : 1);
        EXPECT_TRUE(screen->marked.empty() == yes) << "a refused question keeps the mark";
        screen->close();
        core->deleteClosedWidgets();
    }
    EXPECT_FALSE(forwardLoadScreenConfirmation(LoadGameScreen::kDeleteConfirmed)) << "no screen open: nothing takes it";
}

// A turn file that could not be written: the notice asks whether to try another
// name; "Yes" keeps the save window, "No" gives up the battle, as it says.
TEST_F(ShippedAnswers, TheTurnFileNoticeSaysWhatEachAnswerDoes) {
    for (const char* answer : {"Yes", "No"}) {
        SCOPED_TRACE(answer);
        host.abandoned = 0;
        auto* notice = new TurnFileNotice("turn 7");
        const std::string said = fetest::wordsShownIn(*notice);
        EXPECT_NE(said.find("another name?"), std::string::npos) << said;
        EXPECT_NE(said.find("no gives up"), std::string::npos) << said;
        ImageButton* button = labelled(*notice, answer);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(notice->handleCommand(button->command));
        EXPECT_TRUE(notice->closed);
        EXPECT_EQ(host.abandoned, std::string(answer) == "No" ? 1 : 0);
    }
}

}  // namespace
