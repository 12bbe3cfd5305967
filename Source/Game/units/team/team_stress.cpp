/*
 * Works out, from nothing but its arguments, how many rounds go over in one step and how long a
 * breach takes, the latter scaled by the level factor.
 */
#include "units/team/team_stress.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kStepMassKg = 1.1339809745550156;  // 2.5 lb
constexpr uint32_t kBreachLongest = 600;
constexpr float kBreachExponent = 1.7f;
constexpr float kEngineerBreachSeconds = 15.0f, kOtherBreachSeconds = 45.0f;
// By soldier level 0..5.
constexpr float kBreachLevelFactor[6] = {1.7f, 1.35f, 1.0f, 0.85f, 0.7f, 0.6f};
}  // namespace

float levelClearingFactor(uint32_t level) { return kBreachLevelFactor[std::min<uint32_t>(level, 5)]; }

int32_t roundsPerStep(float projectileMassKg, int32_t wanted) {
    if (wanted < 1 || !(projectileMassKg > 0.0f) || !std::isfinite(projectileMassKg)) return 0;
    // A 0.025 kg projectile gives 45 rounds a step, or 30 if only 30 are wanted; one of 2 kg gives
    // 0 and is raised to 1.
    const double k = std::trunc(kStepMassKg / double(projectileMassKg));
    if (k < 1.0) return 1;
    return k <= double(wanted) ? int32_t(k) : wanted;
}

uint32_t breachSeconds(const std::vector<BreachWorker>& workers, float pressureLevel) {
    uint32_t t = kBreachLongest;
    for (const BreachWorker& w : workers) {
        const float factor = levelClearingFactor(w.level);
        const float base = w.engineer ? kEngineerBreachSeconds : kOtherBreachSeconds;
        // Workers do not add up: only the fastest counts. An engineer of level 2 needs 15 s, which
        // a pressure level of 50 doubles to 30.
        t = std::min(t, uint32_t(std::pow(factor, kBreachExponent) * base));
    }
    return uint32_t(std::trunc(double(t) * (double(pressureLevel) * 0.02 + 1.0)));
}
