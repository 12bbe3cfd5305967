// The sighting model's arithmetic. The reach, the speed term and the
// interpolation are worked in double precision and kept as floats, so that the
// chances come out the same on every machine.
#include "battle/fog/sighting_model.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSightingPi = 3.14159265358979f;
constexpr float kSightingTwoPi = 6.28318530717959f;

// How alert an observer on foot is in each activity class (a speed class row).
constexpr std::array<float, 10> kObserverAlertness = {0.4f, 0.4f, 0.3f, 0.45f, 0.4f, 0.3f, 0.25f, 0.3f, 0.35f, 0.4f};
constexpr uint32_t kWatchingActivityClass = 7;

// The chance's steepness: a moving object or observer is made out in one
// look or not at all.
constexpr float kMovingSteepness = 14.935064f;
constexpr float kStillSteepness = 3.5714285f;
// How much longer the ceiling takes the reach than the chance does.
constexpr float kCeilingSlack = 1.00001f;

}  // namespace

const std::array<SightClassRow, kSightClassCount> sightClassTable = {{
    {2, 0, 0.0f, 0.0f},
    {2, 0, 375.0f, 1000.0f},
    {2, 0, 600.0f, 1000.0f},
    {2, 0, 1200.0f, 1600.0f},
    {1, 1, 375.0f, 1001.0f},
    {1, 1, 1500.0f, 3000.0f},
    {1, 1, 2500.0f, 4000.0f},
    {0, 1, 500.0f, 4000.0f},
    {0, 1, 1500.0f, 6000.0f},
    {0, 1, 2000.0f, 8000.0f},
}};

const SightClassRow& sightClassRow(uint32_t sightClass) {
    return sightClass < kSightClassCount ? sightClassTable[sightClass] : sightClassTable[0];
}

float wrapSightingAngle(float a) {
    if (!std::isfinite(a)) return 0.0f;
    a = std::fmod(a, kSightingTwoPi);
    if (a > kSightingPi) a -= kSightingTwoPi;
    if (a < -kSightingPi) a += kSightingTwoPi;
    return a;
}

namespace {

// The falling curve of the bearing factor over |D| in [0, pi], tabulated: the
// pass asks it for every observer and object, and a table with linear steps
// of pi / 4096 stays within 1e-6 of the curve.
constexpr int kBearingSteps = 4096;
struct BearingCurve {
    std::array<float, kBearingSteps + 2> values{};
    BearingCurve() {
        for (int i = 0; i <= kBearingSteps + 1; ++i) values[size_t(i)] = exactCurve(float(i) * kStep);
    }
    static float exactCurve(float d) {
        return 5.316553115844727f / (std::pow(d + 0.012622981f, 2.2458715438842773f) + 4.928119659423828f) +
               0.0043293144553899765f;
    }
    float operator()(float d) const {
        const float x = std::min(d, kSightingPi) / kStep;
        const int i = int(x);
        const float t = x - float(i);
        return values[size_t(i)] + (values[size_t(i) + 1] - values[size_t(i)]) * t;
    }
    static constexpr float kStep = kSightingPi / float(kBearingSteps);
};

}  // namespace

float sightingBearingFactor(float bearingOffset, bool closedUp, bool moving) {
    static const BearingCurve curve;
    const float d = std::min(std::fabs(bearingOffset), kSightingPi);
    float f = curve(d);
    if (closedUp) f *= 1.0f - 0.4f * d / kSightingPi;
    if (moving) f *= 1.0f - 0.213f * d;
    return std::clamp(f, 0.0f, 1.0f);
}

float sightingLightFactor(const SightClassRow& row, float distance, float ambientLight) {
    const float span = row.fadeDistance - row.fullLightDistance;
    if (!(span > 0.0f)) return ambientLight;
    if (distance <= row.fullLightDistance) return 1.0f;
    return std::max((row.fadeDistance - distance) / span, ambientLight);
}

namespace {
constexpr float kClearWeatherVisibility = 20000.0f;
WeatherVisibilityLookup weatherVisibilityLookup = nullptr;
uint32_t weatherLookupInstalls = 0;
}  // namespace

void installWeatherVisibilityLookup(WeatherVisibilityLookup lookup) {
    weatherVisibilityLookup = lookup;
    ++weatherLookupInstalls;
}

uint32_t weatherVisibilityGeneration() { return weatherLookupInstalls; }

float missionWeatherVisibility(int32_t weatherRow, bool clear) {
    return weatherVisibilityLookup ? weatherVisibilityLookup(weatherRow, clear) : kClearWeatherVisibility;
}

float visualRangeForClass(const SightClassRow& row, float weatherVisibility, float clearVisibility, float ambientLight,
                          bool clamp) {
    const float visibility = row.ignoresLight ? clearVisibility : weatherVisibility;
    float r = row.ignoresLight ? visibility : visibility * ambientLight;
    if (clamp) r = std::min(std::max(row.fadeDistance, r), visibility);
    return r;
}

// Inline: the chance and its ceiling, asked thousands of times a pass, take
// these in without a call (only this file uses them).
inline float SightingQuery::observerVisibility() const {
    float v;
    if (observerInVehicle) {
        v = moving ? float(std::max(0.5 - 0.015 * double(observerVehicleSpeed), 0.2)) : 0.5f;
    } else if (lowState) {
        v = 0.35f;
    } else if (stateFlag) {
        v = 0.5f;
    } else if (activityClass == kWatchingActivityClass && !moving) {
        v = 0.45f;
    } else {
        v = kObserverAlertness[activityClass < kObserverAlertness.size() ? activityClass : 0];
    }
    if (targetMoving) v *= 1.3f;
    if (hullDown) v *= 0.55f;
    if (!known && !recent) {
        v *= fieldFactor;
        if (rangeFactor > 1.0f) v /= rangeFactor;
    }
    if (ignoresLight) v *= 1.5f;
    return v;
}

inline bool SightingQuery::chanceTerms(float& p, float& steepness) const {
    // The reach: the object's range, shortened by the dark toward its near range.
    double reach = (double(range) - double(nearRange)) * (double(lightFactor) * 0.95 + 0.05) + double(nearRange);
    if (known) reach *= 1.05;
    const float R = float(reach);
    if (!(distance < R)) return false;

    const float v = observerVisibility();

    // From 1 at the eye down to c at a share c of the reach, and on to 0 at the reach.
    const double c = std::min(double(v), 1.0);
    const double x = double(distance) / double(R);
    p = c > x ? float((c - 1.0) * x / c + 1.0) : float((x - 1.0) * c / (c - 1.0));
    p = p * visibility * bearingFactor;
    steepness = (targetMoving || moving) ? kMovingSteepness : kStillSteepness;
    if (!known && recent) p = std::min((p + 1.0f) * 0.5f, 3.0f * p);
    return true;
}

float SightingQuery::detectionChance() const {
    float p = 0.0f, e = 1.0f;
    if (!chanceTerms(p, e)) return 0.0f;
    float chance;
    if (known) {
        chance = std::pow(p + 0.8f, 1.0f / e);
    } else {
        const float q = p + 0.02f;
        chance = q >= 1.0f ? q : 1.0f - std::pow(1.0f - q, 1.0f / e);
    }
    return std::min(chance, 1.0f);
}

float SightingQuery::detectionChanceCeiling() const {
    // The reach as the chance works it out, a little longer.
    double reach = (double(range) - double(nearRange)) * (double(lightFactor) * 0.95 + 0.05) + double(nearRange);
    if (known) reach *= 1.05;
    const float R = float(reach) * kCeilingSlack;
    if (!(distance < R)) return 0.0f;
    if (known) return 1.0f;
    const float v = observerVisibility();
    // The falling lines in single precision, with the reach a little longer
    // and a millionth added: above the exact share whatever the rounding.
    // x = distance / R folded into one division per line: (c - 1) x / c + 1
    // and (x - 1) c / (c - 1), with the division by R taken along.
    const float c = std::min(v, 1.0f);
    const float cR = c * R;
    float p = cR > distance ? ((c - 1.0f) * distance + cR) / cR : (distance - R) * c / ((c - 1.0f) * R);
    p = p * visibility * bearingFactor + 1e-6f;
    const float e = (targetMoving || moving) ? kMovingSteepness : kStillSteepness;
    if (recent) p = std::min((p + 1.0f) * 0.5f, 3.0f * p);
    const float q = p + 0.02f;
    if (q >= 1.0f) return 1.0f;
    // The chance is 1 - exp(-y) with y = -ln(1 - q) / e. Term by term,
    // -ln(1 - q) <= q (2 - q) / (2 (1 - q)); and 1 - exp(-y) <= 2y / (2 + y)
    // for y >= 0. Together 2N / (2D + N), with N = q (2 - q) and
    // D = 2 (1 - q) e: one division and no power. The two bounds agree with
    // the chance to the second order in q, so that a small chance's ceiling
    // lies close above it (see kTightChanceCeiling). In single precision it
    // stays above the chance by at least 4e-5 of it for every q from 0.02 up
    // at both steepnesses, room for the rounding of the chance's own power.
    const float n = q * (2.0f - q), d = 2.0f * (1.0f - q) * e;
    return std::min(2.0f * n / (2.0f * d + n), 1.0f);
}

float intelligenceSoldierChance(float share, uint32_t teamSize) {
    if (teamSize < 2) return share;
    return 1.0f - std::pow(1.0f - share, 1.0f / float(teamSize));
}

int32_t lodIndexForScaledDistance(uint32_t count, const float* thresholds, float x, const LodChoice& choice) {
    int32_t i = int32_t(count);
    bool found = false;
    for (uint32_t k = 0; k < count; ++k)
        if (thresholds[k] >= x) {
            i = int32_t(k);
            found = true;
            break;
        }
    if (found && choice.bump && choice.pickingOrAlternateView) i = (i == 0 && count >= 2) ? 2 : i + 1;
    if (choice.coarse) {
        if (i == 0 && choice.renderingSetting < 2) i = 1;
        if (choice.renderingSetting <= 1) i = std::min(i + 1, int32_t(count));
    }
    return i;
}
