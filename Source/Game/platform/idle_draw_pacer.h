// Which cycles draw when the idle frame rate is capped. The end-to-end tests run
// the game under a software renderer and wait on it for seconds at a time; a
// frame drawn 65 times a second while nothing moves costs them most of their
// processor time. With a cap, a cycle still steps the game (clock, update,
// mouse, keys, sound) but draws and presents only when input came or is held, a
// short while after it, or once a pause has passed since the last frame ended:
// the capped period, or twice the last frame's drawing time when that is longer
// (a battle drawn in software on a loaded machine can take longer to draw than
// the period, and would otherwise be drawn every cycle). Without a cap (the
// player's game) every cycle draws.
#pragma once

#include <cstdint>

#include "app/frame_step.h"

// What the cycle saw of the player's input.
enum class CycleInput {
    None,
    Arrived,  // an event was handled, or a key or button is held
};

class IdleDrawPacer {
public:
    // idleFramesPerSecond 0: no cap, every cycle draws.
    explicit IdleDrawPacer(uint32_t idleFramesPerSecond);

    // Whether the cycle at nowMs (a steady clock) draws.
    FrameDrawing cycle(uint64_t nowMs, CycleInput input);
    // A cycle that drew has ended at nowMs.
    void frameEnded(uint64_t nowMs);

    // After input the game keeps drawing every cycle this long, and at least
    // this many cycles: what the input does often shows a cycle or two later
    // (the key loop runs after the frame step; a click's screen opens in the
    // cycle after the click), however slowly the frames come.
    static constexpr uint64_t kAfterInputMs = 250;
    static constexpr uint32_t kCyclesAfterInput = 2;

private:
    uint64_t idlePeriodMs = 0;  // 0: no cap
    bool drawnYet = false;
    uint64_t drawStartMs = 0;    // of the last cycle that drew
    uint64_t lastFrameEndMs = 0;
    uint64_t lastFrameMs = 0;    // how long the last drawn cycle took
    uint64_t busyUntilMs = 0;
    uint32_t busyCycles = 0;     // cycles after input still to draw
};

// The cap asked for in the environment (BROV_TEST_IDLE_FRAMES_PER_SECOND, a knob
// only the tests set): 0 when unset or not a number from 1 to 65.
uint32_t idleFramesPerSecondFromEnvironment();
