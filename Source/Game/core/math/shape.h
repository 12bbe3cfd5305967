// The shape family: point, line, plane, sphere, capsule, axis-aligned box and
// oriented box, numbered 0..6 (ShapeType). Each unordered pair of types is
// answered by one function, intersects(a, b), whose arguments come in type
// order (either order may be written; the swap happens at compile time).
// shapesIntersect() answers any two shapes seen only as Shape, through one
// table of those functions. A bare Vec3 is the point in intersects(); seen as a
// Shape a point is a PointShape. The hit-point routines (core/geometry.h) and
// the volumes fitted to point sets (core/bounding_volumes.h) are members
// declared here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

struct Matrix4x3;
struct ClipPolygon;
struct ClipQuad;
class Line;
class Plane;
class Sphere;
class Capsule;
class AlignedBox;
class OrientedBox;

// The type numbers of the shape family.
enum class ShapeType : int32_t {
    Point = 0,
    Line = 1,
    Plane = 2,
    Sphere = 3,
    Capsule = 4,
    AlignedBox = 5,
    OrientedBox = 6,
};
inline constexpr int32_t kShapeTypeCount = 7;

// Where a box lies against a plane (the plane's front is where the signed
// distance is >= 0).
enum class PlaneSide : int32_t {
    Behind = 0,    // wholly behind
    Crossing = 1,  // some corner on each side (or on the plane)
    InFront = 2,   // wholly in front
};

// Base of the shapes that can be held and tested without knowing their type.
class Shape {
public:
    virtual ~Shape() = default;
    virtual ShapeType shapeType() const = 0;
    // A point of the shape drawn with rand().
    virtual void randomPoint(Vec3& out) const = 0;

protected:
    Shape() = default;
    Shape(const Shape&) = default;
    Shape& operator=(const Shape&) = default;
};

// Type 0: a point seen as a Shape.
class PointShape final : public Shape {
public:
    Vec3 point;

    PointShape() = default;
    explicit PointShape(const Vec3& p) : point(p) {}
    ShapeType shapeType() const override { return ShapeType::Point; }
    void randomPoint(Vec3& out) const override { out = point; }
};

// Type 1. As a shape the line is infinite; as a segment it runs from origin to
// origin + direction (t in [0, 1]); direction is the full offset, not a unit.
class Line final : public Shape {
public:
    Vec3 origin;
    Vec3 direction;

    Line() = default;
    Line(const Vec3& o, const Vec3& d) : origin(o), direction(d) {}
    static Line fromPoints(const Vec3& a, const Vec3& b) { return Line(a, b - a); }
    Vec3 end() const { return origin + direction; }
    Vec3 pointAt(float t) const { return origin + direction * t; }

    // Squared distance from p to the infinite line / to the segment.
    float distanceSquared(const Vec3& p) const;
    float segmentDistanceSquared(const Vec3& p) const;
    // Closest points of two lines or segments and their squared distance, never
    // below 5e-7. Mode 0: both segments; 1: this infinite, other a segment;
    // 2: both infinite.
    float closestPoints(const Line& other, int32_t mode, Vec3& onThis, Vec3& onOther) const;

    // Nearest point of the line (of the segment with clampToSegment) to p.
    void closestPoint(const Vec3& p, bool clampToSegment, Vec3& out) const;
    Vec3 closestPoint(const Vec3& p, bool clampToSegment) const {
        Vec3 out;
        closestPoint(p, clampToSegment, out);
        return out;
    }
    // Mode 0 of closestPoints; onThis (may be null) receives the point of this segment.
    float segmentToSegmentDistanceSquared(const Line& other, Vec3* onThis) const;
    // Mode 2 of closestPoints.
    float lineDistanceSquared(const Line& other) const;

    ShapeType shapeType() const override { return ShapeType::Line; }
    void randomPoint(Vec3& out) const override;
};

// Type 2. The points p with normal . p + d = 0; normal . p + d >= 0 is the front.
class Plane final : public Shape {
public:
    Vec3 normal{1.0f, 0.0f, 0.0f};
    float d = 0.0f;

    Plane() = default;
    Plane(const Vec3& n, float d_) : normal(n), d(d_) {}

    float signedDistance(const Vec3& p) const { return normal.dot(p) + d; }
    // normal = n/|n|, d = d/|n|; a zero n gives the normal (1, 0, 0) and d 0.
    void setFromNormal(const Vec3& n, float d_);
    // Where the box lies against this plane.
    PlaneSide classifyBox(float minX, float maxX, float minY, float maxY, float minZ,
                        float maxZ) const;

    // The plane through three points; false for coincident or collinear points.
    // Counter-clockwise points as seen by a viewer give a normal toward the viewer.
    bool setFromPoints(const Vec3& a, const Vec3& b, const Vec3& c);
    // Where a line meets the plane; t (may be null) receives the parameter.
    bool intersectLine(const Line& l, Vec3& out, float* t) const;
    bool intersectRay(const Line& l, Vec3& out, float* t) const;
    bool intersectSegment(const Line& l, Vec3& out, float* t) const;
    // Only lines that meet the front of the plane.
    bool intersectLineFromFront(const Line& l, Vec3& out, float* t) const;
    // The line where two planes meet.
    bool intersectPlane(const Plane& other, Line& out) const;
    // Some line lying in the plane.
    void anyLine(Line& out) const;
    // The point of the plane with the two free coordinates u, v.
    Vec3 pointAt(float u, float v) const;
    // Cuts the segment to its part in front of the plane; false (unchanged) when
    // it does not cross the plane.
    bool clipSegment(Line& segment) const;
    // Maps the plane by m (no renormalisation).
    void transform(const Matrix4x3& m);

    ShapeType shapeType() const override { return ShapeType::Plane; }
    void randomPoint(Vec3& out) const override;
};

// Type 3.
class Sphere final : public Shape {
public:
    Vec3 centre;
    float radius = 0.0f;

    Sphere() = default;
    Sphere(const Vec3& c, float r) : centre(c), radius(r) {}

    // First point where the line / ray / segment meets the sphere (the origin
    // when it starts inside, for the ray and the segment).
    bool intersectLine(const Line& l, Vec3& out) const;
    bool intersectRay(const Line& l, Vec3& out) const;
    bool intersectSegment(const Line& l, Vec3& out) const;

    // Bounding spheres. An empty list gives radius 0 at the origin.
    void enclosePoints(const Vec3* points, std::size_t count, bool refine);
    void enclosePoints(const std::vector<Vec3>& points, bool refine) {
        enclosePoints(points.data(), points.size(), refine);
    }
    void encloseBox(const AlignedBox& b);
    void encloseOrientedBox(const OrientedBox& o);
    // Grows to the smallest sphere containing this sphere and s.
    void growToSphere(const Sphere& s);
    void encloseSpheres(const std::vector<const Sphere*>& spheres, bool refine);
    void encloseSpheres(const std::vector<Sphere>& spheres, bool refine);

    ShapeType shapeType() const override { return ShapeType::Sphere; }
    void randomPoint(Vec3& out) const override;
};

// Type 4. All points within radius of the segment of core.
class Capsule final : public Shape {
public:
    Line core;
    float radius = 0.0f;

    Capsule() = default;
    Capsule(const Line& c, float r) : core(c), radius(r) {}
    Capsule(const Vec3& origin, const Vec3& direction, float r) : core(origin, direction), radius(r) {}

    // Distance from p to the surface, 0 inside.
    float distanceTo(const Vec3& p) const;
    // Whether the segment comes within radius of the core.
    bool intersectsSegment(const Line& segment) const;
    // First point where the segment meets the capsule (its origin when it starts inside).
    bool intersectSegment(const Line& l, Vec3& out) const;

    // The capsule along the points' principal axis. An empty list gives a zero capsule.
    void enclosePoints(const Vec3* points, std::size_t count);
    void enclosePoints(const std::vector<Vec3>& points) { enclosePoints(points.data(), points.size()); }

    ShapeType shapeType() const override { return ShapeType::Capsule; }
    void randomPoint(Vec3& out) const override;
};

// Type 5. Corner i takes the maximum on x for bit 0, on y for bit 1, on z for bit 2.
class AlignedBox final : public Shape {
public:
    float minX = 0.0f, maxX = 0.0f;
    float minY = 0.0f, maxY = 0.0f;
    float minZ = 0.0f, maxZ = 0.0f;

    AlignedBox() = default;
    AlignedBox(float minX_, float maxX_, float minY_, float maxY_, float minZ_, float maxZ_)
        : minX(minX_), maxX(maxX_), minY(minY_), maxY(maxY_), minZ(minZ_), maxZ(maxZ_) {}
    void set(float minX_, float maxX_, float minY_, float maxY_, float minZ_, float maxZ_) {
        minX = minX_;
        maxX = maxX_;
        minY = minY_;
        maxY = maxY_;
        minZ = minZ_;
        maxZ = maxZ_;
    }
    Vec3 centre() const { return Vec3((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, (minZ + maxZ) * 0.5f); }

    // Entry point of the segment (its origin when it starts inside).
    bool intersectSegment(const Line& segment, Vec3& out) const;
    // The entry point and the face it lies on (axis 0..2, maxSide).
    bool intersectSegmentFace(const Line& segment, Vec3& out, int32_t& axis, bool& maxSide) const;
    void translate(const Vec3& offset);
    void clampPoint(const Vec3& p, Vec3& out) const;
    float distanceTo(const Vec3& p) const;
    void randomPointInset(Vec3& out, float margin) const;
    void corners(Vec3 out[8]) const;
    bool clipTriangle(ClipPolygon& poly) const;
    bool clipQuad(ClipQuad& quad) const;

    // An empty list gives all bounds 0.
    void enclosePoints(const Vec3* points, std::size_t count);
    void enclosePoints(const std::vector<Vec3>& points) { enclosePoints(points.data(), points.size()); }
    // The box around the corners of o, each mapped by m when m is given.
    void encloseOrientedBox(const OrientedBox& o, const Matrix4x3* m);

    ShapeType shapeType() const override { return ShapeType::AlignedBox; }
    void randomPoint(Vec3& out) const override;
};

// Type 6. Six planes with inward normals: plane 2k has the normal +u_k and
// plane 2k+1 the normal -u_k. In box coordinates (c_k = u_k . p) the box spans
// [-d(2k), d(2k+1)] on axis k; the lengths are the full extents.
class OrientedBox final : public Shape {
public:
    Plane planes[6];
    float lengthX = 0.0f, lengthY = 0.0f, lengthZ = 0.0f;

    OrientedBox() { reset(); }

    // The axes must be orthonormal; the lengths are full extents.
    void set(const Vec3& centre, const Vec3& axisX, const Vec3& axisY, const Vec3& axisZ,
             float lengthX_, float lengthY_, float lengthZ_);
    // World axes, d 0, lengths 0: a box collapsed onto the origin.
    void reset();

    const Vec3& axis(int k) const { return planes[2 * k].normal; }
    float length(int k) const { return k == 0 ? lengthX : (k == 1 ? lengthY : lengthZ); }
    float minCoord(int k) const { return -planes[2 * k].d; }
    float maxCoord(int k) const { return planes[2 * k + 1].d; }
    Vec3 toBox(const Vec3& p) const { return Vec3(axis(0).dot(p), axis(1).dot(p), axis(2).dot(p)); }
    Vec3 fromBox(const Vec3& c) const { return axis(0) * c.x + axis(1) * c.y + axis(2) * c.z; }
    Vec3 centre() const;

    // Where this box lies against pl.
    PlaneSide classifyPlane(const Plane& pl) const;

    bool intersectSegment(const Line& segment, Vec3& out) const;
    void clampPoint(const Vec3& p, Vec3& out) const;
    float distanceTo(const Vec3& p) const;
    void randomPointInset(Vec3& out, float margin) const;
    void corners(Vec3 out[8]) const;
    void transform(const Matrix4x3& m);
    // Note: replaces poly.inputPositions by their box coordinates.
    bool clipTriangle(ClipPolygon& poly) const;

    // The box along the points' principal axes; an empty list gives reset().
    void enclosePoints(const Vec3* points, std::size_t count);
    void enclosePoints(const std::vector<Vec3>& points) { enclosePoints(points.data(), points.size()); }

    ShapeType shapeType() const override { return ShapeType::OrientedBox; }
    void randomPoint(Vec3& out) const override;
};

// ---------------------------------------------------------------- shape pairs
// One function per unordered pair of types, arguments in type order. Lines are
// infinite here, capsule cores are segments; a point meets a point within
// kGeomEpsilon per component, a line within a squared distance of kGeomEpsilon,
// a plane strictly within kGeomEpsilon. A plane meets a box only when it
// crosses it (PlaneSide::Crossing).
bool intersects(const Vec3& a, const Vec3& b);
bool intersects(const Vec3& p, const Line& l);
bool intersects(const Vec3& p, const Plane& pl);
bool intersects(const Vec3& p, const Sphere& s);
bool intersects(const Vec3& p, const Capsule& c);
bool intersects(const Vec3& p, const AlignedBox& b);
bool intersects(const Vec3& p, const OrientedBox& o);
bool intersects(const Line& a, const Line& b);
bool intersects(const Line& l, const Plane& pl);
bool intersects(const Line& l, const Sphere& s);
bool intersects(const Line& l, const Capsule& c);
bool intersects(const Line& l, const AlignedBox& b);
bool intersects(const Line& l, const OrientedBox& o);
bool intersects(const Plane& a, const Plane& b);
bool intersects(const Plane& pl, const Sphere& s);
bool intersects(const Plane& pl, const Capsule& c);
bool intersects(const Plane& pl, const AlignedBox& b);
bool intersects(const Plane& pl, const OrientedBox& o);
bool intersects(const Sphere& a, const Sphere& b);
bool intersects(const Sphere& s, const Capsule& c);
bool intersects(const Sphere& s, const AlignedBox& b);
bool intersects(const Sphere& s, const OrientedBox& o);
bool intersects(const Capsule& a, const Capsule& b);
bool intersects(const Capsule& c, const AlignedBox& b);
bool intersects(const Capsule& c, const OrientedBox& o);
bool intersects(const AlignedBox& a, const AlignedBox& b);
bool intersects(const AlignedBox& b, const OrientedBox& o);
bool intersects(const OrientedBox& a, const OrientedBox& b);

// The type number of each concrete shape (a bare Vec3 is the point).
template <class T>
struct ShapeTypeOf;
template <> struct ShapeTypeOf<Vec3> { static constexpr ShapeType value = ShapeType::Point; };
template <> struct ShapeTypeOf<Line> { static constexpr ShapeType value = ShapeType::Line; };
template <> struct ShapeTypeOf<Plane> { static constexpr ShapeType value = ShapeType::Plane; };
template <> struct ShapeTypeOf<Sphere> { static constexpr ShapeType value = ShapeType::Sphere; };
template <> struct ShapeTypeOf<Capsule> { static constexpr ShapeType value = ShapeType::Capsule; };
template <> struct ShapeTypeOf<AlignedBox> { static constexpr ShapeType value = ShapeType::AlignedBox; };
template <> struct ShapeTypeOf<OrientedBox> { static constexpr ShapeType value = ShapeType::OrientedBox; };

// A pair written against type order: the same function with the arguments
// turned round.
template <class A, class B>
    requires(ShapeTypeOf<A>::value > ShapeTypeOf<B>::value)
bool intersects(const A& a, const B& b) {
    return intersects(b, a);
}

// Whether shapes a and b meet, for shapes whose types are known only at run
// time. Gives the same answer as intersects() on the concrete shapes, in either
// order.
bool shapesIntersect(const Shape& a, const Shape& b);

// Whether the infinite line (the segment with `segment`) meets the box; unless
// testOnly, out receives the hit nearest the line's origin (the origin itself
// when it lies inside). out is unspecified on a miss.
bool boxLineHit(bool segment, bool testOnly, const Line& line, Vec3& out, float minX, float maxX,
                float minY, float maxY, float minZ, float maxZ);
// Whether the capsule meets the box (the segment comes within radius of it).
bool capsuleBoxTest(const Capsule& c, float minX, float maxX, float minY, float maxY, float minZ,
                    float maxZ);
// The face axis A2, the three face axes of B and the nine edge-pair axes of the
// separating-axis test; true when one of them separates the boxes.
bool obbSeparatingAxes(const float R[3][3], const float absR[3][3], const Vec3& T, const Vec3& halfA,
                       const Vec3& halfB);
