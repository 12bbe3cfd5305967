// Vec3: the one point and vector type of the program. A plain 12-byte value
// (three floats, no virtual table) so that arrays of points, vertices and
// normals can be walked in hot loops and handed to OpenGL as they are. A point
// takes part in the shape tests as PointShape (core/shape.h).
//
// Conventions: metres, z up, headings in the x-y plane from +x toward +y,
// angles in radians. The shared geometric tolerance is kGeomEpsilon.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "core/math/quaternion.h"

class Stream;

// Tolerance for per-component equality, zero squared lengths, parallelism and
// points lying on a plane.
inline constexpr float kGeomEpsilon = 5e-7f;
inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr double kPiDouble = 3.14159265358979323846;
inline constexpr double kDegToRad = kPiDouble / 180.0;
// Degrees to radians in float arithmetic, for the float angles of the data
// tables: the float product, not the double one rounded, so that the result
// is the same one wherever the conversion is made.
inline constexpr float degreesToRadians(float degrees) { return degrees * static_cast<float>(kDegToRad); }

// t limited to [0, 1].
inline float clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

namespace mathrand {
// rand() / 2^31: uniform in [0, 1).
inline float unit() { return static_cast<float>(std::rand()) * 4.656613e-10f; }
// 2*pi * rand() / 2^31: uniform in [0, 2*pi).
inline float angle() { return static_cast<float>(std::rand()) * 2.9258362e-9f; }
}  // namespace mathrand

class Vec3 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    void set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
    }

    // Arithmetic.
    Vec3 operator+(const Vec3& o) const { return Vec3(x + o.x, y + o.y, z + o.z); }
    Vec3 operator-(const Vec3& o) const { return Vec3(x - o.x, y - o.y, z - o.z); }
    Vec3 operator-() const { return Vec3(-x, -y, -z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    Vec3 operator/(float s) const { return Vec3(x / s, y / s, z / s); }
    Vec3& operator+=(const Vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vec3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    // Exact component equality (intersects(a, b) in core/shape.h is the tolerant test).
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3& o) const { return !(*this == o); }

    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const {
        return Vec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    float lengthSquared() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // A zero vector has all three components exactly 0.
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    // Normalise-and-clamp rule: a zero vector becomes (1, 0, 0); any other is
    // divided by its length and each component clamped to [-1, 1].
    Vec3 normalizedClamped() const {
        if (isZero()) return Vec3(1.0f, 0.0f, 0.0f);
        const float l = length();
        if (!(l > 0.0f)) return Vec3(1.0f, 0.0f, 0.0f);  // underflowed length
        return Vec3(clampUnit(x / l), clampUnit(y / l), clampUnit(z / l));
    }

    // Angles between vectors, in [0, pi]; 0 (cos 1) when either is zero.
    float angleTo(const Vec3& other) const;
    float cosAngleTo(const Vec3& other) const;
    // Elevation above the x-y plane, in (-pi, pi]; 0 for a zero vector.
    float elevation() const;
    // Elevation of other minus elevation of this, wrapped into [-pi, pi].
    float elevationTo(const Vec3& other) const;

    // Sets this to a unit vector perpendicular to axis.
    void setPerpendicular(const Vec3& axis);
    // Sets this to a random vector perpendicular to axis (unit for a unit axis).
    void setRandomPerpendicular(const Vec3& axis);
    // Sets this to the vector perpendicular to axis at turn theta (radians)
    // around it, counted from setPerpendicular's vector.
    void setPerpendicularAt(const Vec3& axis, float theta);
    // Moves this point along the straight line toward target by distance.
    void moveToward(const Vec3& target, bool stopAtTarget, float distance);
    // Whether this point, a and b lie on one line.
    bool isCollinear(const Vec3& a, const Vec3& b) const;

    // A direction in 32 packed bits. A record cut short leaves this vector
    // unchanged and gives false.
    void writePackedDirection(Stream& s) const;
    [[nodiscard]] bool readPackedDirection(Stream& s);

    // v = conj(q) * v * q.
    void rotateByQuaternion(const Quaternion& q) {
        // conj(q) * (0, v)
        const float pw = q.x * x + q.y * y + q.z * z;
        const float px = q.w * x - q.y * z + q.z * y;
        const float py = q.w * y - q.z * x + q.x * z;
        const float pz = q.w * z - q.x * y + q.y * x;
        // (p) * q, vector part only
        const float rx = pw * q.x + px * q.w + py * q.z - pz * q.y;
        const float ry = pw * q.y + py * q.w + pz * q.x - px * q.z;
        const float rz = pw * q.z + pz * q.w + px * q.y - py * q.x;
        x = rx;
        y = ry;
        z = rz;
    }
    Vec3 rotatedBy(const Quaternion& q) const {
        Vec3 r(*this);
        r.rotateByQuaternion(q);
        return r;
    }
    // The rotation that raises this direction's elevation by angle.
    void elevationRotation(Quaternion& out, float angle) const;
    void rotateElevation(float angle);
    // Turns this vector by angle about a random axis perpendicular to it; out
    // (may be null) receives the rotation.
    void deflectRandomly(Quaternion* out, float angle);
    // The same about the perpendicular axis at turn around (radians), for a
    // caller that draws it from its own generator.
    void deflectToward(float around, float angle, Quaternion* out = nullptr);

private:
    static float clampUnit(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
};

static_assert(sizeof(Vec3) == 12, "Vec3 is three packed floats");
static_assert(std::is_trivially_copyable_v<Vec3>, "Vec3 copies as plain bytes");
static_assert(std::is_standard_layout_v<Vec3>, "Vec3 has the layout of float[3]");

inline Vec3 operator*(float s, const Vec3& v) { return Vec3(v.x * s, v.y * s, v.z * s); }
inline float dot(const Vec3& a, const Vec3& b) { return a.dot(b); }
inline Vec3 cross(const Vec3& a, const Vec3& b) { return a.cross(b); }

// Angle between two 2D vectors in [0, pi], and its cosine in [-1, 1].
float angleBetween2d(const float a[2], const float b[2]);
float cosAngleBetween2d(const float a[2], const float b[2]);

// Rebuilds an orthonormal frame from forward and up; side = forward x up.
// Degenerate input (zero forward, forward parallel to up) falls back as in
// orthonormalizeFrameClamped.
void orthonormalizeFrame(Vec3& forward, Vec3& up, Vec3& side);
// The same with zero-vector fallbacks and clamping; side may be null.
void orthonormalizeFrameClamped(Vec3& forward, Vec3& up, Vec3* side);

// Turns a flat list of coordinates into points; up to two trailing floats are
// ignored.
void vec3ListFromFloats(const float* floats, std::size_t count, std::vector<Vec3>& out);
inline void vec3ListFromFloats(const std::vector<float>& floats, std::vector<Vec3>& out) {
    vec3ListFromFloats(floats.data(), floats.size(), out);
}
