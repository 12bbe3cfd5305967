// Small helpers shared by the vector, rotation, shape and volume tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

// With this overload in place, a failed assertion prints the components instead of raw bytes.
inline std::ostream& operator<<(std::ostream& os, const Vec3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
// Prints w first, then x, y and z.
inline std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << "(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
}

// Tolerance applies to each component, not to the distance. A NaN makes its comparison false, so
// it is reported as a failure.
inline ::testing::AssertionResult vecNear(const Vec3& a, const Vec3& b, float tol) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << a << " is not within " << tol << " of " << b;
}

inline bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Uniform float in [lo, hi) from the C generator (tests seed it themselves).
inline float uniform(float lo, float hi) {
    return lo + (hi - lo) * (static_cast<float>(std::rand()) / 2147483648.0f);
}
// C++ leaves the order of the three draws open, so one seed may fill the components differently
// between compilers.
inline Vec3 randomVec(float lo, float hi) { return Vec3(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)); }
inline Quaternion randomRotation() {
    Quaternion q(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
    // Four independent draws rarely have unit length, which a rotation needs.
    q.normalize();
    return q;
}
