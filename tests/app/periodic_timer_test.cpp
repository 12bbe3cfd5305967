// Periodic timers: scaled periods, due tests against the game clock, the list
// and the end-of-phase re-randomisation.
#include "app_test_support.h"

using apptest::CoreFixture;

namespace {

// Adds to the core fixture a helper that drives the game clock by hand.
class PeriodicTimerTest : public CoreFixture {
protected:
    // The game times at which a timer restarted on every firing fires, over a span.
    std::vector<uint32_t> firings(PeriodicTimer& timer, uint32_t until) {
        // Steps the clock one millisecond at a time from 1, without resetting it first. Callers
        // set gameTimeMs to 0 before setPeriod, or the timer's start would not match the span
        // walked here.
        std::vector<uint32_t> out;
        for (uint32_t t = 1; t <= until; ++t) {
            core->gameTimeMs = t;
            if (timer.isDue()) {
                out.push_back(t);
                timer.restart();
            }
        }
        return out;
    }
};

// The quotient is cut to whole milliseconds: 1000 at rate 3 gives 333, while 3000 at rate 3 must
// come out as exactly 1000.
TEST_F(PeriodicTimerTest, RateDividesThePeriod) {
    struct Row {
        float rate;
        uint32_t period;
        uint32_t scaled;
    } rows[] = {{1.0f, 3000, 3000}, {2.0f, 3000, 1500}, {3.0f, 1000, 333}, {3.0f, 3000, 1000},
                {0.5f, 1000, 2000}, {1.0f, 0, 0}};
    for (const Row& row : rows) {
        PeriodicTimer timer;
        timer.rate = row.rate;
        timer.periodMs = row.period;
        EXPECT_EQ(timer.scaledPeriod(), row.scaled) << row.rate << " " << row.period;
    }
}

TEST_F(PeriodicTimerTest, FiresEveryScaledPeriodOfGameTime) {
    PeriodicTimer timer;
    timer.rate = 2.0f;
    core->gameTimeMs = 0;
    timer.setPeriod(3000);
    EXPECT_EQ(firings(timer, 6000), (std::vector<uint32_t>{1500, 3000, 4500, 6000}));

    PeriodicTimer fast;
    fast.rate = 3.0f;
    core->gameTimeMs = 0;
    fast.setPeriod(1000);
    // Each restart counts from the firing, so the lost fraction adds up: the third firing is at
    // 999, not 1000.
    EXPECT_EQ(firings(fast, 1000), (std::vector<uint32_t>{333, 666, 999}));
}

// A timer fires when it is enabled, its period is not 0 and the clock has reached dueMs; equality
// is enough, as time 1 shows.
TEST_F(PeriodicTimerTest, FreshTimerIsDueOnceTheGameClockPassesOne) {
    PeriodicTimer timer;
    EXPECT_EQ(timer.enabled, 1);
    EXPECT_EQ(timer.periodMs, 1u);
    EXPECT_EQ(timer.dueMs, 1u);
    core->gameTimeMs = 0;
    EXPECT_FALSE(timer.isDue());
    core->gameTimeMs = 1;
    EXPECT_TRUE(timer.isDue());
    timer.enabled = 0;
    EXPECT_FALSE(timer.isDue());
    timer.enabled = 1;
    timer.periodMs = 0;
    EXPECT_FALSE(timer.isDue()) << "period 0 never fires";
}

TEST_F(PeriodicTimerTest, NothingBecomesDueWhileTheGameClockStands) {
    PeriodicTimer timer;
    core->gameTimeMs = 1000;
    timer.setPeriod(100);
    core->gameClockRunning = 0;
    for (int i = 0; i < 5; ++i) {
        // Moving the last reading back 500 ms gives each tick real time to account for. Five ticks
        // would carry a running clock well past the 100 ms period, so it is the cleared flag that
        // holds the game time.
        core->nowMs = monotonicMs() - 500;
        core->tick();
    }
    EXPECT_EQ(core->gameTimeMs, 1000u);
    EXPECT_FALSE(timer.isDue());
}

// As a signed value 0x80000010 lies far below 5, so the timer is due; an unsigned comparison would
// call it far in the future.
TEST_F(PeriodicTimerTest, DueTimeIsComparedAsSignedValues) {
    PeriodicTimer timer;
    timer.dueMs = 0x80000010u;  // "negative": already passed
    core->gameTimeMs = 5;
    EXPECT_TRUE(timer.isDue());
}

// The start is drawn from the last period, 9601 to 10000, which puts the first firing at 10001 to
// 10400. The draw is random, hence the 50 rounds.
TEST_F(PeriodicTimerTest, RandomPhaseAndDueNow) {
    core->gameTimeMs = 10000;
    for (int i = 0; i < 50; ++i) {
        PeriodicTimer timer;
        timer.setPeriodRandomPhase(400);
        EXPECT_LE(timer.startMs, 10000u);
        EXPECT_GT(timer.startMs, 10000u - 400u);
        EXPECT_EQ(timer.dueMs, timer.startMs + 400u);
        timer.setPeriodDueNow(400);
        EXPECT_EQ(timer.dueMs, 10000u);
        EXPECT_TRUE(timer.isDue());
    }
}

// The list holds plain pointers, so a timer must leave it when destroyed or the list would point
// at dead objects. The inner scope ends the lives of all three timers.
TEST_F(PeriodicTimerTest, ListFollowsTheOwnersLifetime) {
    size_t before = periodicTimerList.size();
    {
        PeriodicTimer a;
        PeriodicTimer b;
        EXPECT_EQ(periodicTimerList.size(), before + 2);
        EXPECT_EQ(periodicTimerList.back(), &b);
        PeriodicTimer copy(a);
        EXPECT_EQ(periodicTimerList.back(), &copy) << "a copy is an owner's timer of its own";
    }
    EXPECT_EQ(periodicTimerList.size(), before);

    PeriodicTimer unlisted{PeriodicTimer::Unlisted{}};
    EXPECT_EQ(periodicTimerList.size(), before);
    unregisterPeriodicTimer(&unlisted);  // never registered: no change
    EXPECT_EQ(periodicTimerList.size(), before);
}

TEST_F(PeriodicTimerTest, UnregisterRemovesTheFirstOfTwoEqualEntries) {
    PeriodicTimer a{PeriodicTimer::Unlisted{}};
    PeriodicTimer b{PeriodicTimer::Unlisted{}};
    // The global list is replaced for this test and put back afterwards, since other living timers
    // may be registered in it.
    std::vector<PeriodicTimer*> saved = periodicTimerList;
    periodicTimerList = {&a, &b, &a};
    unregisterPeriodicTimer(&a);
    EXPECT_EQ(periodicTimerList, (std::vector<PeriodicTimer*>{&b, &a}));
    periodicTimerList = saved;
}

// Takes periods from 100 to 2050 ms, every third timer at rate 2. Timer 3, for example, has 250 ms
// scaled to 125, so its due time must lie above 49875 and at most at 50125, always one scaled
// period after its start.
TEST_F(PeriodicTimerTest, RerandomisationPutsEveryNextFiringWithinOnePeriod) {
    std::vector<PeriodicTimer> timers(40);
    for (size_t i = 0; i < timers.size(); ++i) {
        timers[i].periodMs = 100 + 50 * static_cast<uint32_t>(i);
        timers[i].rate = (i % 3 == 0) ? 2.0f : 1.0f;
        timers[i].enabled = (i % 2) ? 1 : 0;  // disabled timers are shifted too
        timers[i].dueMs = 1;
    }
    core->gameTimeMs = 50000;
    rerandomizePeriodicTimers();
    for (const PeriodicTimer& timer : timers) {
        EXPECT_GT(timer.dueMs, 50000u - timer.scaledPeriod());
        EXPECT_LE(timer.dueMs, 50000u + timer.scaledPeriod());
        EXPECT_EQ(timer.dueMs, timer.startMs + timer.scaledPeriod());
    }
}

}  // namespace
