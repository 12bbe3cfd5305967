/*
 * Pins down the rotation conventions of the quaternion class and checks that its conversions,
 * interpolation and five-byte stream form agree with them. Most tests rotate a vector and compare
 * where it lands, so the sign of a quaternion does not matter; where the sign or the exact value
 * counts, components are compared directly. Euler angles turn counter-clockwise and axis-angle
 * clockwise, and a product applies its first factor first. Vectors and matrices act as independent
 * witnesses for the same rotation, and random inputs are seeded in each test that draws them.
 */
#include "core/math/quaternion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#include <cstdlib>

#include "core/math/matrix.h"
#include "core/io/stream.h"
#include "core/math_expect.h"

namespace {
// A quaternion and its negation are the same rotation, hence the absolute value of the dot
// product. The dot product of unit quaternions is the cosine of half the angle between the
// rotations, so the tolerance is not in radians: 1e-6 still accepts about 0.0028 rad.
bool sameRotation(const Quaternion& a, const Quaternion& b, float tol) {
    const float d = std::fabs(a.dot(b));
    return std::fabs(d - 1.0f) <= tol;
}
}  // namespace

TEST(QuaternionConvention, EulerAxisAngleAndElevationTurnTheDocumentedWay) {
    const float h = kPi / 2;
    struct Case {
        const char* name;
        Quaternion q;
        Vec3 in, out;
    } cases[] = {
        {"heading turns +x toward +y", Quaternion::fromEulerAngles(0, 0, h), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {"axis-angle turns clockwise", Quaternion::fromAxisAngle(Vec3(0, 0, 1), h), Vec3(1, 0, 0), Vec3(0, -1, 0)},
        {"axis-angle 30 degrees", Quaternion::fromAxisAngle(Vec3(0, 0, 1), kPi / 6), Vec3(1, 0, 0),
         Vec3(0.8660254f, -0.5f, 0)},
        {"euler about x", Quaternion::fromEulerAngles(h, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {"euler about y", Quaternion::fromEulerAngles(0, h, 0), Vec3(0, 0, 1), Vec3(1, 0, 0)},
        // x first, then y, then z about the fixed axes: y -> z (about x), z -> x (about y), x -> y (about z).
        {"euler order", Quaternion::fromEulerAngles(h, h, h), Vec3(0, 1, 0), Vec3(0, 1, 0)},
    };
    // Rotating a vector tests the meaning of each constructor rather than its stored components,
    // so the sense of the turn is checked as well as its size.
    for (const Case& c : cases) {
        EXPECT_TRUE(vecNear(c.in.rotatedBy(c.q), c.out, 1e-6f)) << c.name;
    }
    // Euler (0, 0, c) is the axis-angle rotation about z by -c.
    EXPECT_TRUE(sameRotation(Quaternion::fromEulerAngles(0, 0, 0.7f),
                             Quaternion::fromAxisAngle(Vec3(0, 0, 1), -0.7f), 1e-6f));

    Quaternion q;
    // The rotation is only written to q; the vector itself is not turned by this call. A rise of
    // 30 degrees takes +x to (cos 30, 0, sin 30) = (0.866, 0, 0.5).
    Vec3(1, 0, 0).elevationRotation(q, kPi / 6);
    EXPECT_TRUE(vecNear(Vec3(1, 0, 0).rotatedBy(q), Vec3(0.8660254f, 0, 0.5f), 1e-6f));
    Vec3 up(0, 0, 1);
    up.elevationRotation(q, 0.4f);  // near-vertical: axis (0, -1, 0), turns toward +x
    // A straight-up vector has no horizontal heading to take an axis from, so a fixed axis is
    // expected. The component is the sine of half the angle, 0.4 / 2 = 0.2.
    EXPECT_NEAR(q.y, -std::sin(0.2f), 1e-6f);
    // This variant turns the vector in place. A positive x afterwards confirms the side to which
    // it tilts.
    up.rotateElevation(0.4f);
    EXPECT_GT(up.x, 0.0f);
}

TEST(QuaternionComposition, ProductAppliesFirstThenSecondAndMatchesMatrix) {
    std::srand(11);
    for (int i = 0; i < 100; ++i) {
        const Quaternion a = randomRotation(), b = randomRotation();
        const Vec3 v = randomVec(-5, 5);
        Quaternion ab;
        Quaternion::multiply(ab, a, b);
        // The product must act like a followed by b. Random rotations do not commute in general,
        // so swapped factors would show up here.
        EXPECT_TRUE(vecNear(v.rotatedBy(ab), v.rotatedBy(a).rotatedBy(b), 1e-4f));
        Matrix4x3 m;
        m.setRotation(a);
        // Ties the matrix and quaternion conventions together: both forms of the same rotation
        // must move a vector alike.
        EXPECT_TRUE(vecNear(m.transformDirection(v), v.rotatedBy(a), 1e-4f));
        // The matrix of a rotation gives the rotation back (same or negated).
        EXPECT_TRUE(sameRotation(Quaternion::fromMatrix(m, true), a, 1e-5f)) << a;
    }
    // Half turns exercise the branch for a non-positive trace.
    const Vec3 axes[] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0.6f, 0, 0.8f)};
    // A half turn has trace 1 + 2 * cos(pi) = -1. The three main axes each make a different
    // diagonal entry the largest, and (0.6, 0, 0.8) adds a mixed axis with diagonal -0.28, -1,
    // 0.28.
    for (const Vec3& ax : axes) {
        const Quaternion q = Quaternion::fromAxisAngle(ax, kPi);
        Matrix4x3 m;
        m.setRotation(q);
        EXPECT_TRUE(sameRotation(Quaternion::fromMatrix(m, true), q, 1e-5f)) << ax;
    }
}

TEST(QuaternionFromTwoVectors, TakesFromOntoToIncludingDegenerateCases) {
    // Opposite vectors leave the axis open, as any perpendicular one would do. The exact
    // comparison fixes the choice for this input: w = 0 and the axis along y, a half turn.
    EXPECT_EQ(Quaternion::fromTwoVectors(Vec3(1, 0, 0), Vec3(-1, 0, 0)), Quaternion(0, 0, 1, 0));
    // Only directions count: the lengths 2 and 5 differ, yet the result is exactly the identity.
    EXPECT_EQ(Quaternion::fromTwoVectors(Vec3(0, 2, 0), Vec3(0, 5, 0)), Quaternion::identity());
    // A zero vector has no direction: the identity, not NaN.
    EXPECT_EQ(Quaternion::fromTwoVectors(Vec3(0, 0, 0), Vec3(1, 0, 0)), Quaternion::identity());
    EXPECT_EQ(Quaternion::fromTwoVectors(Vec3(1, 0, 0), Vec3(0, 0, 0)), Quaternion::identity());
    // The last two pairs are almost opposite, where the rotation axis is poorly determined and
    // rounding weighs most.
    const Vec3 pairs[][2] = {
        {Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(1, 2, 3), Vec3(-3, 0.5f, 1)},
        {Vec3(0, 0, 1), Vec3(0.1f, 0, -1)},
        {Vec3(1, 1, 1), Vec3(-1, -1, -1.001f)},
    };
    for (const auto& p : pairs) {
        const Quaternion q = Quaternion::fromTwoVectors(p[0], p[1]);
        // A rotation keeps lengths, so both vectors are brought to unit length before they are
        // compared.
        const Vec3 r = (p[0] / p[0].length()).rotatedBy(q);
        EXPECT_TRUE(vecNear(r, p[1] / p[1].length(), 3e-3f)) << p[0] << " -> " << p[1];
    }
}

TEST(QuaternionFromTwoFrames, AlignsDirectionAndUp) {
    struct Case {
        Vec3 fromDir, fromUp, toDir, toUp;
    } cases[] = {
        {Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(-1, 0, 0)},
        {Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 0, -1)},  // twist by a half turn
        {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0.6f, 0.8f, 0), Vec3(0, 0, 1)},
    };
    // In each case the up vector is perpendicular to the direction, both before and after. A
    // single rotation can therefore meet both targets exactly.
    for (const Case& c : cases) {
        const Quaternion q = Quaternion::fromTwoFrames(c.fromDir, c.fromUp, c.toDir, c.toUp);
        EXPECT_TRUE(vecNear(c.fromDir.rotatedBy(q), c.toDir, 1e-4f)) << c.toDir;
        // Matching the direction alone leaves the twist around it free, and this check fixes it.
        // In the third case the direction does not change at all, so only the up vector can reveal
        // a missing half turn.
        EXPECT_TRUE(vecNear(c.fromUp.rotatedBy(q), c.toUp, 1e-4f)) << c.toUp;
    }
}

TEST(QuaternionAxisAngle, IdentityAndPowers) {
    // The outputs start with values no result would have, so the checks below prove that the
    // identity writes both of them. With no turn there is no natural axis, and (1, 0, 0) with
    // angle 0 is expected.
    Vec3 axis(5, 5, 5);
    float angle = 9;
    Quaternion::identity().toAxisAngle(axis, angle);
    EXPECT_EQ(axis, Vec3(1, 0, 0));
    EXPECT_EQ(angle, 0.0f);

    const Quaternion q = Quaternion::fromAxisAngle(Vec3(0, 0.6f, 0.8f), 1.2f);
    q.toAxisAngle(axis, angle);
    EXPECT_TRUE(vecNear(axis, Vec3(0, 0.6f, 0.8f), 1e-5f));
    EXPECT_NEAR(angle, 1.2f, 1e-5f);

    Quaternion half = q;
    // A power scales the rotation angle and keeps the axis: 1.2 rad to the power 0.5 is 0.6 rad.
    half.power(true, 0.5f);
    EXPECT_TRUE(sameRotation(half, Quaternion::fromAxisAngle(Vec3(0, 0.6f, 0.8f), 0.6f), 1e-6f));
    Quaternion id;
    id.power(true, 0.3f);
    EXPECT_EQ(id, Quaternion::identity());
    Quaternion nearNull(1.5f, 0, 0, 0);  // w out of range is clamped and stored
    nearNull.power(false, 0.3f);
    // The exact comparison shows that w itself was changed from 1.5 to 1, not merely limited
    // inside the calculation.
    EXPECT_EQ(nearNull, Quaternion(1, 0, 0, 0));

    std::srand(3);
    for (int i = 0; i < 20; ++i) {
        Quaternion r;
        r.setRandom();
        EXPECT_NEAR(r.length(), 1.0f, 1e-5f);
        // A NaN fails every ordered comparison, so it would be caught here. For a unit quaternion
        // x * w lies within -0.5 to 0.5, so the sum stays above 0.57.
        EXPECT_GE(r.x * r.w * std::sin(1.0f) + 1.0f, 0.0f);  // finite
    }
}

TEST(QuaternionSlerp, EndpointsShortWayAndNearlyEqualInputs) {
    const Quaternion a = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.2f);
    const Quaternion b = Quaternion::fromAxisAngle(Vec3(1, 0, 0), 1.5f);
    // The same rotation as b with all signs flipped. Its dot product with a is negative, so
    // interpolating toward it directly would take the long way round.
    const Quaternion nb(-b.w, -b.x, -b.y, -b.z);
    Quaternion out;
    struct Case {
        Quaternion b;
        float t;
        Quaternion expected;
    } cases[] = {
        {b, 0.0f, a}, {b, 1.0f, b}, {nb, 0.0f, a}, {nb, 1.0f, b},  // -b gives the short way, ending at b
    };
    for (const Case& c : cases) {
        // Components are compared here instead of rotations, because the sign is the point: at t =
        // 1 the input nb must come out as b, which a comparison by rotation could not tell from
        // nb.
        Quaternion::slerp(out, a, c.b, c.t);
        EXPECT_NEAR(out.w, c.expected.w, 1e-5f);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f);
    }
    // Halfway about one axis is the half angle.
    Quaternion::slerp(out, Quaternion::identity(), Quaternion::fromAxisAngle(Vec3(0, 1, 0), 1.0f), 0.5f);
    EXPECT_TRUE(sameRotation(out, Quaternion::fromAxisAngle(Vec3(0, 1, 0), 0.5f), 1e-6f));
    // Nearly equal inputs blend linearly and stay (almost) unit length.
    const Quaternion c = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.25f);
    Quaternion::slerp(out, a, c, 0.5f);
    // Linear blending cuts across the arc and shortens the result slightly, so the length is only
    // required to be near 1.
    EXPECT_NEAR(out.length(), 1.0f, 1e-4f);
    EXPECT_TRUE(sameRotation(out, Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.225f), 2e-4f));
}

TEST(QuaternionAngleOfProduct, RotationAngleOfTheProduct) {
    const Quaternion a = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.5f);
    const Quaternion b = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.7f);
    // Turns about the same axis add up: 0.5 + 0.7 = 1.2.
    EXPECT_NEAR(Quaternion::angleOfProduct(a, b), 1.2f, 1e-5f);
    // This is the cosine of the full angle, not of the half angle that the product's w holds: w is
    // cos(0.6), and 2 * w * w - 1 gives cos(1.2).
    EXPECT_NEAR(Quaternion::cosAngleOfProduct(a, b), std::cos(1.2f), 1e-5f);
    // The tolerance is wider because an angle near 0 reacts strongly to rounding in its cosine: an
    // error of 1e-7 there already means about 4.5e-4 rad.
    EXPECT_NEAR(Quaternion::angleOfProduct(a, a.conjugate()), 0.0f, 1e-3f);
    // Beyond a half turn the angle folds back into [0, pi].
    const Quaternion c = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 2.0f);
    // Two turns of 2 rad make 4 rad, more than pi, so the angle is reported the other way round: 2
    // * pi - 4, about 2.28.
    EXPECT_NEAR(Quaternion::angleOfProduct(c, c), kTwoPi - 4.0f, 1e-5f);
}

TEST(QuaternionStream, FiveBytesQuantisedAndIdentityExact) {
    {
        MemoryStream s(16);
        Quaternion::identity().write(s);
        EXPECT_EQ(s.size(), 5u);
        s.rewind();
        // Starts away from the identity, so the comparison shows that reading replaced all four
        // components.
        Quaternion r(0.3f, 0.3f, 0.3f, 0.3f);
        ASSERT_TRUE(r.read(s));
        // Exact equality: the identity must survive the reduced precision of five bytes without
        // any error.
        EXPECT_EQ(r, Quaternion::identity());
    }
    std::srand(5);
    for (int i = 0; i < 30; ++i) {
        const Quaternion q = randomRotation();
        MemoryStream s(16);
        q.write(s);
        s.rewind();
        Quaternion r;
        ASSERT_TRUE(r.read(s));
        EXPECT_NEAR(r.length(), 1.0f, 1e-5f);
        const Vec3 v(0.3f, -0.5f, 0.8f);
        // Quantisation loses precision, so the vector may land up to 0.01 away. The length check
        // above is much tighter, because reading must still yield a unit quaternion.
        EXPECT_TRUE(vecNear(v.rotatedBy(r), v.rotatedBy(q), 0.01f)) << q;
    }
}

// The reader makes the axis a unit vector again; a rotation read and written
// again must still write the same five bytes (a journal record's copy must
// equal the record).
TEST(QuaternionStream, ReadAndWrittenAgainKeepsItsBytes) {
    std::vector<std::array<uint8_t, 5>> inputs = {
        {0x25, 0xeb, 0x8c, 0x48, 0xff}, {0x89, 0xcb, 0x85, 0x4f, 0xc0}, {0xfd, 0x2b, 0x93, 0x4f, 0x46},
        {0xa9, 0xc7, 0x45, 0xc6, 0x17}, {0x01, 0x59, 0x26, 0xfa, 0x8c}, {0x3b, 0x7c, 0xb8, 0xd1, 0x88},
    };
    std::srand(11);
    for (int i = 0; i < 4000; ++i) {
        std::array<uint8_t, 5> b;
        // All byte patterns are allowed, not just those the writer produces, and reading has to
        // succeed for each of them.
        for (uint8_t& v : b) v = uint8_t(std::rand());
        inputs.push_back(b);
    }
    for (const auto& b : inputs) {
        MemoryStream in(8);
        in.write(b.data(), 5);
        in.rewind();
        Quaternion q;
        ASSERT_TRUE(q.read(in));
        MemoryStream first(8);
        q.write(first);
        first.rewind();
        Quaternion back;
        ASSERT_TRUE(back.read(first));
        MemoryStream second(8);
        back.write(second);
        ASSERT_EQ(second.size(), 5u);
        // The input is not compared, since the first write may choose other bytes for the same
        // rotation. From then on the bytes must be stable, so the first write is compared with the
        // second.
        EXPECT_EQ(std::memcmp(first.data(), second.data(), 5), 0)
            << int(b[0]) << " " << int(b[1]) << " " << int(b[2]) << " " << int(b[3]) << " " << int(b[4]);
    }
}

TEST(Vec3DeflectRandomly, TurnsByTheAngleAndKeepsLength) {
    std::srand(9);
    const Vec3 cases[] = {Vec3(3, 0, 0), Vec3(0, 0, 2), Vec3(1, -2, 0.5f), Vec3(0, 0, 0)};
    for (const Vec3& c : cases) {
        Vec3 v = c;
        Quaternion q;
        // Turns v in place by the angle and reports the rotation used through q.
        v.deflectRandomly(&q, 0.3f);
        EXPECT_NEAR(v.length(), c.length(), 1e-5f);
        // A zero vector has no direction to measure an angle from. Only its length, still 0, and
        // the reported rotation are checked.
        if (!c.isZero()) {
            EXPECT_NEAR(v.angleTo(c), 0.3f, 1e-4f);
        }
        // The w component is the cosine of half the angle, 0.3 / 2 = 0.15, and this is expected
        // for the zero vector too.
        EXPECT_NEAR(q.w, std::cos(0.15f), 1e-6f);
        // The rotation output is optional, so a null pointer must be accepted.
        v.deflectRandomly(nullptr, 0.1f);
    }
}
