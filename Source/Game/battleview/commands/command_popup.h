// The command popup: four group buttons in a column at the mouse, and beside
// the pointed group a column of that group's enabled commands. Picking a
// command runs it through the control panel as its button would.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/widget.h"

class Button;

// Group -> (command -> button state), the enabled commands the control panel recorded.
using CommandMap = std::map<int32_t, std::map<int32_t, int32_t>>;

// The hot-key letter shown on a panel command's button (0: none).
int commandHotKey(int32_t command);

class CommandPanel : public Widget {
public:
    static constexpr int kPopupWidth = 160, kPopupHeight = 340;
    static constexpr int kListWidth = 80, kRowHeight = 34;
    // Commands of the group buttons: 60 + group.
    static constexpr int kFirstGroupCommand = 60;

    // The popup (popupMode) or the command list inside it.
    CommandPanel(Widget* parent, bool popupMode);

    // Takes the map; the popup's top-left corner goes to (x, y) (y from the
    // bottom, as widget coordinates are), kept inside the game screen; a list
    // goes to (x, y) of its popup.
    void placeAt(int x, int y, const CommandMap& map);
    bool handleCommand(int command) override;
    void mouseEvent(int code, int x, int y, int captureState) override;

    // The lower-left corner of a popup whose top-left is wanted at (x, y),
    // pushed back inside the screen rectangle.
    static void placeInside(int x, int y, int width, int height, int screenLeft, int screenBottom, int screenWidth,
                            int screenHeight, int& outX, int& outY);

    // The popup shown on the root window (the last one opened), or null.
    static CommandPanel* shownPopup();
    // What the popup offers, one line per button with the button's centre in
    // screen pixels: "popup group <g> <x> <y> enabled" (or "dim" for a group
    // without enabled commands), then, with a command list open,
    // "popup command <c> <x> <y>" from the top down. A driver outside the
    // game reads these to point and click as a player would.
    std::vector<std::string> describeButtons() const;

    uint8_t popupMode = 0;
    CommandMap commandMap;
    // The open command list of a popup (null none) and the group it shows.
    CommandPanel* list = nullptr;
    int32_t shownGroup = -1;
    Button* groupButtons[4] = {nullptr, nullptr, nullptr, nullptr};

private:
    void buildGroupButtons();
    void fillCommands(int32_t group);
};
