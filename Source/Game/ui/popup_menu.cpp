#include "ui/popup_menu.h"

#include <algorithm>


// ---- PopupMenu ------------------------------------------------------------------

PopupMenu::PopupMenu(int dismissModeIn, int itemWidthIn, int rowHeightIn, int leftMarginIn,
                     int rightMarginIn, int bottomMarginIn, int topMarginIn)
    : Widget(nullptr, 0, 0, leftMarginIn + itemWidthIn + rightMarginIn, topMarginIn + bottomMarginIn,
             true, true, true) {
    dismissMode = dismissModeIn;
    itemWidth = itemWidthIn;
    rowHeight = rowHeightIn;
    leftMargin = leftMarginIn;
    bottomMargin = bottomMarginIn;
}

PopupMenu::PopupMenu(int dismissModeIn, Widget* anchor, int px, int py, int itemWidthIn,
                     int rowHeightIn, int leftMarginIn, int rightMarginIn, int bottomMarginIn,
                     int topMarginIn)
    : PopupMenu(dismissModeIn, itemWidthIn, rowHeightIn, leftMarginIn, rightMarginIn,
                bottomMarginIn, topMarginIn) {
    if (anchor) moveTo(anchor->x + px, anchor->y + py);
}

int PopupMenu::addItem(PopupMenuItem* item) {
    if (item->parent != this) {
        item->setParent(this);
        item->moveTo(leftMargin, bottomMargin);
    }
    height = int16_t(height + rowHeight);
    for (PopupMenuItem* row : items) row->moveBy(0, rowHeight);
    item->index = int32_t(items.size());
    items.push_back(item);
    markDirty();
    return item->index;
}

void PopupMenu::setItemEnabled(int index, bool enable) {
    if (index < 0 || size_t(index) >= items.size()) return;
    items[size_t(index)]->setEnabled(enable);
}

void PopupMenu::openAtAbsolute(int nx, int ny) {
    const int sw = widgetScreenWidth(), sh = widgetScreenHeight();
    if (nx >= sw - width) nx = sw - width - 1;
    if (ny >= sh - height) ny = sh - height - 1;
    nx = std::max(nx, 0);
    ny = std::max(ny, 0);
    setParent(nullptr);
    moveTo(nx, ny);
    setVisible(true);
}

void PopupMenu::openAt(int px, int py, int index) {
    const int baseX = parent ? parent->x : 0, baseY = parent ? parent->y : 0;
    const int rows = int(items.size());
    openAtAbsolute(baseX - leftMargin + px, baseY - bottomMargin + py - (rows - 1 - index) * rowHeight);
}

void PopupMenu::finishAfterUse() {
    if (!owner) {
        close();
        return;
    }
    setVisible(false);
    setParent(owner);
}

void PopupMenu::sendCommand(int command) {
    if (owner) {
        Widget* remembered = parent;
        setParent(owner);
        Widget::sendCommand(command);
        setParent(remembered);
    } else {
        Widget::sendCommand(command);
    }
    onClosed(false);
    finishAfterUse();
}

void PopupMenu::mouseEvent(int code, int, int, int) {
    const bool left = code == kMouseLeftOutside && (dismissMode == 1 || dismissMode == 3);
    const bool right = code == kMouseRightOutside && (dismissMode == 2 || dismissMode == 3);
    if (left || right) dismiss(true);
}

void PopupMenu::dismiss(bool byClickOutside) {
    onClosed(byClickOutside);
    finishAfterUse();
}

void PopupMenu::onClosed(bool) {}

void PopupMenu::attachTo(Widget* newOwner) {
    owner = newOwner;
    setVisible(false);
    setParent(newOwner);
    // Rows act as a selector's rows only under a selector; a menu owned by a
    // plain panel keeps plain rows.
    PopupSelector* sel = dynamic_cast<PopupSelector*>(newOwner);
    for (PopupMenuItem* row : items) row->selector = sel;
}

// ---- PopupMenuItem --------------------------------------------------------------

PopupMenuItem::PopupMenuItem(PopupMenu* menu, int commandIn, bool enable)
    : Button(menu, menu ? menu->leftMargin : 0, menu ? menu->bottomMargin : 0,
             menu ? menu->itemWidth : 0, menu ? menu->rowHeight : 0, commandIn, false, false) {
    if (menu) menu->addItem(this);
    if (!enable) setEnabled(false);
}

PopupMenuItem::PopupMenuItem(PopupSelector* selectorIn, PopupMenuItem* row)
    : Button(selectorIn, 0, 0, row->width, row->height, row->command, false, true) {
    selector = selectorIn;
    index = row->index;
    if (!row->enabled) setEnabled(false);
}

bool PopupMenuItem::isCurrentChoice() const {
    return selector && parent != selector && index == selector->current;
}

void PopupMenuItem::sendCommand(int commandIn) {
    PopupMenu* menu = dynamic_cast<PopupMenu*>(parent);
    if (!selector) {
        if (menu) menu->sendCommand(commandIn);
        else Widget::sendCommand(commandIn);
        return;
    }
    if (parent == selector) {
        selector->openMenu();
        return;
    }
    if (index >= 0 && size_t(index) < selector->faces.size()) {
        PopupMenuItem* face = selector->faces[size_t(index)];
        if (face->enabled && index != selector->current) selector->select(index, false);
    }
    if (menu) menu->sendCommand(commandIn);
}

// ---- PopupSelector --------------------------------------------------------------

PopupSelector::PopupSelector(PopupMenu* menuIn, Widget* parentIn, int px, int py, int w,
                             int faceXIn, int rightPad, int faceYIn, int bottomPad)
    : Widget(parentIn, px, py, w, bottomPad + faceYIn + (menuIn ? menuIn->rowHeight : 0), false,
             true, false) {
    menu = menuIn;
    faceX = faceXIn;
    faceY = faceYIn;
    if (!menu) return;
    menu->attachTo(this);
    if (w == 0) width = int16_t(menu->itemWidth + rightPad + faceX);
    for (size_t i = 0; i < menu->items.size(); ++i) {
        PopupMenuItem* face = menu->items[i]->createFace(this);
        face->width = int16_t(width - (faceX + rightPad));
        face->markDirty();
        face->selector = this;
        face->setVisible(i == 0);
        face->moveTo(faceX, faceY);
        faces.push_back(face);
    }
    if (faces.size() > 1 && !faces[0]->enabled) {
        for (size_t i = 1; i < faces.size(); ++i)
            if (faces[i]->enabled) {
                makeCurrent(int(i));
                break;
            }
    }
    previous = current;
}

PopupSelector::~PopupSelector() {
    // A menu that is open lies under the root, outside this subtree: it must
    // not outlive its owner, so it is closed and cut loose.
    // While the whole tree is torn down the menu may already be gone, so it is
    // looked for in the tree rather than touched.
    Widget* root = Widget::root();
    if (menu && !contains(menu) && root && !root->destroying && root->contains(menu)) {
        menu->owner = nullptr;
        for (PopupMenuItem* row : menu->items) row->selector = nullptr;
        menu->close();
    }
}

void PopupSelector::makeCurrent(int index) {
    if (current >= 0 && size_t(current) < faces.size()) faces[size_t(current)]->setVisible(false);
    previous = current;
    current = index;
    faces[size_t(index)]->setVisible(true);
}

bool PopupSelector::select(int index, bool sendCommandFlag) {
    if (index < 0 || size_t(index) >= faces.size() || !faces[size_t(index)]->enabled) return false;
    if (index == current) return true;
    makeCurrent(index);
    if (sendCommandFlag) sendCommand(faces[size_t(index)]->command);
    return true;
}

bool PopupSelector::selectCommand(int commandIn, bool sendCommandFlag) {
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i]->command == commandIn) return select(int(i), sendCommandFlag);
    return false;
}

void PopupSelector::setItemEnabled(int index, bool enable, bool moveOff) {
    if (index < 0 || size_t(index) >= faces.size()) return;
    faces[size_t(index)]->setEnabled(enable);
    if (menu) menu->setItemEnabled(index, enable);
    if (moveOff && current >= 0 && size_t(current) < faces.size() && !faces[size_t(current)]->enabled) {
        for (size_t i = faces.size(); i-- > 0;)
            if (faces[i]->enabled) {
                makeCurrent(int(i));
                break;
            }
    }
}

void PopupSelector::setCommandEnabled(int commandIn, bool enable, bool moveOff) {
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i]->command == commandIn) {
            setItemEnabled(int(i), enable, moveOff);
            return;
        }
}

void PopupSelector::enableAll() {
    for (PopupMenuItem* face : faces) face->setEnabled(true);
    if (menu)
        for (PopupMenuItem* row : menu->items) row->setEnabled(true);
}

void PopupSelector::openMenu() {
    if (!menu) return;
    const int rows = int(menu->items.size());
    menu->openAtAbsolute(x - menu->leftMargin + faceX,
                         y - menu->bottomMargin + faceY - (rows - 1 - current) * menu->rowHeight);
}
