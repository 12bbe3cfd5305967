#pragma once
// The popup menus and selectors the program constructs: a PopupMenu drawn
// inside an image frame, rows with a text and a highlight under the pointer, and
// a PopupSelector in the same frame with a drop-down arrow. Small and large.

#include <cstdint>
#include <string>

#include "engine/images/image.h"
#include "ui/popup_menu.h"

class Font;

// Draws the nine-piece frame ("popup ur", "popup ul", ... 9 pixels thick).
class PopupFrame {
public:
    explicit PopupFrame(bool large);
    virtual ~PopupFrame() = default;
    PopupFrame(const PopupFrame&) = delete;
    PopupFrame& operator=(const PopupFrame&) = delete;

    void drawFrame(int x, int y, int w, int h);

    uint8_t large = 0;
    Image upperRight{"popup ur"};
    Image upperLeft{"popup ul"};
    Image lowerLeft{"popup ll"};
    Image lowerRight{"popup lr"};
    Image right{"popup right"};
    Image top{"popup top"};
    Image left{"popup left"};
    Image bottom{"popup bottom"};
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

    void draw() override;
    const char* label() const override { return text.c_str(); }
    PopupMenuItem* createFace(PopupSelector* selector) override;

    std::string text;
    uint8_t large = 0;
    Font* font = nullptr;
    Font* disabledFont = nullptr;
    Image highlightLeft{"popup highlight left"};
    Image highlight{"popup highlight"};
    Image highlightRight{"popup highlight right"};

private:
    void loadFonts();
};

class FramedPopupSelector : public PopupSelector, public PopupFrame {
public:
    FramedPopupSelector(PopupMenu* menu, Widget* parent, int x, int y, int width, bool large);
    void draw() override;

    Image arrowWhite{"popup arrow white"};
    Image arrowGray{"popup arrow gray"};
};
