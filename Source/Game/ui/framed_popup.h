#pragma once
// The popup menus and selectors the program constructs: a PopupMenu drawn
// inside an image frame, rows with a text and a highlight under the pointer, and
// a PopupSelector in the same frame with a drop-down arrow. Small and large.

#include <cstdint>
#include <string>

#include "ui/popup_menu.h"

class Image;
class Font;

// Draws the nine-piece frame ("popup ur", "popup ul", ... 9 pixels thick).
class PopupFrame {
public:
    explicit PopupFrame(bool large);
    virtual ~PopupFrame();
    PopupFrame(const PopupFrame&) = delete;
    PopupFrame& operator=(const PopupFrame&) = delete;

    void drawFrame(int x, int y, int w, int h);

    uint8_t large = 0;
    Image* upperRight = nullptr;
    Image* upperLeft = nullptr;
    Image* lowerLeft = nullptr;
    Image* lowerRight = nullptr;
    Image* right = nullptr;
    Image* top = nullptr;
    Image* left = nullptr;
    Image* bottom = nullptr;
};

// Row height 20 when large, 14 when small; all margins large + 2.
int framedRowHeight(bool large);

class FramedPopupMenu : public PopupMenu, public PopupFrame {
public:
    FramedPopupMenu(int dismissMode, int itemWidth, bool large);
    FramedPopupMenu(int dismissMode, Widget* anchor, int x, int y, int itemWidth, bool large);
    void draw() override;
    void onClosed(bool byClickOutside) override;
};

class FramedPopupMenuItem : public PopupMenuItem {
public:
    FramedPopupMenuItem(PopupMenu* menu, const std::string& text, int command, bool enabled,
                        bool large);
    FramedPopupMenuItem(const std::string& text, PopupSelector* selector, PopupMenuItem* row,
                        bool large);
    ~FramedPopupMenuItem() override;

    void draw() override;
    const char* label() const override { return text.c_str(); }
    PopupMenuItem* createFace(PopupSelector* selector) override;

    std::string text;
    uint8_t large = 0;
    Font* font = nullptr;
    Font* disabledFont = nullptr;
    Image* highlightLeft = nullptr;
    Image* highlight = nullptr;
    Image* highlightRight = nullptr;

private:
    void loadLook();
};

class FramedPopupSelector : public PopupSelector, public PopupFrame {
public:
    FramedPopupSelector(PopupMenu* menu, Widget* parent, int x, int y, int width, bool large);
    ~FramedPopupSelector() override;
    void draw() override;

    Image* arrowWhite = nullptr;
    Image* arrowGray = nullptr;
};
