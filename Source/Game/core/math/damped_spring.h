// Damped springs: small oscillating offsets (weapon recoil, turret sway,
// camera bob) that relax toward rest over game time. Owners kick a spring by
// changing its value or velocity and step it once per frame with the frame's
// game delta, so springs stand still while the game clock is stopped.
#pragma once

#include <cstdint>

#include "core/math/quaternion.h"

// One scalar displacement from rest (0).
class DampedSpring {
public:
    float value = 0.0f;
    float velocity = 0.0f;   // units of value per second
    float stiffness = 0.0f;  // k x -0.001, k the spring constant in 1/s^2
    float damping = 1.0f;    // share of the velocity kept per millisecond

    // k in 1/s^2; d the per-mille of velocity lost per millisecond. Rests.
    void set(float k, float d);
    void reset() {
        value = 0.0f;
        velocity = 0.0f;
    }
    // One frame of gameDeltaMs (nothing at 0; frames above 75 ms count as 75).
    void update(uint32_t gameDeltaMs);
};

// The rotational twin: a rotation away from rest (the identity) and a
// rotation per second.
class AngularSpring {
public:
    Quaternion value;
    Quaternion velocity;  // the rotation per 1000 ms
    float stiffness = 0.0f;
    float damping = 1.0f;
    int32_t maxStepMs = 10;  // the longest sub-step

    void set(float k, float d);
    void reset() {
        value = Quaternion::identity();
        velocity = Quaternion::identity();
    }
    // velocity = velocity * q, renormalised.
    void addSpin(const Quaternion& q);
    // One frame, in sub-steps of at most maxStepMs (frames above 75 ms count as 75).
    void update(uint32_t gameDeltaMs);
};

// The frame cap shared by both springs.
inline constexpr uint32_t kSpringMaxFrameMs = 75;
