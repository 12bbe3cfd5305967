/*
 * Small numeric helpers: bit-width arithmetic, angle wrapping, integer grid lines, triangle area
 * and a piecewise-linear curve. Angles are changed in place, and the folding and degree versions
 * build on the radian wrappers. Grid lines come in two forms that share one error-accumulating
 * rule: walkLine visits the whole line at once, while GridLineWalker keeps its state so that a
 * caller can advance point by point after start().
 */
#include "core/math/small_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math/vec3.h"

namespace {

constexpr float kWrapTwoPi = 6.2831853071795864769f;
constexpr float kWrapPi = 3.14159265358979323846f;
constexpr float kWrapHalfPi = 1.57079632679489661923f;

}  // namespace

// ---- Integers ----

uint32_t ceilLog2(uint32_t n) {
    // Subtracting 1 first keeps exact powers of two from rounding up: 8 gives floorLog2(7) + 1 =
    // 3, and 9 gives 4.
    if (n <= 1) return 0;
    return floorLog2(n - 1) + 1;
}

uint32_t floorLog2(uint32_t n) {
    uint32_t r = 0;
    while (n > 1) {
        n >>= 1;
        ++r;
    }
    return r;
}

// Grows a run of low one bits until it reaches n: 5 passes through 1 and 3 to 7, and 0 gives 0.
uint32_t maskAtLeast(uint32_t n) {
    uint32_t m = 0;
    while (m < n) m = (m << 1) | 1u;
    return m;
}

// ---- Angles ----

void wrapAngle(float& a) {
    if (a < 0.0f) a += kWrapTwoPi;
    // Only one turn is added above, so anything still outside, or NaN, becomes 0. This also
    // catches a tiny negative whose sum rounds to a full turn.
    if (!(a >= 0.0f && a < kWrapTwoPi)) a = 0.0f;
}

void wrapAngleSigned(float& a) {
    if (a > kWrapPi)
        a -= kWrapTwoPi;
    else if (a < -kWrapPi)
        a += kWrapTwoPi;
    if (a > kWrapPi || a < -kWrapPi) {
        if (!std::isfinite(a)) {
            a = 0.0f;
            return;
        }
        // One added or subtracted turn was not enough, so remainder removes all whole turns at
        // once.
        a = std::remainder(a, kWrapTwoPi);
        if (a > kWrapPi) a = kWrapPi;
        if (a < -kWrapPi) a = -kWrapPi;
    }
}

// Treats opposite directions as equal, giving a result from 0 to a quarter turn: 135 degrees in
// radians folds to 45.
void foldAngleToQuadrant(float& a) {
    wrapAngleSigned(a);
    a = std::fabs(a);
    if (a > kWrapHalfPi) a = std::max(kWrapPi - a, 0.0f);
}

void wrapDegrees(float& a) {
    a *= 0.017453292f;
    wrapAngle(a);
    a *= 57.29578f;
}

// ---- Geometry and grids ----

namespace {

// Walks the points of a line, calling visit(x, y) for each; with splitDiagonals
// a minor-axis step first visits the point reached by that step alone.
template <typename Visit>
void walkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool splitDiagonals, Visit visit) {
    int64_t spanX = std::llabs(int64_t(x1) - x0);
    int64_t spanY = std::llabs(int64_t(y1) - y0);
    bool xMajor = spanX >= spanY;
    int64_t major = xMajor ? spanX : spanY;
    int64_t minor = xMajor ? spanY : spanX;
    int32_t sx = x1 < x0 ? -1 : 1;
    int32_t sy = y1 < y0 ? -1 : 1;
    // Starting at half centres the minor steps. From (0,0) to (4,2) the error starts at 2 and the
    // points are (0,0), (1,1), (2,1), (3,2), (4,2).
    int64_t error = major / 2;
    int32_t x = x0, y = y0;
    for (int64_t i = 0; i <= major; ++i) {
        visit(x, y);
        // Leaves before stepping past the end; a line of one point is visited once.
        if (i == major) break;
        error += minor;
        if (error >= major) {
            error -= major;
            if (xMajor)
                y += sy;
            else
                x += sx;
            if (splitDiagonals) visit(x, y);
        }
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
}

}  // namespace

void bresenhamLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<int32_t>& out) {
    walkLine(x0, y0, x1, y1, false, [&](int32_t x, int32_t y) {
        out.push_back(x);
        out.push_back(y);
    });
}

void gridLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<uint64_t>& out, bool allowDiagonal) {
    walkLine(x0, y0, x1, y1, !allowDiagonal, [&](int32_t x, int32_t y) {
        // Going through uint32_t stops a negative x from sign-extending over the y half.
        out.push_back(uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32));
    });
}

bool GridLineWalker::start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool takeFirstStep, bool skip) {
    x = x0;
    y = y0;
    spanX = int32_t(std::llabs(int64_t(x1) - x0));
    spanY = int32_t(std::llabs(int64_t(y1) - y0));
    int32_t sx = x1 < x0 ? -1 : 1;
    int32_t sy = y1 < y0 ? -1 : 1;
    diagonalStepX = stepX = diagonalStepY = stepY = 0;
    if (spanX >= spanY) {
        major = spanX;
        minor = spanY;
        stepX = sx;
        diagonalStepY = sy;
    } else {
        major = spanY;
        minor = spanX;
        stepY = sy;
        diagonalStepX = sx;
    }
    error = major / 2;
    pointCount = major + 1;
    pointCountAsFloat = float(pointCount);
    remaining = major + 1;
    remainingToWalk = major + 1;
    skipFirst = 0;
    if (skip) {
        remaining = major;
        skipFirst = 1;
    }
    if (takeFirstStep && major >= skipFirst) {
        step();  // its count-downs are set afresh below
        // The step used one point. For major 4 this leaves 4 to walk, and remaining is 4, or 3
        // with skip.
        remainingToWalk = major;
        remaining = major - 1 + (1 - skipFirst);
    }
    return remainingToWalk > skipFirst;
}

// Does no end check; the caller must stop by the counts.
void GridLineWalker::step() {
    error += minor;
    if (error >= major) {
        error -= major;
        x += diagonalStepX;
        y += diagonalStepY;
    }
    x += stepX;
    y += stepY;
    --remaining;
    --remainingToWalk;
}

float triangleArea(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    auto dist = [](const Vec3& a, const Vec3& b) {
        float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    float a = dist(p0, p1), b = dist(p1, p2), c = dist(p2, p0);
    float s = 0.5f * (a + b + c);
    float q = s * (s - a) * (s - b) * (s - c);
    // Heron's formula: sides 3, 4, 5 give q = 36 and area 6. Rounding can push q below 0 for a
    // flat triangle, where sqrt would give NaN.
    return q > 0.0f ? std::sqrt(q) : 0.0f;
}

// ---- Curves ----

float FloatCurve::valueAt(float x) const {
    if (points.empty()) return 0.0f;
    if (points.size() == 1) return points.begin()->second;
    if (x <= points.begin()->first) return points.begin()->second;
    if (x >= points.rbegin()->first) return points.rbegin()->second;
    auto hi = points.lower_bound(x);
    // Needs the end checks above: at or below the first key, lower_bound would return begin(),
    // which has no predecessor.
    auto lo = std::prev(hi);
    float span = hi->first - lo->first;
    float t = span > 0.0f ? (x - lo->first) / span : 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return lo->second + (hi->second - lo->second) * t;
}
