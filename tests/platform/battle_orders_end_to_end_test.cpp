// The real game driven into the village battle with xdotool, as a player does
// it: the scenario list, the side, the start; the go button ends the set-up;
// once orders are taken (an orders phase in turns, the live phase in real
// time) a click on a team's marker selects it, and the move key with a click
// on the ground gives it a waypoint. The game tells the test where
// its teams, their markers and the go button are (it announces them while the
// end-to-end tests ask it to); pictures of each step go to the test output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "running_game.h"
#include "support/temp_folder.h"
#include "x11_screenshot.h"

namespace {

using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;
namespace fs = std::filesystem;

// The last line of the game's output after from that starts with prefix (the
// rest of the line), or empty.
std::string lastAnnouncedAfter(const std::string& out, size_t from, const std::string& prefix) {
    const std::string key = "screen shown: " + prefix;
    std::string found;
    for (size_t at = out.find(key, from); at != std::string::npos; at = out.find(key, at + key.size())) {
        const size_t end = out.find('\n', at);
        if (end == std::string::npos) break;
        found = out.substr(at + key.size(), end - at - key.size());
    }
    return found;
}

class BattleOrdersEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY to run the game on";
        ASSERT_TRUE(fs::exists(BROV_BINARY_DIR "/Brov")) << "build the Brov executable first";
        ASSERT_TRUE(fs::exists(BROV_BINARY_DIR "/Data/maps/village farmland.btt")) << "build game_data first";
        ASSERT_FALSE(runCommand("command -v xdotool").empty()) << "xdotool is needed (scripts/install-deps.sh)";
        ASSERT_TRUE(temp.made());
        ASSERT_EQ(std::sscanf(runCommand("xdotool getdisplaygeometry").c_str(), "%d %d", &screenW, &screenH), 2);
        ASSERT_GE(screenW, 1024);
        ASSERT_GE(screenH, 768);
        pictures = fs::path(BROV_BINARY_DIR) / "test-output" / "platform";
        fs::create_directories(pictures);
    }
    void shot(const std::string& name) { EXPECT_TRUE(saveScreenAsBmp((pictures / (name + ".bmp")).string())) << name; }
    // A click at a point in the game's coordinates (from the lower left, y upwards).
    void clickAt(int x, int y, int button = 1) {
        runCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(screenH - 1 - y) +
                   " sleep 0.3 click " + std::to_string(button) + " sleep 0.3");
    }
    void clickIn(int screenWidth, int screenHeight, int x, int y) {
        clickAt((screenW - screenWidth) / 2 + x, (screenH - screenHeight) / 2 + y);
    }
    // Waits for a new announcement (after from) that starts with prefix; its rest.
    std::string waitForAnnounced(RunningGame& game, size_t from, const std::string& prefix, int seconds) {
        waitFor([&] { return !lastAnnouncedAfter(game.output(), from, prefix).empty() || game.hasExited(); }, seconds);
        return lastAnnouncedAfter(game.output(), from, prefix);
    }
    // Clicks the go button the current phase announced.
    bool clickGo(RunningGame& game, size_t from) {
        int x = 0, y = 0;
        if (std::sscanf(lastAnnouncedAfter(game.output(), from, "battle go button ").c_str(), "%d %d", &x, &y) != 2)
            return false;
        clickAt(x, y);
        return true;
    }

    testsupport::TempFolder temp{"brov-orders-e2e"};
    const std::string home = temp.path();
    int screenW = 0, screenH = 0;
    fs::path pictures;
};

TEST_F(BattleOrdersEndToEnd, TheGoButtonEndsTheSetUpAClickOnATeamsMarkerSelectsItAndTheMoveKeyWithAGroundClickGivesAWaypoint) {
    RunningGame game(home);
    const unsigned long window = e2e::waitForMainMenu(game);
    ASSERT_NE(window, 0ul);
    runCommand("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null");
    // The main menu's first button, the village in the scenario list, the first side, the start.
    clickIn(1024, 768, (1024 - 280) / 2 + 140, 425 + 15);
    ASSERT_TRUE(game.waitForLine("screen shown: load game", 120)) << game.output();
    clickIn(1024, 768, 300, 242 + 15 * (19 - 1) + 7);
    clickIn(1024, 768, 740 + 38, 184 + 12);
    ASSERT_TRUE(game.waitForLine("screen shown: choose force", 120)) << game.output();
    clickIn(640, 405, 70 + 100, 60 + 100);
    ASSERT_TRUE(game.waitForLine("screen shown: player options", 120)) << game.output();
    clickIn(640, 405, 500 + 38, 30 + 12);
    ASSERT_TRUE(game.waitForLine("screen shown: battle", 300)) << game.output();

    // The set-up ends with the go button; the turns begin with an orders phase
    // (a phase between them, the other side's, may need the button again).
    ASSERT_FALSE(waitForAnnounced(game, 0, "battle phase ", 120).empty()) << game.output();
    for (int round = 0; round < 8; ++round) {
        const std::string& out = game.output();
        const size_t from = out.rfind("screen shown: battle phase");
        // Orders are taken in an orders phase (turns) or a live one (real time).
        const std::string phase = lastAnnouncedAfter(out, from, "battle phase ");
        if (phase.find("stage 1") != std::string::npos || phase.find("stage 0") != std::string::npos) break;
        waitFor([] { return false; }, 2);  // the phase's first frames (a picture only)
        shot(std::string("battle orders 0") + char('1' + round) + " phase");
        ASSERT_TRUE(clickGo(game, from)) << out;
        // A phase the go button does not end runs to its end by itself.
        waitForAnnounced(game, game.output().size(), "battle phase ", 90);
    }
    const size_t ordersAt = game.output().rfind("screen shown: battle phase");
    const bool turns = lastAnnouncedAfter(game.output(), ordersAt, "battle phase ").find("stage 1") != std::string::npos;
    ASSERT_TRUE(turns || lastAnnouncedAfter(game.output(), ordersAt, "battle phase ").find("stage 0") != std::string::npos)
        << "no phase that takes orders: " << game.output();

    // A click on the first own team's marker selects the team.
    int team = -1, mx = 0, my = 0;
    ASSERT_EQ(std::sscanf(waitForAnnounced(game, ordersAt, "battle marker team ", 120).c_str(), "%d screen %d %d", &team,
                          &mx, &my),
              3)
        << game.output();
    {
        // The first marker announced in this phase.
        const std::string& out = game.output();
        const size_t first = out.find("screen shown: battle marker team ", ordersAt);
        ASSERT_EQ(std::sscanf(out.c_str() + first + std::string("screen shown: battle marker team ").size(), "%d screen %d %d",
                              &team, &mx, &my),
                  3);
    }
    const size_t beforeClick = game.output().size();
    clickAt(mx, my);
    ASSERT_EQ(waitForAnnounced(game, beforeClick, "battle selected ", 60), "unit") << game.output();
    shot("battle orders 05 team selected");

    // The move key and a click on the ground give the selected unit a waypoint,
    // in the live phase as in an orders phase.
    const size_t beforeMove = game.output().size();
    runCommand("xdotool key m sleep 0.3");
    clickAt(mx + 60, my - 40);
    EXPECT_EQ(waitForAnnounced(game, beforeMove, "battle selected waypoints ", 60), "1") << game.output().substr(beforeMove);
    shot("battle orders 06 move given");
    EXPECT_FALSE(game.hasExited()) << game.output();
}

}  // namespace
