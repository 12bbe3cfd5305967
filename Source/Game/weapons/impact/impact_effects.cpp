/*
 * Picks a sound cue for a hit and plans the puffs of a smoke burst. Both cue functions look up the
 * struck surface's class first, and only metal goes on to a curve over the logarithm of mass times
 * speed squared. The puff planner spawns nothing: it returns a list in rising order of delay,
 * which Projectile::impact hands to the world. Chance comes in only through the caller's draws.
 */
#include "weapons/impact/impact_effects.h"

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/math/uniform_source.h"
#include "weapons/penetration.h"

namespace {
constexpr uint32_t kImpactClassMetal = 3;
// Puff life unit, opacity factor and interval (s) by wind strength, calm to strong.
constexpr uint32_t kPuffLifeUnit[5] = {160, 140, 120, 60, 30};
constexpr float kPuffOpacity[5] = {1.0f, 0.85f, 0.7f, 0.35f, 0.15f};
constexpr uint32_t kPuffIntervalSeconds[5] = {11, 9, 7, 4, 2};
// Far more puffs than any round leaves; hostile figures stop here.
constexpr size_t kMostImpactPuffs = 4096;

uint32_t impactClassOfSurface(uint32_t surfaceRow) {
    // A row beyond the table counts as class 0, so it gets the plain cues 87 and 88.
    return surfaceRow < impactSurfaceTable.size() ? impactSurfaceTable[surfaceRow].impactClass : 0;
}
double strikingEnergyLog(float massKg, float speed) {
    return std::log(double(massKg) * double(speed) * double(speed));
}
float randomFactorFrom(UniformSource& random, float spread) {
    // Separate named draws fix their order, which function arguments would not.
    const float u1 = random.next01(), u2 = random.next01();
    return randomFactorOf(spread, u1, u2);
}
}  // namespace

uint32_t impactSoundCue(uint32_t surfaceRow, float massKg, float speed, float r) {
    const uint32_t cls = impactClassOfSurface(surfaceRow);
    if (cls == 2) return 89;
    if (cls != kImpactClassMetal) return 87;
    const double L = strikingEnergyLog(massKg, speed);
    // Written negated so that NaN lands here too, as does the minus infinity of zero mass or
    // speed.
    if (!(L >= 8.5)) return 90;
    if (L > 15.2) return 93;
    // At L = 12 the curve gives about 1.51, so r = 0 yields cue 91 and r = 0.9 yields 92.
    const double n = (((0.0090006 * L - 0.39302) * L + 6.3043) * L - 43.686) * L + 110.42 + 0.6 * r;
    return 90 + uint32_t(std::clamp(std::trunc(n), 0.0, 3.0));
}

uint32_t penetrationSoundCue(uint32_t surfaceRow, float massKg, float speed, float r) {
    if (impactClassOfSurface(surfaceRow) != kImpactClassMetal) return 88;
    const double L = strikingEnergyLog(massKg, speed);
    if (!(L >= 7.0)) return 94;
    if (L > 16.0) return 101;
    const double n = ((0.018288 * L - 0.60024) * L + 7.063) * L - 26.66 + 0.6 * r + 94.0;
    // The clamp matters at both ends: L = 7 with r = 0 gives about 93.6, and L = 16 can pass 102.
    return uint32_t(std::clamp(std::trunc(n), 94.0, 101.0));
}

std::vector<ImpactPuff> planImpactDust(bool heavy, uint32_t kind, bool light, float amount, const PuffWeather& weather,
                                       UniformSource& random) {
    std::vector<ImpactPuff> puffs;
    if (!(amount > 0.0f) || !std::isfinite(amount)) return puffs;
    const uint32_t row = std::min(weather.windRow, 4u);
    const float a = amount;
    float n;
    if (a <= 1.0f) {
        n = ((-191.57f * a + 240.89f) * a + 100.96f) * a;
    } else {
        // The parabola peaks near 18.9, so without the cap larger amounts would smoke for less
        // time.
        const float c = std::min(19.0f, a);
        n = (-0.3491f * c + 13.17f) * c + 137.2f;
    }
    n = std::trunc(n);
    if (heavy) n = std::trunc(n * 0.75f);
    if (light) n = std::trunc(n * 0.3f);
    const float T = n * 1000.0f;
    // Truncation can leave zero seconds for a tiny amount, and T divides below.
    if (!(T > 0.0f)) return puffs;
    const float s = std::pow(amount / T, 0.64f);
    const float S = (heavy ? 0.6f : 1.0f) * s * 27880.0f;
    const float w = 0.008f * S;
    const float rise = (heavy ? 0.0075f : 0.0025f) * S;
    const float opacity = std::min(1.0f, (heavy ? 1.5f : 1.0f) * kPuffOpacity[row]);
    const float lifeBase = weather.puffFactor * float(kPuffLifeUnit[row]) * 1250.0f;
    const float q = kind != 0 ? 1.0f : 0.3f;
    // q scales interval and duration alike, so kind 0 packs about as many puffs into 0.3 of the
    // time.
    const float step = q * float(kPuffIntervalSeconds[row]) * 1000.0f;
    const float end = std::trunc(T * q);
    for (float t = 0.0f; t < end && puffs.size() < kMostImpactPuffs; t += step) {
        ImpactPuff p;
        p.delayMs = uint32_t(t);
        p.lifeMs = uint32_t(std::max(0.0f, randomFactorFrom(random, 0.2f) * lifeBase));
        const float vx = (random.next01() * 2.0f - 1.0f) * w, vy = (random.next01() * 2.0f - 1.0f) * w;
        p.velocity = Vec3(vx, vy, randomFactorFrom(random, 0.2f) * rise);
        p.size = randomFactorFrom(random, 0.18f) * S;
        p.opacity = opacity;
        puffs.push_back(p);
    }
    return puffs;
}
