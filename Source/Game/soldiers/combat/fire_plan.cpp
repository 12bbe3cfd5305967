/*
 * Plans the bursts a soldier fires at one target and then paces them. planFireBursts turns weapon,
 * target and distance into weighted categories, runs them through the rule table to get burst
 * sizes and a burst count, and draws the queue from those, never planning beyond the loaded
 * rounds. roundsDueInBurst then eats the front entry tick by tick against a BurstClock the caller
 * keeps, and completeFrontEntry drops it once it is done. The timing functions set the aim before
 * each entry and may bring the next target search forward when the plan is spent.
 */
#include "soldiers/combat/fire_plan.h"

#include <algorithm>
#include <cmath>

#include "core/math/fuzzy_logic.h"
#include "core/math/random.h"
#include "core/math/small_math.h"
#include "units/fire/fire_rules.h"

namespace {

// Distance sets of the burst rules: near, short, medium, long, far.
const FuzzySetShape kBurstDistanceSets[5] = {
    {FuzzyShape::FallingRamp, 30.0f, 130.0f, 0.0f},   {FuzzyShape::Triangle, 30.0f, 80.0f, 210.0f},
    {FuzzyShape::Triangle, 50.0f, 200.0f, 500.0f},    {FuzzyShape::Triangle, 150.0f, 400.0f, 700.0f},
    {FuzzyShape::RisingRamp, 300.0f, 600.0f, 0.0f},
};

// Output level by weapon category, target class and distance set.
const int32_t kBurstRuleTable[7 * 3 * 5] = {
    1, 0, 0, 0, 0, 4, 4, 0, 0, 0, 5, 4, 0, 0, 0,  // 0: short-range automatic
    3, 3, 2, 1, 0, 4, 3, 2, 1, 0, 5, 4, 3, 1, 0,  // 1: rifle
    3, 3, 1, 0, 0, 4, 3, 1, 0, 0, 5, 4, 1, 0, 0,  // 2: scoped or marksman
    4, 4, 3, 3, 2, 5, 5, 4, 3, 2, 5, 5, 5, 4, 3,  // 3: machine gun
    4, 3, 2, 2, 2, 4, 3, 3, 2, 2, 4, 4, 4, 3, 3,  // 4: mounted, small magazine
    5, 5, 4, 4, 3, 5, 5, 4, 4, 3, 5, 5, 5, 4, 4,  // 5: heavy machine gun
    6, 6, 6, 5, 4, 6, 6, 6, 5, 4, 6, 6, 6, 5, 4,  // 6: vehicle machine gun
};
// These three are indexed by the output level the rule table yields. Level 4, for instance, stands
// for bursts of 2 to 8 rounds and a burst count of 3.5 before the later adjustments.
const float kBurstMinimum[7] = {1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 3.0f, 6.0f};
const float kBurstMaximum[7] = {1.0f, 1.0f, 2.3f, 6.0f, 8.0f, 10.0f, 12.0f};
const float kBurstCount[7] = {1.0f, 1.4f, 1.8f, 3.0f, 3.5f, 4.0f, 4.0f};

constexpr float kFlamethrowerRoundsCarried = 42.0f;
constexpr float kFlamethrowerRoundsMounted = 150.0f;
constexpr uint32_t kShortReaimMs = 375;
// A fifth of 1875 is 375, so the re-aim time does not jump where reaimTimeMs changes from the
// fixed value to the fifth.
constexpr uint32_t kLongAimFromMs = 1875;

}  // namespace

float burstFloorForRate(float rate, float& burstFactor, float& burstCount) {
    if (rate >= 5000.0f) {
        burstFactor = 1.0f;
        burstCount = 1.0f;
        return rate / 60.0f;
    }
    if (rate >= 850.0f) return rate * 2.8f / 850.0f;
    return (((((1.9966917e-17f * rate - 2.4861774e-14f) * rate - 6.0612734e-12f) * rate + 1.3117533e-8f) * rate +
             3.898607e-7f) * rate + 0.00015042254f) * rate + 0.9994134f;
}

std::vector<int32_t> planFireBursts(const FirePlanInputs& in, UniformSource& draws) {
    std::vector<int32_t> plan;
    const bool automatic = in.automaticColumn >= 2;
    const int32_t loaded = std::max(in.roundsLoaded, 0);
    if (in.flamethrower) {
        const float n = in.vehicleMounted ? kFlamethrowerRoundsMounted : kFlamethrowerRoundsCarried;
        const float u1 = draws.next01(), u2 = draws.next01();
        plan.push_back(std::min(int32_t(n * randomFactorOf(0.4f, u1, u2)), loaded));
        return plan;
    }

    float targetSet[3] = {};
    // A target value outside the enum is planned as Place, which keeps the index inside the array.
    targetSet[uint32_t(in.target) < 3 ? uint32_t(in.target) : 0] = 1.0f;
    float distanceSet[5];
    // The sets overlap, so 100 m belongs partly to near, short and medium, and the plan shifts
    // gradually with distance.
    for (int i = 0; i < 5; ++i) distanceSet[i] = kBurstDistanceSets[i].degree(in.distance);
    float category[7] = {};
    bool burstFlag = automatic;
    const bool carried = !in.vehicleMounted && !in.deployed;
    // The order of these tests matters, since the first match wins: a sight outranks everything,
    // then short range outranks magazine size. A 30-round magazine with a 700 m range counts half
    // as rifle and half as machine gun.
    if (carried) {
        const float r = in.maxRange;
        if (in.hasSight || in.marksman) {
            category[2] = 1.0f;
        } else if (r < 350.0f) {
            category[0] = 1.0f;
        } else if (in.magazineSize > 74 || (in.magazineSize >= 30 && r > 600.0f)) {
            category[1] = category[3] = 0.5f;
        } else if (in.magazineSize >= 20 && r >= 690.0f) {
            category[1] = 0.67f;
            category[3] = 0.33f;
        } else if (automatic) {
            if (in.distance < 100.0f) {
                category[0] = 1.0f;
                burstFlag = true;
            } else {
                category[1] = 1.0f;
                // An automatic weapon that reaches this branch fires bursts up to 150 m and single
                // aimed rounds beyond; under 100 m it also takes the short-range row.
                burstFlag = in.distance < 150.0f;
            }
        } else {
            category[1] = 1.0f;
        }
    } else if (in.magazineSize >= 2 && in.magazineSize <= 44) {
        category[4] = 1.0f;
    } else {
        category[in.vehicleMounted ? 6 : (in.heavyClass ? 5 : 3)] = 1.0f;
    }

    float out[7] = {};
    FuzzySet w{7, category}, c{3, targetSet}, k{5, distanceSet}, o{7, out};
    applyFuzzyRules3(kBurstRuleTable, w, c, k, o);
    float a = fuzzyWeightedMean(o, kBurstMinimum);
    float b = fuzzyWeightedMean(o, kBurstMaximum);
    float count = fuzzyWeightedMean(o, kBurstCount);

    if (in.unassisted || (!in.vehicleMounted && in.underAreaCommand)) {
        // Sizes shrink but stay ordered and at least 1: 2 to 8 rounds with a count of 3.5 becomes
        // 1 to 6 with 2.5.
        a = a - 1.0f > 1.0f ? a - 1.0f : 1.0f;
        b = std::max(b - 2.0f, a);
        count = std::max(count - 1.0f, 1.0f);
    }
    float factor = in.unitBurstFactor;
    if (in.rateDriven) {
        // This call may replace both factor and count, so it has to come before the number of
        // bursts is drawn.
        const float r = burstFloorForRate(in.rateOfFire, factor, count);
        const float x = r + 0.5f * draws.next01();
        a = std::max(a, x);
        b = std::max(b, a);
    }
    // Taking 0.001 off keeps a count of 1 at exactly one burst, and a count of 3 at three at most,
    // when factor is 1. Automatic weapons leave factor out here because it scales their burst size
    // below.
    const int32_t bursts =
        std::min(int32_t(1.0f + draws.next01() * (count - 0.001f) * (automatic ? 1.0f : factor)), in.burstLimit);

    int32_t entries;
    if (in.fireMissionArtillery) {
        entries = 1;
    } else if (in.vehicleMounted) {
        entries = 1;
        if (automatic) {
            // A vehicle's automatic weapon merges its bursts into one long one. Four bursts at a
            // non-vehicle target scale by 2.8, so 6 to 12 rounds become 16.8 to 33.6; a single
            // burst keeps its size.
            const float scale = float(bursts) * (in.vehicleTarget ? 0.8f : 0.7f);
            if (scale > 1.0f) {
                a *= scale;
                b *= scale;
            }
        }
    } else {
        entries = in.unassisted ? 1 : bursts;
    }

    // A single-barrelled weapon reports no barrels; it still has one.
    const int32_t barrels = std::max(in.barrels, 1);
    int32_t left = loaded;
    const float scaled = factor * float(barrels);
    const float spread = std::max(b - a, 1.5f);
    for (int32_t e = 0; e < entries && left > 0; ++e) {
        if (burstFlag) {
            int32_t size = int32_t((a + draws.next01() * spread) * scaled + 0.5f);
            size = std::min({size, int32_t(float(in.automaticColumn * barrels) + 0.5f), left});
            // A burst of one is stored as 0, the code for an aimed round, yet still uses up one
            // loaded round.
            plan.push_back(size == 1 ? 0 : size);
            left -= std::max(size, 1);
        } else {
            plan.push_back(0);
            left -= 1;
        }
    }
    return plan;
}

// An aim time of 3000 gives 600. For 5000 the fifth is 1000, so a draw of 0.5 caps it at 850.
// Short aim times use no draw.
uint32_t reaimTimeMs(uint32_t aimTimeMs, UniformSource& draws) {
    if (aimTimeMs < kLongAimFromMs) return kShortReaimMs;
    const uint32_t u = 600 + uint32_t(500.0f * draws.next01());
    const uint32_t fifth = aimTimeMs / 5;
    return fifth <= u ? fifth : u;
}

uint32_t aimTimerPeriodMs(bool firstEntry, uint32_t aimTimeMs, bool fireMissionArtillery, UniformSource& draws) {
    const uint32_t t = fireMissionArtillery ? 100u : aimTimeMs;
    return firstEntry ? t : reaimTimeMs(t, draws);
}

bool hastenReengagement(PeriodicTimer& timer, uint32_t nowMs, float engagementScore, bool flamethrower, float draw) {
    if (flamethrower || !(quickReengageChance(engagementScore) > draw)) return false;
    // The timer is only ever brought forward: 900 ms left becomes 500, while 200 ms left stays
    // 200.
    uint32_t period;
    if (timer.periodMs == 0) period = 1;                                    // was stopped
    else if (timer.dueMs > nowMs) period = std::min(timer.dueMs - nowMs, 500u);  // still running
    else period = 1;  // already due: it stays due (a period of 0 would never fire again)
    timer.enabled = 1;
    timer.periodMs = period;
    timer.rate = 1.0f;
    timer.startMs = nowMs;
    timer.dueMs = nowMs + period;
    return true;
}

float quickReengageChance(float engagementScore) {
    static const FloatCurve curve = [] {
        FloatCurve c;
        c.addPoint(0.0f, 0.0f);
        c.addPoint(0.43f, 0.1f);
        c.addPoint(0.71f, 0.8f);
        c.addPoint(1.0f, 1.0f);
        return c;
    }();
    return curve.valueAt(engagementScore);
}

// Rounds are counted from the start of the burst rather than per tick, so uneven frames do not
// change the rate. At 600 a minute and 10 rounds, a 33 ms first frame fires one; 250 ms after the
// start four should be gone, so three more are due.
RoundsDue roundsDueInBurst(int32_t& front, BurstClock& clock, uint32_t nowMs, uint32_t frameDeltaMs,
                           float rateOfFire) {
    RoundsDue due;
    if (front <= 0) {
        due.entryDone = true;
        return due;
    }
    // A rate of fire from damaged data fires one round a tick.
    const float interval = rateOfFire > 0.0f ? 60000.0f / rateOfFire : 0.0f;
    int32_t count;
    if (interval <= 0.0f) {
        count = 1;
    } else if (clock.startTime != 0) {
        count = int32_t(float(nowMs - clock.startTime) / interval + 1.5f) + (front - clock.startRounds);
        // A long first frame can fire ahead of the clock, which makes the difference negative;
        // nothing is due until time catches up.
        count = std::max(count, 0);
    } else {
        clock.startTime = nowMs;
        // Recorded before front is reduced, because later ticks work out the rounds already fired
        // from the difference.
        clock.startRounds = front;
        count = std::max(int32_t(float(frameDeltaMs) / interval + 0.5f), 1);
    }
    count = std::min(count, front);
    front -= count;
    due.count = count;
    if (front == 0) {
        // Stopping the clock lets the next entry start its own count instead of inheriting this
        // burst's elapsed time.
        clock.startTime = 0;
        due.entryDone = true;
    }
    return due;
}

bool completeFrontEntry(std::vector<int32_t>& plan) {
    if (!plan.empty()) plan.erase(plan.begin());
    return plan.empty();
}
