// A clock of the test's own for the engine: game time, game delta, wall time
// and frame delta that the test sets, installed for the life of the object.
#pragma once

#include <cstdint>

#include "engine/world/view_state.h"

namespace enginetest {

struct TestClock {
    static inline uint32_t gameTime = 0;
    static inline uint32_t gameDelta = 0;
    static inline uint32_t wallTime = 0;
    static inline uint32_t frameDelta = 0;

    TestClock() {
        saved = engineClock;
        gameTime = gameDelta = wallTime = frameDelta = 0;
        engineClock = {[] { return gameTime; }, [] { return gameDelta; }, [] { return wallTime; },
                       [] { return frameDelta; }};
    }
    ~TestClock() { engineClock = saved; }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // One frame of ms game time.
    void advance(uint32_t ms) {
        gameDelta = ms;
        gameTime += ms;
    }

    EngineClock saved;
};

}  // namespace enginetest
