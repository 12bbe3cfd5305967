// The victory screen: who the outcome names, why the battle ended, the rows a
// group out of play leaves out, the detail panels and the fade.
#include "frontend/results/victory_screen.h"

#include "core/time/clock.h"
#include "frontend/front_end_test_support.h"

namespace {

TEST(VictoryScreenRules, OutcomeNaming) {
    struct Case {
        int32_t level;
        uint32_t mode, local;
        int32_t side, text;
    } cases[] = {
        {2, 2, 0, 1, 6},  // two players: the winner, side 1
        {6, 2, 1, 0, 6},
        {6, 0, 1, 1, 2},  // against the computer as side 1
        {6, 1, 0, 0, 6},
        {4, 0, 0, -1, 4},  // a draw names nobody
        {4, 2, 0, -1, 4},
        {0, 4, 0, 1, 8},
    };
    for (const Case& c : cases) {
        const OutcomeNaming n = outcomeNaming(c.level, c.mode, c.local);
        EXPECT_EQ(n.side, c.side) << c.level << " " << c.mode << " " << c.local;
        EXPECT_EQ(n.text, c.text) << c.level << " " << c.mode << " " << c.local;
    }
}

TEST(VictoryScreenRules, EndReasons) {
    EXPECT_EQ(endReason(2, 2).text, 1);
    EXPECT_EQ(endReason(1, 1).text, 1);
    EXPECT_EQ(endReason(0, 1).text, 0);
    const EndReason one = endReason(0, 2);
    EXPECT_EQ(one.text, 2);
    EXPECT_EQ(one.surrenderedSide, 1);
}

class VictoryScreenTest : public fetest::HostedUiFixture {};

TEST_F(VictoryScreenTest, RowsPanelsAndTheFade) {
    BattleResultMessage m;
    m.level = 6;
    m.sides[0].groups[0] = {kCheckAchieved, 100, 100};
    m.sides[0].groups[1] = {kCheckNotInPlay, 0, 0};
    m.sides[0].groups[2] = {kCheckPartly, 10, 12};
    m.sides[1].groups[0] = {kCheckFailed, 0, 100};
    m.sides[0].terrain[0] = terrainCheck(60, kCheckAchieved, "Bridge");
    m.sides[0].terrain[4] = terrainCheck(40, kCheckPartly, "Mill");
    m.sides[0].terrain[9] = terrainCheck(30, kCheckAchieved, "Ridge");
    core->nowMs = 50000;
    auto* screen = new VictoryScreen(root, m);
    int arrows = 0;
    std::vector<VictoryArrow*> found;
    for (Widget* child : screen->panel->children)
        if (auto* arrow = dynamic_cast<VictoryArrow*>(child)) found.push_back(arrow);
    arrows = int(found.size());
    EXPECT_EQ(arrows, 3) << "side 0's unit group is out of play; side 1 has only its terrain group";
    // The terrain detail of side 0 lists its three entries, two per line.
    Widget* detail = screen->detailPanels[0][0];
    std::vector<VictoryCheckMark*> marks;
    for (Widget* child : detail->children)
        if (auto* mark = dynamic_cast<VictoryCheckMark*>(child)) marks.push_back(mark);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0]->x - detail->x, 0);
    EXPECT_EQ(marks[1]->x - detail->x, detail->width / 2 + 46);
    EXPECT_EQ(marks[2]->y, marks[0]->y - 25);
    // Hovering a row shows its panel; moving over the screen brings the casualties back.
    found[0]->mouseEvent(kMouseMove, 5, 5, 0);
    EXPECT_TRUE(screen->detailPanels[found[0]->side][found[0]->group]->visible);
    EXPECT_FALSE(screen->casualtyPanel->visible);
    core->nowMs += 16;
    screen->mouseEvent(kMouseMove, 1, 1, 0);
    EXPECT_TRUE(screen->casualtyPanel->visible);
    // The first show fades in over 1.8 s to 0.9; hidden and shown again, over 0.4 s.
    core->nowMs = screen->fadeStart + 900;
    screen->onTimer();
    EXPECT_NEAR(screen->alpha, 0.45f, 0.01f);
    screen->handleCommand(VictoryScreen::kHide);
    EXPECT_FALSE(screen->visible);
    screen->setVisible(true);
    core->nowMs += 200;
    screen->onTimer();
    EXPECT_NEAR(screen->alpha, 0.45f, 0.01f);
    screen->handleCommand(VictoryScreen::kGoOn);
    EXPECT_EQ(host.resultsLeft, 1);
}

}  // namespace
