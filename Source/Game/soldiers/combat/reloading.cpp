/*
 * Computes reload and firing waits in milliseconds, and the rounds in an indirect-fire series. The
 * functions keep no state; callers pass in rates, crew condition and elapsed time.
 */
#include "soldiers/combat/reloading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "soldiers/tables/soldier_tables.h"

namespace {

constexpr int32_t kReloadQuickening = -7000;
constexpr int32_t kReloadWithoutAssistant = 8000;
constexpr float kReloadReferenceSustainedRate = 0.88f;

}  // namespace

// A base of 5000 ends at -2000 and needs no timed reload, but takes 13000 when a needed assistant
// is missing. timeMs is a duration only for the Timed kind.
ReloadPlan plainReload(int32_t baseTimeMs, bool needsAssistant, bool helperAtHand, bool assistedSource) {
    const int32_t extra = needsAssistant && !helperAtHand ? kReloadWithoutAssistant : kReloadQuickening;
    ReloadPlan plan;
    plan.timeMs = baseTimeMs + extra;
    if (plan.timeMs > 0) plan.kind = ReloadKind::Timed;
    else plan.kind = assistedSource ? ReloadKind::ByAssistant : ReloadKind::Instant;
    return plan;
}

int32_t bracedReloadWaitMs(const BracedReload& in) {
    const float rate = in.sustainedRate * 1.1f / 0.8f;
    const float effective = std::max(in.crewEfficiency, 0.1f) * rate * in.loaderRateFactor;
    if (!(effective > 0.0f) || !std::isfinite(effective)) return 1;
    const float between = 60000.0f / effective;
    const float atOwnRate = in.rateOfFire >= 2.0f ? 60000.0f / in.rateOfFire : 0.0f;
    // With 545 ms between rounds, 100 ms at the weapon's own rate, 5 rounds and 500 ms of aim, the
    // wait is 975 ms.
    const int64_t t = -750 - int64_t(in.aimTimeMs) + int64_t(in.magazineSize) * int64_t(between - atOwnRate);
    return int32_t(std::clamp<int64_t>(t, 1, INT32_MAX));
}

int32_t crewServedRoundWait(float crewRate, bool underAreaCommand, uint32_t level, uint32_t sinceLastFireMs) {
    // Area command ignores the soldier's level: a crew rate of 10 becomes 2 a minute, or 30
    // seconds between rounds.
    float rate = underAreaCommand ? crewRate / 5.0f
                                  : soldierLevelValue(level, kLevelSustainedRate) / kReloadReferenceSustainedRate * crewRate;
    // A crew rate of 0 from damaged data fires no more rounds rather than
    // dividing by zero.
    if (rate <= 0.0f) return INT32_MAX;
    const int32_t interval = int32_t(60000.0f / rate);
    return std::max(interval - int32_t(sinceLastFireMs), 0);
}

int32_t indirectFireRounds(bool goodSolution, int32_t roundsAvailable, UniformSource& draws) {
    // The single ranging round is not checked against the supply; startCrewServedFire caps it.
    if (!goodSolution) return 1;
    return std::min(4 + int32_t(6.0f * draws.next01()), roundsAvailable);
}
