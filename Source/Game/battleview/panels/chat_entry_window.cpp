/*
 * Opens and closes the chat line and passes what was typed to the local message list and the
 * network. setVisible empties the field on opening and on closing, so send copies the text before
 * it closes the window.
 */
#include "battleview/panels/chat_entry_window.h"

#include "battleview/game_screen.h"
#include "battleview/hud/hud_host.h"
#include "core/io/stream.h"
#include "core/time/clock.h"
#include "ui/text_widgets.h"
#include "ui/ui_host.h"

namespace {

constexpr uint16_t kChatMessage = 4;
const float kChatTextBlack[3] = {0.0f, 0.0f, 0.0f};

}  // namespace

std::vector<uint8_t> chatPayload(const std::string& line) {
    MemoryStream out(16384);
    out.writeString(line);
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

ChatEntryWindow::ChatEntryWindow(Widget* gameScreen)
    : Widget(gameScreen, 0, (gameScreen ? gameScreen->height : 0) - 30, 598, 30, false, true, true), screen(gameScreen) {
    setFillBackground(true);
    setBackgroundColor(0.0f, 0.0f, 0.0f);
    alpha = 0.2f;
    textField = new TextField(this, 5, 5, width - 10, height - 10, "", kMaxChatLength, hudFont(kFontMonaco12),
                              kChatTextBlack, nullptr);
    textField->alpha = 0.7f;
    setVisible(false);
}

void ChatEntryWindow::setVisible(bool show) {
    if (textField) {
        textField->text.clear();
        textField->markDirty();
    }
    // The qualified call reaches the base version; an unqualified one would recurse.
    Widget::setVisible(show);
    // The typed characters go to the line while it is open.
    if (show && textField && uiHost) uiHost->setFocusedTextField(textField);
}

void ChatEntryWindow::send() {
    const std::string line = textField ? textField->text : std::string();
    if (!line.empty()) {
        // A screen that is not a GameScreen makes the cast null: the line is then not shown
        // locally but can still be sent.
        if (auto* game = dynamic_cast<GameScreen*>(screen)) game->addPlayerMessageText(false, line, monotonicMs());
        if (hudHost.sendNetMessage) hudHost.sendNetMessage(kChatMessage, chatPayload(line), true);
    }
    setVisible(false);
}
