// Quaternion: orientations of everything in the world.
//
// A quaternion q rotates a vector v as conj(q) * v * q, so the product a * b
// applies a first and then b. fromAxisAngle turns clockwise about the axis
// (seen from its tip); fromEulerAngles turns counter-clockwise about x, then
// y, then z (a heading c turns +x toward +y).
#pragma once

#include <cmath>

class Vec3;
class Stream;
struct Matrix4x3;

struct Quaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Quaternion() = default;
    Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

    static Quaternion identity() { return Quaternion(1.0f, 0.0f, 0.0f, 0.0f); }

    bool operator==(const Quaternion& o) const {
        return w == o.w && x == o.x && y == o.y && z == o.z;
    }
    bool operator!=(const Quaternion& o) const { return !(*this == o); }

    // Constructors of rotations.
    static Quaternion fromEulerAngles(float a, float b, float c);
    // axis must be a unit vector.
    static Quaternion fromAxisAngle(const Vec3& axis, float angle);
    // From the 3x3 part of m.
    static Quaternion fromMatrix(const Matrix4x3& m, bool normalize);
    // Shortest arc taking the direction from onto to (identity for a zero vector).
    static Quaternion fromTwoVectors(const Vec3& from, const Vec3& to);
    static Quaternion fromTwoFrames(const Vec3& fromDir, const Vec3& fromUp, const Vec3& toDir,
                                    const Vec3& toUp);

    // Axis and angle in [0, 2*pi); the identity gives (1, 0, 0) and 0.
    void toAxisAngle(Vec3& axis, float& angle) const;
    // A random rotation about a first-octant axis.
    void setRandom();
    // Raises the rotation to the power t.
    void power(bool resetNull, float t);

    // out = a * b (Hamilton product): a first, then b. out may alias a or b.
    static void multiply(Quaternion& out, const Quaternion& a, const Quaternion& b) {
        const float w_ = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
        const float x_ = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
        const float y_ = a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z;
        const float z_ = a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x;
        out.w = w_;
        out.x = x_;
        out.y = y_;
        out.z = z_;
    }
    Quaternion operator*(const Quaternion& b) const {
        Quaternion r;
        multiply(r, *this, b);
        return r;
    }

    static void slerp(Quaternion& out, const Quaternion& a, const Quaternion& b, float t);
    // Rotation angle of a * b in [0, pi], and its cosine.
    static float angleOfProduct(const Quaternion& a, const Quaternion& b);
    static float cosAngleOfProduct(const Quaternion& a, const Quaternion& b);

    Quaternion conjugate() const { return Quaternion(w, -x, -y, -z); }
    float dot(const Quaternion& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
    float length() const { return std::sqrt(w * w + x * x + y * y + z * z); }
    // Divides by the length; a zero quaternion becomes the identity.
    void normalize() {
        const float l = length();
        if (!(l > 0.0f)) {
            *this = identity();
            return;
        }
        w /= l;
        x /= l;
        y /= l;
        z /= l;
    }

    // 5-byte stream form: axis in three 10-bit fields, angle in one. A record
    // cut short leaves the rotation unchanged and gives false.
    [[nodiscard]] bool read(Stream& s);
    void write(Stream& s) const;
};
