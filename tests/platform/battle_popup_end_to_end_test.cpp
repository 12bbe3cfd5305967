// The real game driven into the village battle in turns with xdotool: in the
// orders phase Option-I steps the floating icons through their three modes;
// then a team is selected by a click on its marker, Space over the ground
// opens the command popup at the pointer, pointing its movement group opens
// that group's commands, a click on "Move" chooses the order and a click on
// the ground gives the team its waypoint there. A group without a command the
// team can take shows dimmed. Right clicks on the ground open no popup: they
// end the movement mode, then let the team go. The game tells the test where the popup's buttons are (it
// announces them while the end-to-end tests ask it to); pictures of each step
// go to the test output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "battle_driver.h"

namespace {

using e2e::firstAnnouncedAfter;
using e2e::lastAnnouncedAfter;
using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;

class BattlePopupEndToEnd : public e2e::BattleDriverTest {
protected:
    BattlePopupEndToEnd() : BattleDriverTest("brov-popup-e2e") {}

    // Moves the pointer to a point in the game's coordinates (no click).
    void pointAt(int x, int y) {
        runCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(screenH - 1 - y) + " sleep 0.3");
    }
    // The screen point of the popup's button announced after from as
    // "battle popup <what> <n> x y ..."; false when none was.
    static bool popupButton(const std::string& out, size_t from, const std::string& what, int n, int& x, int& y) {
        return std::sscanf(lastAnnouncedAfter(out, from, "battle popup " + what + " " + std::to_string(n) + " ").c_str(),
                           "%d %d", &x, &y) == 2;
    }
};

TEST_F(BattlePopupEndToEnd, OptionIStepsTheIconsAndSpaceOpensThePopupWhoseMoveGivesTheTeamAWaypoint) {
    RunningGame game(home);
    ASSERT_NO_FATAL_FAILURE(enterVillageBattle(game, true));
    const size_t ordersAt = reachPhaseTakingOrders(game, "battle popup", true);
    ASSERT_NE(ordersAt, std::string::npos) << "no phase that takes orders: " << game.output();
    ASSERT_EQ(stageOf(game.output(), ordersAt), 1) << "a battle in turns has orders phases";
    ASSERT_FALSE(waitForAnnounced(game, ordersAt, "battle marker team ", 120).empty()) << game.output();
    int team = -1, mx = 0, my = 0;
    ASSERT_TRUE(e2e::orderableTeamMarker(game.output(), ordersAt, 0, team, mx, my))
        << game.output().substr(ordersAt);

    // Option-I: no icons, contact icons only, then the markers again.
    EXPECT_EQ(lastAnnouncedAfter(game.output(), 0, "battle icon mode "), "2");
    shot("battle popup 10 icon mode 2");
    for (const char* mode : {"0", "1", "2"}) {
        const size_t before = game.output().size();
        runCommand("xdotool key alt+i sleep 0.3");
        EXPECT_EQ(waitForAnnounced(game, before, "battle icon mode ", 30), mode) << game.output().substr(before);
        waitFor([] { return false; }, 1);  // a few frames in the new mode (a picture only)
        shot(std::string("battle popup 1") + char('1' + (mode[0] - '0')) + " icon mode " + mode);
    }

    // The team is selected by a click on its marker.
    size_t at = game.output().size();
    clickAt(mx, my);
    ASSERT_EQ(waitForAnnounced(game, at, "battle selected ", 60), "unit") << game.output().substr(at);
    EXPECT_EQ(waitForAnnounced(game, at, "battle picked team ", 30), std::to_string(team));
    // The camera may go to the team it selected: where its marker is now.
    const std::string key = "battle marker team " + std::to_string(team) + " screen ";
    waitForAnnounced(game, at, key, 10);
    std::sscanf(lastAnnouncedAfter(game.output(), at, key).c_str(), "%d %d", &mx, &my);
    const int gx = mx + 60, gy = my - 40;  // the ground beside it

    // Space over the ground: the popup, its top-left corner at the pointer.
    at = game.output().size();
    pointAt(gx, gy);
    runCommand("xdotool key space sleep 0.3");
    ASSERT_FALSE(waitForAnnounced(game, at, "battle popup group 3 ", 30).empty()) << game.output().substr(at);
    EXPECT_EQ(firstAnnouncedAfter(game.output(), at, "battle popup "), "shown");
    waitFor([] { return false; }, 1);
    shot("battle popup 20 shown");
    std::string groups;
    for (int g = 0; g < 4; ++g) {
        const std::string line = lastAnnouncedAfter(game.output(), at, "battle popup group " + std::to_string(g) + " ");
        groups += line.substr(line.rfind(' ') + 1) + (g < 3 ? " " : "");
    }
    // A team on foot moves and fights; what it cannot do here shows dimmed.
    EXPECT_EQ(groups.substr(0, 16), "enabled enabled ") << groups;
    EXPECT_NE(groups.find("dim"), std::string::npos) << "no group shown dimmed: " << groups;
    std::printf("popup groups for team %d: %s\n", team, groups.c_str());

    // Pointing the movement group opens its commands beside it.
    int x = 0, y = 0;
    ASSERT_TRUE(popupButton(game.output(), at, "group", 0, x, y));
    at = game.output().size();
    pointAt(x + 5, y);
    pointAt(x, y);
    ASSERT_FALSE(waitForAnnounced(game, at, "battle popup command 1 ", 30).empty()) << game.output().substr(at);
    waitFor([] { return false; }, 1);
    shot("battle popup 21 movement commands");

    // "Move" (command 1) chosen by a click closes the popup; the click on the
    // ground then gives the waypoint.
    ASSERT_TRUE(popupButton(game.output(), at, "command", 1, x, y));
    at = game.output().size();
    clickAt(x, y);
    waitFor([&] { return lastAnnouncedAfter(game.output(), at, "battle popup ") == "closed" || game.hasExited(); },
            30);
    ASSERT_EQ(lastAnnouncedAfter(game.output(), at, "battle popup "), "closed") << game.output().substr(at);
    shot("battle popup 22 move chosen");
    at = game.output().size();
    clickAt(gx, gy);
    EXPECT_EQ(waitForAnnounced(game, at, "battle selected waypoints ", 30), "1") << game.output().substr(at);
    waitFor([] { return false; }, 1);
    shot("battle popup 23 waypoint given");

    // Right clicks on the ground open no popup: the first ends the movement
    // mode, the next clear the selected waypoint and then the selection.
    at = game.output().size();
    int rightClicks = 0;
    while (rightClicks < 3 && lastAnnouncedAfter(game.output(), at, "battle selected ") != "none") {
        clickAt(gx + 40, gy + 30, 3);
        ++rightClicks;
        waitForAnnounced(game, at, "battle selected ", 10);
    }
    EXPECT_EQ(lastAnnouncedAfter(game.output(), at, "battle selected "), "none") << game.output().substr(at);
    EXPECT_GE(rightClicks, 2) << "the first right click only ends the movement mode";
    EXPECT_TRUE(lastAnnouncedAfter(game.output(), at, "battle popup ").empty()) << game.output().substr(at);
    shot("battle popup 24 right clicks let go");
    EXPECT_FALSE(game.hasExited()) << game.output();
}

}  // namespace
