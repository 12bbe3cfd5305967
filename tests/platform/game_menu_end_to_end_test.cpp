// Starts the real game on the test display with the generated data, leaves the
// main menu by its quit button and by Alt-Q, and checks the clean exit and the
// files the quit writes in the user folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// Polls for a condition; the limit only keeps a broken run from hanging.
template <typename F>
bool waitFor(F condition, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

class Game {
public:
    explicit Game(const std::string& home) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0) continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + home);
        env.push_back("XDG_DATA_HOME=" + home + "/data");
        env.push_back("ALSOFT_DRIVERS=null");
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string path = BROV_BINARY_DIR "/Brov";
        char* argv[] = {path.data(), nullptr};
        if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid = -1;
    }
    ~Game() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    unsigned long window() const {
        return std::strtoul(run("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null").c_str(), nullptr, 10);
    }
    bool hasExited() {
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return exited;
    }
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

class GameMenuEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY to run the game on";
        ASSERT_TRUE(std::filesystem::exists(BROV_BINARY_DIR "/Brov")) << "build the Brov executable first";
        ASSERT_TRUE(std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v101.brz")) << "build game_data first";
        ASSERT_FALSE(run("command -v xdotool").empty()) << "xdotool is needed (scripts/install-deps.sh)";
        char pattern[] = "/tmp/brov-menu-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!home.empty()) std::filesystem::remove_all(home, ec);
    }
    // Waits for the window and lets the menu come up.
    unsigned long startAndWait(Game& game) {
        EXPECT_GT(game.pid, 0);
        unsigned long window = 0;
        EXPECT_TRUE(waitFor([&] { return (window = game.window()) != 0 || game.hasExited(); }, 30))
            << "no window appeared";
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_FALSE(game.hasExited()) << "the game ended by itself";
        return window;
    }
    void expectCleanExitAndFiles(Game& game) {
        ASSERT_TRUE(waitFor([&] { return game.hasExited(); }, 30)) << "the game did not end";
        ASSERT_TRUE(WIFEXITED(game.status)) << "ended by a signal";
        EXPECT_EQ(WEXITSTATUS(game.status), 0);
        const std::string user = home + "/data/Brov";
        EXPECT_EQ(std::filesystem::file_size(user + "/Preferences.pfc"), 504u);
        EXPECT_TRUE(std::filesystem::exists(user + "/display size.txt"));
        EXPECT_TRUE(std::filesystem::is_directory(user + "/Brov Games/Saved Games"));
        std::filesystem::remove(user + "/Preferences.pfc");
        std::filesystem::remove(user + "/display size.txt");
    }
    std::string home;
};

// One game after the other, so that two windows never compete for the focus.
TEST_F(GameMenuEndToEnd, TheQuitButtonAndAltQEndTheGameFromTheMainMenu) {
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(run("xdotool getdisplaygeometry").c_str(), "%d %d", &width, &height), 2);
    ASSERT_GE(width, 1024);
    ASSERT_GE(height, 768);
    {
        SCOPED_TRACE("quit button");
        Game game(home);
        ASSERT_NE(startAndWait(game), 0ul);
        // The splash screen (1024 x 768) is centred; the quit button (280 x 30)
        // is the eighth, at 425 - 31 x 7 from the splash screen's bottom edge.
        const int x = (width - 1024) / 2 + (1024 - 280) / 2 + 140;
        const int yUp = (height - 768) / 2 + 425 - 31 * 7 + 15;
        const int y = height - 1 - yUp;
        run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click 1");
        expectCleanExitAndFiles(game);
    }
    {
        SCOPED_TRACE("Alt-Q");
        Game game(home);
        unsigned long window = startAndWait(game);
        ASSERT_NE(window, 0ul);
        run("xdotool windowfocus --sync " + std::to_string(window));
        run("xdotool keydown alt sleep 0.2 key q sleep 0.2 keyup alt");
        expectCleanExitAndFiles(game);
    }
}

}  // namespace
