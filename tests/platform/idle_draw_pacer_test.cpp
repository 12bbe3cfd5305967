// Which cycles draw under the idle cap: the first always, every one while input
// comes and for a short while after it, and otherwise one a capped period (or
// twice a slow frame's drawing time) after the last frame ended; without a cap
// every cycle draws.
#include "platform/idle_draw_pacer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

constexpr FrameDrawing D = FrameDrawing::Draw;
constexpr FrameDrawing S = FrameDrawing::Skip;
constexpr CycleInput I = CycleInput::Arrived;
constexpr CycleInput N = CycleInput::None;

struct Step {
    uint64_t ms;
    CycleInput input;
    FrameDrawing expected;
    uint64_t drawingMs = 0;  // how long the frame took to draw, when it drew
};

struct Case {
    const char* name;
    uint32_t framesPerSecond;
    std::vector<Step> steps;
};

TEST(IdleDrawPacer, DrawsWhenInputComesAndAtTheCappedRateWhileNothingDoes) {
    const uint64_t after = IdleDrawPacer::kAfterInputMs;
    const std::vector<Case> cases = {
        {"no cap: every cycle draws", 0, {{0, N, D}, {15, N, D}, {30, N, D}, {10000, N, D}, {10015, I, D}}},
        {"the first cycle draws, then one a period", 10,
         {{1000, N, D}, {1015, N, S}, {1085, N, S}, {1100, N, D}, {1115, N, S}, {1200, N, D}}},
        {"input draws at once and keeps drawing a while",
         10,
         {{0, N, D},
          {15, N, S},
          {30, I, D},
          {45, N, D},
          {30 + after - 1, N, D},
          {30 + after, N, S},
          {30 + after + 15, N, S},
          {30 + after + 100, N, D}}},
        {"a held key draws every cycle, and two more after it",
         4,
         {{0, N, D}, {15, I, D}, {30, I, D}, {45, I, D}, {1000, N, D}, {1015, N, D}, {1030, N, S}, {1045, N, S}}},
        {"a stall draws the next cycle", 10, {{0, N, D}, {5000, N, D}, {5015, N, S}}},
        {"the pause runs from the frame's end and is at least twice its drawing",
         10,
         {{0, N, D, 300}, {310, N, S}, {899, N, S}, {900, N, D, 10}, {1000, N, S}, {1010, N, D}, {1015, I, D}}},
        {"the cycles after input draw however slow the frames", 10,
         {{0, N, D, 500}, {520, I, D, 500}, {1030, N, D, 500}, {1540, N, D}, {1555, N, S}}},
    };
    for (const Case& c : cases) {
        IdleDrawPacer pacer(c.framesPerSecond);
        for (const Step& s : c.steps) {
            const FrameDrawing drawing = pacer.cycle(s.ms, s.input);
            EXPECT_EQ(drawing, s.expected) << c.name << " at " << s.ms << " ms";
            if (drawing == FrameDrawing::Draw) pacer.frameEnded(s.ms + s.drawingMs);
        }
    }
}

TEST(IdleDrawPacer, TheCapComesFromTheEnvironmentOnlyAsAWholeNumberFromOneTo65) {
    const struct {
        const char* value;  // nullptr: unset
        uint32_t expected;
    } cases[] = {{nullptr, 0}, {"", 0}, {"8", 8}, {"1", 1}, {"65", 65}, {"0", 0},
                 {"66", 0},    {"-3", 0}, {"8x", 0}, {"eight", 0}, {"99999999999999999999", 0}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("BROV_TEST_IDLE_FRAMES_PER_SECOND", c.value, 1);
        else
            unsetenv("BROV_TEST_IDLE_FRAMES_PER_SECOND");
        EXPECT_EQ(idleFramesPerSecondFromEnvironment(), c.expected) << (c.value ? c.value : "unset");
    }
    unsetenv("BROV_TEST_IDLE_FRAMES_PER_SECOND");
}

}  // namespace
