// A timer of game time embedded in the object that needs it. Every registered
// timer sits in `periodicTimerList`, so the battle can shift the phases of all of
// them at once at the end of a phase.
#pragma once

#include <cstdint>
#include <vector>

struct PeriodicTimer {
    uint8_t enabled = 1;    // the timer can fire
    uint32_t periodMs = 1;  // period in ms of game time; 0 never fires
    uint32_t startMs = 0;   // game time at which the current period began
    uint32_t dueMs = 1;     // game time at which the timer fires next
    float rate = 1.0f;      // speed factor; the effective period is periodMs / rate

    // Owners' timers register themselves for their lifetime.
    PeriodicTimer();
    PeriodicTimer(const PeriodicTimer& other);
    PeriodicTimer& operator=(const PeriodicTimer& other);
    ~PeriodicTimer();
    // A plain record that is never listed (a route search keeps one on its stack
    // as its time budget).
    struct Unlisted {};
    explicit PeriodicTimer(Unlisted) {}

    // periodMs, or periodMs / rate rounded down with a little slack so that a
    // quotient single precision leaves just below a whole number counts as it.
    uint32_t scaledPeriod() const;
    // Enabled, with a period, and the game clock has reached the due time.
    bool isDue() const;
    // The same against a given clock (wall-clock timers pass the wall clock).
    bool isDueAt(uint32_t now) const;
    // Starts a new period now.
    void restart();
    void restartAt(uint32_t now);
    // The next period starts at the old due time.
    void rearmKeepingPhase();
    void setPeriod(uint32_t ms);
    // The first firing comes at a random point within one period.
    void setPeriodRandomPhase(uint32_t ms);
    // The timer fires at its next test.
    void setPeriodDueNow(uint32_t ms);
};

// Every registered timer, in registration order; the list never owns them.
extern std::vector<PeriodicTimer*> periodicTimerList;
// Timers that count wall-clock milliseconds (constructed Unlisted and entered
// here by their owners); the list never owns them.
extern std::vector<PeriodicTimer*> wallClockTimerList;

// The budget records of the time-sliced work running now, innermost last: a
// route search or a cell-update job pushes its record while it runs.
extern std::vector<PeriodicTimer*> budgetFrameStack;

// Appends the timer (its owner's constructor does this).
void registerPeriodicTimer(PeriodicTimer* timer);
// Removes the first entry equal to the pointer; an absent pointer changes nothing.
void unregisterPeriodicTimer(PeriodicTimer* timer);
// End of a phase: every listed timer, enabled or not, gets a random phase
// within its period from the current game time.
void rerandomizePeriodicTimers();

// The game time the timers read: what periodicTimerClock answers, else the
// core clock's game time (0 while no core system keeps it).
uint32_t periodicTimerNow();
// A test may replace the game clock the timers read.
extern uint32_t (*periodicTimerClock)();
// The wall clock in ms the wall-clock timers and budgets read: what
// periodicWallClock answers, the monotonic clock without one.
uint32_t periodicWallClockNow();
extern uint32_t (*periodicWallClock)();
