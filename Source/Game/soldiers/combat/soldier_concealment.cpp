/*
 * Works out how far away a soldier can be seen. The ordinary and the weather-limited range each
 * start from a base distance and pass through applySoldierConcealment, which multiplies in
 * movement, level, cover and trees, then adds the fire signature and returns it. Exposure area is
 * computed separately from the level and speed class.
 */
#include "soldiers/combat/soldier_concealment.h"

#include <algorithm>
#include <cmath>

#include "soldiers/tables/soldier_tables.h"
#include "units/orders/order_kinds.h"

namespace {

constexpr float kTileCoverWeight = 0.8f;
constexpr float kUpperStoreyEngaged = 0.1f;
constexpr float kUpperStoreyHidden = 0.2f;
constexpr float kLongRangeTreeExponent = 20.0f;

}  // namespace

float engagedCoverFactor(float c) {
    return c * (((-1.905173f * c + 2.636086f) * c - 0.1655597f) * c + 0.1315874f);
}

float applySoldierConcealment(const SoldierConcealmentInputs& in, bool longRange, float& range) {
    if (in.moving) range *= in.speedVisibilityFactor;
    range *= soldierLevelValue(in.level, kLevelConcealment);
    float cover;
    if (in.upperStoreyCell && !longRange) {
        cover = in.engaging ? kUpperStoreyEngaged : kUpperStoreyHidden;
    } else {
        cover = in.terrainConcealment;
        // The lower factor wins and the two do not multiply: a tile value of 1 caps the factor at
        // 0.2.
        if (in.onFoot) cover = std::min(cover, 1.0f - kTileCoverWeight * in.tileCoverValue);
    }
    if (in.engaging) cover = engagedCoverFactor(cover);
    range *= cover;
    if (in.groundStoreyBuildingCell && longRange) range *= 0.5f;
    // At long range trees hide far more: 0.95 becomes about 0.36.
    for (float tree : in.treeConcealment) range *= longRange ? std::pow(tree, kLongRangeTreeExponent) : tree;
    // Added last, so no cover shortens it.
    range += in.fireSignature;
    return in.fireSignature;
}

float soldierSightingRange(const SoldierConcealmentInputs& in, float scale, float& signature) {
    const float byPosture[3] = {kStandingSightingRange, kKneelingSightingRange, kProneSightingRange};
    // Postures above 2 count as standing, which keeps the index in bounds.
    float range = byPosture[in.posture < 3 ? in.posture : 0] * scale;
    signature = applySoldierConcealment(in, false, range);
    return range + kSightingRangeMargin;
}

float soldierWeatherSightingRange(const SoldierConcealmentInputs& in, float visibilityRatio, float& signature) {
    float range = kWeatherSightingRange;
    signature = applySoldierConcealment(in, true, range);
    return range * visibilityRatio;
}

float soldierExposureArea(uint32_t level, float speedExposureFactor) {
    return soldierLevelValue(level, kLevelExposure) * 50.0f * speedExposureFactor;
}

float soldierLargestExposureArea() {
    // Computed on the first call and kept, so later table changes would not show.
    static const float largest = [] {
        float most = 0.0f;
        for (uint32_t level = 0; level < kSoldierLevelCount; ++level)
            for (uint32_t row = 0; row < kSpeedClassCount; ++row)
                most = std::max(most, soldierExposureArea(level, speedClassTable[row].exposureFactor));
        return most;
    }();
    return largest;
}
