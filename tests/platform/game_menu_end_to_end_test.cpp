// Starts the real game on the test display with the generated data, leaves the
// main menu by its quit button and by Alt-Q, and checks the clean exit and the
// files the quit writes in the user folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "running_game.h"
#include "support/temp_folder.h"

namespace {

using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;

class GameMenuEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY to run the game on";
        ASSERT_TRUE(std::filesystem::exists(BROV_BINARY_DIR "/Brov")) << "build the Brov executable first";
        ASSERT_TRUE(std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v101.brz")) << "build game_data first";
        ASSERT_FALSE(runCommand("command -v xdotool").empty()) << "xdotool is needed (scripts/install-deps.sh)";
        ASSERT_TRUE(temp.made());
    }
    void expectCleanExitAndFiles(RunningGame& game) {
        ASSERT_NO_FATAL_FAILURE(e2e::expectCleanExit(game));
        const std::string user = home + "/data/Brov";
        EXPECT_EQ(std::filesystem::file_size(user + "/Preferences.pfc"), 504u);
        EXPECT_TRUE(std::filesystem::exists(user + "/display size.txt"));
        EXPECT_TRUE(std::filesystem::is_directory(user + "/Brov Games/Saved Games"));
        std::filesystem::remove(user + "/Preferences.pfc");
        std::filesystem::remove(user + "/display size.txt");
    }
    testsupport::TempFolder temp{"brov-menu-e2e"};
    const std::string home = temp.path();
};

// One game after the other, so that two windows never compete for the focus.
TEST_F(GameMenuEndToEnd, TheQuitButtonAndAltQEndTheGameFromTheMainMenu) {
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(runCommand("xdotool getdisplaygeometry").c_str(), "%d %d", &width, &height), 2);
    ASSERT_GE(width, 1024);
    ASSERT_GE(height, 768);
    {
        SCOPED_TRACE("quit button");
        RunningGame game(home);
        ASSERT_NE(e2e::waitForMainMenu(game), 0ul);
        // The splash screen (1024 x 768) is centred; the quit button (280 x 30)
        // is the eighth, at 425 - 31 x 7 from the splash screen's bottom edge.
        const int x = (width - 1024) / 2 + (1024 - 280) / 2 + 140;
        const int yUp = (height - 768) / 2 + 425 - 31 * 7 + 15;
        const int y = height - 1 - yUp;
        runCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click 1");
        expectCleanExitAndFiles(game);
    }
    {
        SCOPED_TRACE("Alt-Q");
        RunningGame game(home);
        unsigned long window = e2e::waitForMainMenu(game);
        ASSERT_NE(window, 0ul);
        runCommand("xdotool windowfocus --sync " + std::to_string(window));
        // Alt and Q stay down until the game has ended, as a person holds them: keys
        // are sampled once per cycle, and a press and release that fall between two
        // cycles of a loaded machine would never be seen.
        runCommand("xdotool keydown alt keydown q");
        waitFor([&] { return game.hasExited(); }, 60);
        runCommand("xdotool keyup q keyup alt");
        expectCleanExitAndFiles(game);
    }
}

}  // namespace
