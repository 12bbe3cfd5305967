// Trajectories integrated a millisecond at a time for the range tables: per
// elevation, the height, speed and time of flight at every step of
// horizontal distance.
#pragma once

#include <cstdint>
#include <vector>

struct TrajectorySample {
    float height = 0.0f;  // m, relative to the muzzle
    float speed = 0.0f;   // m/s
    uint32_t timeMs = 0;
};
using Trajectory = std::vector<TrajectorySample>;

// The round and motor a trajectory is integrated for.
struct TrajectoryRound {
    uint32_t shape = 0;
    float dragDiameterMm = 0.0f;
    float massKg = 0.0f;
    float dragParameter = 0.0f;
    uint32_t thrustStartMs = 0;  // 0: no motor
    uint32_t thrustEndMs = 0;
    float thrustKgf = 0.0f;
};

// One trajectory at elevationDeg from the muzzle speed (m/s): a sample at every
// whole `step` metres of distance from 0, until the height falls below -1300 m
// or the distance reaches `limit`.
Trajectory integrateTrajectory(const TrajectoryRound& round, float elevationDeg, float speed, uint32_t step,
                               float limit);
// The trajectories of every angle, sampled to maxRange + step + 0.1 m.
void integrateTrajectories(const TrajectoryRound& round, const float* anglesDeg, uint32_t angleCount,
                           Trajectory* out, float speed, float maxRange, float step);
// Where a trajectory sampled every `step` m comes back down through height 0,
// interpolated between samples; `fallback` when it never does.
float trajectoryGroundRange(const Trajectory& t, float step, float fallback);
