// Starts the real executable on the test display, lets it run, ends it with
// Alt-Q and with the window manager's close request, and checks the clean exit
// and the written display size.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "running_game.h"
#include "x11_close_request.h"
#include "support/temp_folder.h"

namespace {

using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;

class ShellEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY to run the game on";
        ASSERT_TRUE(std::filesystem::exists(BROV_BINARY_DIR "/Brov")) << "build the Brov executable first";
        ASSERT_FALSE(runCommand("command -v xdotool").empty()) << "xdotool is needed (scripts/install-deps.sh)";
        ASSERT_TRUE(temp.made());
    }
    std::string displaySizeText() const {
        std::ifstream in(root + "/data/Brov/display size.txt");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text;
    }
    testsupport::TempFolder temp{"brov-e2e"};
    const std::string root = temp.path();
};

// Both ways of ending run in one test, one game after the other, so that two
// game windows never compete for the keyboard focus of the display.
TEST_F(ShellEndToEnd, AltQAndTheCloseRequestEndTheGameCleanly) {
    std::string screen = runCommand("xdotool getdisplaygeometry");
    ASSERT_FALSE(screen.empty());
    std::string expectedSize = screen.substr(0, screen.find('\n')) + " 0\n";

    {
        SCOPED_TRACE("Alt-Q");
        RunningGame game(root);
        unsigned long window = e2e::waitForMainMenu(game);
        ASSERT_NE(window, 0ul);
        // Two calls: chained after windowfocus, "key" would send a synthetic event
        // to that window instead of typing on the keyboard.
        runCommand("xdotool windowfocus --sync " + std::to_string(window));
        // Alt and Q stay down until the game has ended, as a person holds them: keys
        // are sampled once per cycle, and a press and release that fall between two
        // cycles of a loaded machine would never be seen.
        runCommand("xdotool keydown alt keydown q");
        waitFor([&] { return game.hasExited(); }, 60);
        runCommand("xdotool keyup q keyup alt");
        e2e::expectCleanExit(game);
        EXPECT_EQ(displaySizeText(), expectedSize) << "no stored size: the screen size is written";
    }
    {
        SCOPED_TRACE("close request");
        // A smaller stored size renders off screen and is scaled; the third
        // value is carried through unchanged.
        std::ofstream(root + "/data/Brov/display size.txt") << "800 600 5\n";
        RunningGame game(root);
        unsigned long window = e2e::waitForMainMenu(game);
        ASSERT_NE(window, 0ul);
        ASSERT_TRUE(sendCloseRequest(window));
        e2e::expectCleanExit(game);
        EXPECT_EQ(displaySizeText(), "800 600 5\n");
    }
}

}  // namespace
