// The front end's questions in the shipped texts: the answer labelled "Yes"
// does what the question asks, "No" does the other thing.
#include <string>
#include <vector>

#include "frontend/common/question_dialog.h"
#include "frontend/front_end_test_support.h"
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

TEST_F(ShippedAnswers, YesOfAQuestionSendsTheAskedCommandAndNoOnlyCloses) {
    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        auto* asker = new uitest::RecordingWidget(root, 0, 0, 100, 100);
        auto* dialog = new QuestionDialog(texts->text("confirmations", 20), asker, 338);
        ImageButton* button = labelled(*dialog, answer);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(dialog->handleCommand(button->command));
        EXPECT_TRUE(dialog->closed);
        EXPECT_EQ(asker->commands, std::string(answer) == "Yes" ? std::vector<int>{338} : std::vector<int>{});
        asker->close();
    }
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
