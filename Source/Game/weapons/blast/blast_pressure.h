// Blast pressure against distance: a scaled-distance model fitted for charges of
// 0.01 lb to 4640 lb (feet and pounds inside), with closed-form extensions below
// and above the fits and a smooth law outside the pressure window 0.4..100.
// Pressures are in the fits' own units throughout.
#pragma once

#include <array>
#include <cstdint>

// One fit: pressure at D feet of a charge of massLb pounds is a (D - b)^c + d.
struct BlastBandRow {
    float massLb, a, b, c, d;
};
extern const BlastBandRow kBlastBandTable[18];

// The crater of a charge (kg), in metres: 3 m^0.3334 - 1.3 (negative for small charges).
float craterRadius(float chargeKg);
// The distance (m) at which a charge (kg) gives the pressure.
float blastDistanceForPressure(float chargeKg, float pressure);
// The pressure at a distance (m), the distance taken as at least minimumDistance (and 1 mm).
float blastPressureAtDistance(float chargeKg, float distanceM, float minimumDistanceM);

// The nine pressures whose distances an explosion carries, in their order.
constexpr std::array<float, 9> kBlastDistancePressures = {0.004f, 0.4f, 3.0f, 3.0f, 20.0f,
                                                          10.0f,  25.0f, 35.0f, 50.0f};
using BlastDistances = std::array<float, 9>;

// The nine distances of a charge, shared by charges within about 4 % of each
// other: the first charge of a band of logarithmic mass fixes them for the process.
const BlastDistances& cachedBlastDistances(float chargeKg);
int32_t blastDistanceCacheKey(float chargeKg);
void clearBlastDistanceCache();
