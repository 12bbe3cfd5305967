/*
 * Implements timers as a start and a due time, with a global list of their addresses through which
 * all phases can be redrawn. The due time is computed when a timer is armed, so writing periodMs
 * or rate directly has no effect on it until the next arming. Testing a timer does not re-arm it;
 * the caller does that with restart or rearmKeepingPhase.
 */
#include "core/time/periodic_timer.h"

#include "core/math/random.h"

#include <algorithm>
#include <cstdlib>

#include "core/time/clock.h"


std::vector<PeriodicTimer*> periodicTimerList;

std::vector<PeriodicTimer*> wallClockTimerList;
std::vector<PeriodicTimer*> budgetFrameStack;

uint32_t (*periodicTimerClock)() = nullptr;
uint32_t (*periodicWallClock)() = nullptr;

uint32_t periodicTimerNow() { return periodicTimerClock ? periodicTimerClock() : coreClock.gameTimeMs; }
uint32_t periodicWallClockNow() { return periodicWallClock ? periodicWallClock() : monotonicMs(); }

namespace {
// truncate(rand() / 2^31 x ms)
uint32_t randomWithin(uint32_t ms) {
    return static_cast<uint32_t>(static_cast<double>(battleRand()) / 2147483648.0 * ms);
}
}  // namespace

PeriodicTimer::PeriodicTimer() { registerPeriodicTimer(this); }

// The copy enters the list under its own address, even when the source is unlisted.
PeriodicTimer::PeriodicTimer(const PeriodicTimer& other)
    : enabled(other.enabled), periodMs(other.periodMs), startMs(other.startMs),
      dueMs(other.dueMs), rate(other.rate) {
    registerPeriodicTimer(this);
}

// Registration is left alone: it belongs to the address, which assignment does not change.
PeriodicTimer& PeriodicTimer::operator=(const PeriodicTimer& other) {
    enabled = other.enabled;
    periodMs = other.periodMs;
    startMs = other.startMs;
    dueMs = other.dueMs;
    rate = other.rate;
    return *this;
}

PeriodicTimer::~PeriodicTimer() { unregisterPeriodicTimer(this); }

uint32_t PeriodicTimer::scaledPeriod() const {
    if (rate == 1.0f) return periodMs;
    float quotient = static_cast<float>(periodMs) / rate;
    // A quotient of 299.99997 is lifted past 300 and gives 300 rather than 299.
    return static_cast<uint32_t>(static_cast<double>(quotient) + 0.0001);
}

bool PeriodicTimer::isDue() const { return isDueAt(periodicTimerNow()); }

bool PeriodicTimer::isDueAt(uint32_t now) const {
    // Compared as signed so that a due time before game time 0, which a backdated start can give,
    // counts as reached.
    return enabled && periodMs != 0 && static_cast<int32_t>(now) >= static_cast<int32_t>(dueMs);
}

// Lateness does not add up: with a period of 100, a timer due at 200 and handled at 230 is next
// due at 300. After a long gap it stays due until enough calls have caught up.
void PeriodicTimer::rearmKeepingPhase() {
    startMs = dueMs;
    dueMs = startMs + scaledPeriod();
}

void PeriodicTimer::restartAt(uint32_t now) {
    startMs = now;
    dueMs = startMs + scaledPeriod();
}

void PeriodicTimer::restart() { restartAt(periodicTimerNow()); }

void PeriodicTimer::setPeriod(uint32_t ms) {
    periodMs = ms;
    restart();
}

void PeriodicTimer::setPeriodRandomPhase(uint32_t ms) {
    periodMs = ms;
    uint32_t now = periodicTimerNow();
    // Backdates the start: with a period of 1000, rate 1 and a draw of 300, the timer fires in 700
    // ms.
    startMs = now - randomWithin(ms);
    dueMs = startMs + scaledPeriod();
}

void PeriodicTimer::setPeriodDueNow(uint32_t ms) {
    periodMs = ms;
    uint32_t now = periodicTimerNow();
    startMs = now - randomWithin(ms);
    dueMs = now;
}

void registerPeriodicTimer(PeriodicTimer* timer) { periodicTimerList.push_back(timer); }

void unregisterPeriodicTimer(PeriodicTimer* timer) {
    auto it = std::find(periodicTimerList.begin(), periodicTimerList.end(), timer);
    if (it != periodicTimerList.end()) periodicTimerList.erase(it);
}

// Takes one battleRand draw per timer in list order, so registration order decides which timer
// gets which draw.
void rerandomizePeriodicTimers() {
    for (PeriodicTimer* timer : periodicTimerList) {
        uint32_t now = periodicTimerNow();
        timer->startMs = now - randomWithin(timer->periodMs);
        timer->dueMs = timer->startMs + timer->scaledPeriod();
    }
}
