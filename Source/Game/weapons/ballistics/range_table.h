// Precomputed ballistic tables: for a range and a height difference, the
// elevation to fire at, the time of flight and the speeds. Direct-fire tables
// for guns and small arms, high-angle tables for mortars, and launched tables
// for rockets that fly at their warhead's speed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "weapons/ballistics/trajectory.h"

class RangeTable {
public:
    virtual ~RangeTable() = default;
    // Any out argument may be null. Angle in radians, time in ms, speeds in m/s;
    // range is the horizontal distance and heightDifference the target's height
    // above the muzzle. True when a trajectory reaches the point.
    virtual bool lookup(float* outAngle, uint32_t* outTimeMs, float* outMuzzleSpeed, float* outStrikingSpeed,
                        float range, float heightDifference) const = 0;
    virtual float minimumRange() const { return 0.0f; }
};

constexpr uint32_t kDirectFireAngles = 25;
extern const std::array<float, kDirectFireAngles> directFireAnglesDeg;

class DirectFireRangeTable : public RangeTable {
public:
    bool lookup(float* outAngle, uint32_t* outTimeMs, float* outMuzzleSpeed, float* outStrikingSpeed, float range,
                float heightDifference) const override;

    float muzzleSpeed = 0.0f;
    float step = 5.0f;  // the maximum range / 10, clamped to [5, 50]
    std::array<Trajectory, kDirectFireAngles> trajectories;
};

constexpr uint32_t kHighAngles = 30;
constexpr uint32_t kCharges = 5;
extern const std::array<float, kHighAngles> highAngleFractions;

class HighAngleRangeTable : public RangeTable {
public:
    bool lookup(float* outAngle, uint32_t* outTimeMs, float* outMuzzleSpeed, float* outStrikingSpeed, float range,
                float heightDifference) const override;
    float minimumRange() const override;

    struct Charge {
        float muzzleSpeed = 0.0f;
        std::array<Trajectory, kHighAngles> trajectories;
    };
    std::array<float, kHighAngles> anglesDeg{};
    std::array<Charge, kCharges> charges;
};

class LaunchedRangeTable : public RangeTable {
public:
    bool lookup(float* outAngle, uint32_t* outTimeMs, float* outMuzzleSpeed, float* outStrikingSpeed, float range,
                float heightDifference) const override;

    float muzzleSpeed = 0.0f;
    float flightSpeed = 1.0f;
    bool flat = false;  // fired level (warhead classes 12 and 13)
};

// The direct-fire lookup over one set of trajectories at their angles (degrees).
bool lookupTrajectories(const Trajectory* trajectories, const float* anglesDeg, uint32_t count, float step,
                        float* outAngle, uint32_t* outTimeMs, float* outStrikingSpeed, float range,
                        float heightDifference);

std::unique_ptr<DirectFireRangeTable> buildDirectFireTable(const TrajectoryRound& round, float speed, float range,
                                                           float maxRange);
std::unique_ptr<HighAngleRangeTable> buildHighAngleTable(const TrajectoryRound& round, float rangeMax,
                                                         float elevationMaxDeg);
// The table of one ammunition type for a weapon of this range and muzzle speed.
std::unique_ptr<RangeTable> buildRangeTable(uint32_t type, uint32_t motorStartMs, uint32_t motorEndMs,
                                            float maximumRange, float muzzleSpeed, float motorThrust);

// ---- The shared tables of the weapon rows ----

// Unforced calls come at most every this many ms of wall clock.
constexpr uint32_t kRangeTablePacingMs = 60;
// An unforced call integrates whole trajectories until this much flight time is
// integrated (one step per ms), so that no idle frame spends more than a few
// milliseconds on the tables; a table may take several calls.
constexpr uint64_t kRangeTableSliceFlightMs = 15000;

// One increment of the build: without force one slice, and nothing within 60 ms
// of the last call that did work (nowMs is the wall clock); with force
// everything left, the mortar tables too, which only a forced call builds (a
// battle starting asks for them all at once). The launcher tables follow the
// weapon rows. True when work was done.
bool precomputeRangeTablesAt(bool force, uint32_t nowMs);
// The table of a weapon row's ammunition entry; null until it is built.
const RangeTable* weaponRangeTable(uint32_t weaponRow, uint32_t index);
// The same table, built now (with every row before it) when the idle frames
// have not reached it yet: what a shot aims by must not depend on how many
// frames were drawn before it. Null only for an entry that has no table.
const RangeTable* requireWeaponRangeTable(uint32_t weaponRow, uint32_t index);
// Whether every weapon row's tables are built.
bool weaponRangeTablesComplete();
// Forgets every built table (tests).
void resetWeaponRangeTables();

// How many tables of a fixed store (rows of entries, each an owning pointer) are built.
template <typename Rows>
uint32_t countBuiltTables(const Rows& rows) {
    uint32_t built = 0;
    for (const auto& row : rows)
        for (const auto& table : row) built += table ? 1u : 0u;
    return built;
}
