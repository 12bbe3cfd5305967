/*
 * Mouse events are turned into a visual state and, at the right moment, a call to the virtual
 * sendCommand. Plain buttons pass the command on, while toggle and radio buttons override
 * sendCommand to change their selected state first. A radio button and its ButtonGroup call each
 * other: the button records itself in the group when clicked, and the group calls the button's
 * sendCommand when code selects it. Both directions rely on the group's pointers being updated
 * before the command goes out.
 */
#include "ui/button.h"

#include <algorithm>

#include "ui/ui_host.h"

namespace {
void setButtonState(Button* button, int state) {
    if (button->state == state) return;
    button->state = state;
    button->markDirty();
}
}  // namespace

// ---- Button -------------------------------------------------------------------

Button::Button(Widget* parentIn, int px, int py, int w, int h, int commandIn, bool firesOnPressIn,
               bool clampToParent)
    : Widget(parentIn, px, py, w, h, false, true, clampToParent) {
    command = commandIn;
    firesOnPress = firesOnPressIn ? 1 : 0;
    // A button that fires on release needs the capture so that the release still reaches it.
    if (!firesOnPress) setCapturesMouse();
}

Button::~Button() {
    // The host was handed a raw pointer in makeDefault, so it must be withdrawn before the object
    // goes.
    if (isDefault && uiHost) uiHost->removeDefaultButton(this);
}

void Button::makeDefault() {
    isDefault = 1;
    if (uiHost) uiHost->pushDefaultButton(this);
}

void Button::press(bool force) {
    const bool usable = force ? (visible && enabled) : (isShown() && isInteractive());
    if (usable) sendCommand(command);
}

void Button::mouseEvent(int code, int mx, int my, int captureState) {
    if (code == kMouseRightDown || code == kMouseRightUp) return;
    const bool autoRepeat = repeatIntervalMs > 0;
    const uint32_t now = widgetNowMs();
    bool fire = false;
    if (code == kMouseLeftDown) pressFiredSelected = 0;
    if (code == kMouseLeftUp && pressFiredSelected) {
        // A toggle button that was just switched off has state normal here. Without this early
        // exit the release would fire again and switch it back on. Drag moves may have set it to
        // pressed, hence the reset to normal.
        pressFiredSelected = 0;
        setButtonState(this, state == kButtonSelected ? kButtonSelected : kButtonNormal);
        return;
    }
    if (state == kButtonSelected) {
        fire = code == kMouseLeftDown;
        if (fire && capturesMouse) pressFiredSelected = 1;
    } else {
        int next = state;
        if (code == kMouseLeave || captureState == 2) {
            next = kButtonNormal;
            repeatLastMs = 0;
        } else if (captureState == 1) {
            if (code == kMouseMove || code == kMouseLeftDown || code == kMouseDoubleClick) {
                next = kButtonPressed;
                // Started only once per hold, so later moves do not postpone the next repeat.
                if (autoRepeat && repeatLastMs == 0) repeatLastMs = now;
            } else if (code == kMouseLeftUp) {
                next = kButtonNormal;
                // Releasing outside cancels the click. A width of 100 accepts mx from 0 to 99.
                fire = mx >= 0 && mx < width && my >= 0 && my < height;
            }
        } else {
            if (code == kMouseLeftDown || code == kMouseDoubleClick) {
                next = kButtonPressed;
                // A repeating button sends nothing on the press itself. Pressed at 1000 ms with an
                // interval of 250, it first sends on an event arriving at 1250 or later.
                if (!autoRepeat) fire = firesOnPress != 0;
                else repeatLastMs = now;
            } else {
                next = kButtonRollover;
            }
        }
        // The state is stored before the send because the sendCommand overrides read it: a
        // released toggle button is normal here and then flips to selected.
        setButtonState(this, next);
    }
    if (fire) {
        sendCommand(command);
        // No member is touched after the send, since the handler may replace this button, as a
        // click on a folder row does.
        return;
    }
    if (code != kMouseLeftUp && captureState == 1 && autoRepeat &&
        now >= repeatLastMs + uint32_t(repeatIntervalMs)) {
        repeatLastMs = now;
        sendCommand(command);
    }
}

// ---- Toggle and radio buttons --------------------------------------------------

void ToggleButton::sendCommand(int commandIn) {
    // Rollover and pressed count as not selected. The flip precedes the send, so the handler reads
    // the new state.
    state = state == kButtonSelected ? kButtonNormal : kButtonSelected;
    markDirty();
    Widget::sendCommand(commandIn);
}

RadioButton::RadioButton(ButtonGroup* groupIn, Widget* parentIn, int px, int py, int w, int h,
                         int commandIn, bool firesOnPressIn)
    : Button(parentIn, px, py, w, h, commandIn, firesOnPressIn, true), group(groupIn) {
    if (group) group->addButton(this);
}

void RadioButton::sendCommand(int commandIn) {
    if (state == kButtonSelected) return;
    // When ButtonGroup::select made the call, selected is already this button, so the block is
    // skipped and previous keeps its value.
    if (group && group->selected != this) {
        Button* old = group->selected;
        if (old) setButtonState(old, kButtonNormal);
        group->previous = old;
        group->selected = this;
    }
    setButtonState(this, kButtonSelected);
    Widget::sendCommand(commandIn);
}

void RadioButton::setVisible(bool show) {
    Widget::setVisible(show);
    // Checked after the base call so that ensureSelection sees the button as hidden and can look
    // for another.
    if (!show && group && group->selected == this) group->ensureSelection();
}

void RadioButton::setEnabled(bool enable) {
    Widget::setEnabled(enable);
    if (!enable && group && group->selected == this) group->ensureSelection();
}

// ---- ButtonGroup ----------------------------------------------------------------

void ButtonGroup::clearSelection() {
    if (selected) setButtonState(selected, kButtonNormal);
    previous = selected;
    selected = nullptr;
}

void ButtonGroup::select(Button* button, bool sendCommand) {
    if (button == selected) return;
    if (selected) setButtonState(selected, kButtonNormal);
    previous = selected;
    // Set before the send so that the radio button's sendCommand finds itself registered and a
    // handler can query the new selection.
    selected = button;
    if (!button) return;
    if (sendCommand && button->isShown() && button->isInteractive()) {
        // The button's own rules see it not yet selected and select it.
        button->sendCommand(button->command);
    }
    setButtonState(button, kButtonSelected);
}

void ButtonGroup::selectIndex(int index, bool sendCommand) {
    if (index < 0) {
        if (!requireSelection) select(nullptr, false);
        return;
    }
    // An index past the end leaves the selection alone.
    if (size_t(index) >= buttons.size()) return;
    select(buttons[size_t(index)], sendCommand);
}

void ButtonGroup::selectCommand(int commandIn, bool sendCommand) {
    if (Button* b = buttonForCommand(commandIn)) {
        select(b, sendCommand);
        return;
    }
    // A command that no button carries leaves nothing selected.
    clearSelection();
}

void ButtonGroup::addButton(Button* button) {
    buttons.push_back(button);
    // The first button of a group that requires a selection becomes selected without a command. A
    // later one takes over only if the current selection is missing or not interactive.
    if (buttons.size() > 1 && selected && selected->isInteractive()) return;
    if (requireSelection) select(button, false);
}

void ButtonGroup::ensureSelection() {
    if (selected && selected->isShown() && selected->isInteractive()) return;
    if (!requireSelection) {
        if (selected) clearSelection();
        return;
    }
    // Candidates are tried in the order they were added: shown and interactive, then merely shown,
    // then merely interactive. The weaker passes run only if the current selection is not shown,
    // so a visible but disabled selection stays when nothing better exists.
    Button* replacement = nullptr;
    for (Button* b : buttons)
        if (b->isShown() && b->isInteractive()) {
            replacement = b;
            break;
        }
    if (!replacement && selected && !selected->isShown()) {
        for (Button* b : buttons)
            if (b->isShown()) {
                replacement = b;
                break;
            }
    }
    if (!replacement && (!selected || !selected->isShown())) {
        for (Button* b : buttons)
            if (b->isInteractive()) {
                replacement = b;
                break;
            }
    }
    if (replacement && replacement != selected) select(replacement, false);
}

int ButtonGroup::selectedIndex() const {
    // select accepts a button that was not added to the group, so being selected does not
    // guarantee an index.
    auto it = std::find(buttons.begin(), buttons.end(), selected);
    return selected && it != buttons.end() ? int(it - buttons.begin()) : -1;
}

int ButtonGroup::previousIndex() const {
    auto it = std::find(buttons.begin(), buttons.end(), previous);
    return previous && it != buttons.end() ? int(it - buttons.begin()) : -1;
}

int ButtonGroup::selectedCommand() const {
    if (!selected || std::find(buttons.begin(), buttons.end(), selected) == buttons.end()) return 0;
    return selected->command;
}

Button* ButtonGroup::buttonForCommand(int commandIn) const {
    // With duplicate commands the button added first wins.
    for (Button* b : buttons)
        if (b->command == commandIn) return b;
    return nullptr;
}

void ButtonGroup::setAllVisible(bool show) {
    // Each call may re-enter the group: hiding a selected first button can move the selection to
    // the second before that one is hidden too.
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->setVisible(show);
}

void ButtonGroup::setAllEnabled(bool enable) {
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->setEnabled(enable);
}
