/*
 * Popup menus and selectors get their look here: the size flag picks margins, row height and
 * fonts, the base classes take the measurements, and the draw methods paint the frame and rows.
 * Menu and selector both inherit PopupFrame and draw its pieces over their whole area, in local
 * coordinates with y growing upwards. A menu item serves both as a row and as the face shown
 * inside a selector, and its draw method tells the two apart.
 */
#include "ui/framed_popup.h"

#include "engine/images/font.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"

namespace {
const float kFrameInterior[3] = {0.067f, 0.067f, 0.067f};
// A free function of the flag, because the popup base class is constructed before PopupFrame and
// its large member.
int margin(bool large) { return large ? 3 : 2; }
}  // namespace

int framedRowHeight(bool large) { return large ? 20 : 14; }

// ---- PopupFrame -----------------------------------------------------------------

PopupFrame::PopupFrame(bool largeIn) : large(largeIn ? 1 : 0) {}

// The corners take 9 pixels at each end, so w and h should be at least 18. For w = 100 the top and
// bottom strips start at x + 9 and are 82 long.
void PopupFrame::drawFrame(int x, int y, int w, int h) {
    fillRect(x + 9, y + 9, w - 18, h - 18, kFrameInterior, 1.0f);
    right.tileVertical(x + w - 9, y + 9, h - 18, 1.0f);
    top.tileHorizontal(x + 9, y + h - 9, w - 18, 1.0f);
    left.tileVertical(x, y + 9, h - 18, 1.0f);
    bottom.tileHorizontal(x + 9, y, w - 18, 1.0f);
    upperRight.draw(x + w - 9, y + h - 9, 1.0f);
    upperLeft.draw(x, y + h - 9, 1.0f);
    lowerLeft.draw(x, y, 1.0f);
    lowerRight.draw(x + w - 9, y, 1.0f);
}

// ---- FramedPopupMenu ------------------------------------------------------------

FramedPopupMenu::FramedPopupMenu(int dismissModeIn, int itemWidthIn, bool largeIn)
    : PopupMenu(dismissModeIn, itemWidthIn, framedRowHeight(largeIn), margin(largeIn),
                margin(largeIn), margin(largeIn), margin(largeIn)),
      PopupFrame(largeIn) {}

FramedPopupMenu::FramedPopupMenu(int dismissModeIn, Widget* anchor, int px, int py,
                                 int itemWidthIn, bool largeIn)
    : PopupMenu(dismissModeIn, anchor, px, py, itemWidthIn, framedRowHeight(largeIn),
                margin(largeIn), margin(largeIn), margin(largeIn), margin(largeIn)),
      PopupFrame(largeIn) {}

void FramedPopupMenu::draw() { drawFrame(0, 0, width, height); }

void FramedPopupMenu::onClosed(bool) {
    // The hook is optional and is told of every close, whichever way it came about.
    if (uiHooks.framedPopupClosed) uiHooks.framedPopupClosed(this);
}

// ---- FramedPopupMenuItem --------------------------------------------------------

FramedPopupMenuItem::FramedPopupMenuItem(PopupMenu* menu, const std::string& textIn, int commandIn,
                                         bool enable, bool largeIn)
    : PopupMenuItem(menu, commandIn, enable), text(textIn), large(largeIn ? 1 : 0) {
    loadFonts();
}

FramedPopupMenuItem::FramedPopupMenuItem(const std::string& textIn, PopupSelector* selectorIn,
                                         PopupMenuItem* row, bool largeIn)
    : PopupMenuItem(selectorIn, row), text(textIn), large(largeIn ? 1 : 0) {
    loadFonts();
}

void FramedPopupMenuItem::loadFonts() {
    // Looked up once per item, so the large flag has to be set before this runs.
    font = uiFont(large ? 28 : 16);
    disabledFont = uiFont(large ? 29 : 18);
}

PopupMenuItem* FramedPopupMenuItem::createFace(PopupSelector* sel) {
    // The face receives its own copy of the text, so changing the row's text later does not alter
    // it.
    auto* face = new FramedPopupMenuItem(text, sel, this, large != 0);
    face->setRedrawViaParent();
    return face;
}

void FramedPopupMenuItem::draw() {
    Font* f = isInteractive() ? font : disabledFont;
    const int fh = f ? f->lineHeight() : 0;
    const int tw = f ? int(f->textWidth(text)) : 0;
    fillRect(3, 3, tw + 7, fh, kFrameInterior, 1.0f);
    // The face sits directly inside the selector and shows no highlight under the pointer.
    const bool isFace = selector && parent == selector;
    if (!isFace && (state == kButtonRollover || state == kButtonPressed)) {
        const int l = highlightLeft.width;
        const int yh = (height - highlightLeft.height) / 2;
        highlightLeft.draw(2, yh, 1.0f);
        // Fills the gap between the end pieces. With width 100 and end pieces of 5, the left
        // covers 2 to 6, the middle 7 to 93 and the right starts at 94. Both ends are taken to be
        // equally wide.
        highlight.tileHorizontal(l + 2, yh, width - 2 * l - 3, 1.0f);
        highlightRight.draw(width - l - 1, yh, 1.0f);
    }
    // Without a font the highlight is still drawn, but no text.
    if (!f) return;
    const int ty = large ? 3 : 2;
    // The mark has its own column at x = 3, so labels start at 10 whether or not the row is the
    // current choice.
    if (isCurrentChoice()) f->drawText(3, ty, std::string(1, char(149)), -1, nullptr, 1.0f);
    f->drawText(10, ty, text, -1, nullptr, 1.0f);
}

// ---- FramedPopupSelector --------------------------------------------------------

FramedPopupSelector::FramedPopupSelector(PopupMenu* menuIn, Widget* parentIn, int px, int py, int w,
                                         bool largeIn)
    : PopupSelector(menuIn, parentIn, px, py, w, margin(largeIn), margin(largeIn), margin(largeIn),
                    margin(largeIn)),
      PopupFrame(largeIn) {}

void FramedPopupSelector::draw() {
    drawFrame(0, 0, width, height);
    Image& arrow = isInteractive() ? arrowWhite : arrowGray;
    // The flag is 0 or 1, so the arrow sits 5 pixels up when small and 8 when large.
    arrow.draw(width - 22, 3 * large + 5, 1.0f);
}
