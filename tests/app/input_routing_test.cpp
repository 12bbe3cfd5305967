// Mouse routing between the handler, the captured widget and the window stack;
// screen edges; the text-field focus ring and the default buttons.
#include "app_test_support.h"

using apptest::CoreFixture;
using apptest::RecordingWidget;

namespace {

// Sends mouse events, text-field changes and default-button changes through the core and compares
// what the recording handler and widgets received. A mouse event has one path with the base screen
// alone (handler first, then widgets) and another with a dialog on top or a capture in force.
// Widgets log an event as kind, x, y and a last number, with x and y relative to the widget's own
// corner. Capture and hover sit in the globals capturedWidget and hoverWidget, so each step
// depends on the presses and moves before it.
class InputRoutingTest : public CoreFixture {
protected:
    // The base screen with one capturing button at (100, 100) 50 x 20.
    void openBaseScreen() {
        base = new RecordingWidget(nullptr, 0, 0, 1024, 768);
        button = new RecordingWidget(base, 100, 100, 50, 20);
        button->setCapturesMouse();
    }
    // A dialog at (300, 300) 200 x 100 with one capturing button at its corner.
    void openDialog() {
        dialog = new RecordingWidget(nullptr, 300, 300, 200, 100);
        dialogButton = new RecordingWidget(dialog, 10, 10, 40, 20);
        dialogButton->setCapturesMouse();
    }
    RecordingWidget* base = nullptr;
    RecordingWidget* button = nullptr;
    // Stays null unless openDialog() runs, and openDialog() has to follow openBaseScreen() for the
    // dialog to be the top window.
    RecordingWidget* dialog = nullptr;
    RecordingWidget* dialogButton = nullptr;
};

// The button sits at (100, 100), so a press at (110, 105) reaches it as (10, 5). The handler's
// answer decides whether the event goes on. The second press is stopped by the handler although
// the button still holds the capture from the first, so a capture does not put a widget ahead of
// the handler for presses.
TEST_F(InputRoutingTest, WithOnlyTheBaseScreenTheHandlerSeesEventsFirst) {
    openBaseScreen();
    core->routeMouseEvent(kMouseLeftDown, 110, 105);
    EXPECT_EQ(handler->calls, std::vector<std::string>{"mouse 2 110 105"});
    EXPECT_EQ(button->events, std::vector<std::string>{"2 10 5 0"}) << "not used by the handler: on to the widgets";
    EXPECT_EQ(capturedWidget, button);

    handler->useMouse = true;
    handler->calls.clear();
    core->routeMouseEvent(kMouseRightDown, 110, 105);
    EXPECT_EQ(handler->calls, std::vector<std::string>{"mouse 5 110 105"});
    EXPECT_EQ(button->events.size(), 1u) << "a used event stops at the handler";
}

// Edges are numbered 0 left, 1 bottom, 2 right and 3 top, followed by the position along that
// edge. Points beyond the 1024 x 768 screen are clamped first: (1030, -4) becomes (1023, 0). A
// corner counts as its left or right side, which is why that point gives "edge 2 0" and not a top
// edge. One pixel inside, as at y = 766, no edge is reported.
TEST_F(InputRoutingTest, ScreenEdgesFollowTheHandlerEvenWhenItUsedTheEvent) {
    openBaseScreen();
    handler->useMouse = true;
    struct Row {
        int x, y;
        const char* edge;  // null: no edge call
    } rows[] = {
        {0, 0, "edge 0 0"},          {-5, 300, "edge 0 300"},    {1023, 300, "edge 2 300"},
        {1030, -4, "edge 2 0"},      {500, 0, "edge 3 500"},     {500, 767, "edge 1 500"},
        {500, 766, nullptr},         {1, 1, nullptr},
    };
    for (const Row& row : rows) {
        handler->calls.clear();
        core->routeMouseEvent(kMouseMove, row.x, row.y);
        // Each move is also recorded as a mouse call, so only the edge calls are kept for the
        // comparison.
        std::vector<std::string> edges = handler->only("edge");
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
        if (row.edge)
            EXPECT_EQ(edges, std::vector<std::string>{row.edge});
        else
            EXPECT_TRUE(edges.empty());
    }
}

// A left press or a double click outside the dialog arrives as notice 7 and a right press as
// notice 8. The move and the right release give none, so five events leave three notices.
TEST_F(InputRoutingTest, WithADialogOpenTheHandlerSeesNothingAndOutsidePressesAreReported) {
    openBaseScreen();
    openDialog();
    core->routeMouseEvent(kMouseMove, 0, 0);
    core->routeMouseEvent(kMouseLeftDown, 50, 50);
    core->routeMouseEvent(kMouseRightDown, 50, 50);
    core->routeMouseEvent(kMouseDoubleClick, 50, 50);
    core->routeMouseEvent(kMouseRightUp, 50, 50);
    EXPECT_TRUE(handler->calls.empty()) << "no handler events, no screen edges";
    // The notices are delivered at the point (0, 0), which the window sees relative to itself.
    EXPECT_EQ(dialog->events, (std::vector<std::string>{"7 -300 -300 0", "8 -300 -300 0", "7 -300 -300 0"}));
    EXPECT_TRUE(button->events.empty()) << "windows below the top take no input";

    // A press inside goes to the widget under it: 315 less the dialog's 300 and the button's 10 is
    // 5 on both axes.
    core->routeMouseEvent(kMouseLeftDown, 315, 315);
    EXPECT_EQ(dialogButton->events.back(), "2 5 5 0");
}

// The release at (900, 700) lies far outside the dialog, yet the button at screen position (310,
// 310) receives it as (590, 390). The closing 1 marks a release delivered through the capture
// while the pointer is elsewhere.
TEST_F(InputRoutingTest, LeftReleaseGoesToTheCapturingWidgetWherever) {
    openBaseScreen();
    openDialog();
    core->routeMouseEvent(kMouseLeftDown, 315, 315);
    ASSERT_EQ(capturedWidget, dialogButton);
    core->routeMouseEvent(kMouseRightUp, 900, 700);
    EXPECT_EQ(capturedWidget, dialogButton) << "a right release does not end a capture";
    core->routeMouseEvent(kMouseLeftUp, 900, 700);
    EXPECT_EQ(dialogButton->events.back(), "4 590 390 1");
    EXPECT_EQ(capturedWidget, nullptr);
    EXPECT_TRUE(dialog->events.empty()) << "the release is not offered to the window stack";
}

// The exact comparison shows that no mouse call was made, only the edge call for x = 0. The button
// receives the point relative to its corner: 0 - 100 and 400 - 100.
TEST_F(InputRoutingTest, CaptureReleaseWithOnlyTheBaseScreenSkipsTheHandlerButNotTheEdges) {
    openBaseScreen();
    core->routeMouseEvent(kMouseLeftDown, 110, 105);
    handler->calls.clear();
    core->routeMouseEvent(kMouseLeftUp, 0, 400);
    EXPECT_EQ(handler->calls, std::vector<std::string>{"edge 0 400"});
    EXPECT_EQ(button->events.back(), "4 -100 300 1");
}

TEST_F(InputRoutingTest, CapturedWidgetThatLeftTheTreeIsForgotten) {
    openBaseScreen();
    openDialog();
    core->routeMouseEvent(kMouseLeftDown, 315, 315);
    // The dialog goes while its button still holds the capture. The next release has to drop that
    // capture without delivering to the button, and then takes the ordinary route: with only the
    // base screen left, the handler sees it as kind 4.
    delete dialog;
    handler->calls.clear();
    core->routeMouseEvent(kMouseLeftUp, 110, 105);
    EXPECT_EQ(capturedWidget, nullptr);
    EXPECT_EQ(handler->calls, std::vector<std::string>{"mouse 4 110 105"});
}

// The widget being left gets kind 1 with the new pointer position in its own coordinates, 210 -
// 100 = 110, and the one being entered gets an ordinary move.
TEST_F(InputRoutingTest, MovingOnSendsALeaveFirst) {
    openBaseScreen();
    auto* other = new RecordingWidget(base, 200, 100, 50, 20);
    other->setCapturesMouse();
    core->routeMouseEvent(kMouseMove, 110, 105);
    core->routeMouseEvent(kMouseMove, 210, 105);
    EXPECT_EQ(button->events, (std::vector<std::string>{"0 10 5 0", "1 110 5 0"}));
    EXPECT_EQ(other->events, std::vector<std::string>{"0 10 5 0"});
    EXPECT_EQ(hoverWidget, other);

    // With a capture in force the leave says that another widget holds the mouse.
    core->routeMouseEvent(kMouseLeftDown, 210, 105);
    core->routeMouseEvent(kMouseMove, 110, 105);
    EXPECT_EQ(other->events.back(), "1 -90 5 2");
}

// The point (0, 0) would normally give both a mouse call and an edge call, so the empty list shows
// that both are dropped. Button presses still pass while inactive.
TEST_F(InputRoutingTest, MovesAreDroppedWhileInactive) {
    openBaseScreen();
    core->setActive(false);
    core->routeMouseEvent(kMouseMove, 0, 0);
    EXPECT_TRUE(handler->calls.empty());
    core->routeMouseEvent(kMouseLeftDown, 110, 105);
    EXPECT_EQ(handler->only("mouse"), std::vector<std::string>{"mouse 2 110 105"});
}

TEST_F(InputRoutingTest, HandlerAloneWhenNoWindowExists) {
    core->routeMouseEvent(kMouseLeftDown, 10, 10);
    EXPECT_EQ(handler->calls, std::vector<std::string>{"mouse 2 10 10"});
}

// ---- Focus ring ----

class FocusRingTest : public CoreFixture {
protected:
    void SetUp() override {
        // The override replaces the fixture's own set-up, so that has to be called before anything
        // here uses the core.
        CoreFixture::SetUp();
        base = new Widget(nullptr, 0, 0, 1024, 768, false, true, false);
        for (int i = 0; i < 4; ++i) {
            fields[i] = new Widget(base, 10, 10 + 30 * i, 100, 20, false, true, false);
            // The order of adding is the order of the ring: fields[0] to fields[3], then back to
            // the start.
            core->addTextField(fields[i]);
        }
    }
    Widget* base = nullptr;
    Widget* fields[4] = {};
};

TEST_F(FocusRingTest, FirstFieldTakesTheFocusAndTabWrapsOverUnavailableFields) {
    EXPECT_EQ(core->focusedTextField(), fields[0]);
    fields[2]->setVisible(false);
    fields[3]->setEnabled(false);
    core->focusNextTextField();
    EXPECT_EQ(core->focusedTextField(), fields[1]);
    core->focusNextTextField();
    EXPECT_EQ(core->focusedTextField(), fields[0]) << "wrapped past the hidden and the disabled field";
}

TEST_F(FocusRingTest, RemovingTheFocusedFieldMovesTheFocusOn) {
    core->setFocusedTextField(fields[3]);
    core->removeTextField(fields[3]);
    EXPECT_EQ(core->focusedTextField(), fields[0]) << "wraps to the start";
    core->removeTextField(fields[1]);
    EXPECT_EQ(core->focusedTextField(), fields[0]) << "removing another field keeps the focus";
    EXPECT_EQ(core->textFields.size(), 2u);
}

// No call here moves the focus explicitly: asking for the focused field is enough to pass it on
// when the current one no longer qualifies. With no field left that qualifies, the answer is null,
// although all four are still in the ring.
TEST_F(FocusRingTest, FocusedFieldThatBecameUnavailableHandsTheFocusOn) {
    core->setFocusedTextField(fields[1]);
    fields[1]->setVisible(false);
    EXPECT_EQ(core->focusedTextField(), fields[2]);
    for (Widget* f : fields) f->setEnabled(false);
    EXPECT_EQ(core->focusedTextField(), nullptr);
}

TEST_F(FocusRingTest, OnlyFieldsOfTheTopWindowQualify) {
    Widget* dialog = new Widget(nullptr, 300, 300, 200, 100, false, true, false);
    Widget* dialogField = new Widget(dialog, 10, 10, 100, 20, false, true, false);
    core->addTextField(dialogField);
    EXPECT_EQ(core->focusedTextField(), dialogField);
    // The field leaves the ring before its window is deleted, so the ring keeps no pointer into a
    // deleted window.
    core->removeTextField(dialogField);
    delete dialog;
    EXPECT_EQ(core->focusedTextField(), fields[0]);
}

TEST_F(FocusRingTest, RemovingTheLastFieldLeavesNoFocus) {
    for (Widget* f : fields) core->removeTextField(f);
    EXPECT_EQ(core->focusedTextField(), nullptr);
    // The stored pointer is checked as well, because the query also answers null when fields exist
    // but none qualifies.
    EXPECT_EQ(core->focusedField, nullptr);
    core->removeTextField(fields[0]);  // an empty ring: nothing happens
}

class DefaultButtonTest : public CoreFixture {};

// A button may be on the list more than once, and the last entry is the default. Removing a from
// (a, b, a) takes the last one and leaves (a, b), so b becomes the default; removing the first
// would have left (b, a) with a still in force.
TEST_F(DefaultButtonTest, RemovalSearchesFromTheNewest) {
    Widget* base = new Widget(nullptr, 0, 0, 1024, 768, false, true, false);
    Widget* a = new Widget(base, 0, 0, 10, 10, false, true, false);
    Widget* b = new Widget(base, 20, 0, 10, 10, false, true, false);
    core->pushDefaultButton(a);
    core->pushDefaultButton(b);
    core->pushDefaultButton(a);
    core->removeDefaultButton(a);
    EXPECT_EQ(core->defaultButtons, (std::vector<Widget*>{a, b}));
    EXPECT_EQ(core->defaultButton(), b);
    core->removeDefaultButton(b);
    EXPECT_EQ(core->defaultButton(), a);
    core->removeDefaultButton(a);
    EXPECT_EQ(core->defaultButton(), nullptr);
}

}  // namespace
