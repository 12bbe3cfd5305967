// The orientation of a saved world object as its reader keeps it.
#pragma once

#include <cmath>

#include "core/math/quaternion.h"

// How far from 1 the squared length of a saved orientation may be and still
// count as a rotation: a few float roundings of a unit quaternion.
inline constexpr float kSavedOrientationTolerance = 1.0e-5f;

// A saved unit orientation is kept to the bit, so the object stands exactly as
// it was saved (dividing by a length that rounds to 1 may still move a last
// bit); anything further from unit length, or no number, is made a rotation
// again.
inline void keepSavedOrientation(Quaternion& q) {
    const float lengthSquared = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    if (!(std::fabs(lengthSquared - 1.0f) <= kSavedOrientationTolerance)) q.normalize();
}
