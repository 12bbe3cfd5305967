#pragma once
// Popup menus and selectors. A PopupMenu is a column of rows shown as the
// topmost window; choosing a row sends the row's command up through the menu's
// owner, and a click outside dismisses it. A PopupSelector shows its current
// choice as a face and opens its menu over the face when clicked. The concrete
// look is that of the framed classes.

#include <cstdint>
#include <vector>

#include "ui/button.h"

class PopupMenuItem;
class PopupSelector;

class PopupMenu : public Widget {
public:
    // A window at (0, 0) under the root, without rows.
    PopupMenu(int dismissMode, int itemWidth, int rowHeight, int leftMargin, int rightMargin,
              int bottomMargin, int topMargin);
    // The same window placed at (anchor.x + x, anchor.y + y).
    PopupMenu(int dismissMode, Widget* anchor, int x, int y, int itemWidth, int rowHeight,
              int leftMargin, int rightMargin, int bottomMargin, int topMargin);

    void mouseEvent(int code, int mx, int my, int captureState) override;
    void sendCommand(int command) override;
    virtual void onClosed(bool byClickOutside);

    int addItem(PopupMenuItem* item);
    void setItemEnabled(int index, bool enabled);
    void openAt(int px, int py, int index);
    void dismiss(bool byClickOutside);
    void attachTo(Widget* newOwner);

    std::vector<PopupMenuItem*> items;
    Widget* owner = nullptr;
    int32_t dismissMode = 0;  // 1 left click outside, 2 right, 3 either
    int32_t itemWidth = 0;
    int32_t rowHeight = 0;
    int32_t leftMargin = 0;
    int32_t bottomMargin = 0;

    // Moves the menu under the root at (nx, ny), kept on the screen, and shows it.
    void openAtAbsolute(int nx, int ny);

private:
    void finishAfterUse();
};

class PopupMenuItem : public Button {
public:
    // A row of a menu.
    PopupMenuItem(PopupMenu* menu, int command, bool enabled);
    // A face copy of a row for a selector.
    PopupMenuItem(PopupSelector* selector, PopupMenuItem* row);

    void sendCommand(int command) override;
    virtual const char* label() const { return nullptr; }
    virtual PopupMenuItem* createFace(PopupSelector* selector) = 0;

    bool isCurrentChoice() const;

    int32_t index = 0;
    PopupSelector* selector = nullptr;
};

class PopupSelector : public Widget {
public:
    PopupSelector(PopupMenu* menu, Widget* parent, int x, int y, int width, int faceX,
                  int rightPad, int faceY, int bottomPad);
    ~PopupSelector() override;

    bool select(int index, bool sendCommand);
    bool selectCommand(int command, bool sendCommand);
    void setItemEnabled(int index, bool enabled, bool moveOff);
    void setCommandEnabled(int command, bool enabled, bool moveOff);
    void enableAll();
    void enableAllItems() { enableAll(); }
    void openMenu();

    std::vector<PopupMenuItem*> faces;
    int32_t current = 0;
    int32_t previous = 0;
    PopupMenu* menu = nullptr;
    int32_t faceX = 0, faceY = 0;

private:
    void makeCurrent(int index);
};
