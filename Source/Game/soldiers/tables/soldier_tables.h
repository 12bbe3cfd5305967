// The soldier level table (per experience level 0..5: the factors and times of
// the soldier's behaviour, stress, fire decision and aiming) and the soldier
// role table (per role: display names, leadership class, aid factor, link
// levels, specialist flags and crew station).
#pragma once

#include <cstdint>

constexpr uint32_t kSoldierLevelCount = 6;
constexpr uint32_t kSoldierLevelColumns = 37;

// Columns 0, 7, 8, 9, 21 and 29 are whole numbers; all are kept as f32 (every
// value is exact in it) and read through the accessors below.
struct SoldierLevelRow {
    float columns[kSoldierLevelColumns];
};
extern const SoldierLevelRow soldierLevelTable[kSoldierLevelCount];

// Columns by use.
enum SoldierLevelColumn : uint32_t {
    kLevelShockMotivation0 = 1,      // motivation m reads column m + 1
    kLevelPressureWindowMs = 7,
    kLevelActionPauseMs = 8,
    kLevelReactionTimeMs = 9,
    kLevelFirstSpotting = 10,
    kLevelConcealment = 11,
    kLevelSecondSpotting = 13,
    kLevelExposure = 14,
    kLevelRangeErrorBase = 15,
    kLevelLeadWobbleBase = 16,
    kLevelDispersionBase = 17,
    kLevelClearingTime = 19,
    kLevelSetUpTime = 20,
    kLevelFireThreshold = 22,
    kLevelSustainedRate = 23,
    kLevelContactSharing = 24,
    kLevelGrenadeAgainstVehicle = 26,
    kLevelMisidentification = 31,
};

// Levels and columns out of range (a damaged record) read level 0 and column 0.
float soldierLevelValue(uint32_t level, uint32_t column);
uint32_t soldierLevelWhole(uint32_t level, uint32_t column);
// The shock threshold and stress factor of a level and motivation (0..5).
float soldierShockFactor(uint32_t level, uint32_t motivation);

constexpr uint32_t kSoldierRoleCount = 37;
struct SoldierRoleRow {
    uint32_t index;
    uint32_t textIdA, textIdB;  // "strings" texts; 0 none
    uint32_t roleClass;         // 4 leader, 3 assistant leader, 2, 1, 0
    float aidFactor;
    uint32_t firstLinkLevel, secondLinkLevel;  // 4 marks an observer who calls support
    uint8_t engineer, marksman, antitank;
    uint32_t stationKind;       // 0 none, 1..6 by vehicle station
    uint8_t driver, loader, gunner;
    char locationNames[3][21];  // model locations of the crew station
    char tag[6];
};
extern const SoldierRoleRow soldierRoleTable[kSoldierRoleCount];
// Roles out of range read row 0.
const SoldierRoleRow& soldierRoleRow(uint32_t role);
// The observer roles who can call support.
inline bool isObserverRole(uint32_t role) { return role == 14 || role == 15 || role == 27 || role == 28; }
