/*
 * Weighs threats for the cell search: known contacts by age and level, enemy soldiers close by on
 * distance alone.
 */
#include "units/squad/unit_threats.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kThreatFullAgeMs = 300000.0f;
constexpr float kThreatOldWeight = 0.1f;
constexpr float kThreatLevelBase = 3.25f;
constexpr int32_t kThreatLevelOne = 3;
constexpr float kNearbyThreatExponent = -1.355f;
constexpr float kNearbyThreatScale = 200.0f * 0.1f;
constexpr float kNearestThreatDistance = 1.0f;
}  // namespace

float threatAgeFactor(uint32_t ageMs) {
    // The slope below also reaches 0.1 at this age, so the weight never jumps; 150000 ms gives
    // 0.55.
    if (float(ageMs) >= kThreatFullAgeMs) return kThreatOldWeight;
    return 1.0f - 0.9f * float(ageMs) / kThreatFullAgeMs;
}

// Level 3 weighs 1, level 4 weighs 3.25.
float threatLevelWeight(int32_t level) { return std::pow(kThreatLevelBase, float(level - kThreatLevelOne)); }

float nearbySoldierThreatWeight(float distance) {
    if (!(distance < kNearbySoldierThreatRange)) return 0.0f;  // far, or not a number
    // The distance floor caps the weight at 20; a distance of 0 would otherwise give infinity.
    return std::pow(std::max(distance, kNearestThreatDistance), kNearbyThreatExponent) * kNearbyThreatScale;
}
