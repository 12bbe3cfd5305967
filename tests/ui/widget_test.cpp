// The widget base: placement, the tree, redraw and closing, timers, mouse
// routing with capture, commands, and the 2D and 3D viewports.
#include <GL/glew.h>

#include "engine/render/render_state.h"
#include "ui_test_support.h"

using uitest::RecordingWidget;
using uitest::UiFixture;

namespace {

// Builds small widget trees under the fixture's root and compares positions, tree links, recorded
// events and logged GL calls with worked-out values. A widget made with a null parent becomes a
// child of root, and the newest such window is on top and takes the input. Mouse tests go through
// route, or call dispatchMouse directly on one window. Closing and deleting are two steps: close()
// marks a window, and core->deleteClosedWidgets() later takes it out of the tree. Widgets made
// with new are left to that tree, while those on the stack end with their scope.
class WidgetTest : public UiFixture {};

// A position of -1 centres the widget in its parent: (1024 - 400) / 2 = 312, and 401 wide gives
// 311.5, cut to 311. Clamping pulls the right edge back inside: 1024 - 50 = 974, and for the
// offset parent 100 + 200 - 50 = 250.
TEST_F(WidgetTest, Placement) {
    struct Case {
        int parentX, parentW, x, w;
        bool clamp;
        int expectX;
    } cases[] = {
        {0, 1024, -1, 400, false, 312},    // centred
        {0, 1024, -1, 401, false, 311},
        {0, 1024, -1, 1027, false, -1},    // half of -3 rounds toward zero
        {0, 1024, 1000, 50, true, 974},    // kept inside
        {0, 1024, 1000, 2000, true, 0},    // larger than the parent: left edge
        {100, 200, 10, 50, false, 110},    // relative to the parent's corner
        {100, 200, 180, 50, true, 250},
    };
    for (const Case& c : cases) {
        Widget parent(root, c.parentX, 0, c.parentW, 100, false, true, false);
        // Declared after its parent, so it is destroyed first and never outlives the widget it
        // hangs on.
        Widget w(&parent, c.x, 0, c.w, 10, false, true, c.clamp);
        EXPECT_EQ(w.x, c.expectX) << "x " << c.x << " width " << c.w;
    }
    Widget parent(root, 10, 20, 300, 200, false, true, false);
    // A size of -1 takes the parent's own size, and position 0, 0 is the parent's corner rather
    // than the screen's.
    Widget cover(&parent, 0, 0, -1, -1, false, true, true);
    EXPECT_EQ(cover.x, 10);
    EXPECT_EQ(cover.y, 20);
    EXPECT_EQ(cover.width, 300);
    EXPECT_EQ(cover.height, 200);
    // Only y is -1 here, so the axes are placed independently: (200 - 100) / 2 = 50 below the
    // parent's top at 20.
    Widget centred(&parent, 5, -1, 40, 100, false, true, false);
    EXPECT_EQ(centred.y, 20 + 50);
}

TEST_F(WidgetTest, WidgetsWithoutParentAreNewWindows) {
    auto* base = new Widget(nullptr, 0, 0, -1, -1, false, true, true);
    auto* dialog = new Widget(nullptr, -1, -1, 200, 100, false, true, true);
    auto* inner = new Widget(dialog, 10, 10, 50, 50, false, true, true);
    EXPECT_EQ(base->parent, root);
    EXPECT_EQ(base->windowIndex(), 0);
    // A nested widget reports the index of the window it belongs to, here the dialog's, which was
    // added after base.
    EXPECT_EQ(inner->windowIndex(), 1);
    EXPECT_TRUE(dialog->isTopWindow());
    EXPECT_FALSE(base->isTopWindow());
    EXPECT_FALSE(base->isInteractive());  // only the top window takes input
    EXPECT_TRUE(inner->isInteractive());
    inner->setEnabled(false);
    EXPECT_FALSE(inner->isInteractive());
    // The dialog stays in the tree after this, so the pointers can still be read. Once
    // deleteClosedWidgets has run, neither dialog nor inner may be touched.
    dialog->close();
    EXPECT_FALSE(dialog->isShown());
    EXPECT_FALSE(inner->isInteractive());  // closed ancestor
    EXPECT_EQ(core->widgetClosed, 1);
    EXPECT_EQ(dialog->children.size(), 1u);  // still readable in the same frame
    core->deleteClosedWidgets();
    EXPECT_EQ(root->children.size(), 1u);
    EXPECT_TRUE(base->isInteractive());  // input back to the window below
    // Starts out as a second window under root, then moves to base, which is why root's count is
    // back to one at the end.
    Widget detached(nullptr, 0, 0, 10, 10, false, true, false);
    detached.setParent(base);
    EXPECT_EQ(detached.parent, base);
    EXPECT_EQ(root->children.size(), 1u);
}

// Widget x and y are screen positions, so a move has to shift every descendant by the same amount.
// The panel goes by (-100, -50), taking the child from x 110 to 10 and the grandchild from (115,
// 125) to (15, 75). The child's own move by (-3, 4) then gives (12, 79).
TEST_F(WidgetTest, MovingCarriesTheSubtree) {
    Widget panel(root, 100, 100, 300, 300, false, true, false);
    Widget child(&panel, 10, 20, 50, 50, false, true, false);
    Widget grandchild(&child, 5, 5, 10, 10, false, true, false);
    panel.moveTo(0, 50);
    EXPECT_EQ(panel.x, 0);
    EXPECT_EQ(panel.y, 50);
    EXPECT_EQ(child.x, 10);
    EXPECT_EQ(grandchild.y, 50 + 20 + 5);
    child.moveBy(-3, 4);
    EXPECT_EQ(grandchild.x, 12);
    EXPECT_EQ(grandchild.y, 79);
}

TEST_F(WidgetTest, TimersFireOnTheFirstTickThenByPeriod) {
    struct Counting : Widget {
        Counting(Widget* p) : Widget(p, 0, 0, 10, 10, false, true, false) {}
        int fired = 0;
        void onTimer() override { ++fired; }
    };
    auto* window = new Widget(nullptr, 0, 0, 100, 100, false, true, true);
    // Sits one level deeper, under a plain widget without a timer, so the tick has to walk through
    // that widget to reach it.
    auto* periodic = new Counting(new Widget(window, 0, 0, 50, 50, false, true, false));
    auto* everyTick = new Counting(window);
    auto* hidden = new Counting(window);
    periodic->setTimer(500);
    // A period of -1 fires on each tick whatever the clock says, and 0, used further down, stops
    // the timer.
    everyTick->setTimer(-1);
    hidden->setTimer(500);
    hidden->setVisible(false);  // visibility plays no part
    // Setting a timer on a descendant also marks root, although root has no timer of its own.
    EXPECT_EQ(root->hasTimers, 1);
    core->tickWidgets();
    EXPECT_EQ(periodic->fired, 1);
    // One unit short of the period, so this tick must not fire it; the next advance lands exactly
    // on 500, which counts as due.
    advance(499);
    core->tickWidgets();
    EXPECT_EQ(periodic->fired, 1);
    advance(1);
    core->tickWidgets();
    EXPECT_EQ(periodic->fired, 2);
    EXPECT_EQ(everyTick->fired, 3);
    EXPECT_EQ(hidden->fired, 2);
    periodic->setTimer(0);
    advance(1000);
    core->tickWidgets();
    EXPECT_EQ(periodic->fired, 2);
    window->close();  // a closed subtree is skipped
    core->tickWidgets();
    // Four ticks came before the close. A fifth firing would mean that the closed window's
    // children were still visited.
    EXPECT_EQ(everyTick->fired, 4);
}

TEST_F(WidgetTest, ReleaseOutsideGoesToTheCapturingWidget) {
    auto* base = new Widget(nullptr, 0, 0, -1, -1, false, true, true);
    auto* window = new Widget(nullptr, 100, 100, 300, 300, false, true, true);
    // The button's corner on screen is (110, 110), so the press at (120, 115) is recorded as 10 5.
    // The press leaves this widget in capturedWidget.
    auto* button = new RecordingWidget(window, 10, 10, 50, 20, true);
    auto* other = new RecordingWidget(window, 200, 200, 50, 50);
    (void)base;
    route(kMouseMove, 120, 115);
    route(kMouseLeftDown, 120, 115);
    EXPECT_EQ(capturedWidget, button);
    // One move gives two events: the capturing button gets kind 1 at 320 - 110 = 210, and the
    // widget under the pointer gets a plain move at 320 - 300 = 20.
    route(kMouseMove, 320, 320);  // over another widget while captured
    // Lies outside the window, which ends at 400, yet the button gets it as 900 - 110 = 790 and
    // 700 - 110 = 590. The release also ends the capture.
    route(kMouseLeftUp, 900, 700);
    EXPECT_EQ(button->events,
              (std::vector<std::string>{"0 10 5 0", "2 10 5 0", "1 210 210 2", "4 790 590 1"}));
    EXPECT_EQ(other->events, (std::vector<std::string>{"0 20 20 2"}));
    EXPECT_EQ(capturedWidget, nullptr);
    EXPECT_TRUE(handler->mouse.empty());  // two windows: the handler is never asked
}

TEST_F(WidgetTest, PressOutsideTheTopWindowReachesIt) {
    auto* base = new RecordingWidget(nullptr, 0, 0, 1024, 768);
    route(kMouseLeftDown, 500, 500);  // only the base screen: the handler sees it first
    EXPECT_EQ(handler->mouse, (std::vector<std::string>{"2 500 500"}));
    EXPECT_EQ(base->events, (std::vector<std::string>{"2 500 500 0"}));
    // With a second window open, presses outside it arrive as kinds 7 and 8 and do not fall
    // through to base or to the handler. The press position is not passed on: 500 would read 490
    // from the popup's corner, not -10.
    auto* popup = new RecordingWidget(nullptr, 10, 10, 100, 100);
    route(kMouseLeftDown, 500, 500);
    route(kMouseRightDown, 500, 500);
    route(kMouseLeftDown, 20, 20);
    EXPECT_EQ(popup->events, (std::vector<std::string>{"7 -10 -10 0", "8 -10 -10 0", "2 10 10 0"}));
    EXPECT_EQ(base->events.size(), 1u);
    EXPECT_EQ(handler->mouse.size(), 1u);
}

// Later children lie above earlier ones, so over wins at (60, 60), where both match. It covers 50
// to 149, which leaves x 150 to the window itself. A point outside the window gives null.
TEST_F(WidgetTest, ChildrenAreHitTopmostFirstUnlessIgnored) {
    auto* window = new RecordingWidget(nullptr, 0, 0, 400, 400);
    auto* under = new RecordingWidget(window, 0, 0, 100, 100);
    auto* over = new RecordingWidget(window, 50, 50, 100, 100);
    EXPECT_EQ(window->dispatchMouse(kMouseMove, 60, 60, nullptr), over);
    EXPECT_EQ(window->dispatchMouse(kMouseMove, 10, 10, nullptr), under);
    EXPECT_EQ(window->dispatchMouse(kMouseMove, 150, 60, nullptr), window);  // right edge is outside
    EXPECT_EQ(window->dispatchMouse(kMouseMove, 400, 10, nullptr), nullptr);
    over->setVisible(false);
    EXPECT_EQ(window->dispatchMouse(kMouseMove, 60, 60, nullptr), under);
    window->childrenIgnoreMouse = 1;
    EXPECT_EQ(window->dispatchMouse(kMouseMove, 10, 10, over), window);
    EXPECT_EQ(window->events.back(), "0 10 10 2");
}

TEST_F(WidgetTest, CommandsTravelUpAndZeroIsDropped) {
    auto* window = new RecordingWidget(nullptr, 0, 0, 400, 400);
    auto* panel = new RecordingWidget(window, 0, 0, 100, 100);
    auto* control = new RecordingWidget(panel, 0, 0, 10, 10);
    // Command 0 is dropped before the sender's own handler sees it, so control records nothing
    // either.
    control->sendCommand(0);
    EXPECT_TRUE(control->commands.empty());
    EXPECT_TRUE(handler->commands.empty());
    control->sendCommand(42);
    EXPECT_EQ(control->commands, std::vector<int>{42});
    EXPECT_EQ(window->commands, std::vector<int>{42});
    EXPECT_EQ(handler->commands, std::vector<int>{42});
    // A widget that takes the command ends its way up: 43 stops at the panel, and the window and
    // the handler still hold only 42.
    panel->takeCommands = true;
    control->sendCommand(43);
    EXPECT_EQ(window->commands, std::vector<int>{42});
    EXPECT_EQ(handler->commands, std::vector<int>{42});
}

TEST_F(WidgetTest, RedrawCountingAndDirtyMarks) {
    auto* base = new Widget(nullptr, 0, 0, -1, -1, false, true, true);
    auto* child = new Widget(base, 0, 0, 10, 10, false, true, true);
    for (int i = 0; i < 5; ++i) root->drawTree(false);
    // Five draws leave the count at 3, so it stops there instead of counting on.
    EXPECT_EQ(child->drawnCount, 3);
    auto* window = new Widget(nullptr, 0, 0, 10, 10, false, true, true);
    // Set by hand so that the reset made by markDirty on another window's child shows up.
    window->drawnCount = 3;
    child->markDirty();  // the base-screen widget and every window above
    EXPECT_EQ(child->drawnCount, 0);
    EXPECT_EQ(window->drawnCount, 0);
    root->drawnCount = 3;
    auto* inWindow = new Widget(window, 0, 0, 5, 5, false, true, true);
    (void)inWindow;  // a change inside an upper window redraws the whole screen
    EXPECT_EQ(root->drawnCount, 0);
    Widget zero(base, 0, 0, 0, 10, false, true, true);
    // Cleared after the construction, so that only calls made by drawing the zero-width widget
    // could appear in the log.
    gl.clear();
    zero.drawTree(true);
    EXPECT_TRUE(gl.calls().empty());
}

TEST_F(WidgetTest, TwoDimensionalViewport) {
    auto* w = new Widget(nullptr, 30, 40, 200, 100, false, true, true);
    // The cache must say "on" first: begin2D compares with it and sends a GL call only for a
    // change.
    glStateCache.depthTestOn = 1;
    glStateCache.depthWriteOn = 1;
    gl.clear();
    w->begin2D();
    // The y goes through as 40, not turned against the screen height.
    EXPECT_EQ(gl.count("viewport 30 40 200 100"), 1u);
    EXPECT_EQ(glStateCache.currentViewport[2], 200);
    EXPECT_EQ(gl.count("disable 0xb71"), 1u);  // depth test off through the cache
    EXPECT_EQ(gl.count("depthMask 0"), 1u);
    gl.clear();
    w->begin2D();  // already off: not sent again
    EXPECT_EQ(gl.count("disable 0xb71"), 0u);
    EXPECT_EQ(gl.count("depthMask"), 0u);
    EXPECT_EQ(glStateCache.texture2DOn, 0);
    // Undoes what begin2D switched off, so 3D drawing can follow 2D drawing without other set-up.
    w->begin3D();
    EXPECT_EQ(glStateCache.texture2DOn, 1);
    EXPECT_EQ(glStateCache.depthTestOn, 1);
    EXPECT_EQ(glStateCache.cachedCullMode, 1);
}

TEST_F(WidgetTest, BackgroundFillUsesTheAlpha) {
    auto* w = new Widget(nullptr, 0, 0, 20, 10, false, true, true);
    w->setFillBackground(true);
    w->setBackgroundColor(1.0f, 0.5f, 0.0f);
    w->alpha = 0.5f;
    gl.clear();
    w->draw();
    EXPECT_EQ(gl.count("recti 0 0 20 10"), 1u);
    // The text stops before the fourth component, so the alpha given there is not pinned down; the
    // widget's alpha is checked in the blend colour.
    EXPECT_EQ(gl.count("color4f 1.000000 0.500000 0.000000"), 1u);
    EXPECT_EQ(gl.count("blendColor 0.5"), 1u);
}

TEST_F(WidgetTest, ProjectionAtTheRightScreenEdgeIsOffScreen) {
    // Identity matrices: x in [-1, 1] spans the viewport (here the screen).
    viewDrawCounter = 1;
    glStateCache.currentViewport[0] = glStateCache.currentViewport[1] = 0;
    glStateCache.currentViewport[2] = 1024;
    glStateCache.currentViewport[3] = 768;
    int x = 0, y = 0;
    float depth = 0;
    EXPECT_TRUE(projectToScreen(false, x, y, depth, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, 384);
    // x = 1 maps to column 1024, one past the last column 1023, so the result is false although x
    // is still written. Moving left by 2 / 1024, one pixel in this range, is on screen again.
    EXPECT_FALSE(projectToScreen(false, x, y, depth, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(x, 1024);
    EXPECT_TRUE(projectToScreen(false, x, y, depth, 1.0f - 2.0f / 1024.0f, 0.0f, 0.0f));
    EXPECT_FALSE(projectToScreen(false, x, y, depth, 0.0f, 0.0f, 1.5f));  // behind the far plane
    float ox = 0, oy = 0, oz = 0;
    // The way back: the screen centre gives 2 * 512 / 1024 - 1 = 0, and depth 0.5 is the middle of
    // the depth range, z = 0.
    unprojectFromScreen(false, 512.0f, 384.0f, ox, oy, oz, 0.5f);
    EXPECT_NEAR(ox, 0.0f, 1e-5f);
    EXPECT_NEAR(oz, 0.0f, 1e-5f);
    viewDrawCounter = 0;
}

}  // namespace
