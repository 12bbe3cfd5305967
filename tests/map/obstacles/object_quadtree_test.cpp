/*
 * Checks that quadtree queries lose no object and that each limit on a tree's visibility takes
 * effect. The queries hand back whole leaves, which may also hold objects outside the region asked
 * for, so the leaves' contents and the full list pass through the same exact predicate before they
 * are compared. A lost object fails that comparison, while a surplus leaf passes; surplus is
 * checked only for the frustum's fully-inside leaves. The visibility test alters one shared tree
 * and limit table step by step, so its order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "map/obstacles/object_quadtree.h"

namespace {

struct Thing {
    Vec3 position;
};

using Tree = ObjectQuadtree<Thing>;

// Objects are told apart by address, and the set drops leaf order and repeats, so an object listed
// twice goes unnoticed.
std::set<const Thing*> itemsOf(const std::vector<const Tree*>& leaves) {
    std::set<const Thing*> out;
    for (const Tree* leaf : leaves) out.insert(leaf->items.begin(), leaf->items.end());
    return out;
}

template <class Pred>
std::set<const Thing*> filtered(const std::set<const Thing*>& in, Pred p) {
    std::set<const Thing*> out;
    for (const Thing* t : in)
        if (p(*t)) out.insert(t);
    return out;
}

Plane planeThrough(const Vec3& point, const Vec3& normal) {
    Plane p;
    p.setFromNormal(normal, 0.0f);
    // Taken from the stored normal, not the argument, so the plane still passes through the point
    // if setting the normal rescales it.
    p.d = -p.normal.dot(point);
    return p;
}

// A camera at `eye` looking along +x with a 90-degree view, from 1 m to 400 m.
void frustumAlongX(Camera& v, const Vec3& eye) {
    v.position = eye;
    v.planeCount = 6;
    v.planes[0] = planeThrough(eye + Vec3(1.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    v.planes[1] = planeThrough(eye + Vec3(400.0f, 0.0f, 0.0f), Vec3(-1.0f, 0.0f, 0.0f));
    // The four side planes meet at the eye with their normals pointing inward: this one and the
    // next keep points whose sideways offset is at most their forward distance.
    v.planes[2] = planeThrough(eye, Vec3(1.0f, 1.0f, 0.0f));
    v.planes[3] = planeThrough(eye, Vec3(1.0f, -1.0f, 0.0f));
    v.planes[4] = planeThrough(eye, Vec3(1.0f, 0.0f, 1.0f));
    v.planes[5] = planeThrough(eye, Vec3(1.0f, 0.0f, -1.0f));
    // Large enough for the test's objects: with the eye at height 20 and objects between 0 and 40,
    // the farthest corner is (200, 400, 20) from this centre, about 447.7 m. The frustum's
    // full-height corners lie 600 m away, outside the sphere.
    v.boundingSphere = Sphere(eye + Vec3(200.0f, 0.0f, 0.0f), 450.0f);
}

}  // namespace

TEST(ObjectQuadtree, QueriesMatchABruteForceScan) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> xy(0.0f, 2000.0f), z(0.0f, 40.0f), unit(0.0f, 1.0f);
    std::vector<Thing> things(10000);
    std::vector<Thing*> pointers;
    for (Thing& t : things) {
        t.position = Vec3(xy(rng), xy(rng), z(rng));
        // These addresses stay valid because the vector already has its final size.
        pointers.push_back(&t);
    }
    Tree tree;
    tree.build(pointers, kTreeQuadtreeSplit, kTreeQuadtreeMargin);
    const std::set<const Thing*> all(pointers.begin(), pointers.end());
    for (int round = 0; round < 50; ++round) {
        // Sphere.
        const Sphere q(Vec3(xy(rng), xy(rng), z(rng)), 5.0f + 100.0f * unit(rng));
        std::vector<const Tree*> leaves;
        tree.collectInSphere(q, leaves);
        auto inSphere = [&](const Thing& t) { return (t.position - q.centre).lengthSquared() <= q.radius * q.radius; };
        ASSERT_EQ(filtered(itemsOf(leaves), inSphere), filtered(all, inSphere)) << "sphere round " << round;
        // Segment: objects within the margin of the segment.
        const Line seg = Line::fromPoints(Vec3(xy(rng), xy(rng), z(rng)), Vec3(xy(rng), xy(rng), z(rng)));
        // Leaves left over from the sphere could otherwise supply objects the segment query
        // missed.
        leaves.clear();
        tree.collectOnSegment(seg, leaves);
        auto nearSeg = [&](const Thing& t) { return seg.segmentDistanceSquared(t.position) <= 4.9f * 4.9f; };
        ASSERT_EQ(filtered(itemsOf(leaves), nearSeg), filtered(all, nearSeg)) << "segment round " << round;
        // Frustum: fully-inside leaves hold only visible objects.
        PerspectiveCamera view;
        frustumAlongX(view, Vec3(xy(rng), xy(rng), 20.0f));
        std::vector<const Tree*> full, crossing;
        tree.collectInFrustum(false, view, full, crossing);
        auto visible = [&](const Thing& t) {
            if ((t.position - view.boundingSphere.centre).lengthSquared() > view.boundingSphere.radius * view.boundingSphere.radius)
                return false;
            for (int32_t k = 0; k < view.planeCount; ++k)
                if (view.planes[k].signedDistance(t.position) < 0.0f) return false;
            return true;
        };
        std::vector<const Tree*> both = full;
        both.insert(both.end(), crossing.begin(), crossing.end());
        ASSERT_EQ(filtered(itemsOf(both), visible), filtered(all, visible)) << "frustum round " << round;
        // One object outside the view fails here, since a leaf reported as fully inside promises
        // that its objects need no test of their own.
        for (const Thing* t : itemsOf(full)) ASSERT_TRUE(visible(*t)) << "frustum round " << round;
    }
}

TEST(ObjectQuadtree, BuildShapes) {
    Tree empty;
    empty.build({}, 20.0f, 5.0f);
    EXPECT_TRUE(empty.empty());
    std::vector<const Tree*> leaves;
    empty.collectInSphere(Sphere(Vec3(), 1e6f), leaves);
    EXPECT_TRUE(leaves.empty());

    Thing one{Vec3(10.0f, 20.0f, 3.0f)};
    Tree single;
    // The box is the point grown by the 5 m margin on each side: 10 - 5 = 5, 20 + 5 = 25 and 3 + 5
    // = 8.
    single.build({&one}, 20.0f, 5.0f);
    EXPECT_TRUE(single.isLeaf());
    EXPECT_EQ(single.box.minX, 5.0f);
    EXPECT_EQ(single.box.maxY, 25.0f);
    EXPECT_EQ(single.box.maxZ, 8.0f);

    // 50 m by 10 m: split by x only; an object exactly at the split goes to the second list.
    Thing a{Vec3(0.0f, 0.0f, 0.0f)}, b{Vec3(25.0f, 10.0f, 0.0f)}, c{Vec3(50.0f, 5.0f, 0.0f)};
    Tree split;
    // b stands at x = 25, halfway between 0 and 50, which makes it the tie case.
    split.build({&a, &b, &c}, 20.0f, 5.0f);
    ASSERT_EQ(split.children.size(), 2u);
    EXPECT_EQ(split.children[0]->items, std::vector<Thing*>{&a});
    EXPECT_EQ((split.children[1]->items), (std::vector<Thing*>{&b, &c}));
    EXPECT_EQ(split.box.minX, -5.0f);
}

TEST(ObjectQuadtree, TreeVisibility) {
    PerspectiveCamera view;
    frustumAlongX(view, Vec3(0.0f, 0.0f, 10.0f));
    float limits[27];
    std::fill(std::begin(limits), std::end(limits), 300.0f * 300.0f);
    TreeSightFacts tree;
    tree.position = Vec3(150.0f, 0.0f, 0.0f);
    tree.maxDrawDistanceSq = 1e6f;
    tree.bounds = Sphere(Vec3(150.0f, 0.0f, 5.0f), 6.0f);
    ShadowPassFacts noShadow;
    float distance = 0.0f;
    tree.fallFraction = 0.999f;
    EXPECT_TRUE(isTreeVisible(tree, true, view, noShadow, limits, &distance));
    // Measured to the tree's position, 10 m below the eye, giving about 150.33 m; the centre of
    // its bounds would give about 150.08 m.
    EXPECT_NEAR(distance, std::sqrt(150.0f * 150.0f + 100.0f), 1e-3f);
    tree.fallFraction = 1.0f;
    EXPECT_FALSE(isTreeVisible(tree, true, view, noShadow, limits, nullptr));
    tree.fallFraction = 0.0f;
    // In the shadow depth pass a tree at 1.5 times the shadow distance casts no shadow.
    const float d = std::sqrt(150.0f * 150.0f + 100.0f);
    // The limit is passed squared. Here the shadow distance is about 100.2 m and the tree is
    // refused; at about 115.6 m, in the next check, it is accepted.
    EXPECT_FALSE(isTreeVisible(tree, false, view, ShadowPassFacts{true, (d / 1.5f) * (d / 1.5f)}, limits, nullptr));
    EXPECT_TRUE(isTreeVisible(tree, false, view, ShadowPassFacts{true, (d / 1.3f) * (d / 1.3f)}, limits, nullptr));
    // Rank limit and the tree's own limit.
    limits[0] = 100.0f * 100.0f;
    EXPECT_FALSE(isTreeVisible(tree, false, view, noShadow, limits, nullptr));
    // Restored so that only the tree's own limit, 10 m once squared, can refuse it next.
    limits[0] = 300.0f * 300.0f;
    tree.maxDrawDistanceSq = 100.0f;
    EXPECT_FALSE(isTreeVisible(tree, false, view, noShadow, limits, nullptr));
    // Behind the camera: only the frustum test rejects it.
    tree.maxDrawDistanceSq = 1e6f;
    tree.position = Vec3(-50.0f, 0.0f, 0.0f);
    // The bounds must move too: at x = -50 with radius 6 they end at -44, wholly behind the near
    // plane at x = 1, while the distance of about 51 m passes the limits.
    tree.bounds.centre = tree.position;
    EXPECT_TRUE(isTreeVisible(tree, false, view, noShadow, limits, nullptr));
    EXPECT_FALSE(isTreeVisible(tree, true, view, noShadow, limits, nullptr));
}
