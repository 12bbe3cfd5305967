// Angles and small maths: angle wrapping, bit widths, integer line walks, a
// triangle's area and a piecewise-linear curve.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class Vec3;

// ---- Integers ----
uint32_t ceilLog2(uint32_t n);     // bits for the values 0 .. n-1
uint32_t floorLog2(uint32_t n);    // index of the highest set bit, 0 for 0
uint32_t maskAtLeast(uint32_t n);  // smallest 2^k - 1 not below n

// ---- Angles (in place; radians unless said otherwise) ----
// [0, 2pi): a negative angle gets one turn added; anything still outside the
// range (a far-out value, NaN) becomes 0.
void wrapAngle(float& a);
void wrapAngleSigned(float& a);      // [-pi, pi]
void foldAngleToQuadrant(float& a);  // [0, pi/2]
void wrapDegrees(float& a);          // degrees into [0, 360)

// ---- Geometry and grids ----
float triangleArea(const Vec3& p0, const Vec3& p1, const Vec3& p2);
// Appends x and y of every point from (x0, y0) to (x1, y1), both included.
void bresenhamLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<int32_t>& out);
// Appends every point packed as x in the low and y in the high 32 bits. Without
// allowDiagonal each minor-axis step adds its own point.
void gridLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<uint64_t>& out, bool allowDiagonal);

// State of an integer (Bresenham) line walk that the caller steps itself.
struct GridLineWalker {
    int32_t x = 0, y = 0;
    int32_t diagonalStepX = 0, stepX = 0, diagonalStepY = 0, stepY = 0;
    int32_t error = 0;
    int32_t minor = 0, major = 0;
    int32_t spanX = 0, spanY = 0;
    int32_t pointCount = 0;
    int32_t remaining = 0;
    int32_t skipFirst = 0;
    int32_t remainingToWalk = 0;
    float pointCountAsFloat = 0.0f;

    // Prepares a walk from (x0, y0) to (x1, y1); true while steps are left
    // (remainingToWalk above skipFirst).
    bool start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool takeFirstStep, bool skipFirst);
    // One step: the error grows by minor; when it reaches major the minor axis
    // steps too; then the major axis steps. Counts remaining and remainingToWalk down.
    void step();
};

// ---- Curves ----
struct FloatCurve {
    std::map<float, float> points;
    void addPoint(float x, float y) { points[x] = y; }
    float valueAt(float x) const;
};
