// The computer player's constant tables and the small formulas its decisions
// rest on: what each plan posture lets a unit do, how many units move in each
// wave, how a step's readiness threshold falls with time, when a side gives up
// and how a waypoint along a route is scored.
#pragma once

#include <array>
#include <cstdint>

// One row per posture of a plan step (0..13).
struct AiPostureRow {
    int32_t posture;
    float arcRange;          // metres of the covered arc; 0 for postures without an arc
    uint8_t armouredOnly;    // the arc accepts armoured vehicles only
    float movingFireFactor;  // fire threshold of a soldier whose unit still moves under the plan
    float settledFireFactor; // ... and of one whose unit has arrived
    float areaFireChance;    // chance per pass that a unit fires at the step's target area
    float commandFlagChance; // chance that the area-fire command carries its flag
};
inline constexpr uint32_t kAiPostureCount = 14;
extern const std::array<AiPostureRow, kAiPostureCount> aiPostureTable;

// Postures 3..12 give an arc; 8..12 are for armour only; 13 holds fire.
inline constexpr int32_t kAiHoldFirePosture = 13;
inline bool isArcPosture(int32_t posture) { return posture >= 3 && posture <= 12; }
inline bool isAreaFirePosture(int32_t posture) { return posture >= 0 && posture <= 2; }
// The row of a posture read from outside data: an unknown value is treated as
// the default posture 1.
const AiPostureRow& aiPostureRow(int32_t posture);

// One row per plan speed (0..4): the shares of the group's units that move in
// the first wave and, when ready, in the second.
struct AiWaveRow {
    int32_t speed;
    int32_t speedAgain;
    float firstWave;
    float secondWave;
};
inline constexpr uint32_t kAiSpeedCount = 5;
extern const std::array<AiWaveRow, kAiSpeedCount> aiWaveTable;
// An unknown speed moves like speed 2.
const AiWaveRow& aiWaveRow(int32_t speed);

// The two wave sizes of a launch: tasks are the units that search a route now,
// idle those without a destination and busy those that still carry out orders.
struct AiWaves {
    int32_t first = 0;
    int32_t second = 0;
    bool operator==(const AiWaves&) const = default;
};
AiWaves aiWaveSizes(int32_t speed, int32_t tasks, int32_t idle, int32_t busy);

// Whether a group whose arrival share is `share` may leave its step at `seconds`
// of game time, given the step's earliest start and latest time (seconds).
// A trigger, when the step waits for one, is decided by the caller.
bool aiShareSuffices(float share, uint32_t seconds, uint32_t earliestStart, uint32_t latestTime);

// A computer side that has kept `keptOwn` of its force (0..1) gives up when its
// opponent has kept at least a quadratic of it; above a quarter it never does.
bool aiConcedes(float keptOwn, float keptOpponent);

// How much a waypoint `e` metres along a route is worth to a unit on foot (the
// continuous and network modes prefer bounds of about 50 m, the turn modes of
// about 100 m), and to a vehicle (about 200 m).
float aiFootBoundScore(float e, bool continuousMode);
float aiVehicleBoundScore(float e);
