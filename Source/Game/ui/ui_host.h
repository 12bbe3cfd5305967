// What the widget toolkit needs from the program that runs it: the keeper of
// the text-field focus ring and the default buttons, and the receiver of
// commands no widget took. The core system implements it and installs itself in
// `uiHost` for its lifetime; without a host (tests, tools) these go nowhere.
#pragma once

#include <cstdint>

class Widget;

class UiHost {
public:
    // The focus ring of text fields (in construction order).
    virtual void addTextField(Widget* field) = 0;
    virtual void removeTextField(Widget* field) = 0;
    virtual Widget* focusedTextField() = 0;
    virtual void setFocusedTextField(Widget* field) = 0;
    // The default buttons (Return presses the newest).
    virtual void pushDefaultButton(Widget* button) = 0;
    virtual void removeDefaultButton(Widget* button) = 0;
    // A widget closed: closed widgets are deleted during the next frame.
    virtual void noteWidgetClosed() = 0;
    // A command that no widget of the parent chain handled.
    virtual void unhandledCommand(int32_t command) = 0;

protected:
    ~UiHost() = default;
};

extern UiHost* uiHost;
