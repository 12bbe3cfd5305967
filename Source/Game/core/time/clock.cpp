/*
 * Reads one monotonic time source and shapes it into repeating values between 0 and 1. While
 * coreClock is driven, clockPulse and clockRamp use its stored time, so calls within one clock
 * step agree.
 */
#include "core/time/clock.h"

#include <time.h>

#include <algorithm>
#include <cmath>

CoreClock coreClock;

namespace {
uint64_t (*drivenMonotonicClock)() = nullptr;
}  // namespace

void driveMonotonicClock(uint64_t (*microseconds)()) { drivenMonotonicClock = microseconds; }

uint64_t monotonicMicroseconds() {
    if (drivenMonotonicClock) return drivenMonotonicClock();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec / 1000);
}

uint32_t monotonicMs() { return uint32_t(monotonicMicroseconds() / 1000u); }

namespace {

// Bends both halves symmetrically: with k = 2, 0.25 becomes 0.125 and 0.75 becomes 0.875.
float shapeValue(float p, float k) {
    if (k == 1.0f) return std::min(p, 1.0f);
    float r;
    if (p <= 0.5f)
        r = 0.5f * std::pow(2.0f * p, k);
    else
        r = 1.0f - 0.5f * std::pow(2.0f * (1.0f - p), k);
    return std::clamp(r, 0.0f, 1.0f);
}

// The core system's clock at its last clock step; the monotonic clock while no
// core system keeps it (tools, tests).
uint32_t clockNowMs() { return coreClock.driven ? coreClock.nowMs : monotonicMs(); }

}  // namespace

// ---- Clock-driven values ----

float clockPulseAt(uint32_t t, uint32_t periodMs, float exponent) {
    uint32_t h = periodMs / 2;
    if (h == 0) return 0.0f;
    uint32_t q = t % periodMs;
    // Folds the second half back: at 750 of 1000 ms, p is 250 / 500 = 0.5.
    float p = float(q > h ? periodMs - q : q) / float(h);
    return shapeValue(p, exponent);
}

float clockRampAt(uint32_t t, uint32_t periodMs, float exponent) {
    if (periodMs < 2) return 0.0f;
    // Dividing by one less than the period lets its last millisecond reach exactly 1.
    float p = float(t % periodMs) / float(periodMs - 1);
    return shapeValue(p, exponent);
}

float clockPulse(uint32_t periodMs, float exponent) {
    return clockPulseAt(clockNowMs(), periodMs, exponent);
}

float clockRamp(uint32_t periodMs, float exponent) {
    return clockRampAt(clockNowMs(), periodMs, exponent);
}

void Stopwatch::start() {
    running = 1;
    armed = 1;
    // A single reading feeds both start fields, so they cannot disagree.
    uint64_t us = monotonicMicroseconds();
    startUs = us;
    startMs = uint32_t(us / 1000);
    deadlineMs = startMs + 10000u;
}
