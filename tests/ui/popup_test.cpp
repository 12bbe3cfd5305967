// Popup menus and selectors, plain and framed: geometry, opening on screen,
// dismissing, choosing rows, and the selector's faces.
#include "ui/framed_popup.h"
#include "ui_test_support.h"

using uitest::RecordingWidget;
using uitest::UiFixture;

namespace {

// Menus come from menuOf(), are opened directly or through a selector, and are driven by routed
// clicks; commands are then read from base, an owner or the application handler. Closing a popup
// only marks it, and core->deleteClosedWidgets() removes it later, so a test may still read a
// menu's closed flag after the click but must flush before it counts root's children. The counter
// follows the framedPopupClosed hook and starts at 0 in each test.
int popupsClosed = 0;

class PopupTest : public UiFixture {
protected:
    void SetUp() override {
        // Runs first because it saves uiHooks before the hook below replaces one of them.
        UiFixture::SetUp();
        // Covers the whole screen, so a press that passed through a popup would be recorded here.
        // It is also the one child of root that remains once the popups are gone.
        base = new RecordingWidget(nullptr, 0, 0, 1024, 768);
        base->takeCommands = true;
        popupsClosed = 0;
        uiHooks.framedPopupClosed = [](Widget*) { ++popupsClosed; };
    }
    // Row i sends command 50 + i, so row 2 sends 52. Each row adds itself to the menu it is given,
    // and the default mode 3 lets either mouse button dismiss the menu.
    FramedPopupMenu* menuOf(int rows, bool large, int dismissMode = 3) {
        auto* menu = new FramedPopupMenu(dismissMode, 100, large);
        for (int i = 0; i < rows; ++i)
            new FramedPopupMenuItem(menu, "row " + std::to_string(i), 50 + i, true, large);
        return menu;
    }
    RecordingWidget* base = nullptr;
};

TEST_F(PopupTest, FramedMenuGeometry) {
    FramedPopupMenu* small = menuOf(3, false);
    EXPECT_EQ(small->height, 2 + 3 * 14 + 2);
    EXPECT_EQ(small->width, 104);
    FramedPopupMenu* large = menuOf(3, true);
    // Large rows are 20 high and the borders take 6 in each direction: 3 * 20 + 6 = 66, and 100 +
    // 6 = 106 across.
    EXPECT_EQ(large->height, 66);
    EXPECT_EQ(large->width, 106);
    // Rows stack from the top in the order added.
    EXPECT_EQ(small->items[0]->y, small->y + 2 + 2 * 14);
    // y grows upward, so the last row added has the lowest y, just above the 2 pixel border.
    EXPECT_EQ(small->items[2]->y, small->y + 2);
    EXPECT_EQ(small->items[1]->index, 1);
}

TEST_F(PopupTest, OpenAtPutsTheRowOnThePointAndStaysOnScreen) {
    auto* owner = new RecordingWidget(base, 200, 300, 50, 50);
    FramedPopupMenu* menu = menuOf(5, false);
    menu->attachTo(owner);
    // The point is relative to the owner: 200 + 10 and 300 + 100. Row 0 lands there, and the other
    // four rows and the border below it put the menu's own y at 400 - 2 - 56 = 342.
    menu->openAt(10, 100, 0);
    // While open the menu hangs under root; dismissing hands it back to its owner, hidden, so it
    // can be opened again.
    EXPECT_EQ(menu->parent, root);
    EXPECT_TRUE(menu->isShown());
    EXPECT_EQ(menu->y, 300 + 100 - 2 - 4 * 14);
    EXPECT_EQ(menu->items[0]->x, 200 + 10);
    EXPECT_EQ(menu->items[0]->y, 300 + 100);
    menu->dismiss(false);
    EXPECT_EQ(menu->parent, owner);
    EXPECT_FALSE(menu->isShown());
    menu->openAt(1000, 100, 0);  // past the right edge: one pixel inside
    EXPECT_EQ(menu->x + menu->width, 1024 - 1);
    // Would start at x = 200 - 500 = -300; on the left and at the bottom the menu is held at
    // exactly 0, without the one pixel gap of the right edge.
    menu->openAt(-500, -500, 0);
    EXPECT_EQ(menu->x, 0);
    EXPECT_EQ(menu->y, 0);
}

TEST_F(PopupTest, DismissModes) {
    struct Case {
        // Acts as two bits: 1 for the left button, 2 for the right, 3 for both and 0 for neither.
        int mode;
        bool leftCloses, rightCloses;
    } cases[] = {{1, true, false}, {2, false, true}, {3, true, true}, {0, false, false}};
    for (const Case& c : cases) {
        for (int right = 0; right < 2; ++right) {
            FramedPopupMenu* menu = menuOf(2, false, c.mode);
            // Moves the menu well away from 10, 10, where the press falls.
            menu->moveTo(500, 500);
            popupsClosed = 0;
            route(right ? kMouseRightDown : kMouseLeftDown, 10, 10);  // outside the menu
            const bool expectClosed = right ? c.rightCloses : c.leftCloses;
            EXPECT_EQ(menu->closed != 0, expectClosed) << "mode " << c.mode << " right " << right;
            EXPECT_EQ(popupsClosed, expectClosed ? 1 : 0) << "mode " << c.mode;
            // Some modes leave the menu open, so it is closed and flushed here; otherwise it would
            // still be there to take the next round's press. The counter is reset before each
            // press, so this call does not disturb the counts.
            menu->close();
            core->deleteClosedWidgets();
        }
    }
    EXPECT_TRUE(base->events.empty());  // nothing below the popup took the presses
}

TEST_F(PopupTest, MenuWithoutOwnerIsDeletedAfterAChoice) {
    FramedPopupMenu* menu = menuOf(3, false);
    const int rowX = menu->items[1]->x + 5, rowY = menu->items[1]->y + 5;
    click(rowX, rowY);
    // With no owner to receive it, the command 50 + 1 goes to the application handler.
    EXPECT_EQ(handler->commands, std::vector<int>{51});
    EXPECT_EQ(menu->closed, 1);
    EXPECT_EQ(popupsClosed, 1);
    core->deleteClosedWidgets();
    EXPECT_EQ(root->children.size(), 1u);
}

TEST_F(PopupTest, MenuWithAnOwnerReturnsToItAndOpensAgain) {
    auto* owner = new RecordingWidget(base, 100, 100, 50, 50);
    FramedPopupMenu* menu = menuOf(3, false);
    menu->attachTo(owner);
    for (int round = 0; round < 2; ++round) {
        menu->openAt(0, 0, 2);
        click(menu->items[2]->x + 5, menu->items[2]->y + 5);
        EXPECT_EQ(menu->parent, owner);
        EXPECT_FALSE(menu->isShown());
    }
    // The owner records the command but answers false, so it travels on to base, which takes it.
    // The second round shows that the menu survives a choice.
    EXPECT_EQ(owner->commands, (std::vector<int>{52, 52}));  // through the owner's chain
    EXPECT_EQ(base->commands, (std::vector<int>{52, 52}));
    EXPECT_EQ(menu->items[0]->selector, nullptr);  // a plain owner keeps plain rows
}

TEST_F(PopupTest, SelectorFacesAndChoices) {
    FramedPopupMenu* menu = menuOf(3, false);
    auto* sel = new FramedPopupSelector(menu, base, 300, 300, 0, false);
    ASSERT_EQ(sel->faces.size(), 3u);
    // A width of 0 takes the size from the menu: rows of 100 plus a 2 pixel border on each side.
    EXPECT_EQ(sel->width, 100 + 2 + 2);
    EXPECT_TRUE(sel->faces[0]->isShown());
    EXPECT_FALSE(sel->faces[1]->isShown());
    EXPECT_EQ(sel->faces[0]->x, 302);
    // A click on the face opens the menu with the current row over it.
    click(sel->faces[0]->x + 5, sel->faces[0]->y + 5);
    EXPECT_TRUE(menu->isShown());
    EXPECT_EQ(menu->items[0]->x, sel->faces[0]->x);
    EXPECT_EQ(menu->items[0]->y, sel->faces[0]->y);
    EXPECT_TRUE(menu->items[0]->isCurrentChoice());
    EXPECT_FALSE(menu->items[1]->isCurrentChoice());
    EXPECT_FALSE(sel->faces[0]->isCurrentChoice());  // faces never show the bullet
    EXPECT_TRUE(base->commands.empty());
    // Choose row 2.
    click(menu->items[2]->x + 5, menu->items[2]->y + 5);
    EXPECT_EQ(sel->current, 2);
    EXPECT_EQ(sel->previous, 0);
    EXPECT_TRUE(sel->faces[2]->isShown());
    EXPECT_FALSE(sel->faces[0]->isShown());
    EXPECT_EQ(base->commands, std::vector<int>{52});
    // Choosing the current row again sends its command; the faces stay.
    sel->openMenu();
    click(menu->items[2]->x + 5, menu->items[2]->y + 5);
    EXPECT_EQ(base->commands, (std::vector<int>{52, 52}));
    // The choice did not change, so the previous one stays 0 although the command went out again.
    EXPECT_EQ(sel->previous, 0);
    EXPECT_EQ(popupsClosed, 2);
}

TEST_F(PopupTest, SelectorEnablingAndSelecting) {
    FramedPopupMenu* menu = menuOf(4, true);
    auto* sel = new FramedPopupSelector(menu, base, 0, 0, 200, true);
    EXPECT_EQ(sel->faces[0]->width, 200 - 6);
    EXPECT_TRUE(sel->select(1, false));
    // Row 3 goes first; were it still enabled, the next call would move the choice to 3 instead of
    // 2.
    sel->setItemEnabled(3, false, false);
    sel->setItemEnabled(1, false, true);  // the current choice moves to the last enabled one
    EXPECT_EQ(sel->current, 2);
    EXPECT_FALSE(menu->items[1]->enabled);
    // Neither select() with false nor the forced move has sent a command.
    EXPECT_TRUE(base->commands.empty());
    EXPECT_FALSE(sel->select(3, true));  // disabled
    // Indexes outside the rows are refused with false, like a disabled row.
    EXPECT_FALSE(sel->select(9, true));
    EXPECT_FALSE(sel->select(-1, true));
    // Finds the row by its command: 50 belongs to row 0.
    EXPECT_TRUE(sel->selectCommand(50, true));
    EXPECT_EQ(base->commands, std::vector<int>{50});
    sel->enableAllItems();
    EXPECT_TRUE(sel->faces[3]->enabled);
    EXPECT_TRUE(menu->items[1]->enabled);
}

TEST_F(PopupTest, SelectorStartsOnTheFirstEnabledChoice) {
    auto* menu = new FramedPopupMenu(3, 80, false);
    new FramedPopupMenuItem(menu, "off", 60, false, false);
    new FramedPopupMenuItem(menu, "on", 61, true, false);
    auto* sel = new FramedPopupSelector(menu, base, 0, 0, 0, false);
    EXPECT_EQ(sel->current, 1);
    // At the start there is no earlier choice, so both indexes name row 1.
    EXPECT_EQ(sel->previous, 1);
    EXPECT_TRUE(sel->faces[1]->isShown());
}

TEST_F(PopupTest, SelectorClosedWhileItsMenuIsOpen) {
    auto* panel = new Widget(base, 0, 0, 500, 500, false, true, true);
    FramedPopupMenu* menu = menuOf(2, false);
    auto* sel = new FramedPopupSelector(menu, panel, 10, 10, 0, false);
    // The open menu is under root, not inside panel, so closing panel does not take it along.
    sel->openMenu();
    panel->close();
    core->deleteClosedWidgets();  // the selector goes; its open menu must not stay behind
    EXPECT_EQ(menu->closed, 1);
    // The first pass only marked the menu as closed while deleting the selector; it takes a second
    // pass to remove it.
    core->deleteClosedWidgets();
    EXPECT_EQ(root->children.size(), 1u);
}

}  // namespace
