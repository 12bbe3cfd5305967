/*
 * Asks a question and turns the answer into a command. Both buttons report to handleCommand, which
 * closes the window either way and forwards yesCommand only for kYes, and only if there is an
 * asker.
 */
#include "frontend/common/question_dialog.h"

#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "ui/text_widgets.h"

QuestionDialog::QuestionDialog(const std::string& question, Widget* askerIn, int yesCommandIn)
    : Widget(nullptr, -1, -1, 440, 180, false, true, true), asker(askerIn), yesCommand(yesCommandIn) {
    setFillBackground(true);
    setBackgroundColor(0.2f, 0.22f, 0.16f);
    new TextBlock(this, 40, 148, 360, 100, 0, question, frontEndFont(28), nullptr);
    // The answer that does what was asked stands first, as in the battle's questions.
    addScreenButton(this, ButtonKind::Medium, 95, 20, kYes, frontEndText("confirmations", 0));
    addScreenButton(this, ButtonKind::Medium, 267, 20, kNo, frontEndText("confirmations", 1));
}

bool QuestionDialog::handleCommand(int command) {
    if (command == kNo) {
        close();
        return true;
    }
    if (command == kYes) {
        // asker and yesCommand are read after this call, so the order relies on close() leaving
        // the object alive.
        close();
        if (asker) asker->sendCommand(yesCommand);
        return true;
    }
    return false;
}
