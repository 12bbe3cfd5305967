// Which cycles draw under the idle cap: the first always, every one while input
// comes and for a short while after it, and otherwise one per capped period;
// without a cap every cycle draws.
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
        {"a held key draws every cycle", 4, {{0, N, D}, {15, I, D}, {30, I, D}, {45, I, D}, {1000, N, D}, {1015, N, S}}},
        {"a stall draws the next cycle", 10, {{0, N, D}, {5000, N, D}, {5015, N, S}}},
    };
    for (const Case& c : cases) {
        IdleDrawPacer pacer(c.framesPerSecond);
        for (const Step& s : c.steps)
            EXPECT_EQ(pacer.cycle(s.ms, s.input), s.expected) << c.name << " at " << s.ms << " ms";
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
