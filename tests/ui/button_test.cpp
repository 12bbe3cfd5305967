// Buttons, toggle and radio rules, button groups, auto-repeat and the default
// button pressed by Return through the core system's key dispatch.
#include "app/frame_step.h"
#include "ui/button.h"
#include "ui_test_support.h"

using uitest::RecordingWidget;
using uitest::UiFixture;

namespace {

class ButtonTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = new RecordingWidget(nullptr, 0, 0, 1024, 768);
        window->takeCommands = true;
    }
    // The commands that reached the window.
    std::vector<int>& sent() { return window->commands; }
    RecordingWidget* window = nullptr;
};

TEST_F(ButtonTest, ClickDragAndRelease) {
    auto* b = new Button(window, 100, 100, 50, 20, 7, false, true);
    struct Step {
        int code, x, y;
        int state;
    };
    // Press, drag off (normal), drag back (pressed), release over it: one command.
    const Step steps[] = {{kMouseMove, 110, 110, kButtonRollover},
                          {kMouseLeftDown, 110, 110, kButtonPressed},
                          {kMouseMove, 300, 300, kButtonNormal},
                          {kMouseMove, 120, 105, kButtonPressed},
                          {kMouseLeftUp, 120, 105, kButtonNormal}};
    for (const Step& s : steps) {
        route(s.code, s.x, s.y);
        EXPECT_EQ(b->state, s.state) << s.code << " at " << s.x;
    }
    EXPECT_EQ(sent(), std::vector<int>{7});
    // Press, drag off, release outside: nothing.
    route(kMouseLeftDown, 110, 110);
    route(kMouseMove, 300, 300);
    route(kMouseLeftUp, 300, 300);
    EXPECT_EQ(sent(), std::vector<int>{7});
    EXPECT_EQ(b->state, kButtonNormal);
    // Right clicks are ignored.
    route(kMouseRightDown, 110, 110);
    route(kMouseRightUp, 110, 110);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(ButtonTest, FiresOnPressWithoutCapture) {
    auto* b = new Button(window, 0, 0, 50, 20, 9, true, true);
    EXPECT_EQ(b->capturesMouse, 0);
    route(kMouseLeftDown, 10, 10);
    EXPECT_EQ(sent(), std::vector<int>{9});
    EXPECT_EQ(capturedWidget, nullptr);
    route(kMouseLeftUp, 10, 10);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(ButtonTest, SelectedButtonFiresOnPressOnly) {
    auto* b = new Button(window, 0, 0, 50, 20, 5, false, true);
    b->state = kButtonSelected;
    route(kMouseMove, 10, 10);
    route(kMouseLeftDown, 10, 10);
    route(kMouseLeftUp, 10, 10);
    EXPECT_EQ(sent(), std::vector<int>{5});
    EXPECT_EQ(b->state, kButtonSelected);
}

TEST_F(ButtonTest, ToggleRules) {
    auto* t = new ToggleButton(window, 0, 0, 50, 20, 11, false, true);
    route(kMouseLeftDown, 10, 10);
    EXPECT_TRUE(sent().empty());  // unselected: on the release
    route(kMouseLeftUp, 10, 10);
    EXPECT_EQ(sent(), std::vector<int>{11});
    EXPECT_EQ(t->state, kButtonSelected);
    route(kMouseLeftDown, 10, 10);  // selected: on the press, and off
    EXPECT_EQ(sent(), (std::vector<int>{11, 11}));
    EXPECT_EQ(t->state, kButtonNormal);
    route(kMouseLeftUp, 10, 10);  // the release of that press does not toggle it back
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(t->state, kButtonNormal);
    click(10, 10);
    EXPECT_EQ(t->state, kButtonSelected);
    EXPECT_EQ(sent().size(), 3u);
}

TEST_F(ButtonTest, RadioRules) {
    ButtonGroup group(true);
    auto* a = new RadioButton(&group, window, 0, 0, 50, 20, 1, false);
    auto* b = new RadioButton(&group, window, 100, 0, 50, 20, 2, false);
    auto* c = new RadioButton(&group, window, 200, 0, 50, 20, 3, false);
    EXPECT_EQ(group.selected, a);  // the group keeps a selection
    EXPECT_EQ(a->state, kButtonSelected);
    click(10, 10);  // the selected one sends nothing
    EXPECT_TRUE(sent().empty());
    click(110, 10);
    EXPECT_EQ(sent(), std::vector<int>{2});
    int selectedCount = 0;
    for (Button* x : group.buttons) selectedCount += x->state == kButtonSelected;
    EXPECT_EQ(selectedCount, 1);
    EXPECT_EQ(group.selectedIndex(), 1);
    EXPECT_EQ(group.previousIndex(), 0);
    EXPECT_EQ(group.selectedCommand(), 2);
    // Hiding the selection moves it to the first shown and interactive button, silently.
    a->setEnabled(false);
    b->setVisible(false);
    EXPECT_EQ(group.selected, c);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(b->state, kButtonNormal);
    group.selectCommand(1, true);  // a disabled button is selected but sends nothing
    EXPECT_EQ(group.selected, a);
    EXPECT_EQ(sent().size(), 1u);
    group.selectCommand(99, false);  // unknown command clears even this group
    EXPECT_EQ(group.selected, nullptr);
    EXPECT_EQ(group.selectedCommand(), 0);
    group.selectIndex(2, true);
    EXPECT_EQ(sent(), (std::vector<int>{2, 3}));
    EXPECT_EQ(group.buttonForCommand(3), c);
}

TEST_F(ButtonTest, GroupWithoutRequiredSelection) {
    ButtonGroup group(false);
    auto* a = new RadioButton(&group, window, 0, 0, 50, 20, 1, false);
    EXPECT_EQ(group.selected, nullptr);
    group.selectIndex(0, false);
    EXPECT_EQ(a->state, kButtonSelected);
    a->setVisible(false);  // cleared, not replaced
    EXPECT_EQ(group.selected, nullptr);
    EXPECT_EQ(group.previous, a);
    group.selectIndex(-1, false);
    EXPECT_EQ(group.selectedIndex(), -1);
}

TEST_F(ButtonTest, AutoRepeatWhileHeld) {
    auto* b = new Button(window, 0, 0, 50, 20, 4, false, true);
    b->repeatIntervalMs = 180;
    route(kMouseLeftDown, 10, 10);
    EXPECT_TRUE(sent().empty());
    // The frame step sends a move every frame; hold for one second.
    for (int t = 0; t < 1000; t += 20) {
        advance(20);
        route(kMouseMove, 10, 10);
    }
    EXPECT_EQ(sent().size(), 5u);
    route(kMouseLeftUp, 10, 10);
    EXPECT_EQ(sent().size(), 6u);
    // A short click fires once, on the release.
    route(kMouseLeftDown, 10, 10);
    advance(20);
    route(kMouseMove, 10, 10);
    route(kMouseLeftUp, 10, 10);
    EXPECT_EQ(sent().size(), 7u);
}

TEST_F(ButtonTest, ReturnPressesTheNewestDefaultButton) {
    auto* ok = new Button(window, 0, 0, 50, 20, 21, false, true);
    ok->makeDefault();
    dispatchKey(13, false, false);
    EXPECT_EQ(sent(), std::vector<int>{21});
    auto* dialog = new RecordingWidget(nullptr, 0, 0, 100, 100);
    dialog->takeCommands = true;
    auto* cancel = new Button(dialog, 0, 0, 50, 20, 22, false, true);
    cancel->makeDefault();
    dispatchKey(13, false, false);
    EXPECT_EQ(dialog->commands, std::vector<int>{22});
    dialog->close();
    core->deleteClosedWidgets();  // its default button is gone with it
    dispatchKey(13, false, false);
    EXPECT_EQ(sent(), (std::vector<int>{21, 21}));
    ok->state = kButtonSelected;  // a selected default button does not fire
    dispatchKey(13, false, false);
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_TRUE(handler->commands.empty());
}

TEST_F(ButtonTest, PressChecksUsability) {
    auto* b = new Button(window, 0, 0, 50, 20, 30, false, true);
    b->press(false);
    auto* cover = new Widget(nullptr, 0, 0, 10, 10, false, true, true);  // another window on top
    b->press(false);  // not interactive now
    b->press(true);   // its own flags are set
    EXPECT_EQ(sent(), (std::vector<int>{30, 30}));
    cover->close();
}

}  // namespace
