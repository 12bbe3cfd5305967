// Who receives a mouse event, which text field receives typed characters, and
// which button the Return key presses.
#include <algorithm>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "ui/widget.h"

namespace {
// A null root or widget counts as outside the tree, so callers can pass either unchecked.
bool inTree(const Widget* root, const Widget* widget) { return root && widget && root->contains(widget); }
}  // namespace

// Offers the event in turn to the widget holding the mouse (for a left release), the application
// handler and the topmost child of the root, then tests the screen edges.
void CoreSystem::routeMouseEvent(int32_t code, int32_t x, int32_t y) {
    if (code == kMouseMove && inactive) return;

    // Counted once, before anything is delivered: a screen opened by a handler during this event
    // does not alter the edge test below.
    size_t n = rootWidget ? rootWidget->children.size() : 0;
    bool skipToEdges = false;

    // A widget that has left the tree loses its capture here, before the pointer is used for
    // delivery.
    if (capturedWidget && !inTree(rootWidget, capturedWidget)) capturedWidget = nullptr;
    if (capturedWidget && code == kMouseLeftUp) {
        Widget* captured = capturedWidget;
        // Capture ends before delivery, so the widget's handler already sees the mouse as free and
        // may start a new capture. The release is not dispatched a second time.
        capturedWidget = nullptr;
        captured->deliverMouse(kMouseLeftUp, x, y, 1);
        skipToEdges = true;
    }

    if (!skipToEdges) {
        Widget* top = n > 0 ? rootWidget->children.back() : nullptr;
        bool dispatch = true;
        // With at most one child open the application sees the event first, and using it keeps it
        // from the widgets. With two or more, the topmost child gets it directly.
        if (n <= 1) {
            bool used = appHandler && appHandler->mouseEvent(code, x, y);
            if (used || !top) dispatch = false;
        }
        if (dispatch) {
            Widget* hit = top->dispatchMouse(code, x, y, capturedWidget);
            if (code == kMouseLeftDown || code == kMouseDoubleClick) {
                // A press that lands on a widget is finished here; clearing dispatch keeps the
                // outside notice below from being sent.
                if (hit && !capturedWidget) {
                    if (hit->capturesMouse) capturedWidget = hit;
                    dispatch = false;
                }
            } else if (code == kMouseMove) {
                // The old hover widget is told of the leave only if it is still in the tree, as it
                // may have been closed since the last move.
                if (hoverWidget && hoverWidget != hit && inTree(rootWidget, hoverWidget))
                    hoverWidget->deliverMouse(kMouseLeave, x, y, capturedWidget ? 2 : 0);
                hoverWidget = hit;
            }
            if (dispatch && !hit && n >= 2) {
                if (code == kMouseLeftDown || code == kMouseDoubleClick)
                    top->deliverMouse(kMouseLeftOutside, 0, 0, 0);
                else if (code == kMouseRightDown)
                    top->deliverMouse(kMouseRightOutside, 0, 0, 0);
            }
        }
    }

    // Screen edges, while at most the base screen is open and nothing holds the mouse.
    if (n > 1 || capturedWidget || !appHandler) return;
    int32_t xc = std::max(x, 0);
    int32_t yc = std::max(y, 0);
    // The horizontal edges are tested first, so the corner (0, 0) reports left with position 0. On
    // a screen 1024 wide, x = 1023 is already the right edge. Low y is the bottom.
    if (x <= 0)
        appHandler->screenEdge(kEdgeLeft, yc);
    else if (x >= screenWidth - 1)
        appHandler->screenEdge(kEdgeRight, yc);
    else if (y <= 0)
        appHandler->screenEdge(kEdgeBottom, xc);
    else if (yc >= screenHeight - 1)
        appHandler->screenEdge(kEdgeTop, xc);
}

// ---- Focus ring ----

void CoreSystem::addTextField(Widget* field) {
    if (textFields.empty()) focusedField = field;
    textFields.push_back(field);
}

void CoreSystem::removeTextField(Widget* field) {
    if (textFields.empty()) return;
    // Focus moves on while the field is still listed, because the search starts from its position.
    if (focusedField == field) focusNextTextField();
    auto it = std::find(textFields.begin(), textFields.end(), field);
    if (it != textFields.end()) textFields.erase(it);
    // The field may have been the only candidate left.
    if (focusedField == field) focusedField = nullptr;
}

void CoreSystem::focusNextTextField() {
    Widget* previous = focusedField;
    size_t count = textFields.size();
    size_t start = 0;
    size_t candidates = count;
    if (previous) {
        auto it = std::find(textFields.begin(), textFields.end(), previous);
        // With three fields and focus on index 1 the order tried is 2, 0, 1, so the previous field
        // comes last and keeps the focus if no other qualifies. An unlisted one starts the search
        // at 0.
        if (it != textFields.end()) start = static_cast<size_t>(it - textFields.begin()) + 1;
    }
    focusedField = nullptr;
    for (size_t i = 0; i < candidates; ++i) {
        Widget* field = textFields[(start + i) % count];
        if (field->isShown() && field->isInteractive()) {
            focusedField = field;
            break;
        }
    }
    if (previous && previous != focusedField && inTree(rootWidget, previous)) previous->markDirty();
    if (focusedField) focusedField->markDirty();
}

// Asking can change the focus: a focused field that was closed, hidden or disabled is replaced by
// the next usable one, or by null.
Widget* CoreSystem::focusedTextField() {
    if (textFields.empty()) return nullptr;
    if (focusedField && inTree(rootWidget, focusedField) && focusedField->isShown() &&
        focusedField->isInteractive())
        return focusedField;
    focusNextTextField();
    return focusedField;
}

void CoreSystem::setFocusedTextField(Widget* field) {
    if (focusedField && inTree(rootWidget, focusedField)) focusedField->markDirty();
    focusedField = field;
    if (field) field->markDirty();
}

// ---- Default buttons ----

void CoreSystem::pushDefaultButton(Widget* button) { defaultButtons.push_back(button); }

void CoreSystem::removeDefaultButton(Widget* button) {
    // Searches from the newest end and removes one entry, so a button pushed twice keeps its older
    // place.
    for (size_t i = defaultButtons.size(); i-- > 0;) {
        if (defaultButtons[i] == button) {
            defaultButtons.erase(defaultButtons.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

Widget* CoreSystem::defaultButton() {
    // Buttons that have left the tree are discarded on the way, which uncovers the button
    // registered before them. Visibility is not tested.
    while (!defaultButtons.empty()) {
        Widget* newest = defaultButtons.back();
        if (inTree(rootWidget, newest)) return newest;
        defaultButtons.pop_back();
    }
    return nullptr;
}
