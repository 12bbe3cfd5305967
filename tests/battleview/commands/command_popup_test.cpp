#include "battleview/commands/command_popup.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "battleview/commands/command_availability.h"
#include "battleview/control_panel.h"
#include "ui/button.h"

namespace {

// The popup and its list as the toolkit keeps them, under a root window of the
// test's own when none exists (the first parentless widget becomes the root):
// everything made goes at the end of the test.
class CommandPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Widget::root()) ownRoot = new Widget(nullptr, 0, 0, 1024, 768, false, true, false);
    }
    void TearDown() override {
        for (Widget* w : made) w->close();
        Widget::root()->deleteClosedChildren();
        delete ownRoot;
        ASSERT_TRUE(!ownRoot || Widget::root() == nullptr);
    }
    Widget* ownRoot = nullptr;
    CommandPanel* popup() {
        auto* p = new CommandPanel(nullptr, true);
        made.push_back(p);
        return p;
    }
    std::vector<Widget*> made;
};

TEST(CommandPopupPlacement, APopupNearTheRightOrBottomEdgeIsPushedBackInside) {
    struct Case {
        int x, y;
        int expectedX, expectedY;
    };
    // Screen from (0, 160) to (1024, 768); the popup 160 x 340; y is the top edge.
    const Case cases[] = {
        {100, 600, 100, 260},   // fits: lower-left corner 340 below the top
        {950, 600, 864, 260},   // past the right edge by 86
        {100, 300, 100, 160},   // would reach below the screen: sits on its bottom
        {100, 800, 100, 428},   // above the top: lowered by the excess
    };
    for (const Case& k : cases) {
        int x = 0, y = 0;
        CommandPanel::placeInside(k.x, k.y, 160, 340, 0, 160, 1024, 608, x, y);
        EXPECT_EQ(x, k.expectedX) << k.x << "," << k.y;
        EXPECT_EQ(y, k.expectedY) << k.x << "," << k.y;
    }
}

TEST_F(CommandPopupTest, AGroupWithElevenCommandsMakesThePopupAndItsList374High) {
    CommandMap map;
    for (int32_t c = 1; c <= 11; ++c) map[0][c] = kButtonNormal;
    map[1][12] = kButtonNormal;
    CommandPanel* p = popup();
    p->placeAt(100, 700, map);
    EXPECT_EQ(p->width, 160);
    EXPECT_EQ(p->height, 340);
    p->handleCommand(CommandPanel::kFirstGroupCommand + 0);
    ASSERT_NE(p->list, nullptr);
    EXPECT_EQ(p->height, 374);
    EXPECT_EQ(p->list->height, 374);
    EXPECT_EQ(p->list->x, p->x + 80);
    // One button per enabled command, from the top down.
    std::vector<int> commands;
    for (Widget* w : p->list->children)
        if (auto* b = dynamic_cast<Button*>(w)) commands.push_back(b->command);
    EXPECT_EQ(commands.size(), 11u);

    p->handleCommand(CommandPanel::kFirstGroupCommand + 1);
    ASSERT_NE(p->list, nullptr);
    EXPECT_EQ(p->height, 340);
    int listed = 0;
    for (Widget* w : p->list->children) listed += dynamic_cast<Button*>(w) != nullptr;
    EXPECT_EQ(listed, 1);
}

TEST_F(CommandPopupTest, AGroupWithoutEnabledCommandsHasItsButtonDisabled) {
    CommandMap map;
    map[2][22] = kButtonNormal;
    CommandPanel* p = popup();
    p->placeAt(100, 700, map);
    for (int g = 0; g < 4; ++g) {
        ASSERT_NE(p->groupButtons[g], nullptr);
        EXPECT_EQ(p->groupButtons[g]->enabled != 0, g == 2) << g;
        EXPECT_EQ(p->groupButtons[g]->command, 60 + g);
    }
}

TEST_F(CommandPopupTest, ACommandPickedWithoutABattleClosesThePopupAndDoesNothingElse) {
    CommandMap map;
    map[0][2] = kButtonNormal;
    CommandPanel* p = popup();
    p->placeAt(100, 700, map);
    p->handleCommand(CommandPanel::kFirstGroupCommand);
    ASSERT_NE(p->list, nullptr);
    p->list->handleCommand(2);
    EXPECT_TRUE(p->closed);
    EXPECT_TRUE(p->list->closed);
}

TEST_F(CommandPopupTest, TheControlPanelOpensThePopupOnlyWithAnEnabledCommand) {
    auto* panel = new ControlPanel(nullptr);
    made.push_back(panel);
    CommandFacts none;
    none.canIssueOrders = false;
    EXPECT_EQ(panel->openCommandPopup(none, 200, 600), nullptr);

    CommandFacts team;
    team.stage = 1;
    team.selected = SelectedObjectKind::Unit;
    team.memberCount = 4;
    CommandPanel* p = panel->openCommandPopup(team, 200, 600);
    ASSERT_NE(p, nullptr);
    made.push_back(p);
    EXPECT_TRUE(p->commandMap[0].count(2));   // move fast
    EXPECT_FALSE(p->commandMap[0].count(7));  // only for a squad of teams in a vehicle
    EXPECT_FALSE(p->commandMap[3].count(32));
    // The panel's own buttons follow the states of its current group.
    EXPECT_FALSE(panel->commandButtons[7]->visible);
    EXPECT_TRUE(panel->commandButtons[2]->visible);
}

// What a driver outside the game reads to point at the popup: every group
// button with its state, then the open list's commands from the top down, each
// at a point inside the popup; a closed popup is no longer the one shown.
TEST_F(CommandPopupTest, ThePopupDescribesItsButtonsAtPointsInsideIt) {
    CommandMap map;
    map[0][1] = kButtonNormal;
    map[0][2] = kButtonNormal;
    map[0][5] = kButtonSelected;
    map[2][22] = kButtonNormal;
    CommandPanel* p = popup();
    p->placeAt(300, 600, map);
    EXPECT_EQ(CommandPanel::shownPopup(), p);

    auto parse = [&](const std::vector<std::string>& lines) {
        std::vector<std::string> kinds;
        for (const std::string& line : lines) {
            char word[16] = {}, state[16] = {};
            int n = 0, x = 0, y = 0;
            const int got = std::sscanf(line.c_str(), "popup %15s %d %d %d %15s", word, &n, &x, &y, state);
            EXPECT_GE(got, 4) << line;
            EXPECT_GE(x, p->x) << line;
            EXPECT_LE(x, p->x + p->width) << line;
            EXPECT_GE(y, p->y) << line;
            EXPECT_LE(y, p->y + p->height) << line;
            kinds.push_back(std::string(word) + " " + std::to_string(n) + (got == 5 ? std::string(" ") + state : ""));
        }
        return kinds;
    };
    EXPECT_EQ(parse(p->describeButtons()),
              (std::vector<std::string>{"group 0 enabled", "group 1 dim", "group 2 enabled", "group 3 dim"}));

    p->handleCommand(CommandPanel::kFirstGroupCommand + 0);
    EXPECT_EQ(parse(p->describeButtons()),
              (std::vector<std::string>{"group 0 enabled", "group 1 dim", "group 2 enabled", "group 3 dim",
                                        "command 1", "command 2", "command 5"}));
    // The list's buttons stand from the top down in command order.
    std::vector<int> ys;
    for (const std::string& line : p->describeButtons()) {
        int c = 0, x = 0, y = 0;
        if (std::sscanf(line.c_str(), "popup command %d %d %d", &c, &x, &y) == 3) ys.push_back(y);
    }
    ASSERT_EQ(ys.size(), 3u);
    EXPECT_GT(ys[0], ys[1]);
    EXPECT_GT(ys[1], ys[2]);

    p->close();
    EXPECT_EQ(CommandPanel::shownPopup(), nullptr);
}

}  // namespace
