// Geometry helpers beside the Shape tests: triangles, three planes, box
// containment and the clipping of triangles and quads to boxes (decal
// polygons with planar texture coordinates). The hit-point routines on single
// shapes are members declared in core/shape.h. No state; main thread.
#pragma once

#include <cstdint>

#include "core/math/shape.h"

// A triangle to clip, with three attribute floats per vertex (for example a
// normal), and the clipped polygon. A triangle cut by six planes has at most
// nine corners.
struct ClipPolygon {
    static constexpr int32_t kRoom = 9;
    float inputPositions[3][3] = {};
    float inputAttributes[3][3] = {};
    int32_t count = 0;
    float positions[kRoom][3] = {};
    float attributes[kRoom][3] = {};
    float uv[kRoom][2] = {};
};

// A quad to clip (positions only).
struct ClipQuad {
    static constexpr int32_t kRoom = 10;
    float inputPositions[4][3] = {};
    int32_t count = 0;
    float positions[kRoom][3] = {};
};

// Prism test: whether p lies within the three edge slabs of the triangle (p
// need not lie in its plane). Points on an edge count as inside; degenerate
// triangles contain nothing.
bool pointInTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);
// Where the line / ray / segment meets the triangle's plane, if that point lies
// in the triangle.
bool intersectLineTriangle(const Line& l, const Vec3& a, const Vec3& b, const Vec3& c, Vec3& out);
bool intersectRayTriangle(const Line& l, const Vec3& a, const Vec3& b, const Vec3& c, Vec3& out);
bool intersectSegmentTriangle(const Line& l, const Vec3& a, const Vec3& b, const Vec3& c,
                              Vec3& out);

// The point common to three planes; false (out = 0) when two are parallel.
bool intersectThreePlanes(const Plane& a, const Plane& b, const Plane& c, Vec3& out);

// Whether all eight corners of the box lie in s (by its point test).
bool shapeContainsBox(const Shape& s, const AlignedBox& b);
bool shapeContainsOrientedBox(const Shape& s, const OrientedBox& o);

// One Sutherland-Hodgman step against the axis-aligned plane coordinate[axis] =
// bound, keeping the side above (keepAbove) or below it. Reads count vertices
// (three floats each) and writes at most outCapacity vertices; count receives
// the new number. Crossings within 1e-4 of the inside vertex are not added.
// True when more than two vertices remain.
bool clipPolygonAxis(int32_t& count, const float* inPositions, const float* inAttributes,
                     int32_t axis, bool keepAbove, float* outPositions, float* outAttributes,
                     float bound, int32_t outCapacity);
bool clipPolygonAxisPositions(int32_t& count, const float* inPositions, int32_t axis,
                              bool keepAbove, float* outPositions, float bound,
                              int32_t outCapacity);
// Clips poly's input triangle to the box and gives each vertex the planar
// texture coordinate ((x - minX) / (maxX - minX), (y - minY) / (maxY - minY)).
bool clipTriangleToBox(ClipPolygon& poly, float minX, float maxX, float minY, float maxY,
                       float minZ, float maxZ);
