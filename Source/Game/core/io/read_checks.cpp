#include "core/io/read_checks.h"

#include <cmath>

namespace {
thread_local const char* lastRefusal = "";
}  // namespace

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool isBoundedVector(const Vec3& v, float limit) {
    return finiteIn(v.x, -limit, limit) && finiteIn(v.y, -limit, limit) && finiteIn(v.z, -limit, limit);
}

bool isWorldPosition(const Vec3& p) { return isBoundedVector(p, kWorldCoordinateLimit); }

bool isUnitQuaternion(const Quaternion& q) {
    // Each component of a unit quaternion lies within [-1, 1]; checking that
    // first keeps the squares below from overflowing into a length of infinity.
    const float limit = 1.0f + kUnitQuaternionTolerance;
    if (!finiteIn(q.w, -limit, limit) || !finiteIn(q.x, -limit, limit) || !finiteIn(q.y, -limit, limit) ||
        !finiteIn(q.z, -limit, limit))
        return false;
    return std::fabs(q.length() - 1.0f) <= kUnitQuaternionTolerance;
}

bool refuseRecord(const char* why) {
    lastRefusal = why ? why : "";
    return false;
}

const char* lastRecordRefusal() { return lastRefusal; }

void clearRecordRefusal() { lastRefusal = ""; }
