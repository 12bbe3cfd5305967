/*
 * Steps a round through its flight one millisecond at a time under drag, gravity and motor thrust,
 * and records height, speed and time at whole steps of horizontal distance. The other functions
 * run this for a list of angles and find where a finished path comes down.
 */
#include "weapons/ballistics/trajectory.h"

#include <cmath>

#include "weapons/ballistics/drag.h"

namespace {
constexpr double kTrajectoryDegToRad = 0.017453292519943295;
// A trajectory that has not ended by then has gone astray (a round with no
// weight or no speed): ten minutes of flight.
constexpr uint32_t kLongestTrajectoryMs = 600000;
}  // namespace

Trajectory integrateTrajectory(const TrajectoryRound& r, float elevationDeg, float speed, uint32_t step, float limit) {
    Trajectory out;
    if (step == 0) step = 1;
    const bool massive = r.massKg > 0.0f;
    const float d = r.dragDiameterMm + (r.shape == 11 ? 100.0f : 0.0f);
    // Without mass, both drag and thrust become 0 instead of dividing by zero.
    const float k = massive ? d * d / r.massKg : 0.0f;
    const float thrust = massive ? r.thrustKgf * 9.8e-6f / r.massKg : 0.0f;
    const bool drag = r.shape != kDraglessShape && k > 0.0f;
    const double dragScale = 4.81e-10 * (1.0 + double(r.dragParameter)) * double(k);
    const double a = elevationDeg * kTrajectoryDegToRad;
    // Velocities are in metres per millisecond, so gravity below is 9.8e-6 per step.
    float vx = float(speed * 0.001 * std::cos(a));
    float vz = float(speed * 0.001 * std::sin(a));
    float x = 0.0f, z = 0.0f;
    uint32_t t = 0;
    // Starting one step behind takes the first sample at distance 0: with a step of 10, 0 - (-10)
    // already meets the test.
    int64_t next = -int64_t(step);
    for (;;) {
        if (int64_t(x) - next >= int64_t(step)) {
            out.push_back(TrajectorySample{z, speed, t});
            if (z < -1300.0f || x >= limit) break;
            next += step;
        }
        if (t >= kLongestTrajectoryMs) break;
        ++t;
        z += vz;
        x += vx;
        // 1 - dragCoefficient x k / speed, with the speed divided out beforehand.
        const float f =
            drag && speed > 1e-5f
                ? 1.0f - float(dragShapeCoefficient(r.shape, speed * 0.0029411765f) * dragScale * double(speed))
                : 1.0f;
        vx *= f;
        vz = vz * f - 9.8e-6f;
        if (r.thrustStartMs > 0 && t > r.thrustStartMs && t <= r.thrustEndMs) {
            const float v = std::sqrt(vx * vx + vz * vz);
            if (v > 0.0f) {
                // Scaling both components adds thrust along the direction of flight without
                // turning it.
                vx *= 1.0f + thrust / v;
                vz *= 1.0f + thrust / v;
            }
        }
        speed = std::sqrt(vx * vx + vz * vz) * 1000.0f;
        // The -1300 m test runs only when a sample is taken, so a path falling almost straight
        // down has to end here.
        if (z < -9999.0f) break;
    }
    return out;
}

void integrateTrajectories(const TrajectoryRound& round, const float* anglesDeg, uint32_t angleCount,
                           Trajectory* out, float speed, float maxRange, float step) {
    const uint32_t whole = step >= 1.0f ? uint32_t(step) : 1u;
    const float limit = maxRange + step + 0.1f;
    for (uint32_t i = 0; i < angleCount; ++i) out[i] = integrateTrajectory(round, anglesDeg[i], speed, whole, limit);
}

float trajectoryGroundRange(const Trajectory& t, float step, float fallback) {
    for (size_t k = 1; k < t.size(); ++k) {
        const float h0 = t[k - 1].height, h1 = t[k].height;
        // Needing h0 above 0 skips the start at the muzzle. Heights 0, 6, -2 at a step of 10 give
        // (1 + 6 / 8) x 10 = 17.5 m.
        if (h1 <= 0.0f && h0 > 0.0f) return (float(k - 1) + h0 / (h0 - h1)) * step;
    }
    return fallback;
}
