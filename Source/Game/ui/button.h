#pragma once
// Buttons: a visual state tracked from the mouse, a command sent when clicked,
// optional auto-repeat while held, and the default button the Return key
// presses. Toggle buttons flip between normal and selected; radio buttons keep
// at most one selection within their ButtonGroup. Drawing is left to the
// derived classes (image buttons, popup rows, file entries).

#include <cstdint>
#include <vector>

#include "ui/widget.h"

class ButtonGroup;

// Button states.
enum ButtonState : int32_t {
    kButtonNormal = 0,
    kButtonRollover = 1,
    kButtonPressed = 2,
    kButtonSelected = 3,
};

class Button : public Widget {
public:
    Button(Widget* parent, int x, int y, int width, int height, int command, bool firesOnPress,
           bool clampToParent);
    ~Button() override;

    void mouseEvent(int code, int mx, int my, int captureState) override;

    // Sends the command when the button may be used: with force when its own
    // visible and enabled flags are set, else when it is shown and interactive.
    void press(bool force);
    // Registers the button as the newest default button (pressed by Return).
    void makeDefault();

    int32_t state = kButtonNormal;
    int32_t command = 0;
    int32_t repeatIntervalMs = -1;  // -1: no auto-repeat
    uint32_t repeatLastMs = 0;      // 0: not started
    uint8_t isDefault = 0;
    uint8_t firesOnPress = 0;

private:
    // A left press fired from the selected state: the release that ends the
    // same press fires nothing (a click on a selected toggle button toggles
    // it once).
    uint8_t pressFiredSelected = 0;
};

class ToggleButton : public Button {
public:
    ToggleButton(Widget* parent, int x, int y, int width, int height, int command,
                 bool firesOnPress, bool clampToParent)
        : Button(parent, x, y, width, height, command, firesOnPress, clampToParent) {}
    void sendCommand(int command) override;
};

class RadioButton : public Button {
public:
    RadioButton(ButtonGroup* group, Widget* parent, int x, int y, int width, int height,
                int command, bool firesOnPress);
    void setVisible(bool visible) override;
    void setEnabled(bool enabled) override;
    void sendCommand(int command) override;

    ButtonGroup* group = nullptr;
};

// Keeps at most one of its buttons selected (state 3). Not a widget; owned by
// the panel that creates it; it does not own its buttons.
class ButtonGroup {
public:
    explicit ButtonGroup(bool requireSelection) : requireSelection(requireSelection ? 1 : 0) {}

    void addButton(Button* button);
    void select(Button* button, bool sendCommand);
    void selectIndex(int index, bool sendCommand);
    void selectCommand(int command, bool sendCommand);
    void ensureSelection();

    int selectedIndex() const;
    int previousIndex() const;
    int selectedCommand() const;
    Button* buttonForCommand(int command) const;
    void setAllVisible(bool visible);
    void setAllEnabled(bool enabled);

    int32_t requireSelection = 0;
    Button* selected = nullptr;
    Button* previous = nullptr;
    std::vector<Button*> buttons;

private:
    void clearSelection();
};
