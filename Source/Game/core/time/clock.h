// Clocks: the process's one monotonic clock, the frame clock that the core
// system advances, pulses driven by it, and stopwatches.
#pragma once

#include <cstdint>

// Microseconds of the monotonic clock: it never steps back when the system
// time is set. The origin is arbitrary; only differences mean something.
uint64_t monotonicMicroseconds();
// The same in milliseconds, in 32 bits (it wraps; callers compare differences).
uint32_t monotonicMs();
// A run that must not depend on the machine's speed (a headless battle run)
// drives the monotonic clock itself: every reader, the frame clock and the
// time-sliced jobs' budgets, then sees only the time it gives. Null gives the
// system's clock back.
void driveMonotonicClock(uint64_t (*microseconds)());

// The times the core system keeps and advances once per frame. Code on every
// floor reads them here; they stay 0 (and `driven` false) while no core system
// exists.
struct CoreClock {
    uint32_t nowMs = 0;            // the monotonic clock at the last clock step
    uint32_t frameDeltaMs = 0;     // time of the last frame, at most 1000
    uint32_t gameTimeMs = 0;       // the game clock
    uint32_t gameDeltaMs = 0;      // game time added by the last clock step
    uint8_t gameClockRunning = 1;  // the game clock advances with each step
    bool driven = false;           // a core system keeps this clock
};
extern CoreClock coreClock;

// ---- Clock-driven values (t: the core clock's nowMs; the monotonic clock
// while no core system keeps it) ----
float clockPulse(uint32_t periodMs, float exponent);  // triangle wave in [0, 1]
float clockRamp(uint32_t periodMs, float exponent);   // saw-tooth in [0, 1]
// The same at a given time; a period too short to shape gives 0.
float clockPulseAt(uint32_t t, uint32_t periodMs, float exponent);
float clockRampAt(uint32_t t, uint32_t periodMs, float exponent);

struct Stopwatch {
    uint8_t running = 0;
    uint8_t armed = 0;
    uint32_t startMs = 0;
    uint32_t deadlineMs = 0;
    uint64_t startUs = 0;
    void start();
};
