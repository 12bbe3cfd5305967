// What the end-to-end tests that play a battle share: the game's announcements
// of the battle view (phases, markers, buttons), clicks in the game's
// coordinates and pictures into the test output folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "running_game.h"
#include "support/temp_folder.h"
#include "x11_screenshot.h"

namespace e2e {

// The rest of the last announcement in out after from that starts with prefix,
// or empty.
inline std::string lastAnnouncedAfter(const std::string& out, size_t from, const std::string& prefix) {
    const std::string key = "screen shown: " + prefix;
    std::string found;
    for (size_t at = out.find(key, from); at != std::string::npos; at = out.find(key, at + key.size())) {
        const size_t end = out.find('\n', at);
        if (end == std::string::npos) break;
        found = out.substr(at + key.size(), end - at - key.size());
    }
    return found;
}

// The rest of the first announcement in out after from that starts with prefix, or empty.
inline std::string firstAnnouncedAfter(const std::string& out, size_t from, const std::string& prefix) {
    const std::string key = "screen shown: " + prefix;
    const size_t at = out.find(key, from);
    const size_t end = at == std::string::npos ? at : out.find('\n', at);
    return end == std::string::npos ? std::string() : out.substr(at + key.size(), end - at - key.size());
}

// The n-th own team marker announced in out after from whose team takes
// orders of its own: its team number and screen point.
inline bool orderableTeamMarker(const std::string& out, size_t from, int n, int& team, int& x, int& y) {
    const std::string key = "screen shown: battle marker team ";
    for (size_t at = out.find(key, from); at != std::string::npos; at = out.find(key, at + key.size())) {
        int orders = 0;
        if (std::sscanf(out.c_str() + at + key.size(), "%d screen %d %d orders %d", &team, &x, &y, &orders) != 4 ||
            !orders)
            continue;
        if (n-- == 0) return true;
    }
    return false;
}

class BattleDriverTest : public ::testing::Test {
protected:
    explicit BattleDriverTest(const char* folderName) : temp(folderName) {}
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY to run the game on";
        ASSERT_TRUE(std::filesystem::exists(BROV_BINARY_DIR "/Brov")) << "build the Brov executable first";
        ASSERT_TRUE(std::filesystem::exists(BROV_BINARY_DIR "/Data/maps/village farmland.btt")) << "build game_data first";
        ASSERT_FALSE(runCommand("command -v xdotool").empty()) << "xdotool is needed (scripts/install-deps.sh)";
        ASSERT_TRUE(temp.made());
        ASSERT_EQ(std::sscanf(runCommand("xdotool getdisplaygeometry").c_str(), "%d %d", &screenW, &screenH), 2);
        ASSERT_GE(screenW, 1024);
        ASSERT_GE(screenH, 768);
        pictures = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "platform";
        std::filesystem::create_directories(pictures);
    }
    void shot(const std::string& name) { EXPECT_TRUE(saveScreenAsBmp((pictures / (name + ".bmp")).string())) << name; }
    // A click at a point in the game's coordinates (from the lower left, y upwards).
    void clickAt(int x, int y, int button = 1) {
        runCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(screenH - 1 - y) +
                   " sleep 0.3 click " + std::to_string(button) + " sleep 0.3");
    }
    // Moves the pointer to a point in the game's coordinates (no click).
    void pointAt(int x, int y) {
        runCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(screenH - 1 - y) + " sleep 0.3");
    }
    // The screen point of the command popup's button announced after from as
    // "battle popup <what> <n> x y ..."; false when none was.
    static bool popupButton(const std::string& out, size_t from, const std::string& what, int n, int& x, int& y) {
        return std::sscanf(lastAnnouncedAfter(out, from, "battle popup " + what + " " + std::to_string(n) + " ").c_str(),
                           "%d %d", &x, &y) == 2;
    }
    // A click in a window of the given size centred on the screen.
    void clickIn(int screenWidth, int screenHeight, int x, int y) {
        clickAt((screenW - screenWidth) / 2 + x, (screenH - screenHeight) / 2 + y);
    }
    // Waits for a new announcement (after from) that starts with prefix; its rest.
    std::string waitForAnnounced(RunningGame& game, size_t from, const std::string& prefix, int seconds) {
        waitFor([&] { return !lastAnnouncedAfter(game.output(), from, prefix).empty() || game.hasExited(); }, seconds);
        return lastAnnouncedAfter(game.output(), from, prefix);
    }
    // Waits until the battle has told n frame lines after from (it tells one
    // at least every quarter second, and every frame on a slow machine): input
    // sent before from has then been read and drawn, however slowly the game
    // draws. False when the frames did not come or the game ended.
    static bool waitForFrames(RunningGame& game, size_t from, int n, int seconds) {
        const std::string key = "screen shown: battle frame ";
        const auto told = [&] {
            const std::string out = game.output();
            int count = 0;
            for (size_t at = out.find(key, from); at != std::string::npos && count < n; at = out.find(key, at + 1))
                ++count;
            return count;
        };
        waitFor([&] { return told() >= n || game.hasExited(); }, seconds);
        return told() >= n && !game.hasExited();
    }
    // The stage of the phase announced last after from, or -1.
    static int stageOf(const std::string& out, size_t from) {
        unsigned row = 0, stage = 0;
        return std::sscanf(lastAnnouncedAfter(out, from, "battle phase ").c_str(), "%u stage %u", &row, &stage) == 2
                   ? int(stage) : -1;
    }
    // Waits for a phase announced after from; its stage (-1 when none came).
    int waitForPhase(RunningGame& game, size_t from, int seconds) {
        waitForAnnounced(game, from, "battle phase ", seconds);
        return stageOf(game.output(), from);
    }
    // Clicks the button at the point announced (after from) as "<name> x y".
    bool clickAnnounced(RunningGame& game, size_t from, const std::string& name) {
        int x = 0, y = 0;
        if (std::sscanf(lastAnnouncedAfter(game.output(), from, name + " ").c_str(), "%d %d", &x, &y) != 2) return false;
        clickAt(x, y);
        return true;
    }
    // Clicks the go button the current phase announced.
    bool clickGo(RunningGame& game, size_t from) { return clickAnnounced(game, from, "battle go button"); }
    // The main menu's first button, the village in the scenario list, the first
    // side, the start: the village battle against the computer, in real time or
    // in turns.
    void startVillageBattle(RunningGame& game, const std::string& picturePrefix = std::string(), bool turns = false) {
        startVillageAs(game, picturePrefix, turns ? 1 : 0);
    }
    // The same with the given item of the players menu (0 against the
    // computer in real time, 1 in turns; 3 and 4 the network games, of which
    // the one of item 4 pauses at every minute).
    void startVillageAs(RunningGame& game, const std::string& picturePrefix, int playersItem) {
        clickIn(1024, 768, (1024 - 280) / 2 + 140, 425 + 15);
        ASSERT_TRUE(game.waitForLine("screen shown: load game", 120)) << game.output();
        // The shipped scenarios by size: the test ground, the village, the valley.
        clickIn(1024, 768, 300, 242 + 15 * (19 - 1) + 7);
        if (!picturePrefix.empty()) shot(picturePrefix + " scenario list");
        clickIn(1024, 768, 740 + 38, 184 + 12);
        ASSERT_TRUE(game.waitForLine("screen shown: choose force", 120)) << game.output();
        clickIn(640, 405, 70 + 100, 60 + 100);
        ASSERT_TRUE(game.waitForLine("screen shown: player options", 120)) << game.output();
        if (playersItem > 0) {
            // The players menu opens with its item 0 over its face; the others
            // follow a row apart below it.
            clickIn(640, 405, 210 + 20, 405 - 170 + 7);
            clickIn(640, 405, 210 + 20, 405 - 170 + 7 - 14 * playersItem);
        }
        if (!picturePrefix.empty()) shot(picturePrefix + " player options");
        clickIn(640, 405, 500 + 38, 30 + 12);
    }

    // From the main menu's first frame into the village battle's set-up (in
    // turns or in real time), past the briefing the set-up opens with.
    void enterVillageBattle(RunningGame& game, bool turns) {
        const unsigned long window = waitForMainMenu(game);
        ASSERT_NE(window, 0ul);
        runCommand("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null");
        ASSERT_NO_FATAL_FAILURE(startVillageBattle(game, std::string(), turns));
        ASSERT_TRUE(game.waitForLine("screen shown: battle", 300)) << game.output();
        ASSERT_TRUE(continuePastBriefing(game)) << game.output();
    }

    // The set-up opens with the briefing over the battle: its continue button
    // (Return) leaves it. False when no briefing was shown.
    bool continuePastBriefing(RunningGame& game, const std::string& picture = std::string()) {
        if (!game.waitForLine("screen shown: briefing", 120)) return false;
        if (!picture.empty()) {
            waitFor([] { return false; }, 1);  // its first frames (a picture only)
            shot(picture);
        }
        clickIn(900, 640, 900 - 110 + 38, 20 + 12);
        return true;
    }

    // From the set-up to the first phase that takes orders (an orders phase in
    // turns, the live phase in real time): the go button ends each phase before
    // it (in turns also the replay of the first turn; its computation ends by
    // itself), with a picture of each under picturePrefix + " 0<n> phase".
    // Where that phase was announced in the game's output, or npos when none came.
    size_t reachPhaseTakingOrders(RunningGame& game, const std::string& picturePrefix, bool turns = false) {
        if (waitForAnnounced(game, 0, "battle phase ", 120).empty()) return std::string::npos;
        for (int round = 0; round < 8; ++round) {
            const std::string& out = game.output();
            const size_t from = out.rfind("screen shown: battle phase");
            const int stage = stageOf(out, from);
            if (stage == 1 || (stage == 0 && !turns)) return from;
            waitFor([] { return false; }, 2);  // the phase's first frames (a picture only)
            shot(picturePrefix + " 0" + char('1' + round) + " phase");
            const size_t before = game.output().size();
            if (!clickGo(game, from) && !turns) return std::string::npos;
            // A phase the go button does not end runs to its end by itself.
            waitForAnnounced(game, before, "battle phase ", turns ? 300 : 90);
        }
        return std::string::npos;
    }

    // The main menu to the first orders phase of the village battle in turns,
    // its team markers told: where that phase was announced (npos with a
    // failure recorded when it did not come). Call with ASSERT_NO_FATAL_FAILURE.
    void startVillageInTurnsToOrders(RunningGame& game, const std::string& picturePrefix, size_t& ordersAt) {
        ordersAt = std::string::npos;
        ASSERT_NO_FATAL_FAILURE(enterVillageBattle(game, true));
        const size_t at = reachPhaseTakingOrders(game, picturePrefix, true);
        ASSERT_NE(at, std::string::npos) << "no phase that takes orders: " << game.output();
        ASSERT_EQ(stageOf(game.output(), at), 1) << "a battle in turns has orders phases";
        ASSERT_FALSE(waitForAnnounced(game, at, "battle marker team ", 120).empty()) << game.output();
        ordersAt = at;
    }

    // After go (clicked after from) the turn is computed, then replayed: where
    // the replay's phase, the one with a go button that takes no orders, was
    // announced; npos when none came.
    size_t waitForReplay(RunningGame& game, size_t from) {
        size_t replayAt = std::string::npos;
        waitFor([&] {
            const std::string& out = game.output();
            const size_t at = out.rfind("screen shown: battle phase");
            if (at != std::string::npos && at >= from && stageOf(out, at) == 0 &&
                !lastAnnouncedAfter(out, at, "battle go button ").empty()) {
                replayAt = at;
                return true;
            }
            return game.hasExited();
        }, 300);
        return replayAt;
    }

    testsupport::TempFolder temp;
    const std::string home = temp.path();
    int screenW = 0, screenH = 0;
    std::filesystem::path pictures;
};

}  // namespace e2e
