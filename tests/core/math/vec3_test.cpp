/*
 * Checks vector maths against answers worked out by hand: angles, elevation, perpendiculars,
 * stepping toward a point, frame building, collinearity, packed directions and float lists. Tables
 * of inputs go through a method and are mostly compared within a small tolerance, while exact
 * comparison is kept for results that must not drift, such as the angle of parallel vectors or
 * landing on a target. Zero vectors, zero gaps and parallel axes have expected results of their
 * own, so a change to a fallback shows up here. The random perpendicular test seeds the C
 * generator itself.
 */
#include "core/math/vec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/io/stream.h"
#include "core/math_expect.h"

// A zero vector counts as parallel to everything here: angle 0 and cosine 1, which keeps the two
// methods consistent with each other.
TEST(Vec3Angles, AngleAndCosineCoverParallelOppositeAndZero) {
    struct Case {
        Vec3 a, b;
        float angle, cosine;
    } cases[] = {
        {Vec3(1, 2, 2), Vec3(2, 4, 4), 0.0f, 1.0f},
        {Vec3(1, 2, 2), Vec3(-1, -2, -2), kPi, -1.0f},
        {Vec3(0, 0, 0), Vec3(1, 0, 0), 0.0f, 1.0f},
        {Vec3(1, 0, 0), Vec3(0, 3, 0), kPi / 2, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_NEAR(c.a.angleTo(c.b), c.angle, 1e-6f);
        EXPECT_NEAR(c.a.cosAngleTo(c.b), c.cosine, 1e-6f);
    }
    // Parallel and opposite are exact, not merely close.
    EXPECT_EQ(Vec3(1, 2, 2).angleTo(Vec3(2, 4, 4)), 0.0f);
    // Exactness matters because the arc cosine is steep near its ends: a cosine only 6e-8 short of
    // 1 would already give an angle of about 0.00035, and one rounded past 1 would give NaN.
    EXPECT_EQ(Vec3(1, 2, 2).angleTo(Vec3(-1, -2, -2)), 3.1415927f);

    const float a[2] = {1, 0}, b[2] = {0, 2}, z[2] = {0, 0}, m[2] = {-3, 0};
    EXPECT_NEAR(angleBetween2d(a, b), kPi / 2, 1e-6f);
    EXPECT_EQ(angleBetween2d(a, m), 3.1415927f);
    EXPECT_EQ(angleBetween2d(a, z), 0.0f);
    EXPECT_EQ(cosAngleBetween2d(z, b), 1.0f);
    EXPECT_EQ(cosAngleBetween2d(a, m), -1.0f);
}

// Elevation is measured from the xy plane toward +z, so (1, 0, -1) lies at -pi/4. The zero vector
// is given 0.
TEST(Vec3Angles, ElevationAndElevationDifference) {
    struct Case {
        Vec3 v;
        float elevation;
    } cases[] = {
        {Vec3(0, 0, 0), 0.0f},
        {Vec3(0, 0, 1), kPi / 2},
        {Vec3(1, 0, -1), -kPi / 4},
        {Vec3(0, 0, -2), -kPi / 2},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.v.elevation(), c.elevation, 1e-6f) << c.v;
    // Crossing the horizon gives a small negative difference, not one near 2*pi.
    EXPECT_NEAR(Vec3(1, 0, 0.1f).elevationTo(Vec3(1, 0, -0.1f)), -0.1993f, 1e-4f);
    // The result is the argument's elevation minus this vector's own. atan(0.1) is about 0.0997,
    // so going from -0.0997 to 0.0997 gives 0.1993.
    EXPECT_NEAR(Vec3(1, 0, -0.1f).elevationTo(Vec3(1, 0, 0.1f)), 0.1993f, 1e-4f);
}

TEST(Vec3Perpendicular, FixedRulesAndTinyAxes) {
    // An axis with one zero component gets the unit vector along that component. With none zero,
    // the expected answer lies in the yz plane. In the last case 1e-30 squared is 1e-60, which a
    // float stores as 0, so a length taken from those squares would end in a division by zero.
    struct Case {
        Vec3 axis, expected;
    } cases[] = {
        {Vec3(0, 5, 5), Vec3(1, 0, 0)},
        {Vec3(3, 0, 4), Vec3(0, 1, 0)},
        {Vec3(3, 4, 0), Vec3(0, 0, 1)},
        {Vec3(1, 1, 1), Vec3(0, 0.70710677f, -0.70710677f)},
        // Squares of these components underflow in single precision.
        {Vec3(1, 1e-30f, 1e-30f), Vec3(0, 0.70710677f, -0.70710677f)},
    };
    for (const Case& c : cases) {
        Vec3 p;
        p.setPerpendicular(c.axis);
        EXPECT_TRUE(vecNear(p, c.expected, 1e-6f)) << "axis " << c.axis;
    }
}

TEST(Vec3Perpendicular, RandomPerpendicularOfUnitAxisIsUnitAndPerpendicular) {
    std::srand(7);
    for (int i = 0; i < 50; ++i) {
        Vec3 axis = randomVec(-1, 1);
        // The property is only checked for unit axes, so the random vector is scaled to length 1
        // first.
        axis /= axis.length();
        Vec3 p;
        p.setRandomPerpendicular(axis);
        EXPECT_NEAR(p.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(p.dot(axis), 0.0f, 1e-5f);
    }
}

TEST(Vec3MoveToward, StopsOnTargetMovesAwayAndNeverProducesNaN) {
    const Vec3 target(10, 0, 0);
    struct Case {
        Vec3 start;
        bool stop;
        float distance;
        Vec3 expected;
    } cases[] = {
        {Vec3(0, 0, 0), true, 3.0f, Vec3(3, 0, 0)},
        {Vec3(0, 0, 0), true, 25.0f, target},     // overshoot lands exactly on the target
        {Vec3(0, 0, 0), false, 25.0f, Vec3(25, 0, 0)},  // without the flag it passes
        {Vec3(0, 0, 0), true, -2.0f, Vec3(-2, 0, 0)},   // negative moves away
        {target, true, 5.0f, target},              // zero gap with the flag
        {target, false, 5.0f, target},             // zero gap without: stays, no NaN
    };
    for (const Case& c : cases) {
        Vec3 p = c.start;
        // The step is distance along the unit direction to the target: 3 of the 10 units gives (3,
        // 0, 0), and -2 gives (-2, 0, 0). A zero gap has no direction, so the point has to stay
        // put.
        p.moveToward(target, c.stop, c.distance);
        EXPECT_TRUE(finite(p));
        EXPECT_TRUE(vecNear(p, c.expected, 1e-5f)) << "start " << c.start << " d " << c.distance;
    }
    Vec3 p(0, 0, 0);
    p.moveToward(Vec3(0.3f, 0.7f, 0.1f), true, 100.0f);
    // Exact equality holds only if an overshoot takes over the target itself, since start plus
    // direction times length could differ in the last bit.
    EXPECT_EQ(p, Vec3(0.3f, 0.7f, 0.1f));
}

TEST(Vec3Frames, OrthonormalizeBuildsRightHandedFrameWithFallbacks) {
    Vec3 f(2, 0, 0), u(0.3f, 0, 5), s;
    // The up vector loses its part along forward, so (0.3, 0, 5) becomes (0, 0, 5) and then (0, 0,
    // 1). Side is forward cross up, which gives (0, -1, 0).
    orthonormalizeFrame(f, u, s);
    EXPECT_TRUE(vecNear(f, Vec3(1, 0, 0), 1e-6f));
    EXPECT_TRUE(vecNear(s, Vec3(0, -1, 0), 1e-6f));  // side points right of forward
    EXPECT_TRUE(vecNear(u, Vec3(0, 0, 1), 1e-6f));

    // First a zero forward, which falls back to +x, then a forward parallel to up, where the cross
    // product vanishes and side falls back to +x.
    struct Case {
        Vec3 forward, up, forwardOut, sideOut;
    } cases[] = {
        {Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, -1, 0)},
        {Vec3(0, 0, 3), Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        // Both vectors are rewritten in place, so each form starts from fresh copies of the table
        // entry.
        Vec3 fc = c.forward, uc = c.up, sc;
        orthonormalizeFrameClamped(fc, uc, &sc);
        EXPECT_TRUE(vecNear(fc, c.forwardOut, 1e-6f));
        EXPECT_TRUE(vecNear(sc, c.sideOut, 1e-6f));
        orthonormalizeFrameClamped(fc, uc, nullptr);  // side may be left out
        // The unclamped form takes the same fallbacks instead of dividing by zero.
        Vec3 fu = c.forward, uu = c.up, su;
        orthonormalizeFrame(fu, uu, su);
        EXPECT_TRUE(finite(fu) && finite(uu) && finite(su));
        EXPECT_TRUE(vecNear(fu, c.forwardOut, 1e-6f));
        EXPECT_TRUE(vecNear(su, c.sideOut, 1e-6f));
    }
}

TEST(Vec3Collinear, DistanceFromLineDecides) {
    const Vec3 p(0, 0, 0);
    EXPECT_TRUE(p.isCollinear(Vec3(5, 0, 0), Vec3(1, 0, 0)));
    EXPECT_TRUE(p.isCollinear(Vec3(0.5f, 0.0005f, 0), Vec3(1, 0, 0)));  // 2.5e-7 squared
    // An offset of 0.001 squares to 1e-6 and is refused, so the limit on squared distance lies
    // between 2.5e-7 and 1e-6.
    EXPECT_FALSE(p.isCollinear(Vec3(0.5f, 0.001f, 0), Vec3(1, 0, 0)));
    EXPECT_TRUE(p.isCollinear(Vec3(5, 5, 5), Vec3(0, 0, 0)));  // b on p
}

TEST(Vec3PackedDirection, FourBytesRoundTripWithinQuantisation) {
    const Vec3 cases[] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, -3), Vec3(1, -2, 2), Vec3(-0.2f, 0.5f, 0.8f)};
    for (const Vec3& v : cases) {
        MemoryStream s(16);
        v.writePackedDirection(s);
        EXPECT_EQ(s.size(), 4u);
        s.rewind();
        Vec3 r;
        ASSERT_TRUE(r.readPackedDirection(s));
        // Length is not kept, so the result is compared with the normalised input: (0, 0, -3)
        // comes back as about (0, 0, -1). The tolerance is about 0.002 per component.
        EXPECT_TRUE(vecNear(r, v.normalizedClamped(), 2.0f / 1023.0f)) << v;
    }
}

TEST(Vec3List, FromFloatsDropsTrailingValuesAndOldElements) {
    std::vector<Vec3> out = {Vec3(9, 9, 9), Vec3(9, 9, 9), Vec3(9, 9, 9)};
    vec3ListFromFloats(std::vector<float>{1, 2, 3, 4, 5, 6, 7}, out);
    // Seven floats make two vectors and the 7 is dropped. The list starts with three elements, so
    // both leftovers and a missing clear would show in the size.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], Vec3(1, 2, 3));
    EXPECT_EQ(out[1], Vec3(4, 5, 6));
    vec3ListFromFloats(std::vector<float>{1, 2}, out);
    EXPECT_TRUE(out.empty());
}
