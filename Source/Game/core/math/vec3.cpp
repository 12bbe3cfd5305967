/*
 * Works out angles, elevations, perpendicular axes, deflections, packed directions and orthonormal
 * frames for vectors. The angle functions hand a length product and a dot product to two shared
 * helpers, which absorb zero lengths and rounding. Elevations pass through one wrapped form before
 * being compared. Deflection chains the perpendicular builders into a half-angle quaternion and
 * applies it with rotateByQuaternion, so the axis signs here depend on that function's conj(q) * v
 * * q order.
 */
#include "core/math/vec3.h"

#include <cmath>

#include "core/math/small_math.h"
#include "core/io/stream.h"

namespace {

// Angle from the product of the lengths and the dot product, in [0, pi].
float angleFromDot(float p, float d) {
    if (p == 0.0f) return 0.0f;
    const float c = d / p;
    // Rounding can push the quotient of parallel vectors just past 1, where acos would give NaN.
    if (c >= 1.0f) return 0.0f;
    if (c <= -1.0f) return kPi;
    const float a = std::acos(c);
    return a < 0.0f ? 0.0f : a;
}

float cosFromDot(float p, float d) {
    if (p == 0.0f) return 1.0f;
    const float c = d / p;
    if (c >= 1.0f) return 1.0f;
    return c < -1.0f ? -1.0f : c;
}

// atan2(z, h) wrapped into [0, 2*pi); 0 for a zero vector.
float wrappedElevation(const Vec3& v) {
    const float h = std::sqrt(v.x * v.x + v.y * v.y);
    if (h == 0.0f && v.z == 0.0f) return 0.0f;
    // As h is not negative, atan2 stays within a quarter turn of 0; wrapping changes only downward
    // directions, so straight down becomes 3*pi/2.
    float a = std::atan2(v.z, h);
    wrapAngle(a);
    return a;
}

}  // namespace

float angleBetween2d(const float a[2], const float b[2]) {
    const float p = std::sqrt(a[0] * a[0] + a[1] * a[1]) * std::sqrt(b[0] * b[0] + b[1] * b[1]);
    return angleFromDot(p, a[0] * b[0] + a[1] * b[1]);
}

float cosAngleBetween2d(const float a[2], const float b[2]) {
    const float p = std::sqrt(a[0] * a[0] + a[1] * a[1]) * std::sqrt(b[0] * b[0] + b[1] * b[1]);
    return cosFromDot(p, a[0] * b[0] + a[1] * b[1]);
}

float Vec3::angleTo(const Vec3& other) const {
    return angleFromDot(length() * other.length(), dot(other));
}

float Vec3::cosAngleTo(const Vec3& other) const {
    return cosFromDot(length() * other.length(), dot(other));
}

float Vec3::elevation() const {
    float e = wrappedElevation(*this);
    if (e > kPi) e -= kTwoPi;
    return e;
}

float Vec3::elevationTo(const Vec3& other) const {
    // Both terms lie in [0, 2*pi), so one turn is enough to correct the difference: from 0.1 up to
    // 0.1 down gives about 6.08, then -0.2.
    float d = wrappedElevation(other) - wrappedElevation(*this);
    if (d < -kPi) {
        d += kTwoPi;
    } else if (d > kPi) {
        d -= kTwoPi;
    }
    return d;
}

void Vec3::setPerpendicular(const Vec3& axis) {
    // A zero component means that coordinate's unit vector is already perpendicular. Otherwise (0,
    // z, -y) is used, whose dot product with axis is y*z - z*y = 0.
    if (axis.x == 0.0f) {
        set(1.0f, 0.0f, 0.0f);
    } else if (axis.y == 0.0f) {
        set(0.0f, 1.0f, 0.0f);
    } else if (axis.z == 0.0f) {
        set(0.0f, 0.0f, 1.0f);
    } else {
        // In double so that tiny components cannot underflow the length to 0.
        const double l = std::sqrt(static_cast<double>(axis.y) * axis.y +
                                   static_cast<double>(axis.z) * axis.z);
        set(0.0f, clampUnit(static_cast<float>(axis.z / l)),
            clampUnit(static_cast<float>(-axis.y / l)));
    }
}

void Vec3::setRandomPerpendicular(const Vec3& axis) { setPerpendicularAt(axis, mathrand::angle()); }

void Vec3::setPerpendicularAt(const Vec3& axis, float theta) {
    Vec3 p;
    p.setPerpendicular(axis);
    // p is a unit vector at right angles to axis, so q has the length of axis; the blend below
    // keeps unit length only for a unit axis.
    const Vec3 q = p.cross(axis);
    *this = p * std::cos(theta) + q * std::sin(theta);
}

void Vec3::moveToward(const Vec3& target, bool stopAtTarget, float distance) {
    const Vec3 d = target - *this;
    const float len = d.length();
    // Standing on the target there is no direction to move in: stay.
    if (!(len > 0.0f)) return;
    const Vec3 step = d * (distance / len);
    // A distance of 5 toward a target 3 away lands exactly on it. A negative distance moves away
    // and is not stopped.
    if (distance >= 0.0f && stopAtTarget && step.lengthSquared() >= d.lengthSquared()) {
        *this = target;
        return;
    }
    *this += step;
}

bool Vec3::isCollinear(const Vec3& a, const Vec3& b) const {
    const Vec3 d = b - *this;
    const float dd = d.lengthSquared();
    if (dd < kGeomEpsilon) return true;
    const Vec3 e = a - *this;
    const float de = d.dot(e);
    // By Pythagoras this is the squared distance of a from the line. For this at the origin, b (2,
    // 0, 0) and a (1, 1, 0) it is 2 - 4 / 4 = 1, so not collinear.
    return e.lengthSquared() - de * de / dd < kGeomEpsilon;
}

void Vec3::writePackedDirection(Stream& s) const {
    const Vec3 v = normalizedClamped();
    // The widths add up to 32 bits; readPackedDirection must use the same order, widths and
    // ranges.
    s.writeQuantized(11, v.x, -1.0f, 1.0f);
    s.writeQuantized(11, v.y, -1.0f, 1.0f);
    s.writeQuantized(10, v.z, -1.0f, 1.0f);
    s.flushBits(4);
}

bool Vec3::readPackedDirection(Stream& s) {
    if (!s.loadBits(4)) return false;
    x = s.readQuantized(11, -1.0f, 1.0f);
    y = s.readQuantized(11, -1.0f, 1.0f);
    z = s.readQuantized(10, -1.0f, 1.0f);
    return true;
}

void Vec3::elevationRotation(Quaternion& out, float angle) const {
    const float c = std::cos(angle * 0.5f);
    const float s = std::sin(angle * 0.5f);
    // A near-vertical vector has no usable heading to divide by, so the y axis serves instead:
    // straight up tips toward +x for a positive angle.
    if (std::fabs(x) < 1e-5f && std::fabs(y) < 1e-5f) {
        out = Quaternion(c, 0.0f, -s, 0.0f);
        return;
    }
    const float l = std::sqrt(x * x + y * y);
    out = Quaternion(c, -y / l * s, x / l * s, 0.0f);
}

void Vec3::rotateElevation(float angle) {
    Quaternion q;
    elevationRotation(q, angle);
    rotateByQuaternion(q);
}

void Vec3::deflectRandomly(Quaternion* out, float angle) { deflectToward(mathrand::angle(), angle, out); }

void Vec3::deflectToward(float around, float angle, Quaternion* out) {
    const Vec3 d = normalizedClamped();
    Vec3 n;
    n.setPerpendicularAt(d, around);
    const float s = std::sin(angle * 0.5f);
    const Quaternion q(std::cos(angle * 0.5f), n.x * s, n.y * s, n.z * s);
    // The quaternion is built from the normalised copy but turns the original vector, so its
    // length is kept apart from rounding.
    rotateByQuaternion(q);
    if (out) *out = q;
}

void orthonormalizeFrameClamped(Vec3& forward, Vec3& up, Vec3* side) {
    forward = forward.normalizedClamped();
    const Vec3 s = forward.cross(up).normalizedClamped();
    // Side and forward are settled first, and up is rebuilt from them: forward +x with up +z gives
    // side -y and up +z again.
    up = s.cross(forward);
    if (side) *side = s;
}

void orthonormalizeFrame(Vec3& forward, Vec3& up, Vec3& side) {
    const float fl = forward.length();
    const Vec3 s = forward.cross(up);
    const float sl = s.length();
    // Written as negated comparisons so that NaN lengths take the fallback too.
    if (!(fl > 0.0f) || !(sl > 0.0f)) {
        // No frame can be built from a zero forward or one parallel to up.
        orthonormalizeFrameClamped(forward, up, &side);
        return;
    }
    forward /= fl;
    side = forward.cross(up);
    side /= side.length();
    up = side.cross(forward);
}

void vec3ListFromFloats(const float* floats, std::size_t count, std::vector<Vec3>& out) {
    const std::size_t n = count / 3;
    out.clear();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.emplace_back(floats[3 * i], floats[3 * i + 1], floats[3 * i + 2]);
    }
}
