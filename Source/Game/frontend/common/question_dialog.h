// A small yes-or-no window over the screen that asks: "yes" sends its command to
// the widget that asked (which lies below and cannot go while the window is on
// top), "no" only closes it.
#pragma once

#include <string>

#include "ui/widget.h"

class QuestionDialog : public Widget {
public:
    static constexpr int kYes = 603, kNo = 605;

    QuestionDialog(const std::string& question, Widget* asker, int yesCommand);
    bool handleCommand(int command) override;

    Widget* asker = nullptr;
    int yesCommand = 0;
};
