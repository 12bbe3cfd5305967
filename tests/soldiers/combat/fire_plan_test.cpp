/*
 * Checks how a trigger pull is planned and paced: planFireBursts turns weapon, range and load into
 * a list of entries, where 0 is a single aimed round and a larger number a burst of that length.
 * roundsDueInBurst then spends the front entry over time, completeFrontEntry removes it, and the
 * aim timers set the pause before the next one. The last part covers how a good engagement score
 * brings the next look for a target forward. Draws are scripted, so each result can be worked out
 * by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "soldiers/combat/fire_plan.h"

namespace {

// Hands out values in order and then rest without end, so a test scripts only the draws it cares
// about. The cursor never rewinds; a fresh sequence needs a fresh object.
class ScriptedPlanDraws : public UniformSource {
public:
    std::vector<float> values;
    float rest = 0.5f;
    size_t next = 0;
    float next01() override { return next < values.size() ? values[next++] : rest; }
};

TEST(FirePlanTest, BurstFloorByRateOfFire) {
    struct Case {
        float rate, expected;
    };
    // The 849 and 850 rows stand side by side so that a jump in the floor between them would show:
    // it moves from 2.797 to 2.8 only.
    const Case cases[] = {{300.0f, 1.339f}, {600.0f, 2.276f}, {849.0f, 2.797f},
                          {850.0f, 2.8f},   {1200.0f, 3.953f}};
    for (const Case& c : cases) {
        // Both are passed by reference and may be overwritten, so each case starts with its own
        // pair.
        float factor = 0.7f, count = 3.0f;
        EXPECT_NEAR(burstFloorForRate(c.rate, factor, count), c.expected, 0.001f) << c.rate;
        EXPECT_EQ(factor, 0.7f);
        EXPECT_EQ(count, 3.0f);
    }
    float factor = 0.7f, count = 3.0f;
    // At this extreme rate the function also overwrites its arguments: factor and count both come
    // back as 1, so a caller must read them after the call.
    EXPECT_NEAR(burstFloorForRate(6000.0f, factor, count), 100.0f, 1e-3f);
    EXPECT_EQ(factor, 1.0f);
    EXPECT_EQ(count, 1.0f);
}

TEST(FirePlanTest, ABoltRifleFiresAimedRounds) {
    FirePlanInputs in;
    in.distance = 250.0f;
    in.maxRange = 800.0f;
    in.magazineSize = 5;
    in.roundsLoaded = 5;
    // The lowest, middle and near-highest draws: chance may change the number of entries but must
    // never turn an aimed round into a burst.
    for (float draw : {0.0f, 0.5f, 0.99f}) {
        ScriptedPlanDraws draws;
        draws.rest = draw;
        const std::vector<int32_t> plan = planFireBursts(in, draws);
        ASSERT_FALSE(plan.empty());
        for (int32_t entry : plan) EXPECT_EQ(entry, 0) << draw;
        EXPECT_LE(plan.size(), 2u);  // category 1 at 250 m: 1 to 1.8 bursts
    }
}

TEST(FirePlanTest, ABurstOfOneIsStoredAsAnAimedRound) {
    FirePlanInputs in;
    in.distance = 50.0f;
    in.maxRange = 200.0f;  // a short weapon: category 0
    in.magazineSize = 32;
    in.automaticColumn = 2;
    in.roundsLoaded = 32;
    // A small factor together with a draw of 0 pushes the burst down to a single round. That is
    // stored as 0, so the value 1 must not appear anywhere in a plan.
    in.unitBurstFactor = 0.3f;
    ScriptedPlanDraws draws;
    draws.rest = 0.0f;
    const std::vector<int32_t> plan = planFireBursts(in, draws);
    ASSERT_FALSE(plan.empty());
    EXPECT_EQ(plan[0], 0);
    for (int32_t entry : plan) EXPECT_NE(entry, 1);
}

TEST(FirePlanTest, MachineGunBurstsStayWithinTheLoad) {
    FirePlanInputs in;
    in.distance = 300.0f;
    in.maxRange = 1000.0f;
    in.magazineSize = 250;
    in.automaticColumn = 10;
    in.burstLimit = 4;
    in.rateDriven = true;
    in.rateOfFire = 900.0f;
    // A load below one full burst, one just above it, and one that cannot bind: four entries of at
    // most 10 use 40 of the 250 rounds.
    for (int32_t loaded : {3, 12, 250}) {
        in.roundsLoaded = loaded;
        ScriptedPlanDraws draws;
        draws.rest = 0.9f;
        const std::vector<int32_t> plan = planFireBursts(in, draws);
        int32_t total = 0;
        for (int32_t entry : plan) {
            EXPECT_GE(entry, 0);
            EXPECT_LE(entry, 10);
            // An aimed round is stored as 0 but still costs a cartridge, so a plan of {0, 10}
            // counts as 11 rounds.
            total += entry == 0 ? 1 : entry;
        }
        EXPECT_LE(total, loaded);
        EXPECT_LE(plan.size(), 4u);
    }
}

TEST(FirePlanTest, FlamethrowerFiresOneLongEntry) {
    FirePlanInputs in;
    in.flamethrower = true;
    in.roundsLoaded = 200;
    ScriptedPlanDraws draws;
    draws.values = {0.0f, 0.0f};  // a factor of 1
    std::vector<int32_t> plan = planFireBursts(in, draws);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0], 42);
    // The load caps the entry: 42 units would be wanted even at a factor of 1, and just 30 are
    // there.
    in.roundsLoaded = 30;
    ScriptedPlanDraws more;
    more.values = {0.9f, 0.9f};
    plan = planFireBursts(in, more);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0], 30);
}

TEST(FirePlanTest, AMountedMachineGunFiresOneLongBurst) {
    FirePlanInputs in;
    in.vehicleMounted = true;
    in.distance = 200.0f;
    in.magazineSize = 250;
    in.automaticColumn = 20;
    in.roundsLoaded = 250;
    ScriptedPlanDraws draws;
    draws.rest = 0.99f;
    const std::vector<int32_t> plan = planFireBursts(in, draws);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_GT(plan[0], 12);
}

TEST(FirePlanTest, ReaimBetweenEntries) {
    ScriptedPlanDraws low, high;
    low.rest = 0.0f;
    high.rest = 0.9f;
    // A quarter of 1500 ms is 375. A quarter of 4000 would be 1000, yet the result is 600 or 800:
    // long aim times are capped, and the draw moves the cap.
    EXPECT_EQ(reaimTimeMs(1500, low), 375u);
    EXPECT_EQ(reaimTimeMs(4000, low), 600u);
    EXPECT_EQ(reaimTimeMs(4000, high), 800u);
}

TEST(FirePlanTest, QuickReengagementFollowsTheEngagementScore) {
    // The chance climbs with the score, from 0 at no score through 0.1 at 0.43 to certainty at 1.
    EXPECT_NEAR(quickReengageChance(0.742857f), 0.823f, 0.001f);
    EXPECT_NEAR(quickReengageChance(0.43f), 0.1f, 1e-6f);
    EXPECT_EQ(quickReengageChance(0.0f), 0.0f);
    EXPECT_NEAR(quickReengageChance(1.0f), 1.0f, 1e-6f);
}

TEST(FirePlanTest, RoundsDueFollowTheRateOfFire) {
    int32_t front = 5;
    BurstClock clock;
    // The first round leaves at once and starts the clock, and the one at 1100 ms is the second of
    // five. By 1450 ms four full intervals have passed, so 1 + 4 rounds are due and the remaining
    // three go together.
    RoundsDue due = roundsDueInBurst(front, clock, 1000, 16, 600.0f);  // 100 ms a round
    EXPECT_EQ(due.count, 1);
    EXPECT_FALSE(due.entryDone);
    due = roundsDueInBurst(front, clock, 1100, 100, 600.0f);
    EXPECT_EQ(due.count, 1);
    // A slow frame fires several rounds at once, never more than are left.
    due = roundsDueInBurst(front, clock, 1450, 350, 600.0f);
    EXPECT_EQ(due.count, 3);
    EXPECT_TRUE(due.entryDone);
    EXPECT_EQ(front, 0);
    // A finished entry resets the clock, so the same BurstClock can serve the next entry, as it
    // does below.
    EXPECT_EQ(clock.startTime, 0u);
    // A rate of fire of 0 from damaged data fires a round a tick.
    front = 2;
    due = roundsDueInBurst(front, clock, 2000, 16, 0.0f);
    EXPECT_EQ(due.count, 1);
    due = roundsDueInBurst(front, clock, 2016, 16, 0.0f);
    EXPECT_EQ(due.count, 1);
    EXPECT_TRUE(due.entryDone);
}

TEST(FirePlanTest, AnEmptiedPlanIsSpent) {
    // Each call drops the front entry whatever its value and returns true once nothing is left, so
    // the first call says false and the second true.
    std::vector<int32_t> plan = {3, 0};
    EXPECT_FALSE(completeFrontEntry(plan));
    EXPECT_TRUE(completeFrontEntry(plan));
    EXPECT_TRUE(completeFrontEntry(plan));  // emptied under the burst: spent, no fault
    EXPECT_TRUE(plan.empty());
}

}  // namespace

namespace {

TEST(FirePlanTest, AimTimerBeforeEachEntry) {
    ScriptedPlanDraws draws;
    draws.rest = 0.0f;
    // The first entry takes the full aim time; later ones take the shorter re-aim time, with the
    // same 600 and 375 as reaimTimeMs. The last case shows the other flag overriding even a first
    // aim with 100 ms.
    EXPECT_EQ(aimTimerPeriodMs(true, 4000, false, draws), 4000u);
    EXPECT_EQ(aimTimerPeriodMs(false, 4000, false, draws), 600u);
    EXPECT_EQ(aimTimerPeriodMs(false, 1500, false, draws), 375u);
    EXPECT_EQ(aimTimerPeriodMs(true, 4000, true, draws), 100u);
}

TEST(FirePlanTest, AWellRatedEngagementBringsTheNextLookForward) {
    PeriodicTimer running(PeriodicTimer::Unlisted{});
    running.periodMs = 4000;
    running.startMs = 1000;
    running.dueMs = 5000;
    // The score gives a chance of about 0.823, which beats the draw of 0.5, so the look due at
    // 5000 moves to 500 ms from now.
    EXPECT_TRUE(hastenReengagement(running, 2000, 0.742857f, false, 0.5f));
    EXPECT_EQ(running.dueMs, 2500u);
    PeriodicTimer soon(PeriodicTimer::Unlisted{});
    soon.periodMs = 4000;
    soon.dueMs = 2200;
    EXPECT_TRUE(hastenReengagement(soon, 2000, 0.9f, false, 0.5f));
    // Hurrying only ever moves a look forward: 2200 is already sooner than 2500 and stays.
    EXPECT_EQ(soon.dueMs, 2200u);
    PeriodicTimer stopped(PeriodicTimer::Unlisted{});
    stopped.periodMs = 0;
    EXPECT_TRUE(hastenReengagement(stopped, 2000, 0.9f, false, 0.5f));
    // A stopped timer has no due time worth keeping, so it is set for the next millisecond, 2000 +
    // 1.
    EXPECT_EQ(stopped.dueMs, 2001u);
    // An already due timer stays able to fire.
    PeriodicTimer due(PeriodicTimer::Unlisted{});
    due.periodMs = 4000;
    due.dueMs = 1500;
    EXPECT_TRUE(hastenReengagement(due, 2000, 0.9f, false, 0.5f));
    EXPECT_NE(due.periodMs, 0u);
    EXPECT_TRUE(due.isDueAt(2001));
    // A poor engagement or a flamethrower: no hurry.
    PeriodicTimer untouched(PeriodicTimer::Unlisted{});
    untouched.periodMs = 4000;
    untouched.dueMs = 5000;
    EXPECT_FALSE(hastenReengagement(untouched, 2000, 0.3f, false, 0.5f));
    // The draw of 0 would pass at this score, so the flag alone must be what refuses.
    EXPECT_FALSE(hastenReengagement(untouched, 2000, 0.9f, true, 0.0f));
    EXPECT_EQ(untouched.dueMs, 5000u);
}

}  // namespace
