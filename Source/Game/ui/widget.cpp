/*
 * Runs the widget tree from placement to deletion. Drawing, timer ticks and mouse events pass from
 * a widget down to its children, while commands climb from child to parent and end at the host. A
 * redraw request sets drawnCount back to zero, and drawTree() paints the widget until the count
 * reaches three. Windows are the root's children, and their place in that list decides which is
 * painted over which and which takes input. Closing only hides and marks a widget, so
 * deleteClosedChildren() has to run later to free it.
 */
#include "ui/widget.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/time/clock.h"
#include "engine/render/graphics_caps.h"
#include "engine/images/image.h"
#include "engine/render/light_state.h"
#include "engine/models/material.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "ui/ui_host.h"

UiHooks uiHooks;

// Callers must be ready for null: it comes back for a negative slot, for 37 and whenever no font
// hook is installed.
Font* uiFont(int slot) {
    if (slot < 0 || slot == 37 || !uiHooks.font) return nullptr;
    return uiHooks.font(slot);
}

uint32_t widgetNowMs() { return coreClock.nowMs; }

UiHost* uiHost = nullptr;

int widgetScreenWidth() {
    if (renderHost) return renderHost->renderWidth();
    return Widget::root() ? Widget::root()->width : 0;
}

int widgetScreenHeight() {
    if (renderHost) return renderHost->renderHeight();
    return Widget::root() ? Widget::root()->height : 0;
}

namespace {
// The root of the tree: the first widget built without a parent.
Widget* s_root = nullptr;
// Larger than a real index, so a detached widget passes both the "index at least 1" tests and the
// topmost-window test in isInteractive().
constexpr int kDetachedWindowIndex = 999999;
}  // namespace

Widget* Widget::root() { return s_root; }

// ---- Construction and destruction ---------------------------------------------

Widget::Widget(Widget* parentIn, int px, int py, int w, int h, bool alwaysRedrawIn, bool is2DIn,
               bool clampToParent) {
    // Noted before the root is substituted, because only a parent named by the caller passes on
    // its alwaysRedraw flag.
    const bool explicitParent = parentIn != nullptr;
    Widget* p = parentIn ? parentIn : s_root;
    const bool isRoot = p == nullptr;
    if (isRoot) s_root = this;

    if (w < 0) w = p ? p->width : 0;
    if (h < 0) h = p ? p->height : 0;
    const int parentX = p ? p->x : 0, parentY = p ? p->y : 0;
    int nx = px, ny = py;
    // In a parent at x 100 and 800 wide, a widget 200 wide is centred at 100 + 300 = 400. Without
    // a parent a negative value is kept as the position.
    if (px < 0 && p) nx = parentX + (p->width - w) / 2;
    else nx = px + parentX;
    if (py < 0 && p) ny = parentY + (p->height - h) / 2;
    else ny = py + parentY;
    if (clampToParent && p) {
        // The far edge is fixed first and the near edge last, so the near edge wins when the
        // widget is too large. In a parent at 100 and 300 wide, a width of 400 gives 0 and then
        // 100.
        if (nx + w > parentX + p->width) nx = parentX + p->width - w;
        if (nx < parentX) nx = parentX;
        if (ny + h > parentY + p->height) ny = parentY + p->height - h;
        if (ny < parentY) ny = parentY;
    }
    x = int16_t(nx);
    y = int16_t(ny);
    width = int16_t(w);
    height = int16_t(h);
    is2D = is2DIn ? 1 : 0;
    alwaysRedraw = alwaysRedrawIn ? 1 : 0;
    if (!alwaysRedrawIn && explicitParent) alwaysRedraw = p->alwaysRedraw;

    parent = p;
    // The widget must be in the parent's list before invalidate(), which looks up the window index
    // there.
    if (p) p->addChild(this);
    if (!isRoot) invalidate();
}

Widget::~Widget() {
    // Set first, so that the children deleted below leave this list and this widget alone in
    // detachFromParent().
    destroying = 1;
    dropOwnedBackground();
    while (!children.empty()) {
        Widget* child = children.back();
        children.pop_back();
        delete child;
    }
    detachFromParent();
    // The next widget built without a parent then becomes the new root.
    if (s_root == this) s_root = nullptr;
}

// The window index is read while the widget is still linked. Whatever lay beneath a widget of an
// upper window must be repainted, hence the root is marked. The parent pointer stays set, so a
// caller that lives on must replace it.
void Widget::detachFromParent() {
    if (!parent || parent->destroying) return;
    if (s_root && (windowIndex() >= 1 || !attachedToRoot())) s_root->markDirty();
    parent->removeChild(this);
}

// Clearing the shared flag matters as much as the delete: the next image stored counts as owned
// unless the caller sets the flag again.
void Widget::dropOwnedBackground() {
    if (background && !backgroundShared) delete background;
    background = nullptr;
    backgroundShared = 0;
}

// ---- Tree and geometry --------------------------------------------------------

void Widget::addChild(Widget* widget) { children.push_back(widget); }

// Only unlinks: the child is neither deleted nor told that it lost its parent.
void Widget::removeChild(Widget* child) {
    if (destroying) return;
    auto it = std::find(children.begin(), children.end(), child);
    if (it != children.end()) children.erase(it);
    markDirty();
}

// Coordinates are absolute and stay as they are, so the widget keeps its place on the screen under
// the new parent.
void Widget::setParent(Widget* newParent) {
    if (!newParent) newParent = s_root;
    if (newParent == parent || newParent == this) return;
    detachFromParent();
    parent = newParent;
    if (newParent) newParent->addChild(this);
    markDirty();
}

bool Widget::contains(const Widget* widget) const {
    if (!widget) return false;
    if (widget == this) return true;
    for (const Widget* child : children)
        if (child->contains(widget)) return true;
    return false;
}

bool Widget::attachedToRoot() const {
    const Widget* w = this;
    while (w->parent) w = w->parent;
    return w == s_root;
}

// True for a root child other than the first, so several stacked windows can answer true at once.
bool Widget::isTopWindow() const {
    return s_root && parent == s_root && !s_root->children.empty() && s_root->children.front() != this;
}

// Climbs to the root's direct child that holds this widget and answers its place in the stack. The
// root itself has no parent and so counts as detached.
int Widget::windowIndex() const {
    if (!parent || !s_root) return kDetachedWindowIndex;
    const Widget* w = this;
    while (w->parent && w->parent != s_root) w = w->parent;
    if (w->parent != s_root) return kDetachedWindowIndex;
    if (s_root->children.size() < 2) return 0;
    auto it = std::find(s_root->children.begin(), s_root->children.end(), w);
    return int(it - s_root->children.begin());
}

// Turned into a distance so that moveBy() can carry the whole subtree along. With the parent at
// 100, x at 150 and newX 20, the shift is -30.
void Widget::moveTo(int newX, int newY) {
    const int baseX = parent ? parent->x : 0, baseY = parent ? parent->y : 0;
    moveBy(baseX + newX - x, baseY + newY - y);
}

void Widget::moveBy(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    x = int16_t(x + dx);
    y = int16_t(y + dy);
    for (Widget* child : children) child->moveBy(dx, dy);
}

// ---- State --------------------------------------------------------------------

void Widget::setVisible(bool show) {
    if ((visible != 0) == show) return;
    visible = show ? 1 : 0;
    // markDirty() ignores hidden widgets, so the flag is changed first, and on hiding the parent
    // is marked instead to repaint the uncovered area.
    if (show) invalidate();
    else if (parent && parent->isShown()) parent->markDirty();
}

void Widget::setEnabled(bool enable) {
    if ((enabled != 0) == enable) return;
    enabled = enable ? 1 : 0;
    markDirty();
}

bool Widget::isShown() const {
    for (const Widget* w = this; w; w = w->parent)
        if (!w->visible) return false;
    return true;
}

// Needs the widget and its ancestors enabled and not closed, and then the topmost window. With
// three windows only index 2 passes, besides the root and detached widgets with their large index.
// A root without children answers false.
bool Widget::isInteractive() const {
    for (const Widget* w = this; w; w = w->parent)
        if (!w->enabled || w->closed) return false;
    if (!s_root) return true;
    const int windows = int(s_root->children.size());
    if (windows == 0) return false;
    return windowIndex() >= windows - 1;
}

void Widget::setCapturesMouse(bool on) { capturesMouse = on ? 1 : 0; }

void Widget::setRedrawViaParent(bool on) { redrawViaParent = on ? 1 : 0; }

Widget* Widget::redrawTarget() {
    Widget* w = this;
    while (w->redrawViaParent && w->parent) w = w->parent;
    return w;
}

// ---- Background ---------------------------------------------------------------

void Widget::setFillBackground(bool on) {
    if ((fillBackground != 0) == on) return;
    fillBackground = on ? 1 : 0;
    markDirty();
}

void Widget::setBackgroundColor(float r, float g, float b) {
    if (backgroundColor[0] == r && backgroundColor[1] == g && backgroundColor[2] == b) return;
    backgroundColor[0] = r;
    backgroundColor[1] = g;
    backgroundColor[2] = b;
    markDirty();
}

void Widget::setBackgroundColor(const float rgb[3]) { setBackgroundColor(rgb[0], rgb[1], rgb[2]); }

// The widget owns the image made here and deletes it when the background is replaced or the widget
// dies.
void Widget::setBackground(const std::string& name, int textureMode, bool atOrigin) {
    dropOwnedBackground();
    background = new Image(name, uint32_t(textureMode));
    backgroundAtOrigin = atOrigin ? 1 : 0;
    markDirty();
}

void Widget::setBackgroundFromStream(int size, Stream& stream, int textureMode, bool atOrigin) {
    dropOwnedBackground();
    Image* image = new Image();
    image->decodeBmp(&stream, size < 1 ? 0u : uint32_t(size));
    if (textureMode != 0) image->createTexture(uint32_t(textureMode));
    background = image;
    backgroundAtOrigin = atOrigin ? 1 : 0;
    markDirty();
}

void Widget::setBackgroundImage(Image* image, bool atOrigin) {
    // Dropping the old background here would delete the very image being set, so only the
    // placement changes. An image held as shared takes the path below and becomes owned.
    if (image == background && !backgroundShared) {
        backgroundAtOrigin = atOrigin ? 1 : 0;
        markDirty();
        return;
    }
    dropOwnedBackground();
    background = image;
    backgroundAtOrigin = atOrigin ? 1 : 0;
    markDirty();
}

// The caller keeps ownership and must keep the image alive while it is set. Passing the image the
// widget already owns hands that ownership back to the caller.
void Widget::setSharedBackgroundImage(Image* image, bool atOrigin) {
    if (image != background) dropOwnedBackground();
    background = image;
    backgroundShared = 1;
    backgroundAtOrigin = atOrigin ? 1 : 0;
    markDirty();
}

// ---- Redraw -------------------------------------------------------------------

void Widget::markDirty() {
    if (!isShown()) return;
    drawnCount = 0;
    invalidated();
    if (!s_root) return;
    const auto& windows = s_root->children;
    // Windows above the base screen are painted over it, so they must be repainted too, whichever
    // widget changed.
    for (size_t i = 1; i < windows.size(); ++i) {
        Widget* w = windows[i];
        if (w == this || !w->isShown()) continue;
        w->drawnCount = 0;
        w->invalidated();
    }
}

// A change in the base screen marks just the widget, but one in an upper window or a detached
// widget marks the root, so what lies behind is drawn again.
void Widget::invalidate() {
    Widget* target = this;
    if (!parent || !attachedToRoot() || windowIndex() >= 1) target = s_root ? s_root : this;
    target->markDirty();
}

void Widget::drawTree(bool force) {
    if (!visible || closed || width < 1 || height < 1) return;
    // Hidden ancestors stop the walk above this widget; the check above covers
    // the widget itself, which is all a walk from the root needs.
    if (force || alwaysRedraw || drawnCount <= 2) {
        if (is2D) begin2D();
        else begin3D();
        draw();
        // Counts 0, 1 and 2 each allow a draw, so a marked widget is painted in three passes and
        // then rests at 3.
        if (!alwaysRedraw && drawnCount < 3) ++drawnCount;
        // This widget has just painted over its children, so they must draw as well, whatever
        // their own counts.
        force = true;
    }
    for (size_t i = 0; i < children.size(); ++i) children[i]->drawTree(force);
}

namespace {

// What both drawing modes start with: the viewport (told to the state cache),
// lighting off, no camera, and white.
void beginViewport(int x, int y, int width, int height) {
    glCalls.viewport(x, y, width, height);
    glStateCache.currentViewport[0] = x;
    glStateCache.currentViewport[1] = y;
    glStateCache.currentViewport[2] = width;
    glStateCache.currentViewport[3] = height;
    if (renderHost) renderHost->leaveScene();
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace

void beginViewport2D(int x, int y, int width, int height) {
    beginViewport(x, y, width, height);
    glCalls.matrixMode(GL_PROJECTION);
    glCalls.loadIdentity();
    glCalls.ortho(0.0, double(width), 0.0, double(height), -1.0, 1.0);
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.loadIdentity();
    // The small shift keeps whole-number coordinates off pixel edges and centres, so that lines
    // and fills land on predictable pixels.
    glCalls.translatef(0.375f, 0.375f, 0.0f);
    if (graphicsCaps.hasMultisample) glCalls.disable(GL_MULTISAMPLE);
    glCalls.disable(GL_TEXTURE_2D);
    glStateCache.texture2DOn = 0;
    setDepthTest(false);
    setDepthWrite(false);
    glCalls.shadeModel(GL_FLAT);
    setCullMode(0);
}

void Widget::begin2D() { beginViewport2D(x, y, width, height); }

// Sets no projection or modelview matrix itself, so a 3D draw() has to load its own.
void Widget::begin3D() {
    beginViewport(x, y, width, height);
    if (graphicsCaps.hasMultisample && renderHost && renderHost->multisampleEnabled())
        glCalls.enable(GL_MULTISAMPLE);
    glCalls.enable(GL_TEXTURE_2D);
    glStateCache.texture2DOn = 1;
    setDepthTest(true);
    setDepthWrite(true);
    glCalls.shadeModel(GL_SMOOTH);
    setCullMode(1);
    resetMaterial();
}

void Widget::draw() {
    if (fillBackground) {
        // The fill needs pixel coordinates, so a 3D widget switches over for it and back before
        // anything else is drawn.
        if (!is2D) begin2D();
        fillRect(0, 0, width, height, backgroundColor, alpha);
        if (!is2D) begin3D();
    }
    if (background) {
        if (backgroundAtOrigin) {
            background->draw(0, 0, alpha);
        } else {
            const int iw = background->width, ih = background->height;
            // In a widget 200 wide, an image of 100 starts at 50, while one of 300 starts at 0 and
            // is cut to 200.
            const int ox = std::max(0, (width - iw) / 2), oy = std::max(0, (height - ih) / 2);
            background->drawRegion(ox, oy, 0, 0, std::min<int>(iw, width), std::min<int>(ih, height), alpha);
        }
    }
}

// ---- Closing ------------------------------------------------------------------

void Widget::close() {
    setVisible(false);
    closed = 1;
    if (uiHost) uiHost->noteWidgetClosed();
}

void Widget::closeChildren() {
    for (size_t i = 0; i < children.size(); ++i) children[i]->close();
}

void Widget::deleteClosedChildren() {
    // Deleting a child erases it from this list, so the walk runs backwards, and the index is
    // checked again in case a destructor removed siblings as well.
    for (size_t i = children.size(); i-- > 0;) {
        if (i >= children.size()) continue;
        Widget* child = children[i];
        if (child->closed) delete child;
        else child->deleteClosedChildren();
    }
}

// ---- Timers -------------------------------------------------------------------

void Widget::setTimer(int ms) {
    timerPeriodMs = ms;
    // tickTimers() descends only through widgets with this flag, so every ancestor needs it for
    // the timer to be reached.
    if (ms != 0)
        for (Widget* w = parent; w; w = w->parent) w->hasTimers = 1;
}

// setParent() does not flag the new ancestors, so a subtree with timers needs this call after a
// move.
void Widget::markTimerPath() {
    for (Widget* w = this; w; w = w->parent) w->hasTimers = 1;
}

void Widget::tickTimers() {
    if (closed) return;
    if (timerPeriodMs != 0) {
        const uint32_t now = widgetNowMs();
        // With the last tick at 1000 and a period of 250, the timer fires from 1250 on. If it is
        // reached only at 1300, the next is due at 1550, as missed time is not made up.
        if (timerPeriodMs < 0 || now >= timerLastMs + uint32_t(timerPeriodMs)) {
            timerLastMs = now;
            onTimer();
        }
    }
    if (hasTimers)
        for (size_t i = 0; i < children.size(); ++i) children[i]->tickTimers();
}

// ---- Mouse and commands -------------------------------------------------------

Widget* Widget::dispatchMouse(int code, int mx, int my, Widget* captured) {
    if (!isShown() || !isInteractive()) return nullptr;
    if (mx < x || mx >= x + width || my < y || my >= y + height) return nullptr;
    if (!childrenIgnoreMouse) {
        // The last child is drawn on top, so it is asked first. Lower windows refuse as not
        // interactive, and a click beside the topmost window therefore falls to the root.
        for (size_t i = children.size(); i-- > 0;) {
            if (Widget* hit = children[i]->dispatchMouse(code, mx, my, captured)) return hit;
        }
    }
    // 0 means nobody holds the mouse, 1 this widget and 2 another one.
    const int captureState = captured == nullptr ? 0 : (captured == this ? 1 : 2);
    mouseEvent(code, mx - x, my - y, captureState);
    return this;
}

// Skips the hit, visibility and input tests, so the relative coordinates may be negative or beyond
// the widget's size.
void Widget::deliverMouse(int code, int mx, int my, int captureState) {
    mouseEvent(code, mx - x, my - y, captureState);
}

void Widget::sendCommand(int command) {
    if (command == 0) return;
    if (handleCommand(command)) return;
    // Goes through the virtual call, so an ancestor that overrides sendCommand() can intercept the
    // command.
    if (parent) parent->sendCommand(command);
    else if (uiHost) uiHost->unhandledCommand(command);
}

// ---- Empty virtual operations -------------------------------------------------

void Widget::drawScenePass(int) {}
void Widget::applyFog(bool) {}
void Widget::mouseEvent(int, int, int, int) {}
void Widget::invalidated() {}
void Widget::onTimer() {}
// False lets an unhandled command climb on to the parent.
bool Widget::handleCommand(int) { return false; }
