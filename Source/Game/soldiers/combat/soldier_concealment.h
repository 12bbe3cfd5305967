// How far a soldier can be seen: the range by posture, shortened by his
// movement, his training, the cover under him (a building's upper storey, the
// terrain and the tile he lies on, the trees of his cell), and lengthened by
// the signature of a weapon he fired lately. The concealment rule is the one
// every sighting range of a soldier passes through.
#pragma once

#include <cstdint>
#include <vector>

// What the rule reads of the soldier and the ground under him.
struct SoldierConcealmentInputs {
    uint32_t level = 2;
    uint32_t posture = 0;              // 0 standing, 1 kneeling, 2 prone
    bool moving = false;
    float speedVisibilityFactor = 1.0f;  // of his speed class, while moving
    bool engaging = false;             // in a firing state
    bool onFoot = true;
    // The cell under him.
    bool upperStoreyCell = false;      // a building cell above the ground storey
    bool groundStoreyBuildingCell = false;
    float terrainConcealment = 1.0f;   // of the cell's terrain type
    float tileCoverValue = 0.0f;       // the tile's cover class value for his posture
    std::vector<float> treeConcealment;  // each standing tree of the cell
    float fireSignature = 0.0f;        // m, of a weapon fired in the last 21 s
};

constexpr float kStandingSightingRange = 750.0f;
constexpr float kKneelingSightingRange = 600.0f;
constexpr float kProneSightingRange = 400.0f;
constexpr float kWeatherSightingRange = 400.0f;
constexpr float kSightingRangeMargin = 15.0f;

// The firing soldier's cover factor: a soldier who fires gives his cover away,
// most of all where the cover is good.
float engagedCoverFactor(float cover);
// Multiplies the range by the concealment; returns the signature added to it.
float applySoldierConcealment(const SoldierConcealmentInputs& in, bool longRange, float& range);
// The range at which the soldier can be seen at all, and the weather-limited one.
float soldierSightingRange(const SoldierConcealmentInputs& in, float scale, float& signature);
float soldierWeatherSightingRange(const SoldierConcealmentInputs& in, float visibilityRatio, float& signature);
// The soldier's exposure area: his level's and his speed class's exposure.
float soldierExposureArea(uint32_t level, float speedExposureFactor);
// The largest exposure area any soldier can have (over every level and speed class).
float soldierLargestExposureArea();
