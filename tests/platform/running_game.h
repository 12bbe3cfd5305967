// The real Brov executable started on the test display with a throw-away user
// folder, for the end-to-end tests that drive it with xdotool.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

// The standard output of a shell command (the tests' own fixed xdotool lines).
inline std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// Polls for a condition for up to the given time (not a timing test: the limit
// only keeps a broken run from hanging).
template <typename F>
bool waitFor(F condition, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// The game, running with HOME and XDG_DATA_HOME in the given folder and silent
// audio; killed on destruction unless it has ended. Its standard output comes back
// through a pipe, so a test can wait for the lines the game prints for it.
class RunningGame {
public:
    // extraEnv: further NAME=value entries (the test-only knobs of the game).
    explicit RunningGame(const std::string& userRoot, const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0) continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + userRoot);
        env.push_back("XDG_DATA_HOME=" + userRoot + "/data");
        env.push_back("ALSOFT_DRIVERS=null");
        env.push_back("BROV_ANNOUNCE_FRAMES=1");
        // The game steps 65 times a second but draws 8 while no input comes: under
        // the software renderer its drawing was most of the suite's time, and
        // every wait reads what the drawn frames announce, which still come. A
        // cap set in the test's own environment wins (0: every cycle draws, to
        // compare).
        if (!getenv("BROV_TEST_IDLE_FRAMES_PER_SECOND")) env.push_back("BROV_TEST_IDLE_FRAMES_PER_SECOND=8");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string path = BROV_BINARY_DIR "/Brov";
        char* argv[] = {path.data(), nullptr};
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        outputPipe = out[0];
        fcntl(outputPipe, F_SETFL, fcntl(outputPipe, F_GETFL) | O_NONBLOCK);
    }
    ~RunningGame() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (outputPipe >= 0) close(outputPipe);
    }
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;

    // The game's window id (0 until it exists).
    unsigned long window() const {
        return std::strtoul(runCommand("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null").c_str(),
                            nullptr, 10);
    }
    // What the game has printed so far.
    const std::string& output() {
        char buffer[512];
        ssize_t n;
        while (outputPipe >= 0 && (n = read(outputPipe, buffer, sizeof buffer)) > 0) printed.append(buffer, size_t(n));
        return printed;
    }
    // True once the game has printed the line (or false when it ended first or the
    // generous limit passed).
    bool waitForLine(const std::string& line, int seconds) {
        waitFor([&] { return output().find(line + "\n") != std::string::npos || hasExited(); }, seconds);
        return output().find(line + "\n") != std::string::npos;
    }
    bool hasExited() {
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return exited;
    }
    pid_t pid = -1;
    int status = 0;
    bool exited = false;

private:
    int outputPipe = -1;
    std::string printed;
};

// Waits for the game's window and its first frame, which draws the main menu;
// input sent before that frame may go nowhere. The window, or 0 when the game
// never showed a frame.
inline unsigned long waitForMainMenu(RunningGame& game) {
    EXPECT_GT(game.pid, 0);
    unsigned long window = 0;
    EXPECT_TRUE(waitFor([&] { return (window = game.window()) != 0 || game.hasExited(); }, 30))
        << "no window appeared";
    const bool shown = game.waitForLine("first frame shown", 120);
    EXPECT_TRUE(shown) << "no frame was shown: " << game.output();
    EXPECT_FALSE(game.hasExited()) << "the game ended by itself";
    return shown ? window : 0;
}

// The game ends by itself within a while, with exit status 0.
inline void expectCleanExit(RunningGame& game) {
    ASSERT_TRUE(waitFor([&] { return game.hasExited(); }, 30)) << "the game did not end";
    ASSERT_TRUE(WIFEXITED(game.status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(game.status), 0);
}

}  // namespace e2e
