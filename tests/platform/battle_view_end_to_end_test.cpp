// The real game in the village battle in turns, driven with xdotool as a
// player steers the view: the arrow keys turn and pitch the camera, the
// forward key moves it, the height presets put it at their heights, the wheel
// lowers and raises it (by its small step), the mouse at the left screen edge turns it (upper
// quarter) or slides it (lower part), and the compass turns with the view.
// Then the go button ends the orders phase, and in the replay of the computed
// turn the play button stops and starts the clock, the rewind and fast-forward
// buttons seek it by five seconds, and the start button goes back to the
// turn's start. The game announces its camera, compass, replay buttons and
// replay clock while the end-to-end tests ask it to; pictures of each step go
// to the test output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "battle_driver.h"

namespace {

using e2e::lastAnnouncedAfter;
using e2e::runCommand;
using e2e::RunningGame;
using e2e::waitFor;

struct SeenView {
    float x = 0, y = 0, height = 0, heading = 0, pitch = 0, compass = 0;
    bool known = false;
};

struct SeenReplayClock {
    unsigned ms = 0, turnStart = 0, turnEnd = 0;
    int running = -1;
    bool known = false;
};

// Degrees from a to b, the short way round.
float degreesTurned(float a, float b) { return std::remainder(b - a, 360.0f); }

class BattleViewEndToEnd : public e2e::BattleDriverTest {
protected:
    BattleViewEndToEnd() : BattleDriverTest("brov-view-e2e") {}

    SeenView viewAfter(RunningGame& game, size_t from) {
        SeenView v;
        const std::string rest = lastAnnouncedAfter(game.output(), from, "battle camera at ");
        v.known = std::sscanf(rest.c_str(), "%f %f height %f heading %f pitch %f compass %f", &v.x, &v.y, &v.height,
                              &v.heading, &v.pitch, &v.compass) == 6;
        return v;
    }
    // The view once the game has drawn three frames after the input (the
    // first may have begun before the input came) and then held it still for
    // three more: the last input may still be turning the view, or the compass
    // catching up with it. Counted in frames, as a loaded machine draws few.
    SeenView settledView(RunningGame& game) {
        SeenView last;
        for (int i = 0; i < 30; ++i) {
            if (!waitForFrames(game, game.output().size(), 3, 180)) break;
            const SeenView now = viewAfter(game, 0);
            if (i > 0 && now.known && last.known && now.x == last.x && now.y == last.y &&
                now.height == last.height && now.heading == last.heading && now.pitch == last.pitch &&
                now.compass == last.compass)
                return now;
            last = now;
        }
        return last;
    }
    SeenReplayClock clockAfter(RunningGame& game, size_t from) {
        SeenReplayClock c;
        const std::string rest = lastAnnouncedAfter(game.output(), from, "battle replay clock ");
        c.known = std::sscanf(rest.c_str(), "%u running %d turn %u %u", &c.ms, &c.running, &c.turnStart,
                              &c.turnEnd) == 4;
        return c;
    }
    // Waits for a replay clock announced after from that passes the check.
    template <typename F>
    SeenReplayClock waitForClock(RunningGame& game, size_t from, F check, int seconds) {
        SeenReplayClock c;
        waitFor([&] {
            c = clockAfter(game, from);
            return (c.known && check(c)) || game.hasExited();
        }, seconds);
        return c;
    }
    // A key pressed, or held for at least heldSeconds and until the game has
    // drawn three frames with it down (a slow frame could otherwise read the
    // key going down and up at once).
    void key(RunningGame& game, const std::string& name, double heldSeconds = 0.0) {
        if (heldSeconds <= 0.0) {
            runCommand("xdotool key " + name + " sleep 0.5");
            return;
        }
        const size_t from = game.output().size();
        runCommand("xdotool keydown " + name + " sleep " + std::to_string(heldSeconds));
        waitForFrames(game, from, 3, 180);
        runCommand("xdotool keyup " + name + " sleep 0.5");
    }
    // The pointer held at a point until the game has drawn two frames with it there.
    void holdPointerAt(RunningGame& game, int x, int y) {
        const size_t from = game.output().size();
        pointAt(x, y);
        waitFor([] { return false; }, 1);
        waitForFrames(game, from, 2, 180);
    }
    // The pointer at a point of the game's coordinates (from the lower left).
    void pointAt(int x, int y) {
        runCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(screenH - 1 - y) + " sleep 0.3");
    }
};

TEST_F(BattleViewEndToEnd, ThePlayerSteersTheCameraEndsTheOrdersPhaseAndRewindsPlaysAndFastForwardsTheReplay) {
    RunningGame game(home);
    ASSERT_NO_FATAL_FAILURE(enterVillageBattle(game, true));
    const size_t ordersAt = reachPhaseTakingOrders(game, "battle view", true);
    ASSERT_NE(ordersAt, std::string::npos) << "no orders phase: " << game.output();

    // The pointer rests over the middle of the battlefield, away from the edges.
    const int midX = screenW / 2, midY = screenH * 5 / 8;
    pointAt(midX, midY);
    ASSERT_TRUE(waitFor([&] { return viewAfter(game, 0).known || game.hasExited(); }, 60)) << game.output();
    const SeenView start = settledView(game);
    ASSERT_TRUE(start.known);
    EXPECT_NEAR(degreesTurned(start.heading, start.compass), 0.0f, 0.5f);
    shot("battle view 10 orders");

    // The left arrow turns the view to the left, in place; the compass follows.
    key(game, "Left", 1.0);
    const SeenView turned = settledView(game);
    EXPECT_GT(degreesTurned(start.heading, turned.heading), 1.0f) << game.output().substr(ordersAt);
    EXPECT_NEAR(turned.x, start.x, 0.5f);
    EXPECT_NEAR(turned.y, start.y, 0.5f);
    EXPECT_NEAR(degreesTurned(start.compass, turned.compass), degreesTurned(start.heading, turned.heading), 0.5f);
    shot("battle view 11 turned left");

    // The up arrow pitches it up.
    key(game, "Up", 0.6);
    const SeenView pitched = settledView(game);
    EXPECT_GT(pitched.pitch, turned.pitch + 0.5f);

    // The third and fifth height presets: 21.7 m looking 10 degrees down, then
    // 301.4 m looking 45 degrees down.
    size_t mark = game.output().size();
    key(game, "3", 0.3);
    const SeenView low = settledView(game);
    EXPECT_NEAR(low.height, 21.683f, 1.0f) << game.output().substr(mark);
    EXPECT_NEAR(low.pitch, -10.0f, 0.5f);
    mark = game.output().size();
    key(game, "5", 0.3);
    const SeenView high = settledView(game);
    EXPECT_NEAR(high.height, 301.445f, 1.0f) << game.output().substr(mark);
    EXPECT_NEAR(high.pitch, -45.0f, 0.5f);
    shot("battle view 12 preset 5");

    // The forward key moves the view over the ground along its heading.
    mark = game.output().size();
    key(game, "w", 1.0);
    const SeenView ahead = settledView(game);
    const float moved = std::hypot(ahead.x - high.x, ahead.y - high.y);
    // (The game moves the view by its frame times, each at most a second: a
    // slow machine moves it less for the same time held.)
    EXPECT_GT(moved, 1.0f) << game.output().substr(mark);
    EXPECT_NEAR(degreesTurned(ahead.heading, high.heading), 0.0f, 0.5f);

    // A notch of the wheel away from the player comes as a delta of 2 (twice the
    // platform's one step); 120 is the camera's unit, by which the height
    // changes by 0.21 h + 0.2: forward lowers, back raises.
    const auto wheelStep = [](float h) { return 2.0f / 120.0f * (0.21f * h + 0.2f); };
    runCommand("xdotool click 4 sleep 0.5");
    const SeenView lowered = settledView(game);
    EXPECT_NEAR(lowered.height, ahead.height - wheelStep(ahead.height), 0.05f) << ahead.height;
    runCommand("xdotool click 5 sleep 0.5");
    const SeenView raised = settledView(game);
    EXPECT_NEAR(raised.height, lowered.height + wheelStep(lowered.height), 0.05f) << lowered.height;

    // The mouse at the left edge: in its upper quarter it turns the view to
    // the left in place; lower down it slides the view to the left.
    holdPointerAt(game, 0, screenH * 7 / 8);
    pointAt(midX, midY);
    const SeenView edgeTurned = settledView(game);
    EXPECT_GT(degreesTurned(raised.heading, edgeTurned.heading), 1.0f);
    EXPECT_NEAR(edgeTurned.x, raised.x, 0.5f);
    EXPECT_NEAR(edgeTurned.y, raised.y, 0.5f);
    EXPECT_NEAR(degreesTurned(raised.compass, edgeTurned.compass), degreesTurned(raised.heading, edgeTurned.heading), 0.5f);
    holdPointerAt(game, 0, screenH / 2);
    pointAt(midX, midY);
    const SeenView slid = settledView(game);
    EXPECT_GT(std::hypot(slid.x - edgeTurned.x, slid.y - edgeTurned.y), 1.0f);
    EXPECT_NEAR(degreesTurned(edgeTurned.heading, slid.heading), 0.0f, 0.5f);
    shot("battle view 13 after the edges");

    // The go button ends the orders phase; the turn is computed and replayed.
    const size_t beforeGo = game.output().size();
    ASSERT_TRUE(clickGo(game, ordersAt)) << game.output().substr(ordersAt);
    int sx = 0, sy = 0, rx = 0, ry = 0, fx = 0, fy = 0, px = 0, py = 0;
    ASSERT_EQ(std::sscanf(waitForAnnounced(game, beforeGo, "battle replay buttons ", 300).c_str(),
                          "start %d %d rewind %d %d forward %d %d play %d %d", &sx, &sy, &rx, &ry, &fx, &fy, &px,
                          &py),
              8)
        << game.output().substr(beforeGo);
    const size_t replayAt = game.output().rfind("screen shown: battle replay buttons ");

    // Some seconds into the replay, the play button stops its clock.
    const SeenReplayClock playing =
        waitForClock(game, replayAt, [](const SeenReplayClock& c) { return c.ms >= c.turnStart + 8000; }, 120);
    ASSERT_TRUE(playing.known) << game.output().substr(replayAt);
    ASSERT_GE(playing.ms, playing.turnStart + 8000) << game.output().substr(replayAt);
    shot("battle view 20 replay");
    size_t before = game.output().size();
    clickAt(px, py);
    const SeenReplayClock stopped = waitForClock(game, before, [](const SeenReplayClock& c) { return c.running == 0; }, 30);
    ASSERT_EQ(stopped.running, 0) << game.output().substr(before);
    waitFor([] { return false; }, 1);
    waitForFrames(game, game.output().size(), 3, 180);
    const SeenReplayClock held = clockAfter(game, replayAt);
    EXPECT_EQ(held.ms, stopped.ms) << "the stopped clock ran on";

    // Rewind: five seconds back; fast forward twice: five seconds past.
    before = game.output().size();
    clickAt(rx, ry);
    const unsigned back = held.ms - 5000;
    EXPECT_EQ(waitForClock(game, before, [&](const SeenReplayClock& c) { return c.ms == back; }, 30).ms, back)
        << game.output().substr(before);
    shot("battle view 21 rewound");
    before = game.output().size();
    clickAt(fx, fy);
    clickAt(fx, fy);
    const unsigned past = std::min(held.ms + 5000, held.turnEnd);
    EXPECT_EQ(waitForClock(game, before, [&](const SeenReplayClock& c) { return c.ms == past; }, 30).ms, past)
        << game.output().substr(before);

    // Play again: the clock runs on from there.
    before = game.output().size();
    clickAt(px, py);
    const SeenReplayClock again =
        waitForClock(game, before, [&](const SeenReplayClock& c) { return c.running == 1 && c.ms >= past + 1000; }, 60);
    EXPECT_EQ(again.running, 1) << game.output().substr(before);
    EXPECT_GE(again.ms, past + 1000);

    // The start button goes back to the turn's start.
    before = game.output().size();
    clickAt(sx, sy);
    const SeenReplayClock restarted =
        waitForClock(game, before, [&](const SeenReplayClock& c) { return c.ms < held.turnStart + 1000; }, 30);
    EXPECT_LT(restarted.ms, held.turnStart + 1000) << game.output().substr(before);
    shot("battle view 22 from the turn start");
    EXPECT_FALSE(game.hasExited()) << game.output();
}

}  // namespace
