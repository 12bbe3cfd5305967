// The chat line of a network battle: a strip with one text field at the top
// left of the game screen. A key opens it with an empty line; Return sends
// what was typed to the opponent (network message 4) and shows it among the
// player's messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/widget.h"

class TextField;

class ChatEntryWindow : public Widget {
public:
    static constexpr int kMaxChatLength = 83;
    explicit ChatEntryWindow(Widget* gameScreen);
    // Every opening starts with an empty line; every closing drops what was typed.
    void setVisible(bool visible) override;
    // Sends a non-empty line, then closes.
    void send();

    TextField* textField = nullptr;
    // Where the line is shown as the player's own (the game screen).
    Widget* screen = nullptr;
};

// The chat message's payload: the line with its 16-bit length.
std::vector<uint8_t> chatPayload(const std::string& line);
