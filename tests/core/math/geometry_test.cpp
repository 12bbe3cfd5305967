/*
 * Checks planes, triangles, spheres, capsules and boxes against points and lines, and the clipping
 * of polygons to boxes. A Line is an origin plus a direction whose length matters: a segment ends
 * at origin + direction, a ray runs on from the origin, and a line extends both ways. The clipping
 * tests fill the input arrays of a record, call a clip function, and read back a corner count with
 * positions and texture coordinates. Most comparisons allow a small tolerance, because the results
 * come from rounded float arithmetic.
 */
#include "core/math/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/math/matrix.h"
#include "core/math_expect.h"

TEST(PlaneConstruction, FromPointsAndNormal) {
    Plane p;
    // Three collinear points, or a repeated corner as in the next case, span no plane and are
    // refused.
    EXPECT_FALSE(p.setFromPoints(Vec3(0, 0, 0), Vec3(1, 1, 1), Vec3(2, 2, 2)));
    EXPECT_FALSE(p.setFromPoints(Vec3(1, 0, 0), Vec3(3, 0, 0), Vec3(1, 0, 0)));
    ASSERT_TRUE(p.setFromPoints(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)));
    EXPECT_TRUE(vecNear(p.normal, Vec3(0, 0, 1), 1e-6f));
    EXPECT_EQ(p.d, 0.0f);
    ASSERT_TRUE(p.setFromPoints(Vec3(0, 0, 2), Vec3(1, 0, 2), Vec3(0, 1, 2)));
    // A plane holds the points with dot(normal, p) + d = 0, so z = 2 with an upward normal has d =
    // -2.
    EXPECT_NEAR(p.d, -2.0f, 1e-6f);
    // A zero normal cannot be scaled to unit length. It falls back to the x axis, and the given d
    // of 5 is dropped as well.
    p.setFromNormal(Vec3(0, 0, 0), 5);
    EXPECT_EQ(p.normal, Vec3(1, 0, 0));
    EXPECT_EQ(p.d, 0.0f);
    // The normal has length 5, and d is divided by it too: 10 / 5 = 2. Scaling only the normal
    // would move the plane.
    p.setFromNormal(Vec3(0, 3, 4), 10);
    EXPECT_TRUE(vecNear(p.normal, Vec3(0, 0.6f, 0.8f), 1e-6f));
    EXPECT_NEAR(p.d, 2.0f, 1e-6f);
}

TEST(PlaneIntersect, LinesRaysSegmentsAndFront) {
    const Plane z(Vec3(0, 0, 1), 0);
    Vec3 out;
    // 99 marks a t that was not written. The line, ray and segment tests store t even on a miss,
    // as in the segment that stops short with t = 2, while the front test leaves it alone when the
    // line comes from behind.
    float t = 99;
    enum Kind { kLine, kRay, kSegment, kFront };
    struct Case {
        const char* name;
        Kind kind;
        Line l;
        bool hit;
        float t;
    } cases[] = {
        {"segment ending on plane", kSegment, Line(Vec3(0, 0, 2), Vec3(0, 0, -2)), true, 1.0f},
        {"segment stopping short", kSegment, Line(Vec3(0, 0, 2), Vec3(0, 0, -1)), false, 2.0f},
        {"ray with plane behind", kRay, Line(Vec3(0, 0, 2), Vec3(0, 0, 1)), false, -2.0f},
        {"ray ahead", kRay, Line(Vec3(0, 0, 2), Vec3(1, 0, -1)), true, 2.0f},
        {"line behind origin", kLine, Line(Vec3(0, 0, 2), Vec3(0, 0, 4)), true, -0.5f},
        {"line in plane", kLine, Line(Vec3(3, 0, 0), Vec3(1, 0, 0)), true, 0.0f},
        {"parallel line off plane", kLine, Line(Vec3(3, 0, 1), Vec3(1, 0, 0)), false, -1.0f},
        {"front: coming down", kFront, Line(Vec3(0, 0, 2), Vec3(0, 0, -4)), true, 0.5f},
        {"front: going up from below", kFront, Line(Vec3(0, 0, -2), Vec3(0, 0, 4)), false, 99.0f},
        {"front: line in plane", kFront, Line(Vec3(3, 0, 0), Vec3(-1, 0, 0)), true, 0.0f},
    };
    // t is a fraction of the direction, not a distance: from z = 2 with direction -4 the plane is
    // met at 0.5. The end t = 1 still counts for a segment, and a line lying in the plane hits at
    // its own origin with t = 0.
    for (const Case& c : cases) {
        t = 99;
        bool hit = false;
        switch (c.kind) {
            case kLine: hit = z.intersectLine(c.l, out, &t); break;
            case kRay: hit = z.intersectRay(c.l, out, &t); break;
            case kSegment: hit = z.intersectSegment(c.l, out, &t); break;
            case kFront: hit = z.intersectLineFromFront(c.l, out, &t); break;
        }
        EXPECT_EQ(hit, c.hit) << c.name;
        EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
        if (hit) {
            EXPECT_NEAR(out.z, 0.0f, 1e-6f) << c.name;
        }
    }
    EXPECT_TRUE(z.intersectSegment(Line(Vec3(0, 0, 2), Vec3(0, 0, -2)), out, nullptr));  // t may be null
}

TEST(PlaneIntersect, PlanesLinesAndThreePlanes) {
    Plane a, b, c;
    // The three planes are x = 1, y = 2 and z = 3, since d is the negated offset along the normal.
    a.setFromNormal(Vec3(1, 0, 0), -1);
    b.setFromNormal(Vec3(0, 1, 0), -2);
    c.setFromNormal(Vec3(0, 0, 1), -3);
    Line l;
    ASSERT_TRUE(a.intersectPlane(b, l));
    // Several parameters are tried, because a right origin with a wrong direction would pass at 0
    // alone.
    for (float s : {-3.0f, 0.0f, 2.5f}) {
        EXPECT_TRUE(intersects(l.pointAt(s), a));
        EXPECT_TRUE(intersects(l.pointAt(s), b));
    }
    Plane tilted;
    tilted.setFromNormal(Vec3(1, 2, 3), -4);
    ASSERT_TRUE(tilted.intersectPlane(c, l));
    EXPECT_LE(std::fabs(tilted.signedDistance(l.pointAt(7))), 1e-5f);
    EXPECT_LE(std::fabs(c.signedDistance(l.pointAt(7))), 1e-5f);
    // The same plane: a line in it. Opposite normals with equal d: none.
    ASSERT_TRUE(tilted.intersectPlane(tilted, l));
    EXPECT_LE(std::fabs(tilted.signedDistance(l.pointAt(3))), 1e-5f);
    // These planes are x = 1 and x = -1: parallel and apart, so they share no line.
    EXPECT_FALSE(a.intersectPlane(Plane(Vec3(1, 0, 0), 1), l));

    Vec3 p;
    ASSERT_TRUE(intersectThreePlanes(a, b, c, p));
    EXPECT_TRUE(vecNear(p, Vec3(1, 2, 3), 1e-5f));
    // A repeated plane leaves a whole line in common instead of one point. The call fails and sets
    // p to zero, so the earlier answer does not linger.
    EXPECT_FALSE(intersectThreePlanes(a, a, c, p));
    EXPECT_EQ(p, Vec3(0, 0, 0));

    // anyLine and pointAt stay in the plane for each choice of free axes.
    const Plane planes[] = {Plane(Vec3(0.6f, 0, 0.8f), -2), Plane(Vec3(0, 1, 0), 3), Plane(Vec3(0, 0, -1), 1)};
    for (const Plane& pl : planes) {
        pl.anyLine(l);
        EXPECT_LE(std::fabs(pl.signedDistance(l.pointAt(0))), 1e-5f);
        // Parameter 4 tests the direction as well as the origin.
        EXPECT_LE(std::fabs(pl.signedDistance(l.pointAt(4))), 1e-5f);
        EXPECT_LE(std::fabs(pl.signedDistance(pl.pointAt(1.5f, -2))), 1e-5f);
    }
    // A zero normal gives finite answers rather than NaN.
    const Plane zero(Vec3(0, 0, 0), 1);
    zero.anyLine(l);
    EXPECT_TRUE(finite(l.origin) && finite(l.direction));
    EXPECT_TRUE(finite(zero.pointAt(1, 2)));
}

TEST(PlaneClipSegment, KeepsThePartInFront) {
    // With this plane, in front means z >= 0. The result is not a visibility flag: a segment
    // wholly in front returns false and stays as it was, while one cut at the plane returns true.
    const Plane z(Vec3(0, 0, 1), 0);
    struct Case {
        const char* name;
        Line in;
        bool result;
        Line out;
    } cases[] = {
        {"crossing upward", Line(Vec3(0, 0, -2), Vec3(0, 0, 4)), true, Line(Vec3(0, 0, 0), Vec3(0, 0, 2))},
        {"crossing downward", Line(Vec3(0, 0, 2), Vec3(0, 0, -4)), true, Line(Vec3(0, 0, 2), Vec3(0, 0, -2))},
        {"wholly in front", Line(Vec3(0, 0, 1), Vec3(0, 0, 4)), false, Line(Vec3(0, 0, 1), Vec3(0, 0, 4))},
        {"in the plane", Line(Vec3(1, 0, 0), Vec3(3, 0, 0)), true, Line(Vec3(1, 0, 0), Vec3(0, 0, 0))},
        {"in the plane, just behind", Line(Vec3(1, 0, -1e-7f), Vec3(3, 0, 0)), true,
         Line(Vec3(1, 0, -1e-7f), Vec3(3, 0, 0))},
    };
    // Crossing upward from z = -2 by 4, the plane is met halfway: the origin moves to z = 0 and
    // the direction shrinks to the remaining 2. Crossing downward keeps the origin and shortens
    // only the direction. A segment in the plane collapses to its start point.
    for (const Case& c : cases) {
        // clipSegment edits its argument, so the case is copied to keep the input intact.
        Line s = c.in;
        EXPECT_EQ(z.clipSegment(s), c.result) << c.name;
        EXPECT_TRUE(vecNear(s.origin, c.out.origin, 1e-6f)) << c.name;
        EXPECT_TRUE(vecNear(s.direction, c.out.direction, 1e-6f)) << c.name;
    }
}

TEST(PlaneTransform, MovesWithTheMatrix) {
    Plane p(Vec3(0, 0, 1), -1);  // z = 1
    Matrix4x3 m;
    m.setRotationTranslation(Quaternion::fromEulerAngles(kPi / 2, 0, 0), Vec3(0, 0, 5));
    p.transform(m);
    // z = 1 turned about x (y -> z, z -> -y) is y = -1, then moved up by 5 (no effect on y).
    EXPECT_TRUE(vecNear(p.normal, Vec3(0, -1, 0), 1e-6f));
    // The plane y = -1 leaves x and z free, so 4 and 9 must not affect the distance.
    EXPECT_NEAR(p.signedDistance(Vec3(4, -1, 9)), 0.0f, 1e-5f);
}

TEST(Triangles, PointInTriangleAndLineHits) {
    const Vec3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct PointCase {
        Vec3 p;
        bool inside;
    } points[] = {
        {a, true}, {b, true}, {Vec3(1, 1, 0), true},  // vertex and edge
        {Vec3(0.5f, 0.5f, 7), true},                    // a prism test: height does not matter
        {Vec3(1.01f, 1.01f, 0), false}, {Vec3(-0.01f, 1, 0), false},
    };
    // The slanted edge is x + y = 2. (1, 1) lies on it and counts as inside, while 1.01 + 1.01 =
    // 2.02 is just past it.
    for (const PointCase& pc : points) EXPECT_EQ(pointInTriangle(pc.p, a, b, c), pc.inside) << pc.p;
    EXPECT_FALSE(pointInTriangle(a, a, a, c));                         // two equal corners
    // The point lies on the line through all three corners, yet a triangle without area contains
    // nothing.
    EXPECT_FALSE(pointInTriangle(Vec3(1, 0, 0), a, b, Vec3(4, 0, 0)));  // collinear

    enum Kind { kLine, kRay, kSegment };
    struct Case {
        const char* name;
        Kind kind;
        Line l;
        bool hit;
    } cases[] = {
        {"segment through", kSegment, Line(Vec3(0.5f, 0.5f, 1), Vec3(0, 0, -2)), true},
        {"segment short", kSegment, Line(Vec3(0.5f, 0.5f, 1), Vec3(0, 0, -0.5f)), false},
        {"ray away", kRay, Line(Vec3(0.5f, 0.5f, 1), Vec3(0, 0, 1)), false},
        {"line away", kLine, Line(Vec3(0.5f, 0.5f, 1), Vec3(0, 0, 1)), true},
        {"segment outside triangle", kSegment, Line(Vec3(1.5f, 1.5f, 1), Vec3(0, 0, -2)), false},
        {"segment in plane", kSegment, Line(Vec3(0.5f, 0.5f, 0), Vec3(1, 0, 0)), true},
    };
    // The same downward path is a hit or a miss depending on its kind: with direction -0.5 the
    // segment ends at z = 0.5, above the triangle. Pointing upward, the ray misses, but the line
    // reaches back and hits.
    for (const Case& cs : cases) {
        Vec3 out;
        bool hit = cs.kind == kLine      ? intersectLineTriangle(cs.l, a, b, c, out)
                   : cs.kind == kRay     ? intersectRayTriangle(cs.l, a, b, c, out)
                                         : intersectSegmentTriangle(cs.l, a, b, c, out);
        EXPECT_EQ(hit, cs.hit) << cs.name;
        if (hit) {
            EXPECT_NEAR(out.z, 0.0f, 1e-6f) << cs.name;
        }
    }
}

TEST(SphereIntersect, FirstPointOfLinesRaysAndSegments) {
    const Sphere s(Vec3(0, 0, 0), 1);
    Vec3 out;
    EXPECT_TRUE(s.intersectSegment(Line(Vec3(-3, 0, 0), Vec3(6, 0, 0)), out));
    EXPECT_TRUE(vecNear(out, Vec3(-1, 0, 0), 1e-6f));
    // The segment ends at x = -1.1, short of the surface at -1.
    EXPECT_FALSE(s.intersectSegment(Line(Vec3(-3, 0, 0), Vec3(1.9f, 0, 0)), out));  // ends before
    EXPECT_TRUE(s.intersectRay(Line(Vec3(0.2f, 0, 0), Vec3(1, 0, 0)), out));          // from inside
    // A ray starting inside reports its own origin, not the point where it leaves the sphere.
    EXPECT_EQ(out, Vec3(0.2f, 0, 0));
    EXPECT_FALSE(s.intersectRay(Line(Vec3(3, 0, 0), Vec3(1, 0, 0)), out));  // sphere behind
    EXPECT_TRUE(s.intersectLine(Line(Vec3(3, 0, 0), Vec3(1, 0, 0)), out));  // the line does not care
    // The first point is taken along the direction, even behind the origin: from x = 3 heading for
    // +x, the line enters at -1, which is t = -4.
    EXPECT_TRUE(vecNear(out, Vec3(-1, 0, 0), 1e-6f));
    EXPECT_FALSE(s.intersectLine(Line(Vec3(3, 1.1f, 0), Vec3(1, 0, 0)), out));
    // A line without direction is its origin: no division by zero.
    EXPECT_TRUE(s.intersectSegment(Line(Vec3(0.5f, 0, 0), Vec3(0, 0, 0)), out));
    EXPECT_TRUE(finite(out));
    // The same directionless line outside the sphere has to miss.
    EXPECT_FALSE(s.intersectLine(Line(Vec3(5, 0, 0), Vec3(0, 0, 0)), out));
}

TEST(CapsuleSegment, DistanceTestAndFirstHit) {
    const Capsule c(Vec3(0, 0, 0), Vec3(4, 0, 0), 1);
    // Distances are measured to the surface and stop at zero inside, so a point on the core gives
    // 0 rather than -1.
    EXPECT_EQ(c.distanceTo(Vec3(2, 0, 0)), 0.0f);
    EXPECT_NEAR(c.distanceTo(Vec3(2, 3, 0)), 2.0f, 1e-6f);
    EXPECT_NEAR(c.distanceTo(Vec3(-3, 0, 0)), 2.0f, 1e-6f);
    // Beyond the end the nearest core point is (4, 0, 0). The offset (3, 0, 4) has length 5, less
    // the radius of 1.
    EXPECT_NEAR(c.distanceTo(Vec3(7, 0, 4)), 4.0f, 1e-6f);

    EXPECT_TRUE(c.intersectsSegment(Line(Vec3(2, 5, 0.9f), Vec3(0, -10, 0))));
    // This segment stops at y = 2, about 2.19 from the core. The one above passes at 0.9, within
    // the radius.
    EXPECT_FALSE(c.intersectsSegment(Line(Vec3(2, 5, 0.9f), Vec3(0, -3, 0))));

    struct Case {
        const char* name;
        Line seg;
        bool hit;
        Vec3 at;
    } cases[] = {
        {"side from above", Line(Vec3(2, 0, 5), Vec3(0, 0, -10)), true, Vec3(2, 0, 1)},
        {"start cap", Line(Vec3(-5, 0, 0), Vec3(10, 0, 0)), true, Vec3(-1, 0, 0)},
        {"end cap", Line(Vec3(9, 0, 0), Vec3(-10, 0, 0)), true, Vec3(5, 0, 0)},
        {"starts inside", Line(Vec3(1, 0.5f, 0), Vec3(0, 0, 9)), true, Vec3(1, 0.5f, 0)},
        {"ends before the side", Line(Vec3(2, 0, 5), Vec3(0, 0, -3.9f)), false, Vec3()},
        {"ends before the cap", Line(Vec3(-5, 0, 0), Vec3(3.9f, 0, 0)), false, Vec3()},
        {"points away from the cap", Line(Vec3(-5, 0, 0), Vec3(-3, 0, 0)), false, Vec3()},
        {"points away from the side", Line(Vec3(2, 0, 5), Vec3(0, 0, 3)), false, Vec3()},
        {"passes beside", Line(Vec3(2, 1.5f, 5), Vec3(0, 0, -10)), false, Vec3()},
    };
    // The short cases stop 0.1 before the surface: 5 - 3.9 = 1.1 above the side, and the same
    // before the start cap. A segment that starts inside reports its start, and 'at' is compared
    // only for hits.
    for (const Case& cs : cases) {
        Vec3 out;
        EXPECT_EQ(c.intersectSegment(cs.seg, out), cs.hit) << cs.name;
        if (cs.hit) {
            EXPECT_TRUE(vecNear(out, cs.at, 1e-5f)) << cs.name;
        }
    }
    // A capsule without core length behaves as a sphere.
    const Capsule ball(Vec3(0, 0, 0), Vec3(0, 0, 0), 1);
    Vec3 out;
    // With no core direction to divide by, the answer has to come from the round ends alone: z = 5
    // going down meets the surface at 1.
    EXPECT_TRUE(ball.intersectSegment(Line(Vec3(0, 0, 5), Vec3(0, 0, -10)), out));
    EXPECT_TRUE(vecNear(out, Vec3(0, 0, 1), 1e-6f));
}

TEST(AlignedBoxHelpers, FacesClampsInsetsAndCorners) {
    const AlignedBox box(0, 2, 0, 2, 0, 2);
    Vec3 out;
    // Starting values that differ from the first expected answer, so an output left unwritten
    // shows up.
    int32_t axis = -1;
    bool maxSide = true;
    ASSERT_TRUE(box.intersectSegmentFace(Line(Vec3(-1, 1, 1), Vec3(2, 0, 0)), out, axis, maxSide));
    EXPECT_EQ(axis, 0);
    EXPECT_FALSE(maxSide);
    // The face is the one entered: coming down from z = 5 the segment meets z = 2, the upper z
    // side.
    ASSERT_TRUE(box.intersectSegmentFace(Line(Vec3(1, 1, 5), Vec3(0, 0, -4)), out, axis, maxSide));
    EXPECT_EQ(axis, 2);
    EXPECT_TRUE(maxSide);
    // Entering the top face 0.02 from its edge with the min-x face: decided on
    // grown boxes, where the same segment enters through the min-x face.
    ASSERT_TRUE(box.intersectSegmentFace(Line(Vec3(-1, 1, 2.5f), Vec3(2, 0, -0.98f)), out, axis, maxSide));
    EXPECT_EQ(axis, 0);
    EXPECT_FALSE(maxSide);
    // The reported point lies on the grown box, outside the original one. After one growth, x =
    // -0.1 is met at z = 2.059, only 0.041 below the grown top. After two, x = -0.2 is met at z =
    // 2.108, which is 0.092 below the top at 2.2.
    EXPECT_NEAR(out.x, -0.2f, 1e-5f);  // two growths of 0.1
    // Aimed exactly at an edge along the diagonal: stays near the edge on every
    // grown box, yet the routine ends with an answer.
    EXPECT_TRUE(box.intersectSegmentFace(Line(Vec3(-1, 1, 3), Vec3(3, 0, -3)), out, axis, maxSide));
    EXPECT_FALSE(box.intersectSegmentFace(Line(Vec3(-1, 5, 1), Vec3(9, 0, 0)), out, axis, maxSide));

    // Each axis is clamped on its own: -1 rises to 0, 1 stays, 5 drops to 2.
    box.clampPoint(Vec3(-1, 1, 5), out);
    EXPECT_EQ(out, Vec3(0, 1, 2));
    EXPECT_EQ(box.distanceTo(Vec3(1, 1, 1)), 0.0f);
    // The point is 3 past the box in x and 4 past it in y, so the distance is 5.
    EXPECT_NEAR(box.distanceTo(Vec3(5, 6, 1)), 5.0f, 1e-6f);

    AlignedBox moved = box;
    moved.translate(Vec3(1, -1, 0.5f));
    EXPECT_EQ(moved.minX, 1.0f);
    EXPECT_EQ(moved.maxY, 1.0f);
    EXPECT_EQ(moved.maxZ, 2.5f);

    Vec3 c[8];
    box.corners(c);
    EXPECT_EQ(c[0], Vec3(0, 0, 0));
    // The corner index works as bits: 5 is binary 101 and takes the high x and z with the low y,
    // so y belongs to the middle bit.
    EXPECT_EQ(c[5], Vec3(2, 0, 2));
    EXPECT_EQ(c[7], Vec3(2, 2, 2));

    // A fixed seed makes the random points the same on each run with the same rand().
    std::srand(4);
    const AlignedBox thin(0, 10, 0, 0.1f, 0, 10);
    for (int i = 0; i < 100; ++i) {
        thin.randomPointInset(out, 1);
        EXPECT_TRUE(out.x >= 1 && out.x <= 9 && out.z >= 1 && out.z <= 9) << out;
        EXPECT_FLOAT_EQ(out.y, 0.05f);  // too narrow for the margin: the centre
    }
    // The farthest corner is sqrt(3), about 1.732, from the centre, so the two radii lie just
    // either side of it.
    EXPECT_TRUE(shapeContainsBox(Sphere(Vec3(1, 1, 1), 1.74f), box));
    EXPECT_FALSE(shapeContainsBox(Sphere(Vec3(1, 1, 1), 1.7f), box));
}

TEST(OrientedBoxHelpers, SegmentsClampsCornersAndTransform) {
    OrientedBox o;
    const float s = std::sqrt(0.5f);
    // The first two axes are x and y turned by 45 degrees, with s making them unit length. The
    // sizes are full lengths, so the box reaches 1 from its centre along each axis.
    o.set(Vec3(1, 1, 0), Vec3(s, s, 0), Vec3(-s, s, 0), Vec3(0, 0, 1), 2, 2, 2);
    EXPECT_TRUE(vecNear(o.centre(), Vec3(1, 1, 0), 1e-6f));
    Vec3 out;
    ASSERT_TRUE(o.intersectSegment(Line(Vec3(1, 1, 5), Vec3(0, 0, -10)), out));
    EXPECT_TRUE(vecNear(out, Vec3(1, 1, 1), 1e-5f));
    // The segment ends at z = 2, above the top face at 1.
    EXPECT_FALSE(o.intersectSegment(Line(Vec3(1, 1, 5), Vec3(0, 0, -3)), out));

    o.clampPoint(Vec3(1, 1, 9), out);
    EXPECT_TRUE(vecNear(out, Vec3(1, 1, 1), 1e-5f));
    EXPECT_NEAR(o.distanceTo(Vec3(1, 1, 4)), 3.0f, 1e-5f);
    EXPECT_EQ(o.distanceTo(Vec3(1, 1, 0)), 0.0f);

    Vec3 c[8];
    o.corners(c);
    for (const Vec3& p : c) EXPECT_NEAR((p - o.centre()).length(), std::sqrt(3.0f), 1e-5f);
    // Corner 0 takes the low side of all three axes. In x the two offsets, -s and +s, cancel,
    // while in y they add up to -2s.
    EXPECT_TRUE(vecNear(c[0], Vec3(1, 1 - 2 * s, -1), 1e-5f));
    Sphere enclosing;
    enclosing.encloseOrientedBox(o);
    // The corners lie on the sphere's surface, so the radius gets a little room for rounding.
    EXPECT_TRUE(shapeContainsOrientedBox(Sphere(enclosing.centre, enclosing.radius + 1e-5f), o));
    AlignedBox around;
    around.encloseOrientedBox(o, nullptr);
    // Seen along x, the turned square reaches s + s to each side of its centre, so the width is
    // 4s, about 2.83, instead of 2.
    EXPECT_NEAR(around.maxX - around.minX, 4 * s, 1e-5f);

    // A rigid transform moves the box and keeps its size.
    Matrix4x3 m;
    m.setRotationTranslation(Quaternion::fromEulerAngles(0.3f, -0.2f, 1.1f), Vec3(5, -2, 3));
    OrientedBox moved = o;
    moved.transform(m);
    EXPECT_TRUE(vecNear(moved.centre(), m.transformPoint(o.centre()), 1e-5f));
    Vec3 mc[8];
    moved.corners(mc);
    // Corner i has to map to corner i, so the transform must also keep the order of the corners.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(vecNear(mc[i], m.transformPoint(c[i]), 1e-4f)) << i;

    std::srand(8);
    for (int i = 0; i < 100; ++i) {
        o.randomPointInset(out, 0.5f);
        // Subtracting the centre in box coordinates makes the check independent of where those
        // coordinates start. A margin of 0.5 from a half size of 1 leaves 0.5 to each side.
        const Vec3 local = o.toBox(out) - o.toBox(o.centre());
        EXPECT_LE(std::fabs(local.x), 0.5f + 1e-5f);
        EXPECT_LE(std::fabs(local.z), 0.5f + 1e-5f);
    }
}

namespace {
// A clip record with guard words on both sides, to catch writes past it.
struct GuardedPolygon {
    // A write just past either end of poly lands in these words.
    uint32_t before[8];
    ClipPolygon poly;
    uint32_t after[8];
};
constexpr uint32_t kGuard = 0xA5A5A5A5u;

// Fills only the inputs of the record; the clip call produces count, positions and uv. The first
// attribute is the corner's index, which tells the corners apart.
void setTriangle(ClipPolygon& p, const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        p.inputPositions[i][0] = v[i]->x;
        p.inputPositions[i][1] = v[i]->y;
        p.inputPositions[i][2] = v[i]->z;
        p.inputAttributes[i][0] = static_cast<float>(i);
        p.inputAttributes[i][1] = 0;
        p.inputAttributes[i][2] = 1;
    }
}
}  // namespace

TEST(Clipping, SingleAxisStep) {
    const float tri[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const float attr[3][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    float outP[9][3], outA[9][3];
    // n is both the input count and the result, so it has to be set back to 3 before each call.
    int32_t n = 3;
    // With true the side at or above the limit is kept. All corners have x >= -1, so the triangle
    // must come through byte for byte and in the same order. At limit 2 nothing is left and the
    // call returns false.
    ASSERT_TRUE(clipPolygonAxis(n, &tri[0][0], &attr[0][0], 0, true, &outP[0][0], &outA[0][0], -1, 9));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::memcmp(outP, tri, sizeof tri), 0);
    n = 3;
    EXPECT_FALSE(clipPolygonAxis(n, &tri[0][0], &attr[0][0], 0, true, &outP[0][0], &outA[0][0], 2, 9));
    // Cut at x = 0.5: a quad with the crossing attributes interpolated.
    n = 3;
    ASSERT_TRUE(clipPolygonAxis(n, &tri[0][0], &attr[0][0], 0, false, &outP[0][0], &outA[0][0], 0.5f, 9));
    // With false the side below the limit is kept: two old corners and two crossings on the cut
    // edges. Halfway along the first edge, the attributes 0 and 1 blend to 0.5.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(outP[1][0], 0.5f);
    EXPECT_FLOAT_EQ(outA[1][0], 0.5f);
    // Crossings within 1e-4 of an inside vertex add no vertex.
    const float nearTri[3][3] = {{-5e-5f, 0, 0}, {1, 0, 0}, {-5e-5f, 1, 0}};
    n = 3;
    // Two corners survive just inside the limit, and two points make no polygon, so the call
    // returns false although n reports 2.
    EXPECT_FALSE(clipPolygonAxisPositions(n, &nearTri[0][0], 0, false, &outP[0][0], 0, 9));
    EXPECT_EQ(n, 2);
    // The output never exceeds the room given.
    n = 3;
    // The last argument is the room in vertices. The cut would give four, but writing stops at
    // two.
    clipPolygonAxisPositions(n, &tri[0][0], 0, false, &outP[0][0], 0.5f, 2);
    EXPECT_EQ(n, 2);
}

TEST(Clipping, TrianglesToBoxesStayInsideTheirRecord) {
    GuardedPolygon g;
    std::fill(std::begin(g.before), std::end(g.before), kGuard);
    std::fill(std::begin(g.after), std::end(g.after), kGuard);
    // Larger than the box's x-y square and tilted through it: the full nine corners.
    setTriangle(g.poly, Vec3(-10, -1, -3), Vec3(12, -2, 3), Vec3(0, 15, 1));
    ASSERT_TRUE(clipTriangleToBox(g.poly, 0, 1, 0, 1, -0.1f, 0.1f));
    EXPECT_GT(g.poly.count, 3);
    // Cutting a convex polygon with one plane adds at most one corner, so a triangle cut by six
    // box faces has no more than 3 + 6 = 9.
    EXPECT_LE(g.poly.count, ClipPolygon::kRoom);
    for (int i = 0; i < g.poly.count; ++i) {
        EXPECT_GE(g.poly.uv[i][0], 0.0f);
        EXPECT_LE(g.poly.uv[i][0], 1.0f);
        EXPECT_GE(g.poly.uv[i][1], 0.0f);
        EXPECT_LE(g.poly.uv[i][1], 1.0f);
    }
    std::srand(31);
    for (int i = 0; i < 2000; ++i) {
        setTriangle(g.poly, randomVec(-3, 3), randomVec(-3, 3), randomVec(-3, 3));
        // Drawing lo from -1 to 0 and hi from 0 to 1 keeps lo <= hi on each axis, so the box is
        // never inverted.
        const Vec3 lo = randomVec(-1, 0), hi = randomVec(0, 1);
        if (clipTriangleToBox(g.poly, lo.x, hi.x, lo.y, hi.y, lo.z, hi.z)) {
            // Stops the test at once, since the loop below uses count to index positions.
            ASSERT_LE(g.poly.count, ClipPolygon::kRoom);
            for (int k = 0; k < g.poly.count; ++k) {
                const float* p = g.poly.positions[k];
                EXPECT_TRUE(p[0] >= lo.x - 1e-5f && p[0] <= hi.x + 1e-5f && p[2] >= lo.z - 1e-5f &&
                            p[2] <= hi.z + 1e-5f);
            }
        }
    }
    // Checked after all the clips, so a stray write by any one of them is caught.
    for (uint32_t w : g.before) EXPECT_EQ(w, kGuard);
    for (uint32_t w : g.after) EXPECT_EQ(w, kGuard);
    // A flat box gives finite texture coordinates.
    setTriangle(g.poly, Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
    // Minimum and maximum x are both 0, so scaling x to 0..1 would divide zero by zero. The
    // triangle lies in that plane and survives the clip.
    ASSERT_TRUE(clipTriangleToBox(g.poly, 0, 0, -1, 2, -1, 1));
    for (int i = 0; i < g.poly.count; ++i) EXPECT_TRUE(std::isfinite(g.poly.uv[i][0]));
}

TEST(Clipping, QuadsAndOrientedBoxes) {
    ClipQuad q;
    const float quad[4][3] = {{-2, -2, 0}, {3, -2, 0}, {3, 3, 0}, {-2, 3, 0}};
    std::memcpy(q.inputPositions, quad, sizeof quad);
    const AlignedBox box(0, 1, 0, 1, -1, 1);
    ASSERT_TRUE(box.clipQuad(q));
    // The quad covers -2 to 3 in x and y and contains the box's unit square, so the clipped shape
    // is that square with four corners.
    EXPECT_EQ(q.count, 4);
    for (int i = 0; i < q.count; ++i) {
        EXPECT_TRUE(intersects(Vec3(q.positions[i][0], q.positions[i][1], q.positions[i][2]), box));
    }
    const AlignedBox away(5, 6, 5, 6, -1, 1);
    // The quad ends at 3 and this box starts at 5, so nothing is left.
    EXPECT_FALSE(away.clipQuad(q));

    // An oriented box: the clipped corners lie in the box, uv along its first two axes.
    OrientedBox o;
    const float s = std::sqrt(0.5f);
    o.set(Vec3(0, 0, 0), Vec3(s, s, 0), Vec3(-s, s, 0), Vec3(0, 0, 1), 2, 2, 2);
    ClipPolygon p;
    setTriangle(p, Vec3(-5, -5, 0), Vec3(5, -5, 0), Vec3(0, 8, 0));
    // This rewrites the input positions, so p must be filled again before another clip. The corner
    // (-5, -5, 0) becomes about (-7.07, 0, 0), its lengths along the box axes.
    ASSERT_TRUE(o.clipTriangle(p));
    for (int i = 0; i < p.count; ++i) {
        const Vec3 w(p.positions[i][0], p.positions[i][1], p.positions[i][2]);
        EXPECT_LE(o.distanceTo(w), 1e-5f);
        const Vec3 local = o.toBox(w);
        // Box coordinates run from -1 to 1 about the centre, so (local + 1) / 2 maps one side to
        // 0, the centre to 0.5 and the other side to 1.
        EXPECT_NEAR(p.uv[i][0], (local.x + 1) / 2, 1e-5f);
        EXPECT_NEAR(p.uv[i][1], (local.y + 1) / 2, 1e-5f);
    }
    // The input positions now hold box coordinates.
    EXPECT_TRUE(vecNear(Vec3(p.inputPositions[0][0], p.inputPositions[0][1], p.inputPositions[0][2]),
                        o.toBox(Vec3(-5, -5, 0)), 1e-5f));
}
