// Flying a projectile frame by frame as the battle's motion step does, and an
// independent fine integration of the same drag law to compare it with.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/engine_test_clock.h"
#include "weapons/ammunition_table.h"
#include "weapons/ballistics/drag.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"

namespace flighttest {

struct Landing {
    float range = 0.0f;   // m along the ground where the round comes down through height 0
    float timeMs = 0.0f;  // time of flight to there
    bool landed = false;
};

// The motion step's part for one projectile: beginMove, then velocity x dt
// unless the object moved itself.
inline void flyOneFrame(Projectile& p, enginetest::TestClock& clock, uint32_t dt) {
    clock.advance(dt);
    p.previousPosition = p.position;
    if (p.beginMove(dt)) p.position += p.velocity * float(double(dt) * 0.001);
}

// Launches `type` at the elevation from height 0 and flies it in frames of dt ms
// until it comes down through height 0 (or maxMs passes).
inline Landing flyUntilLanding(uint32_t type, float speed, float elevationDeg, uint32_t dt, uint32_t maxMs = 120000) {
    enginetest::TestClock clock;
    clock.gameTime = 1000;
    Projectile p;
    const double a = elevationDeg * M_PI / 180.0;
    p.launch(type, Vec3(0, 0, 0), Vec3(float(speed * std::cos(a)), 0, float(speed * std::sin(a))), nullptr, 1,
             nullptr, 13, 0.0f, 0.0f);
    Landing out;
    for (uint32_t t = 0; t < maxMs; t += dt) {
        const Vec3 before = p.position;
        flyOneFrame(p, clock, dt);
        if (p.position.z < 0.0f && t > 0) {
            const float f = before.z / (before.z - p.position.z);
            out.range = before.x + f * (p.position.x - before.x);
            out.timeMs = float(t) + f * float(dt);
            out.landed = true;
            return out;
        }
    }
    return out;
}

// The same flight law integrated by classic Runge-Kutta in steps of h ms:
// drag dragCoefficient x k per ms along the velocity, gravity 9.8 m/s^2 except
// while the warhead's motor time lasts, thrust along the velocity while the
// motor burns.
inline Landing referenceLanding(uint32_t type, float speed, float elevationDeg, double h = 0.1) {
    const AmmunitionRow& r = ammunitionTableRow(type);
    const double k = r.dragLoad;
    const double motorMs = r.warhead ? warheadRow(r.warhead).motorTimeMs : 0;
    const double thrust = r.motorThrust > 0 && r.massKg > 0 ? r.motorThrust * 9.8 / r.massKg : 0.0;  // m/s^2
    struct State {
        double x, z, vx, vz;
    };
    auto deriv = [&](double tMs, const State& s) {
        const double v = std::sqrt(s.vx * s.vx + s.vz * s.vz);
        double ax = 0, az = 0;
        if (v > 1e-9) {
            double along = -double(dragCoefficient(r.dragShape, float(v), r.dragParameter)) * k * 1000.0;
            if (thrust > 0 && tMs > r.motorStartMs && tMs <= r.motorEndMs) along += thrust;
            ax = along * s.vx / v;
            az = along * s.vz / v;
        }
        if (tMs >= motorMs) az -= 9.8;
        return State{s.vx, s.vz, ax, az};  // per second
    };
    const double a = elevationDeg * M_PI / 180.0;
    State s{0, 0, speed * std::cos(a), speed * std::sin(a)};
    const double dt = h * 0.001;
    Landing out;
    for (double t = 0; t < 120000; t += h) {
        auto add = [](const State& p, const State& d, double f) {
            return State{p.x + d.x * f, p.z + d.z * f, p.vx + d.vx * f, p.vz + d.vz * f};
        };
        const State k1 = deriv(t, s), k2 = deriv(t + h / 2, add(s, k1, dt / 2)), k3 = deriv(t + h / 2, add(s, k2, dt / 2)),
                    k4 = deriv(t + h, add(s, k3, dt));
        State n;
        n.x = s.x + dt / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x);
        n.z = s.z + dt / 6 * (k1.z + 2 * k2.z + 2 * k3.z + k4.z);
        n.vx = s.vx + dt / 6 * (k1.vx + 2 * k2.vx + 2 * k3.vx + k4.vx);
        n.vz = s.vz + dt / 6 * (k1.vz + 2 * k2.vz + 2 * k3.vz + k4.vz);
        if (n.z < 0 && t > 0) {
            const double f = s.z / (s.z - n.z);
            out.range = float(s.x + f * (n.x - s.x));
            out.timeMs = float(t + f * h);
            out.landed = true;
            return out;
        }
        s = n;
    }
    return out;
}

}  // namespace flighttest
