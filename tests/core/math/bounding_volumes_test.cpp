/*
 * Checks the fitting of spheres, capsules, boxes and principal axes to point sets, and the byte
 * layout of the combined record. Random rods, clouds and height patches, along with small
 * hand-worked sets, go through the fit calls, and the tests then measure each point against the
 * fitted volume. The refined sphere is also compared bit for bit with a slow reference search
 * written out here. Containment checks allow a small tolerance for float rounding, while checks of
 * rules and layouts mostly compare exactly.
 */
#include "core/math/bounding_volumes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/io/stream.h"
#include "core/math_expect.h"

namespace {
// Points along a rod of the given half length with a round cross-section.
std::vector<Vec3> randomRod(int n, float halfLength, float radius, const Quaternion& turn) {
    std::vector<Vec3> pts;
    for (int i = 0; i < n; ++i) {
        // The square root spreads points evenly over the disc: a draw of 0.25 gives half the
        // radius, and that inner circle holds a quarter of the area. Without it they would crowd
        // the axis.
        const float a = uniform(0, kTwoPi), r = radius * std::sqrt(uniform(0, 1));
        pts.push_back(Vec3(uniform(-halfLength, halfLength), r * std::cos(a), r * std::sin(a)).rotatedBy(turn));
    }
    return pts;
}

// Scales first, then turns about the origin, then moves, so the offset stays in world axes and is
// not turned with the cloud.
std::vector<Vec3> randomCloud(int n, Vec3 scale, const Quaternion& turn, Vec3 offset) {
    std::vector<Vec3> pts;
    for (int i = 0; i < n; ++i) {
        Vec3 p(uniform(-1, 1) * scale.x, uniform(-1, 1) * scale.y, uniform(-1, 1) * scale.z);
        pts.push_back(p.rotatedBy(turn) + offset);
    }
    return pts;
}
}  // namespace

TEST(SphereEnclose, RitterExampleAndSmallSets) {
    const std::vector<Vec3> square = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)};
    Sphere s;
    s.enclosePoints(square, false);
    // The x and y extents tie, and the y pair starts the sphere at (0, 0.5, 0) with radius 0.5.
    // Point (1, 0, 0) grows the radius to 0.809 and (1, 1, 0) to 0.887, dragging the centre off
    // the square's middle. The result depends on point order.
    EXPECT_TRUE(vecNear(s.centre, Vec3(0.3348f, 0.4133f, 0), 1e-4f));
    EXPECT_NEAR(s.radius, 0.88692f, 1e-5f);
    Sphere refined;
    refined.enclosePoints(square, true);
    EXPECT_LE(refined.radius, s.radius);

    s.enclosePoints(std::vector<Vec3>{Vec3(3, 4, 5)}, false);
    EXPECT_EQ(s.centre, Vec3(3, 4, 5));
    // A single point gets a tiny radius, not zero.
    EXPECT_EQ(s.radius, 1e-5f);
    s.enclosePoints(std::vector<Vec3>{Vec3(-1, 0, 0), Vec3(1, 0, 0)}, false);
    EXPECT_EQ(s.centre, Vec3(0, 0, 0));
    // The half distance of 1 is enlarged by one part in a million, the same allowance the
    // reference below applies.
    EXPECT_FLOAT_EQ(s.radius, 1.000001f);
    // The sphere still holds the previous result, so an empty set has to overwrite the radius with
    // zero.
    s.enclosePoints(std::vector<Vec3>{}, true);
    EXPECT_EQ(s.radius, 0.0f);
}

TEST(SphereEnclose, RefinementNeverGrowsAndBothContainThePoints) {
    std::srand(17);
    for (int i = 0; i < 40; ++i) {
        const auto pts = randomCloud(30, randomVec(0.1f, 5), randomRotation(), randomVec(-10, 10));
        Sphere plain, refined;
        plain.enclosePoints(pts, false);
        refined.enclosePoints(pts, true);
        EXPECT_LE(refined.radius, plain.radius);
        for (const Vec3& p : pts) {
            // The tolerance scales with the radius, so small and large clouds are held to the same
            // relative error.
            EXPECT_LE((p - plain.centre).length(), plain.radius * (1 + 1e-5f));
            EXPECT_LE((p - refined.centre).length(), refined.radius * (1 + 1e-5f));
        }
    }
}

namespace {
// The refined sphere of two or more points with every step tried on every point:
// the reference for the refinement that tries only the points near the far side.
Sphere refinedTryingEveryPoint(const std::vector<Vec3>& points) {
    Sphere ritter;
    ritter.enclosePoints(points, false);
    // The same growth without the final allowance on the radius.
    const std::size_t count = points.size();
    // Both extremes of each axis start at point 0 and move only on a strict comparison, so the
    // first of equal points is kept. The result must match to the bit, so this tie rule matters.
    std::size_t mnX = 0, mxX = 0, mnY = 0, mxY = 0, mnZ = 0, mxZ = 0;
    for (std::size_t i = 1; i < count; ++i) {
        const Vec3& p = points[i];
        if (p.x < points[mnX].x) mnX = i;
        else if (p.x > points[mxX].x) mxX = i;
        if (p.y < points[mnY].y) mnY = i;
        else if (p.y > points[mxY].y) mxY = i;
        if (p.z < points[mnZ].z) mnZ = i;
        else if (p.z > points[mxZ].z) mxZ = i;
    }
    const float sx = points[mxX].x - points[mnX].x, sy = points[mxY].y - points[mnY].y;
    const float sz = points[mxZ].z - points[mnZ].z;
    std::size_t lo = mnZ, hi = mxZ;
    float r = sz * 0.5f;
    // The widest axis gives the starting pair. On ties x gives way to y or z, and y gives way to
    // z: extents 1, 1, 0 choose y.
    if (sx > sy && sx > sz) lo = mnX, hi = mxX, r = sx * 0.5f;
    else if (sy > sz) lo = mnY, hi = mxY, r = sy * 0.5f;
    Vec3 c = (points[lo] + points[hi]) * 0.5f;
    for (const Vec3& p : points) {
        const Vec3 d = p - c;
        const float d2 = d.lengthSquared();
        if (d2 > r * r) {
            const float dist = std::sqrt(d2);
            // The new sphere touches the point and the old sphere's far side. With r = 0.5 and a
            // point 1.5 away, the centre moves 0.5 towards it and the radius becomes 1. The double
            // arithmetic is part of the exact match.
            c += d * static_cast<float>((1.0 - static_cast<double>(r) / dist) / 2.0);
            r = (dist + r) * 0.5f;
        }
    }
    // If the replayed growth ended elsewhere, the search below would start from a different place
    // and its comparison would mean nothing.
    EXPECT_EQ(c, ritter.centre);
    // The step is one hundredth of the starting radius and stays fixed for the whole search.
    const float step = static_cast<float>(0.01 * r);
    const Vec3 offsets[6] = {Vec3(step, 0, 0),  Vec3(-step, 0, 0), Vec3(0, step, 0),
                             Vec3(0, -step, 0), Vec3(0, 0, step),  Vec3(0, 0, -step)};
    float score[6] = {0, 0, 0, 0, 0, 0};
    float best = r * r;
    // Each pass scores the six neighbouring centres by the squared distance to their farthest
    // point and moves to the lowest. Every move must strictly lower the best score, so the loop
    // ends. With equal points the radius and step are zero, nothing improves, and it stops at
    // once.
    for (;;) {
        for (int j = 0; j < 6; ++j) {
            // A negative score marks a direction that has been dropped; it is not tried again,
            // even after the centre moves.
            if (score[j] < 0.0f) continue;
            float far = 0.0f;
            for (const Vec3& p : points) far = std::max(far, (p - (c + offsets[j])).lengthSquared());
            score[j] = far;
        }
        int chosen = -1;
        for (int j = 0; j < 6; ++j)
            if (score[j] >= 0.0f && score[j] < best && (chosen < 0 || score[j] < score[chosen])) chosen = j;
        if (chosen < 0) break;
        // Directions that made things worse are dropped, judged against the old best. This must
        // come before the best is updated, or every direction scoring above the chosen one would
        // be dropped too.
        for (int j = 0; j < 6; ++j)
            if (score[j] > best) score[j] = -1.0f;
        c += offsets[chosen];
        best = score[chosen];
    }
    return Sphere(c, static_cast<float>(std::sqrt(static_cast<double>(best)) * 1.000001));
}

// A 17 x 17 height patch of 1 m samples at (x0, y0): rolling ground, a ridge or a cliff.
std::vector<Vec3> heightPatch(float x0, float y0, int shape) {
    std::vector<Vec3> pts;
    for (int y = 0; y <= 16; ++y)
        for (int x = 0; x <= 16; ++x) {
            float h = 120.0f + 3.0f * std::sin(0.3f * float(x + y)) + uniform(0, 0.5f);
            // The ridge adds 10 at x = 8 and falls to nothing at x = 0 and x = 16, since 8 * 1.25
            // = 10.
            if (shape == 1) h += 10.0f - std::fabs(float(x) - 8.0f) * 1.25f;
            // The cliff lifts columns 12 to 16 by 25, leaving a sharp step between neighbouring
            // samples.
            if (shape == 2 && x > 11) h += 25.0f;
            pts.push_back(Vec3(x0 + float(x), y0 + float(y), h));
        }
    return pts;
}
}  // namespace

TEST(SphereEnclose, RefinementTriesOnlyFarPointsYetGivesTheSameSphere) {
    std::srand(29);
    std::vector<std::vector<Vec3>> sets;
    for (int i = 0; i < 30; ++i) {
        // Cloud sizes run from 2 to 205 points; the reference needs at least two.
        sets.push_back(randomCloud(2 + i * 7, randomVec(0.1f, 5), randomRotation(), randomVec(-10, 10)));
        sets.push_back(randomRod(40, uniform(1, 20), uniform(0.1f, 2), randomRotation()));
        sets.push_back(heightPatch(16.0f * float(i % 7), 992.0f - 16.0f * float(i % 5), i % 3));
    }
    // Far from the origin, a box's corners, points in a plane and on a line,
    // equal points and more points near the far side than the trial list holds.
    std::vector<Vec3> corners, flat, line, same(9, Vec3(7, -3, 2)), ring;
    // The bits of k choose the corner. Near 20000 floats lie about 0.002 apart, while a search
    // step for this box is about 0.003, so rounding strongly affects each trial.
    for (int k = 0; k < 8; ++k) corners.push_back(Vec3(20000.0f + float(k & 1) * 0.5f, -9000.0f + float((k >> 1) & 1) * 0.25f, 300.0f + float(k >> 2) * 0.1f));
    for (int k = 0; k < 50; ++k) flat.push_back(Vec3(uniform(-3, 3), uniform(-3, 3), 0));
    for (int k = 0; k < 20; ++k) line.push_back(Vec3(float(k), 2.0f * float(k), 0));
    // All 400 points are almost equally far from the middle, with heights cycling through 0, 0.01
    // and 0.02 to leave only slight differences.
    for (int k = 0; k < 400; ++k) {
        const float a = float(k) * kTwoPi / 400.0f;
        ring.push_back(Vec3(5.0f * std::cos(a), 5.0f * std::sin(a), 0.01f * float(k % 3)));
    }
    for (auto* extra : {&corners, &flat, &line, &same, &ring}) sets.push_back(*extra);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        Sphere fast;
        fast.enclosePoints(sets[i], true);
        const Sphere reference = refinedTryingEveryPoint(sets[i]);
        // Equality is exact because skipping points may only save work: one different choice of
        // step would end at another centre.
        EXPECT_EQ(fast.centre, reference.centre) << "set " << i;
        EXPECT_EQ(fast.radius, reference.radius) << "set " << i;
    }
}

TEST(SphereEnclose, GrowBoxesAndSphereLists) {
    Sphere big(Vec3(0, 0, 0), 5), small(Vec3(1, 0, 0), 1);
    Sphere s = big;
    // The small sphere reaches at most 2 from the big one's centre, so nothing changes. In the
    // reverse order below, the big sphere is taken over whole.
    s.growToSphere(small);
    EXPECT_EQ(s.centre, big.centre);
    EXPECT_EQ(s.radius, big.radius);
    s = small;
    s.growToSphere(big);
    EXPECT_EQ(s.centre, big.centre);
    EXPECT_EQ(s.radius, 5.0f);
    s = Sphere(Vec3(0, 0, 0), 1);
    // Along x the two spheres span -1 to 5, which gives centre 2 and radius 3.
    s.growToSphere(Sphere(Vec3(4, 0, 0), 1));
    EXPECT_TRUE(vecNear(s.centre, Vec3(2, 0, 0), 1e-6f));
    EXPECT_FLOAT_EQ(s.radius, 3.0f);

    s.encloseBox(AlignedBox(0, 2, 0, 2, 0, 2));
    EXPECT_EQ(s.centre, Vec3(1, 1, 1));
    EXPECT_FLOAT_EQ(s.radius, std::sqrt(3.0f));

    const std::vector<Sphere> spheres = {Sphere(Vec3(0, 0, 0), 1), Sphere(Vec3(5, 1, 0), 2),
                                         Sphere(Vec3(2, -3, 1), 0.5f)};
    std::vector<const Sphere*> ptrs;
    for (const Sphere& sp : spheres) ptrs.push_back(&sp);
    Sphere byValue, byPointer;
    // The overloads for values and for pointers must give the same radius. A sphere counts as
    // enclosed when its centre distance plus its own radius fits.
    byValue.encloseSpheres(spheres, true);
    byPointer.encloseSpheres(ptrs, true);
    EXPECT_EQ(byValue.radius, byPointer.radius);
    for (const Sphere& sp : spheres) {
        EXPECT_LE((sp.centre - byValue.centre).length() + sp.radius, byValue.radius * (1 + 1e-5f));
    }
}

TEST(PrincipalAxes, LinesPlanesAndDegenerateSets) {
    Vec3 a0, a1, a2;
    float mn[3], mx[3];
    std::vector<Vec3> rod;
    // The length of (1, 2, 2) is 3, so this is a unit vector. Twenty points 0.5 apart then span
    // 9.5.
    const Vec3 dir = Vec3(1, 2, 2) / 3.0f;
    for (int i = 0; i < 20; ++i) rod.push_back(dir * (i * 0.5f) + Vec3(3, 0, 0));
    principalAxes(rod, a0, a1, a2, mn[0], mx[0], mn[1], mx[1], mn[2], mx[2]);
    // An axis may point either way along the rod, so only the size of the dot product is checked.
    EXPECT_NEAR(std::fabs(a0.dot(dir)), 1.0f, 1e-4f);
    EXPECT_NEAR(mx[0] - mn[0], 9.5f, 1e-3f);
    EXPECT_NEAR(mx[1] - mn[1], 0.0f, 1e-3f);
    EXPECT_NEAR(a0.dot(a1), 0.0f, 1e-5f);
    EXPECT_NEAR(a0.dot(a2), 0.0f, 1e-5f);

    // Two points: the axis between them.
    principalAxes(std::vector<Vec3>{Vec3(0, 0, 0), Vec3(0, 3, 4)}, a0, a1, a2, mn[0], mx[0], mn[1], mx[1], mn[2],
                  mx[2]);
    EXPECT_TRUE(vecNear(a0, Vec3(0, 0.6f, 0.8f), 1e-6f));
    EXPECT_NEAR(mx[0] - mn[0], 5.0f, 1e-5f);

    // Coincident points: world axes and a tiny range.
    principalAxes(std::vector<Vec3>{Vec3(1, 2, 3), Vec3(1, 2, 3.000001f)}, a0, a1, a2, mn[0], mx[0], mn[1], mx[1],
                  mn[2], mx[2]);
    EXPECT_EQ(a0, Vec3(1, 0, 0));
    // Ranges start at the point's own coordinate and are widened to 1e-5, so they are never quite
    // flat here.
    EXPECT_EQ(mn[2], 3.0f);
    EXPECT_EQ(mx[0], 1.0f + 1e-5f);

    // A symmetric set gives some finite frame whose ranges hold the points.
    const std::vector<Vec3> cube = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0),
                                    Vec3(0, 0, 1), Vec3(1, 0, 1), Vec3(0, 1, 1), Vec3(1, 1, 1)};
    principalAxes(cube, a0, a1, a2, mn[0], mx[0], mn[1], mx[1], mn[2], mx[2]);
    EXPECT_TRUE(finite(a0) && finite(a1) && finite(a2));
    // No box around a unit cube can hold less than volume 1, whichever way its axes turn.
    EXPECT_GE((mx[0] - mn[0]) * (mx[1] - mn[1]) * (mx[2] - mn[2]), 1.0f - 1e-4f);
    EXPECT_GE(mx[0] - mn[0], mx[1] - mn[1]);  // largest extent first
    EXPECT_GE(mx[1] - mn[1], mx[2] - mn[2]);

    Vec3 e;
    // The arguments are an eigenvalue and then the upper triangle of a symmetric matrix, here with
    // diagonal 3, 1, 2. A value slightly off 3 still finds the x axis, while exactly 3 returns
    // false, so callers must check the result.
    EXPECT_TRUE(eigenvectorFor(3.001f, 3.0f, 0, 0, 1.0f, 0, 2.0f, e));
    EXPECT_NEAR(std::fabs(e.x), 1.0f, 1e-3f);
    EXPECT_FALSE(eigenvectorFor(3.0f, 3.0f, 0, 0, 1.0f, 0, 2.0f, e));  // exact: a zero row
}

TEST(BoundingVolumesFit, ChoosesTheTightestVolumeAndContainsThePoints) {
    struct Case {
        const char* name;
        Vec3 scale;
        int kind;
    } cases[] = {
        {"thin rod", Vec3(0, 0, 0), 1},
        {"flat plate", Vec3(3, 3, 0.05f), 2},
        {"ball-like cloud", Vec3(1, 1, 1), -1},  // any kind, but it must contain the points
    };
    std::srand(23);
    for (const Case& c : cases) {
        for (int rep = 0; rep < 5; ++rep) {
            // A zero scale selects the rod; the other cases are turned clouds moved away from the
            // origin.
            const auto pts = c.scale.x == 0 ? randomRod(200, 5, 0.1f, randomRotation())
                                            : randomCloud(200, c.scale, randomRotation(), randomVec(-5, 5));
            BoundingVolumes bv;
            bv.fit(pts);
            if (c.kind >= 0) {
                EXPECT_EQ(bv.kind, c.kind) << c.name;
            }
            for (const Vec3& p : pts) {
                EXPECT_LE((p - bv.sphere.centre).length(), bv.sphere.radius * (1 + 1e-5f)) << c.name;
                EXPECT_LE(bv.capsule.distanceTo(p), 1e-4f) << c.name << " capsule";
                EXPECT_LE(bv.box.distanceTo(p), 1e-4f) << c.name << " box";
                EXPECT_TRUE(intersects(p, bv.bounds)) << c.name;
            }
        }
    }
    // Short, fat sets: a point near both ends must limit both caps.
    for (int seed = 1; seed < 400; ++seed) {
        // Each seed gives its own repeatable point count, from 8 to 207, and is named in the
        // failure message so a bad set can be built again.
        std::srand(seed);
        const float len = uniform(0.5f, 2.0f), wid = uniform(0.5f, 1.5f);
        const int n = 8 + std::rand() % 200;
        std::vector<Vec3> stubby;
        for (int i = 0; i < n; ++i) {
            stubby.emplace_back(uniform(-len, len), uniform(-wid, wid), uniform(-wid * 0.7f, wid * 0.7f));
        }
        Capsule cap;
        cap.enclosePoints(stubby);
        for (const Vec3& p : stubby) ASSERT_LE(cap.distanceTo(p), 1e-4f) << "seed " << seed;
    }

    // A cube's corners: the box wins only when 1.25 times its volume is not above the sphere's.
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 1.f : 0.f, i & 2 ? 1.f : 0.f, i & 4 ? 1.f : 0.f);
    BoundingVolumes cube;
    cube.fit(corners);
    // The factor is 4/3 pi. A sphere exactly through the corners has radius 0.866 and volume about
    // 2.72, so a box of up to about 2.18 would win. The test uses the fitted sizes, so it holds
    // whichever way the axes fall.
    const double vs = 4.188790321245378 * std::pow(cube.sphere.radius, 3.0);
    const double vb = double(cube.box.lengthX) * cube.box.lengthY * cube.box.lengthZ;
    EXPECT_EQ(cube.kind == 2, 1.25 * vb <= vs);
    EXPECT_GE(vb, 1.0 - 1e-4);

    BoundingVolumes empty;
    // Values are set beforehand to show what an empty set does: the direction, sphere radius and
    // box length are zeroed, but the kind is kept.
    empty.capsule.core.direction.set(1, 1, 1);
    empty.kind = 2;
    empty.fit(std::vector<Vec3>{});
    EXPECT_EQ(empty.kind, 2);
    EXPECT_EQ(empty.sphere.radius, 0.0f);
    EXPECT_EQ(empty.capsule.core.direction, Vec3(0, 0, 0));
    EXPECT_EQ(empty.box.lengthX, 0.0f);
}

TEST(BoundingVolumesStream, OneHundredSeventySevenBytesRoundTrip) {
    std::srand(2);
    BoundingVolumes bv;
    bv.fit(randomCloud(50, Vec3(4, 1, 0.5f), randomRotation(), Vec3(1, 2, 3)));
    MemoryStream s(256);
    bv.write(s);
    ASSERT_EQ(s.size(), BoundingVolumes::kStreamSize);
    ASSERT_EQ(s.size(), 177u);
    // Field layout: kind byte, then the sphere radius and centre.
    EXPECT_EQ(s.data()[0], static_cast<uint8_t>(bv.kind));
    float f;
    // The one-byte kind puts the floats at odd offsets, so they are copied out, not read through a
    // float pointer. The sphere's four floats fill bytes 1 to 16, the box starts at 45, and the
    // bounds take the last 24 bytes from 153.
    std::memcpy(&f, s.data() + 1, 4);
    EXPECT_EQ(f, bv.sphere.radius);
    std::memcpy(&f, s.data() + 45, 4);
    EXPECT_EQ(f, bv.box.planes[0].d);
    std::memcpy(&f, s.data() + 153, 4);
    EXPECT_EQ(f, bv.bounds.minX);

    // Writing left the position at the end, so the stream must be rewound before it is read.
    s.rewind();
    BoundingVolumes back;
    ASSERT_TRUE(back.read(s));
    MemoryStream again(256);
    back.write(again);
    ASSERT_EQ(again.size(), 177u);
    // Comparing the bytes written again covers every stored field, including those not checked one
    // by one above.
    EXPECT_EQ(std::memcmp(s.data(), again.data(), 177), 0);

    // A truncated record reports failure.
    MemoryStream shortStream(s, 100);
    shortStream.rewind();
    EXPECT_FALSE(back.read(shortStream));
}
