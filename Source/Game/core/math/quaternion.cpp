/*
 * Builds rotations from angles, axes, matrices and pairs of directions, interpolates and scales
 * them, and packs them into five bytes. The trigonometry works on half angles, with w as the
 * cosine of half the turn, so inputs are expected to have unit length. A quaternion and its
 * negation are the same rotation, which slerp and the two product-angle functions rely on. Writing
 * runs the real reader and toAxisAngle on scratch streams to find stable fields, so write, read
 * and toAxisAngle must be changed together.
 */
#include "core/math/quaternion.h"

#include <cmath>

#include "core/math/matrix.h"
#include "core/io/stream.h"
#include "core/math/vec3.h"

namespace {
// Rounding can push the w of a unit quaternion just past 1, where acos would return NaN.
float clampUnit(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
}  // namespace

Quaternion Quaternion::fromEulerAngles(float a, float b, float c) {
    const float ca = std::cos(a * 0.5f), sa = std::sin(a * 0.5f);
    const float cb = std::cos(b * 0.5f), sb = std::sin(b * 0.5f);
    const float cc = std::cos(c * 0.5f), sc = std::sin(c * 0.5f);
    // The vector part is negated against fromAxisAngle because these angles turn the other way:
    // (0, 0, pi/2) gives w = 0.707 and z = -0.707.
    return Quaternion(sa * sb * sc + ca * cb * cc, ca * sb * sc - cb * sa * cc,
                      -ca * sb * cc - cb * sa * sc, sa * sb * cc - ca * cb * sc);
}

Quaternion Quaternion::fromAxisAngle(const Vec3& axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return Quaternion(std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s);
}

void Quaternion::toAxisAngle(Vec3& axis, float& angle) const {
    const float h = std::acos(clampUnit(w));
    const float s = std::sin(h);
    // sin(h) vanishes for w near 1 and also near -1. Both mean no turn, and dividing by s below
    // would blow up the axis.
    if (std::fabs(s) < kGeomEpsilon) {
        axis.set(1.0f, 0.0f, 0.0f);
        angle = 0.0f;
        return;
    }
    axis.set(x / s, y / s, z / s);
    angle = 2.0f * h;
    // h reaches pi at most, so 2h can touch a full turn, which is wrapped to keep the angle below
    // kTwoPi.
    if (angle >= kTwoPi) angle -= kTwoPi;
    if (angle < 0.0f) angle = 0.0f;
}

void Quaternion::setRandom() {
    // Separate statements fix which draw becomes x, y and z; as constructor arguments their order
    // would be unspecified.
    const float u1 = mathrand::unit();
    const float u2 = mathrand::unit();
    const float u3 = mathrand::unit();
    Vec3 axis(u1, u2, u3);
    const float l = axis.length();
    // Three zero draws give no axis; turn about x then.
    axis = l > 0.0f ? axis / l : Vec3(1.0f, 0.0f, 0.0f);
    const float theta = mathrand::angle();
    *this = fromAxisAngle(axis, theta);
}

Quaternion Quaternion::fromMatrix(const Matrix4x3& mat, bool normalize) {
    const float* m = mat.m;
    Quaternion q;
    const float tr = m[0] + m[4] + m[8];
    // With a positive trace w is large enough to divide by. For the identity tr = 3, so s = 2, w =
    // 1 and k = 0.25.
    if (tr > 0.0f) {
        const float s = static_cast<float>(std::sqrt(static_cast<double>(tr) + 1.0));
        q.w = s * 0.5f;
        const float k = 0.5f / s;
        q.x = (m[7] - m[5]) * k;
        q.y = (m[2] - m[6]) * k;
        q.z = (m[3] - m[1]) * k;
    } else {
        static constexpr int kNext[3] = {1, 2, 0};
        auto R = [m](int i, int j) { return m[3 * i + j]; };
        // Otherwise the component with the largest diagonal entry is solved first, which keeps the
        // divisor s away from zero. For the half turn diag(-1, -1, 1), i = 2 and s = sqrt(4) = 2,
        // giving w = 0 and z = -1.
        int i = m[4] > m[0] ? 1 : 0;
        if (m[8] > R(i, i)) i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        float s = static_cast<float>(
            std::sqrt(static_cast<double>(R(i, i) - R(j, j) - R(k, k)) + 1.0));
        float e[3];
        e[i] = s * 0.5f;
        if (s != 0.0f) s = 0.5f / s;
        q.w = (R(j, k) - R(k, j)) * s;
        e[j] = (R(i, j) + R(j, i)) * s;
        e[k] = (R(i, k) + R(k, i)) * s;
        // e was solved with its largest component positive; the negation gives the vector part the
        // same handedness relative to w as in the branch above.
        q.x = -e[0];
        q.y = -e[1];
        q.z = -e[2];
    }
    // A matrix that is not orthonormal yields a quaternion off unit length. One of zero length is
    // returned undivided.
    if (normalize) {
        const float l = q.length();
        if (l > 0.0f) {
            q.w /= l;
            q.x /= l;
            q.y /= l;
            q.z /= l;
        }
    }
    return q;
}

Quaternion Quaternion::fromTwoVectors(const Vec3& from, const Vec3& to) {
    const float lf = from.length();
    const float lt = to.length();
    // A zero vector has no direction to turn from or to.
    if (!(lf > 0.0f) || !(lt > 0.0f)) return identity();
    const Vec3 a = from / lf;
    const Vec3 b = to / lt;
    const float d = a.dot(b);
    // Directions less than about a quarter of a degree apart count as equal.
    if (static_cast<double>(d) > 0.99999) return identity();
    // Opposite directions have a zero cross product and so no axis; a half turn (w = 0) about a
    // perpendicular is used instead.
    if (static_cast<double>(d) < -0.99999) {
        Vec3 p;
        p.setPerpendicular(b);
        return Quaternion(0.0f, p.x, p.y, p.z);
    }
    // s is twice the cosine of half the angle, so the cross product, of length sin(angle), divided
    // by s has length sin(angle / 2). At d = 0, s = 1.414 and both w and the vector part measure
    // 0.707. The order b x a fits the clockwise sense of fromAxisAngle.
    const float s = static_cast<float>(std::sqrt(2.0 * (1.0 + static_cast<double>(d))));
    const Vec3 c = b.cross(a) / s;
    Quaternion q(s * 0.5f, c.x, c.y, c.z);
    q.normalize();
    return q;
}

Quaternion Quaternion::fromTwoFrames(const Vec3& fromDir, const Vec3& fromUp, const Vec3& toDir,
                                     const Vec3& toUp) {
    // q1 aligns the directions. Both side vectors are perpendicular to toDir, so q2 turns about
    // toDir and corrects the up vector without disturbing the direction.
    const Quaternion q1 = fromTwoVectors(fromDir, toDir);
    const Vec3 r = fromUp.rotatedBy(q1);
    const Vec3 side1 = toDir.cross(r);
    const Vec3 side2 = toDir.cross(toUp);
    Quaternion q2 = fromTwoVectors(side1, side2);
    // An exact zero comes from the opposite-vectors branch of fromTwoVectors, whose arbitrary
    // perpendicular need not be toDir. The half turn is rebuilt about toDir, or the aligned
    // direction would be lost.
    if (q2.w == 0.0f) {
        const float l = toDir.length();
        const Vec3 n = l > 0.0f ? toDir / l : Vec3(1.0f, 0.0f, 0.0f);
        q2 = Quaternion(-4.371139e-8f, n.x, n.y, n.z);
    }
    return q1 * q2;
}

void Quaternion::power(bool resetNull, float t) {
    w = clampUnit(w);
    const float h = std::acos(w);
    const float s = std::sin(h);
    // Without a usable axis there is nothing to scale; resetNull decides between the exact
    // identity and leaving the value, apart from the clamped w.
    if (std::fabs(s) < kGeomEpsilon) {
        if (resetNull) *this = identity();
        return;
    }
    // Scales the half angle by t and rescales the vector part to match. A 90 degree turn has h =
    // 45 degrees; t = 0.5 gives w = cos(22.5), a 45 degree turn.
    const float k = std::sin(h * t) / s;
    w = std::cos(h * t);
    x *= k;
    y *= k;
    z *= k;
}

namespace {
// Approximate renormalisation of a linear blend (exact factor 1 at unit length).
void approxNormalize(Quaternion& out, const Quaternion& q) {
    // The factor is linear in the squared length, which avoids a square root and suits only blends
    // of near neighbours, whose length stays close to 1.
    const float sq = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    const float f = static_cast<float>(static_cast<double>(sq) * -1.02 + 2.02);
    out = Quaternion(q.w * f, q.x * f, q.y * f, q.z * f);
}
}  // namespace

// The sign of the dot product picks the shorter way round. out may be a or b, since each result is
// complete before it is assigned. t is not clamped.
void Quaternion::slerp(Quaternion& out, const Quaternion& a, const Quaternion& b, float t) {
    const float d = a.dot(b);
    if (d >= 0.0f) {
        // Near neighbours, with a 4D angle under about 10 degrees, are blended linearly because
        // sin(th) becomes a poor divisor.
        if (d > 0.9848f) {
            approxNormalize(out, Quaternion(a.w + t * (b.w - a.w), a.x + t * (b.x - a.x),
                                            a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)));
            return;
        }
        const double th = std::acos(d < 1.0f ? d : 1.0f);
        const double st = std::sin(th);
        const float k1 = static_cast<float>(std::sin(th - t * th) / st);
        const float k2 = static_cast<float>(std::sin(t * th) / st);
        out = Quaternion(a.w * k1 + b.w * k2, a.x * k1 + b.x * k2, a.y * k1 + b.y * k2,
                         a.z * k1 + b.z * k2);
        return;
    }
    if (d < -0.9848f) {
        // For a negative dot product the blend runs from a towards -b, so t = 1 ends on -b, the
        // same rotation as b.
        approxNormalize(out, Quaternion(a.w - t * (a.w + b.w), a.x - t * (a.x + b.x),
                                        a.y - t * (a.y + b.y), a.z - t * (a.z + b.z)));
        return;
    }
    const double th = std::acos(-d < 1.0f ? -d : 1.0f);
    const double st = std::sin(th);
    const float k1 = static_cast<float>(std::sin(th - t * th) / st);
    const float k2 = static_cast<float>(std::sin(t * th) / st);
    out = Quaternion(a.w * k1 - b.w * k2, a.x * k1 - b.x * k2, a.y * k1 - b.y * k2,
                     a.z * k1 - b.z * k2);
}

float Quaternion::angleOfProduct(const Quaternion& a, const Quaternion& b) {
    // c is minus the w of a * b. Folding th into [0, pi/2] removes the sign: w = 0.5 gives th =
    // 120, folded to 60, and so 120 degrees.
    const float c = clampUnit(a.x * b.x + a.y * b.y + a.z * b.z - a.w * b.w);
    float th = std::acos(c);
    if (th > kPi * 0.5f) th = kPi - th;
    return 2.0f * th;
}

float Quaternion::cosAngleOfProduct(const Quaternion& a, const Quaternion& b) {
    const double c = a.x * b.x + a.y * b.y + a.z * b.z - a.w * b.w;
    // The double-angle formula cos(2x) = 2cos(x)^2 - 1 needs no acos, and squaring drops the sign
    // of c.
    return static_cast<float>(2.0 * c * c - 1.0);
}

namespace {

// The four 10-bit fields of the compact form: the axis's x, y and z, the angle.
struct CompactRotation {
    uint32_t field[4] = {};
    bool operator==(const CompactRotation&) const = default;
};

CompactRotation compactRotationOf(const Quaternion& q) {
    Vec3 axis;
    float angle;
    q.toAxisAngle(axis, angle);
    // Quantizing through a stream gives the same rounding as a real record; four 10-bit fields
    // take 40 bits, the 5 bytes flushed.
    MemoryStream scratch(8);
    scratch.writeQuantized(10, axis.x, -1.0f, 1.0f);
    scratch.writeQuantized(10, axis.y, -1.0f, 1.0f);
    scratch.writeQuantized(10, axis.z, -1.0f, 1.0f);
    scratch.writeQuantized(10, angle, 0.0f, kTwoPi);
    scratch.flushBits(5);
    scratch.rewind();
    CompactRotation c;
    if (scratch.loadBits(5))
        for (uint32_t& f : c.field) f = scratch.readBits(10);
    return c;
}

Quaternion rotationOfCompact(const CompactRotation& c) {
    MemoryStream scratch(8);
    for (uint32_t f : c.field) scratch.writeBits(f, 10);
    scratch.flushBits(5);
    scratch.rewind();
    Quaternion q;
    // Uses the real reader, so write tests exactly what a later read will produce.
    if (!q.read(scratch)) q = Quaternion::identity();
    return q;
}

// Rounds of settling the compact form; two suffice for every rotation the
// quaternion tests try, the rest is margin.
constexpr int kCompactSettleRounds = 8;

}  // namespace

void Quaternion::write(Stream& s) const {
    // The reader makes the axis of the fields a unit vector again, which can
    // move a field by a step: a rotation read and written again would not keep
    // its bytes. The fields written are those that read back to a rotation that
    // writes the same fields.
    CompactRotation c = compactRotationOf(*this);
    // Stops at the first form that reproduces itself; if the rounds run out, the last form is
    // written.
    for (int round = 0; round < kCompactSettleRounds; ++round) {
        const CompactRotation again = compactRotationOf(rotationOfCompact(c));
        if (again == c) break;
        c = again;
    }
    for (uint32_t f : c.field) s.writeBits(f, 10);
    s.flushBits(5);
}

bool Quaternion::read(Stream& s) {
    if (!s.loadBits(5)) return false;
    Vec3 axis;
    axis.x = s.readQuantized(10, -1.0f, 1.0f);
    axis.y = s.readQuantized(10, -1.0f, 1.0f);
    axis.z = s.readQuantized(10, -1.0f, 1.0f);
    const float angle = s.readQuantized(10, 0.0f, kTwoPi);
    // Quantized components seldom form a unit vector, and fromAxisAngle needs one. A zero angle or
    // axis is still a complete record, so it gives the identity and true.
    const float l = axis.length();
    if (angle == 0.0f || !(l > 0.0f)) {
        *this = identity();
        return true;
    }
    *this = fromAxisAngle(axis / l, angle);
    return true;
}
