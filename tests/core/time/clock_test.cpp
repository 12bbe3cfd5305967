// The monotonic clock, the core clock and what is driven by it, and stopwatches.
#include "core/time/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

TEST(ClockValues, PulseAndRampShapes) {
    EXPECT_FLOAT_EQ(clockPulseAt(0, 1000, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(clockPulseAt(250, 1000, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(clockPulseAt(500, 1000, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(clockPulseAt(750, 1000, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(clockPulseAt(1500, 1000, 1.0f), 1.0f);
    // Exponent 2: 0.5 * (2p)^2 below the middle, mirrored above it.
    EXPECT_FLOAT_EQ(clockPulseAt(125, 1000, 2.0f), 0.125f);
    EXPECT_FLOAT_EQ(clockPulseAt(375, 1000, 2.0f), 0.875f);
    EXPECT_FLOAT_EQ(clockRampAt(999, 1000, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(clockRampAt(1000, 1000, 1.0f), 0.0f);
    // Periods too short to shape give 0 instead of dividing by zero.
    EXPECT_EQ(clockPulseAt(5, 0, 1.0f), 0.0f);
    EXPECT_EQ(clockPulseAt(5, 1, 1.0f), 0.0f);
    EXPECT_EQ(clockRampAt(5, 0, 1.0f), 0.0f);
    EXPECT_EQ(clockRampAt(5, 1, 1.0f), 0.0f);
    float p = clockPulse(700, 1.5f);
    EXPECT_GE(p, 0.0f);
    EXPECT_LE(p, 1.0f);
}

TEST(Clocks, StopwatchDeadlineAndWallClock) {
    Stopwatch w;
    w.start();
    EXPECT_EQ(w.running, 1);
    EXPECT_EQ(w.deadlineMs - w.startMs, 10000u);
    uint32_t a = monotonicMs();
    uint32_t b = monotonicMs();
    EXPECT_LT(b - a, 1000u);  // never steps back (a step back would wrap to a huge difference)
}

TEST(Clocks, PulsesFollowTheCoreClockWhileACoreSystemKeepsIt) {
    const CoreClock saved = coreClock;
    coreClock = CoreClock{};
    coreClock.driven = true;
    for (uint32_t now : {0u, 125u, 250u, 600u, 999u}) {
        coreClock.nowMs = now;
        EXPECT_FLOAT_EQ(clockPulse(1000, 1.0f), clockPulseAt(now, 1000, 1.0f)) << now;
        EXPECT_FLOAT_EQ(clockRamp(1000, 1.0f), clockRampAt(now, 1000, 1.0f)) << now;
    }
    // Without a keeper the monotonic clock drives them, whatever the stale field says.
    coreClock.driven = false;
    coreClock.nowMs = 250;
    const uint32_t before = monotonicMs();
    const float ramp = clockRamp(1u << 30, 1.0f);
    const uint32_t after = monotonicMs();
    EXPECT_GE(ramp, clockRampAt(before, 1u << 30, 1.0f));
    EXPECT_LE(ramp, clockRampAt(after, 1u << 30, 1.0f));
    coreClock = saved;
}

namespace {
uint64_t drivenClockTestUs = 0;
uint64_t drivenClockForTest() { return drivenClockTestUs; }
}  // namespace

// A driven clock is all that every reader sees: a stopwatch started on it
// measures only the time the driver gives, and the system's clock comes back.
TEST(Clocks, ADrivenClockIsWhatEveryReaderSees) {
    drivenClockTestUs = 7'000'123'000;
    driveMonotonicClock(drivenClockForTest);
    EXPECT_EQ(monotonicMicroseconds(), 7'000'123'000u);
    EXPECT_EQ(monotonicMs(), uint32_t(7'000'123u));
    Stopwatch w;
    w.start();
    EXPECT_EQ(w.startMs, uint32_t(7'000'123u));
    drivenClockTestUs += 250'000;
    EXPECT_EQ(monotonicMs() - w.startMs, 250u);
    driveMonotonicClock(nullptr);
    const uint64_t a = monotonicMicroseconds(), b = monotonicMicroseconds();
    EXPECT_GE(b, a) << "the system's clock again";
}
