/*
 * Converts between blast pressure and distance for a given charge, in both directions. Inside the
 * fitted masses, both directions evaluate the two neighbouring rows and blend the results linearly
 * by mass; outside them, an end row is scaled by a power of the mass. Pressures beyond the window
 * are worked out from its nearer edge, for which the pressure function calls the distance
 * function. A process-wide cache keeps the distances that explosions share.
 */
#include "weapons/blast/blast_pressure.h"

#include <algorithm>
#include <cmath>
#include <map>

// Masses must ascend for the band search. The first and last rows are also written out as numbers
// in the branches for small and large charges, so a change to either has to be made there too.
const BlastBandRow kBlastBandTable[18] = {
    {0.01f, 21.134901f, 0.43627152f, -1.4901868f, 0.13857105f},
    {0.0215f, 38.979061f, 0.40122414f, -1.6230989f, 0.17041156f},
    {0.0464f, 61.126549f, 0.44569287f, -1.6206831f, 0.16432804f},
    {0.1f, 98.899468f, 0.46103171f, -1.6354967f, 0.16129667f},
    {0.215f, 131.01605f, 0.85903871f, -1.6047869f, 0.1736318f},
    {0.464f, 249.9372f, 0.81107026f, -1.6851652f, 0.18392959f},
    {1.0f, 334.42526f, 1.2600781f, -1.6404412f, 0.17125766f},
    {2.15f, 531.98743f, 1.6099218f, -1.6587298f, 0.18652505f},
    {4.64f, 828.02881f, 2.0234704f, -1.6626383f, 0.18704435f},
    {10.0f, 894.43903f, 3.2412033f, -1.5639415f, 0.14616576f},
    {21.5f, 1995.236f, 3.4612219f, -1.672758f, 0.18986216f},
    {46.4f, 2934.134f, 4.4329534f, -1.6605533f, 0.18246801f},
    {100.0f, 3486.5164f, 6.5355229f, -1.6002973f, 0.1576713f},
    {215.0f, 7960.0864f, 7.0806074f, -1.6958605f, 0.19766432f},
    {464.0f, 11046.157f, 9.4240789f, -1.6716954f, 0.18148638f},
    {1000.0f, 14161.464f, 13.19737f, -1.6351587f, 0.17099278f},
    {2150.0f, 29297.252f, 15.053826f, -1.695497f, 0.20003411f},
    {4640.0f, 42615.172f, 19.906443f, -1.6841921f, 0.18426767f},
};

namespace {
constexpr float kBlastPoundsPerKg = 0.4535924f;  // kg per pound
constexpr float kBlastFeetToMetres = 0.3048f;
constexpr float kBlastBasesFloor = 1e-5f;
constexpr float kBlastWindowLow = 0.4f, kBlastWindowHigh = 100.0f;
// Minus the decimal logarithm of the single-precision 0.01 and the decimal logarithm of 4640.
constexpr double kBlastBelowTableOffset = 2.000000009707238;
constexpr double kBlastAboveTableOffset = 3.6665179805548807;

// The band k (1..17) of a mass inside the table: rows k-1 and k.
int blastBandOf(float pounds) {
    // For 0.05 lb the first larger mass is row 3 (0.1), so rows 2 and 3 are blended, with a weight
    // of about 0.07.
    for (int k = 1; k < 17; ++k)
        if (pounds < kBlastBandTable[k].massLb) return k;
    return 17;
}

float blastBandBlend(float pounds, int band, float lowValue, float highValue) {
    const float m0 = kBlastBandTable[band - 1].massLb, m1 = kBlastBandTable[band].massLb;
    const float t = (pounds - m0) / (m1 - m0);
    return lowValue + t * (highValue - lowValue);
}

// The inverse of blastRowPressure. The floor keeps the base positive when the pressure is at or
// below d, where the fit has no distance.
float blastRowDistanceFeet(const BlastBandRow& row, float pressure) {
    return std::pow(row.a / std::max(kBlastBasesFloor, pressure - row.d), -1.0f / row.c) + row.b;
}
float blastRowPressure(const BlastBandRow& row, float feet) {
    return row.a * std::pow(std::max(kBlastBasesFloor, feet - row.b), row.c) + row.d;
}

std::map<int32_t, BlastDistances>& blastDistanceCache() {
    static std::map<int32_t, BlastDistances> cache;
    return cache;
}
}  // namespace

float craterRadius(float chargeKg) { return 3.0f * std::pow(chargeKg, 0.3334f) - 1.3f; }

float blastDistanceForPressure(float chargeKg, float pressure) {
    float scale = 1.0f;
    // The negated comparison also catches NaN. Outside the window the edge's distance is scaled by
    // the inverse cube root: a pressure of 800 is 8 times the upper edge and gives half the
    // distance found for 100.
    if (pressure > kBlastWindowHigh || !(pressure >= kBlastWindowLow)) {
        const float edge = pressure > kBlastWindowHigh ? kBlastWindowHigh : kBlastWindowLow;
        // A NaN pressure is taken as the window's lower edge.
        scale = std::isnan(pressure) ? 1.0f : std::pow(pressure / edge, -0.3333333f);
        pressure = edge;
    }
    const float pounds = chargeKg / kBlastPoundsPerKg;
    float feet;
    if (!(pounds >= 0.01f)) {
        // Row 0 inverted, the distance halved for every tenfold drop in mass.
        const double exponent = (pounds > 0.0f ? std::log10(double(pounds)) : -300.0) + kBlastBelowTableOffset;
        feet = float(std::pow(2.0, exponent)) *
               (std::pow(21.134901f / std::max(kBlastBasesFloor, pressure - 0.13857105f), 0.6710568f) + 0.43627152f);
    } else if (pounds >= 4640.0f) {
        // Row 17 inverted with cube-root scaling.
        feet = float(std::pow(2.1544347, std::log10(double(pounds)) - kBlastAboveTableOffset)) *
               (std::pow(42615.17f / std::max(kBlastBasesFloor, pressure - 0.18426767f), 0.5937565f) + 19.906443f);
    } else {
        const int band = blastBandOf(pounds);
        // Distances are blended here but pressures in blastPressureAtDistance, so between two rows
        // the functions need not be exact inverses.
        feet = blastBandBlend(pounds, band, blastRowDistanceFeet(kBlastBandTable[band - 1], pressure),
                              blastRowDistanceFeet(kBlastBandTable[band], pressure));
    }
    return scale * feet * kBlastFeetToMetres;
}

float blastPressureAtDistance(float chargeKg, float distanceM, float minimumDistanceM) {
    // Keeps r above zero, which the division by r further down relies on.
    const float r = std::max(std::max(0.001f, minimumDistanceM), distanceM);
    const float feet = r / kBlastFeetToMetres;
    const float pounds = chargeKg / kBlastPoundsPerKg;
    float pressure;
    if (!(pounds >= 0.01f)) {
        const double exponent = (pounds > 0.0f ? std::log10(double(pounds)) : -300.0) + kBlastBelowTableOffset;
        // Row 0 again, the pressure divided by 3.85 for each tenfold drop in mass.
        pressure = float(std::pow(3.85, exponent)) *
                   (21.134901f * std::pow(std::max(kBlastBasesFloor, feet - 0.43627152f), -1.4901868f) + 0.13857105f);
    } else if (pounds >= 4640.0f) {
        // The growth per tenfold mass depends on distance and falls towards 2.17 far away. At 4640
        // lb the exponent is 0, so the result joins the last row.
        const double base = double(421390.2f * std::pow(feet + 191.37f, -2.127675f)) + 2.171428;
        pressure = float(std::pow(base, std::log10(double(pounds)) - kBlastAboveTableOffset)) *
                   (42615.17f * std::pow(std::max(kBlastBasesFloor, feet - 19.906443f), -1.6841921f) + 0.18426767f);
    } else {
        const int band = blastBandOf(pounds);
        pressure = blastBandBlend(pounds, band, blastRowPressure(kBlastBandTable[band - 1], feet),
                                  blastRowPressure(kBlastBandTable[band], feet));
    }
    if (pressure >= kBlastWindowLow && pressure <= kBlastWindowHigh) return pressure;
    // Outside the window the pressure leaves the window's edge smoothly.
    const float edge = pressure < kBlastWindowLow ? kBlastWindowLow : kBlastWindowHigh;
    // Compares the edge's distance with r; at q = 1 the result is the edge itself. At twice the
    // distance of the lower edge, q = 0.5 gives e of about 2.39 and a pressure near 0.077.
    const double q = double(blastDistanceForPressure(chargeKg, edge) / r);
    const double e = 2.40807 + 1.65865 / (1.0 - 2.54815 * std::exp(1.69105 / q));
    return float(edge * std::pow(q, e));
}

int32_t blastDistanceCacheKey(float chargeKg) {
    // Charges without a positive mass share one key, since their logarithm is of no use.
    if (!(chargeKg > 0.0f)) return -999999;
    // Truncation forms the bands: 1 kg and 1.03 kg both give 1000, while 1.05 kg gives 1001.
    return int32_t(std::log(chargeKg) * 25.4967f + 1000.0f);
}

// The reference points into the map. Later insertions leave it valid, but clearBlastDistanceCache
// does not.
const BlastDistances& cachedBlastDistances(float chargeKg) {
    auto& cache = blastDistanceCache();
    const int32_t key = blastDistanceCacheKey(chargeKg);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    BlastDistances distances{};
    // Entries 2 and 3 ask for the same pressure, so the second is copied. This relies on
    // kBlastDistancePressures keeping those two equal.
    for (size_t i = 0; i < distances.size(); ++i)
        distances[i] = (i == 3) ? distances[2] : blastDistanceForPressure(chargeKg, kBlastDistancePressures[i]);
    return cache.emplace(key, distances).first->second;
}

void clearBlastDistanceCache() { blastDistanceCache().clear(); }
