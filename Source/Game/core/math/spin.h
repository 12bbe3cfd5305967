// Turning an orientation by a spin over elapsed time. A spin is the rotation
// an object makes in one period; the motion step uses a 100 ms period,
// particles and springs their own.
#pragma once

#include <cstdint>

#include "core/math/quaternion.h"

// orientation turns by whole spins while more than one period is left, then
// by the slerped share of the rest (a full period takes the slerp with 1), and
// is renormalised. An identity spin changes nothing.
void integrateSpin(Quaternion& orientation, const Quaternion& spin, uint32_t periodMs, uint32_t elapsedMs);

// Exactly the identity: x, y and z 0 and w 1.
inline bool isExactIdentity(const Quaternion& q) {
    return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f;
}
