// The real game driven through the screens outside a battle with xdotool: the
// scenario list to the battle, the options kept across a restart, and a key
// bound on the command-binding screen. Every screen is saved as a picture in
// the test output folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/options.h"
#include "core/io/file_path.h"
#include "running_game.h"
#include "support/temp_folder.h"
#include "x11_screenshot.h"

namespace {

using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;
namespace fs = std::filesystem;

class FrontEndEndToEnd : public ::testing::Test {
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
    // Waits for the window and the main menu.
    void startAndWait(RunningGame& game) {
        const unsigned long window = e2e::waitForMainMenu(game);
        ASSERT_NE(window, 0ul);
        runCommand("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null");
    }
    // Waits for a screen's first drawing, then saves the screen as a picture.
    bool screenShown(RunningGame& game, const std::string& screen, const std::string& picture) {
        const bool shown = game.waitForLine("screen shown: " + screen, 120);
        // The picture only: the frame that drew the screen is flushed at the end
        // of its cycle, so it is taken a moment later. Nothing is checked on it.
        waitFor([] { return false; }, 1);
        shot(picture);
        return shown;
    }
    void shot(const std::string& name) { EXPECT_TRUE(saveScreenAsBmp((pictures / (name + ".bmp")).string())) << name; }
    // A click at a point of a centred screen of the given size, in the game's
    // coordinates (from the screen's lower left corner, y upwards).
    void clickIn(int screenWidth, int screenHeight, int x, int y) {
        const int gx = (screenW - screenWidth) / 2 + x;
        const int gy = (screenH - screenHeight) / 2 + y;
        runCommand("xdotool mousemove " + std::to_string(gx) + " " + std::to_string(screenH - 1 - gy) +
                   " sleep 0.3 click 1 sleep 0.3");
    }
    // The main menu's buttons, top to bottom (0 Load Scenario ... 7 Quit).
    void clickMenuButton(int index) { clickIn(1024, 768, (1024 - 280) / 2 + 140, 425 - 31 * index + 15); }
    void quitFromMenu(RunningGame& game) {
        clickMenuButton(7);
        ASSERT_TRUE(waitFor([&] { return game.hasExited(); }, 60)) << "the game did not end";
        ASSERT_TRUE(WIFEXITED(game.status)) << "ended by a signal";
        EXPECT_EQ(WEXITSTATUS(game.status), 0);
    }
    std::string userFolder() const { return home + "/data/Brov"; }
    // How many times the game has built its main menu so far.
    static size_t menusShown(RunningGame& game) {
        const std::string& out = game.output();
        const std::string line = "screen shown: main menu\n";
        size_t count = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + line.size())) ++count;
        return count;
    }

    testsupport::TempFolder temp{"brov-front-e2e"};
    const std::string home = temp.path();
    int screenW = 0, screenH = 0;
    fs::path pictures;
};

TEST_F(FrontEndEndToEnd, FromTheScenarioListToTheBattle) {
    RunningGame game(home);
    ASSERT_NO_FATAL_FAILURE(startAndWait(game));
    shot("front end 01 main menu");
    clickMenuButton(0);
    ASSERT_TRUE(screenShown(game, "load game", "front end 02 scenario list")) << game.output();
    // The shipped scenarios by size: the test ground, the village, then the larger ones.
    clickIn(1024, 768, 300, 242 + 15 * (19 - 1) + 7);
    shot("front end 03 village chosen");
    clickIn(1024, 768, 740 + 38, 184 + 12);
    ASSERT_TRUE(screenShown(game, "choose force", "front end 04 choose force")) << game.output();
    clickIn(640, 405, 70 + 100, 60 + 100);
    ASSERT_TRUE(screenShown(game, "player options", "front end 05 player options")) << game.output();
    clickIn(640, 405, 500 + 38, 30 + 12);
    ASSERT_TRUE(game.waitForLine("screen shown: load progress", 120)) << game.output();
    // The load builds the battle, which opens with the scenario's briefing over it.
    ASSERT_TRUE(game.waitForLine("screen shown: battle", 300)) << game.output();
    ASSERT_TRUE(screenShown(game, "briefing", "front end 06 briefing")) << game.output();
    // Its continue button leaves it for the set-up.
    clickIn(900, 640, 900 - 110 + 38, 20 + 12);
    ASSERT_TRUE(waitFor([&] { return game.output().find("stage 2\n") != std::string::npos || game.hasExited(); }, 120))
        << "no set-up: " << game.output();
    waitFor([] { return false; }, 1);  // a picture only
    shot("front end 06 set-up after the briefing");
    EXPECT_FALSE(game.hasExited()) << game.output();
}

// The saved-game list over a folder holding a good save, damaged, empty and
// foreign files and a name with a line break; then the campaign list; each
// cancels back to the main menu.
TEST_F(FrontEndEndToEnd, TheSavedGameAndCampaignListsTakeWhatTheFoldersHold) {
    const std::string saves = userFolder() + "/Brov Games/Saved Games";
    fs::create_directories(saves);
    std::ifstream scenario(BROV_BINARY_DIR "/Data/maps/village farmland.btt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(scenario)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 20u);
    bytes[17] = 2;  // the kind byte: a saved battle
    std::ofstream(saves + "/Village evening 001.bts", std::ios::binary) << bytes;
    std::ofstream(saves + "/cut.bts", std::ios::binary) << bytes.substr(0, 60);
    std::ofstream(saves + "/empty.bts", std::ios::binary);
    std::ofstream(saves + "/foreign.bts", std::ios::binary) << std::string(500, 'x');
    std::ofstream(saves + "/two\nlines.bts", std::ios::binary) << bytes;

    RunningGame game(home);
    ASSERT_NO_FATAL_FAILURE(startAndWait(game));
    clickMenuButton(3);
    ASSERT_TRUE(screenShown(game, "load game", "front end 22 saved games")) << game.output();
    clickIn(1024, 768, 650 + 38, 184 + 12);  // cancel
    // The main menu again: its second announcement.
    ASSERT_TRUE(waitFor([&] {
        const std::string& out = game.output();
        const size_t first = out.find("screen shown: main menu\n");
        return first != std::string::npos && out.find("screen shown: main menu\n", first + 1) != std::string::npos;
    }, 60)) << game.output();
    clickMenuButton(2);
    ASSERT_TRUE(waitFor([&] {
        const std::string& out = game.output();
        return out.rfind("screen shown: load game") > out.find("screen shown: load game");
    }, 120)) << game.output();
    waitFor([] { return false; }, 1);
    shot("front end 23 campaigns");
    EXPECT_FALSE(game.hasExited());
}

TEST_F(FrontEndEndToEnd, OptionsAreKeptAcrossARestart) {
    {
        RunningGame game(home);
        ASSERT_NO_FATAL_FAILURE(startAndWait(game));
        clickMenuButton(5);
        ASSERT_TRUE(screenShown(game, "options", "front end 07 options")) << game.output();
        // The display-size menu opens with the current size (the screen's, the
        // fifth item) over its face; 1024 x 768 is the second item, three rows up.
        clickIn(1024, 768, 500 + 20, 506 + 7);
        clickIn(1024, 768, 500 + 20, 506 + 7 + 3 * 14);
        // Music: on (item 0) to off (the row below).
        clickIn(1024, 768, 540 + 20, 543 + 7);
        clickIn(1024, 768, 540 + 20, 543 + 7 - 14);
        shot("front end 08 options changed");
        // Quit is clicked only once the main menu is built again: a click that came
        // with the one on OK would reach the options screen instead.
        const size_t menus = menusShown(game);
        clickIn(1024, 768, int(0.2 * 1024 + 77) + 38, 105 + 12);
        ASSERT_TRUE(waitFor([&] { return menusShown(game) > menus || game.hasExited(); }, 120)) << game.output();
        ASSERT_NO_FATAL_FAILURE(quitFromMenu(game));
    }
    std::ifstream size(userFolder() + "/display size.txt");
    int w = 0, h = 0;
    size >> w >> h;
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    OptionsRecord options;
    ASSERT_TRUE(loadPreferencesFile(options, FilePath(userFolder() + "/Preferences.pfc"), false));
    EXPECT_TRUE(options.setting34) << "the music stays off";
    {
        RunningGame game(home);
        ASSERT_NO_FATAL_FAILURE(startAndWait(game));
        // The window now draws 1024 x 768 scaled to the screen.
        shot("front end 09 restarted at 1024 x 768");
        ASSERT_NO_FATAL_FAILURE(quitFromMenu(game));
    }
}

TEST_F(FrontEndEndToEnd, AKeyBoundOnTheKeyScreenIsWrittenForTheNextStart) {
    RunningGame game(home);
    ASSERT_NO_FATAL_FAILURE(startAndWait(game));
    clickMenuButton(5);
    ASSERT_TRUE(screenShown(game, "options", "front end 10 options")) << game.output();
    clickIn(1024, 768, int(77 + 0.4 * 1024) + 38, 105 + 12);
    ASSERT_TRUE(screenShown(game, "command keys", "front end 11 command keys")) << game.output();
    // The second line ("Move") waits for a key; G binds it.
    clickIn(1024, 768, 400, 600 - 15 + 6);
    shot("front end 12 waiting for a key");
    runCommand("xdotool keydown g sleep 0.3 keyup g sleep 1.2");
    shot("front end 13 key bound");
    clickIn(1024, 768, (1024 - 77) / 2 + 38, 105 + 12);
    ASSERT_TRUE(waitFor([&] { return fs::exists(userFolder() + "/hotkeys.txt"); }, 30));
    std::ifstream in(userFolder() + "/hotkeys.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("//Move\n<E>G\n"), std::string::npos) << text.str().substr(0, 600);
}

}  // namespace

namespace {

class FrontEndNetworkEndToEnd : public FrontEndEndToEnd {
protected:
    // Clicks inside a game's own window (the two copies overlap).
    void focus(RunningGame& game) {
        runCommand("xdotool windowactivate --sync " + std::to_string(game.window()) + " 2>/dev/null");
        runCommand("xdotool windowraise " + std::to_string(game.window()) + " windowfocus --sync " +
                   std::to_string(game.window()) + " 2>/dev/null");
    }
    void typeInto(int x, int y, const std::string& text) {
        clickIn(592, 338, x, y);
        runCommand("xdotool type --delay 150 '" + text + "'");
    }
};

TEST_F(FrontEndNetworkEndToEnd, AJoiningCopyConnectsToTheHostOnLoopback) {
    testsupport::TempFolder otherHome{"brov-front-e2e-join"};
    ASSERT_TRUE(otherHome.made());
    RunningGame host(home);
    ASSERT_NO_FATAL_FAILURE(startAndWait(host));
    clickMenuButton(0);
    ASSERT_TRUE(screenShown(host, "load game", "front end 14 host scenario list")) << host.output();
    clickIn(1024, 768, 300, 242 + 15 * (19 - 1) + 7);
    clickIn(1024, 768, 740 + 38, 184 + 12);
    ASSERT_TRUE(screenShown(host, "choose force", "front end 15 host choose force")) << host.output();
    clickIn(640, 405, 70 + 100, 60 + 100);
    ASSERT_TRUE(screenShown(host, "player options", "front end 16 host player options")) << host.output();
    // The players menu opens with item 0 over its face; item 3 (network, in
    // turns) is three rows below.
    clickIn(640, 405, 210 + 20, 405 - 170 + 7);
    clickIn(640, 405, 210 + 20, 405 - 170 + 7 - 3 * 14);
    shot("front end 17 host network mode chosen");
    clickIn(640, 405, 500 + 38, 30 + 12);
    ASSERT_TRUE(screenShown(host, "network host", "front end 18 network host")) << host.output();
    const std::string& out = host.output();
    const size_t at = out.find("network host listening on port ");
    ASSERT_NE(at, std::string::npos) << out;
    const int port = std::atoi(out.c_str() + at + std::strlen("network host listening on port "));
    ASSERT_GT(port, 0);

    RunningGame joiner(otherHome.path());
    ASSERT_NO_FATAL_FAILURE(startAndWait(joiner));
    focus(joiner);
    clickMenuButton(4);
    ASSERT_TRUE(screenShown(joiner, "network join", "front end 19 network join")) << joiner.output();
    const int xs[4] = {234, 283, 332, 381};
    const char* parts[4] = {"127", "0", "0", "1"};
    for (int i = 0; i < 4; ++i) typeInto(xs[i] + 20, 175 + 12, parts[i]);
    typeInto(234 + 29, 134 + 12, std::to_string(port));
    shot("front end 20 join address typed");
    clickIn(592, 338, 346 + 60, 20 + 15);
    ASSERT_TRUE(joiner.waitForLine("screen shown: network connected", 120)) << joiner.output();
    // A copy whose window is not active lets its screens wait: the host's
    // screen polls its listener once its window is active again.
    focus(host);
    ASSERT_TRUE(host.waitForLine("screen shown: network peer accepted", 120)) << host.output();
    waitFor([] { return false; }, 1);
    shot("front end 21 connected");
    EXPECT_FALSE(host.hasExited());
    EXPECT_FALSE(joiner.hasExited());
}

}  // namespace
