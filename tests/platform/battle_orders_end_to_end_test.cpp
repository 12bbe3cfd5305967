// The real game driven into the village battle with xdotool, as a player does
// it: the scenario list, the side, the start; the go button ends the set-up;
// once orders are taken (an orders phase in turns, the live phase in real
// time) a click on a team's marker selects it, and the move key with a click
// on the ground gives it a waypoint. The game tells the test where
// its teams, their markers and the go button are (it announces them while the
// end-to-end tests ask it to); pictures of each step go to the test output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "battle_driver.h"

namespace {

using e2e::lastAnnouncedAfter;
using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;

class BattleOrdersEndToEnd : public e2e::BattleDriverTest {
protected:
    BattleOrdersEndToEnd() : BattleDriverTest("brov-orders-e2e") {}
};

TEST_F(BattleOrdersEndToEnd, TheGoButtonEndsTheSetUpAClickOnATeamsMarkerSelectsItAndTheMoveKeyWithAGroundClickGivesAWaypoint) {
    RunningGame game(home);
    ASSERT_NO_FATAL_FAILURE(enterVillageBattle(game, false));

    // The set-up ends with the go button; the turns begin with an orders phase
    // (a phase between them, the other side's, may need the button again).
    const size_t ordersAt = reachPhaseTakingOrders(game, "battle orders");
    ASSERT_NE(ordersAt, std::string::npos) << "no phase that takes orders: " << game.output();

    // A click on the marker of the first own team that takes orders selects the
    // team; the move key and a click on the ground give it a waypoint, in the
    // live phase as in an orders phase. In the live phase the team may lose its
    // leader between the two clicks: the move key then passes it over and the
    // ground click lets it go. Another team that still takes orders is tried.
    std::string moved;
    size_t markersFrom = ordersAt;
    for (int attempt = 0; attempt < 3 && moved.empty(); ++attempt) {
        int team = -1, mx = 0, my = 0;
        ASSERT_FALSE(waitForAnnounced(game, markersFrom, "battle marker team ", 120).empty()) << game.output();
        ASSERT_TRUE(e2e::orderableTeamMarker(game.output(), markersFrom, 0, team, mx, my))
            << game.output().substr(markersFrom);
        const size_t beforeClick = game.output().size();
        clickAt(mx, my);
        ASSERT_EQ(waitForAnnounced(game, beforeClick, "battle selected ", 60), "unit") << game.output();
        // The team under the pointer, not another.
        EXPECT_EQ(waitForAnnounced(game, beforeClick, "battle picked team ", 30), std::to_string(team))
            << game.output().substr(ordersAt);
        shot("battle orders 05 team selected");
        // The camera may go to the team it selected: where its marker is now.
        const std::string key = "battle marker team " + std::to_string(team) + " screen ";
        waitForAnnounced(game, beforeClick, key, 10);
        std::sscanf(lastAnnouncedAfter(game.output(), beforeClick, key).c_str(), "%d %d", &mx, &my);

        const size_t beforeMove = game.output().size();
        runCommand("xdotool key m sleep 0.3");
        clickAt(mx + 60, my - 40);
        waitFor([&] {
            return !lastAnnouncedAfter(game.output(), beforeMove, "battle selected waypoints ").empty() ||
                   lastAnnouncedAfter(game.output(), beforeMove, "battle selected ") == "none" || game.hasExited();
        }, 60);
        moved = lastAnnouncedAfter(game.output(), beforeMove, "battle selected waypoints ");
        if (moved.empty()) {
            ASSERT_EQ(lastAnnouncedAfter(game.output(), beforeMove, "battle selected "), "none")
                << "neither a waypoint nor the team let go: " << game.output().substr(beforeMove);
            // The markers come again once the selection is gone, with who takes orders now.
            markersFrom = game.output().rfind("screen shown: battle selected none");
        }
    }
    EXPECT_EQ(moved, "1") << game.output().substr(ordersAt);
    shot("battle orders 06 move given");
    EXPECT_FALSE(game.hasExited()) << game.output();
}

}  // namespace
