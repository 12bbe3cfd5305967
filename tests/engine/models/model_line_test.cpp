// Line tests against a node's triangles: a line along the seam two triangles
// share must meet the surface, and a line clearly beside it must not.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/shape.h"
#include "engine/models/model_node.h"

namespace {

// A tilted quad of two triangles sharing the diagonal from corner 0 to corner
// 2, at coordinates that do not round evenly (like a hull plate of a model).
struct SeamQuad {
    MeshNode node;
    Vec3 corner[4];

    SeamQuad() {
        const Vec3 o(3.1371f, -1.7093f, 0.8311f);
        const Vec3 u(1.3377f, 0.4129f, 0.2713f);   // along one side
        const Vec3 w(-0.3917f, 0.9731f, 0.6187f);  // along the other
        corner[0] = o;
        corner[1] = o + u;
        corner[2] = o + u + w;
        corner[3] = o + w;
        for (const Vec3& c : corner) node.positions.insert(node.positions.end(), {c.x, c.y, c.z});
        node.triangles = {0, 1, 2, 0, 2, 3};
        node.maxVertexIndex = 3;
        std::vector<Vec3> pts(corner, corner + 4);
        node.bounds.fit(pts);
        node.bounds.kind = 0;
    }
    Vec3 normal() const { return (corner[1] - corner[0]).cross(corner[3] - corner[0]).normalizedClamped(); }
    bool hits(const Line& line) const {
        ModelNode::Hit hit;
        return node.lineTest(line, false, hit);
    }
};

}  // namespace

TEST(ModelLineTest, LinesThroughTheSharedEdgeAlwaysMeetTheSurface) {
    const SeamQuad q;
    const Vec3 n = q.normal();
    // Lines from several directions and distances, each aimed at a point of
    // the diagonal: every one must meet one of the two triangles.
    const Vec3 slants[] = {n, (n + Vec3(0.31f, -0.17f, 0.05f)).normalizedClamped(), (n + Vec3(-0.4f, 0.22f, 0.37f)).normalizedClamped()};
    const float distances[] = {0.7f, 13.3f, 611.0f};
    int missed = 0, tried = 0;
    for (const Vec3& slant : slants)
        for (float d : distances)
            for (int k = 1; k < 400; ++k) {
                const float s = float(k) / 400.0f;
                const Vec3 onSeam = q.corner[0] + (q.corner[2] - q.corner[0]) * s;
                const Vec3 from = onSeam + slant * d;
                ++tried;
                if (!q.hits(Line(from, (onSeam - from) * 1.5f))) ++missed;
            }
    EXPECT_EQ(missed, 0) << "of " << tried << " lines through the seam";
}

TEST(ModelLineTest, ALineBesideTheOuterEdgeMisses) {
    const SeamQuad q;
    const Vec3 n = q.normal();
    // A millimetre outside the quad's outer edge 0-1, at a short and a long range.
    const Vec3 side = q.corner[1] - q.corner[0];
    const Vec3 out = side.cross(n).normalizedClamped();  // away from the quad
    ASSERT_LT(out.dot(q.corner[3] - q.corner[0]), 0.0f);
    for (float d : {0.7f, 13.3f}) {
        const Vec3 beside = q.corner[0] + side * 0.5f + out * 0.001f;
        EXPECT_FALSE(q.hits(Line(beside + n * d, n * (-2.0f * d)))) << d;
        const Vec3 inside = q.corner[0] + side * 0.5f - out * 0.001f;
        EXPECT_TRUE(q.hits(Line(inside + n * d, n * (-2.0f * d)))) << d;
    }
}
