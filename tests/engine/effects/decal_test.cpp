// Decal boxes, the welding and fanning of clipped polygons, the 16-bit index
// limit, atlas remapping, when decal meshes are drawn, and the state a drawn
// decal leaves for the draws after it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/math_expect.h"
#include "engine/effects/decal.h"
#include "engine/engine_test_clock.h"
#include "engine/render/render_state.h"
#include "support/gl_test_context.h"

namespace {

DecalPolygon polygon(int32_t n, float x0, float normalZ = 1.0f) {
    DecalPolygon p;
    p.vertexCount = n;
    for (int32_t i = 0; i < n; ++i) {
        const float a = 6.2831855f * float(i) / float(n);
        p.positions[i][0] = x0 + std::cos(a);
        p.positions[i][1] = std::sin(a);
        p.normals[i][2] = normalZ;
        p.texCoords[i][0] = 0.5f + 0.5f * std::cos(a);
        p.texCoords[i][1] = 0.5f + 0.5f * std::sin(a);
    }
    return p;
}

TEST(DecalBuilderTest, PolygonsBecomeFans) {
    struct Case {
        int32_t corners;
        uint32_t triangles;
    };
    for (const Case& c : {Case{3, 1}, Case{4, 2}, Case{9, 7}}) {
        DecalBuilder b;
        ASSERT_TRUE(appendDecalPolygon(polygon(c.corners, 0), b));
        EXPECT_EQ(b.indexCount, 3 * c.triangles);
        EXPECT_EQ(b.vertexCount(), uint32_t(c.corners));
        ASSERT_EQ(b.indices.size(), size_t(b.indexCount));
        for (uint32_t t = 0; t < c.triangles; ++t) {
            EXPECT_EQ(b.indices[3 * t], 0);
            EXPECT_EQ(b.indices[3 * t + 1], t + 1);
            EXPECT_EQ(b.indices[3 * t + 2], t + 2);
        }
    }
    DecalBuilder b;
    EXPECT_FALSE(appendDecalPolygon(polygon(2, 0), b));
    DecalPolygon tooMany = polygon(9, 0);
    tooMany.vertexCount = 10;
    EXPECT_FALSE(appendDecalPolygon(tooMany, b));
    EXPECT_EQ(b.indexCount, 0u);
    EXPECT_EQ(b.floatCount, 0u);
}

TEST(DecalBuilderTest, SharedEdgesWeldUnlessTheNormalsDiffer) {
    // Two triangles of a square sharing the diagonal.
    auto tri = [](float ax, float ay, float bx, float by, float cx, float cy, float nz) {
        DecalPolygon p;
        p.vertexCount = 3;
        const float xy[3][2] = {{ax, ay}, {bx, by}, {cx, cy}};
        for (int i = 0; i < 3; ++i) {
            p.positions[i][0] = xy[i][0];
            p.positions[i][1] = xy[i][1];
            p.normals[i][2] = nz;
        }
        return p;
    };
    DecalBuilder flat;
    appendDecalPolygon(tri(0, 0, 1, 0, 1, 1, 1), flat);
    appendDecalPolygon(tri(0, 0, 1, 1, 0, 1, 1), flat);
    EXPECT_EQ(flat.vertexCount(), 4u);
    EXPECT_EQ(flat.indices[3], 0);
    EXPECT_EQ(flat.indices[4], 2);
    EXPECT_EQ(flat.indices[5], 3);
    DecalBuilder crease;
    appendDecalPolygon(tri(0, 0, 1, 0, 1, 1, 1), crease);
    appendDecalPolygon(tri(0, 0, 1, 1, 0, 1, 0.5f), crease);
    EXPECT_EQ(crease.vertexCount(), 6u);
}

TEST(DecalBuilderTest, SixteenBitIndicesNeverWrap) {
    DecalBuilder b;
    // 21845 separate triangles: 65535 vertices.
    for (int i = 0; i < 21845; ++i) ASSERT_TRUE(appendDecalPolygon(polygon(3, float(i) * 3.0f), b));
    EXPECT_EQ(b.vertexCount(), 65535u);
    const uint32_t indexCount = b.indexCount;
    // A new separate triangle needs indices up to 65537: refused whole.
    EXPECT_FALSE(appendDecalPolygon(polygon(3, -100.0f), b));
    EXPECT_EQ(b.vertexCount(), 65535u);
    EXPECT_EQ(b.indexCount, indexCount);
    // One sharing two corners of the last triangle takes the last index, 65535.
    DecalPolygon shared = polygon(3, 21844 * 3.0f);
    shared.positions[2][2] = 7.0f;
    ASSERT_TRUE(appendDecalPolygon(shared, b));
    EXPECT_EQ(b.vertexCount(), 65536u);
    EXPECT_EQ(b.indices.back(), 65535);
    EXPECT_EQ(b.indices[b.indices.size() - 3], 65532);
    DecalPolygon another = polygon(3, 21844 * 3.0f);
    another.positions[2][2] = 8.0f;
    EXPECT_FALSE(appendDecalPolygon(another, b));
    DecalMesh mesh(b);
    EXPECT_EQ(mesh.vertexCount, 65536u);
}

TEST(DecalBoxTest, BoxSizeAndFrame) {
    OrientedBox box;
    const Vec3 up(0, 0, 1);
    makeDecalBox(box, Vec3(1, 2, 3), Vec3(0, 1, 0), &up, 0.5f, 0.25f, 2.0f);
    EXPECT_FLOAT_EQ(box.lengthX, 0.5f);
    EXPECT_FLOAT_EQ(box.lengthY, 0.25f);
    EXPECT_FLOAT_EQ(box.lengthZ, 1.0f);
    EXPECT_TRUE(vecNear(box.axis(2), Vec3(0, -1, 0), 1e-6f));  // against the projection
    EXPECT_TRUE(vecNear(box.axis(1), Vec3(0, 0, 1), 1e-6f));
    EXPECT_TRUE(vecNear(box.centre(), Vec3(1, 2, 3), 1e-5f));
    // Without an up the turn is random but the frame stays orthonormal.
    makeDecalBox(box, Vec3(), Vec3(1, 1, 0), nullptr, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(box.axis(0).dot(box.axis(1)), 0.0f, 1e-5f);
    EXPECT_NEAR(box.axis(1).dot(box.axis(2)), 0.0f, 1e-5f);
    EXPECT_NEAR(box.axis(0).length(), 1.0f, 1e-5f);
    // A zero direction projects along -x.
    makeDecalBox(box, Vec3(), Vec3(), &up, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(vecNear(box.axis(2), Vec3(1, 0, 0), 1e-6f));
}

TEST(DecalMeshTest, CopiesRemapsAndShowsOnTime) {
    enginetest::TestClock clock;
    DecalBuilder b;
    appendDecalPolygon(polygon(4, 0), b);
    b.appearTime = 500;
    DecalMesh mesh(b);
    EXPECT_EQ(mesh.indexCount, 6u);
    EXPECT_EQ(mesh.vertexCount, 4u);
    EXPECT_EQ(mesh.appearTime, 500u);
    EXPECT_FALSE(mesh.visibleAt(499));
    EXPECT_TRUE(mesh.visibleAt(500));
    // (1, 0.5) is corner 0; remap it and the corner (0.5, 1).
    mesh.remapTexCoords(0.5f, 0.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(mesh.texCoords[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh.texCoords[1], 0.25f);
    const float u = mesh.texCoords[2], v = mesh.texCoords[3];
    mesh.remapTexCoords(0, 0, 1, 1);  // no change
    EXPECT_EQ(mesh.texCoords[2], u);
    EXPECT_EQ(mesh.texCoords[3], v);
    DecalBuilder unit;
    DecalPolygon p;
    p.vertexCount = 3;
    const float uv[3][2] = {{1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 3; ++i) {
        p.positions[i][0] = float(i);
        p.texCoords[i][0] = uv[i][0];
        p.texCoords[i][1] = uv[i][1];
    }
    appendDecalPolygon(p, unit);
    DecalMesh atlas(unit);
    atlas.remapTexCoords(0.5f, 0, 1, 0.5f);
    EXPECT_EQ(atlas.texCoords[0], 1.0f);
    EXPECT_EQ(atlas.texCoords[1], 0.5f);
    EXPECT_EQ(atlas.texCoords[2], 0.5f);
    EXPECT_EQ(atlas.texCoords[3], 0.0f);
}

TEST(DecalMeshTest, GroundDecalsLayersAndExpiry) {
    DecalBuilder b;
    appendDecalPolygon(polygon(5, 10.0f), b);
    struct Case {
        int32_t layer, offset;
    };
    for (const Case& c : {Case{0, -1}, Case{2, -3}}) {
        GroundDecalMesh g(b, 7, c.layer, 100, 10000);
        EXPECT_EQ(g.polygonOffset, c.offset);
        EXPECT_EQ(g.tag, 7u);
        EXPECT_FALSE(g.visibleAt(99));
        EXPECT_TRUE(g.visibleAt(100));
        EXPECT_TRUE(g.visibleAt(9999));
        EXPECT_FALSE(g.visibleAt(10000));
        for (uint32_t i = 0; i < g.vertexCount; ++i) {
            const Vec3 v(g.positions[3 * i], g.positions[3 * i + 1], g.positions[3 * i + 2]);
            EXPECT_LE((v - g.bounds.centre).length(), g.bounds.radius + 1e-4f);
        }
    }
    GroundDecalMesh forever(b, 0, 0, 0, 0);
    EXPECT_TRUE(forever.visibleAt(4000000000u));
}

// An untextured ground decal drawn with the real driver, the lights not
// applied: the vertex and texture-coordinate arrays are on again afterwards
// (the models, trees and clutter drawn next expect them), the normal array
// off, and texturing as it was before.
TEST(DecalMeshTest, ADrawnDecalLeavesTheArraysAsMeshDrawsExpectThem) {
    REQUIRE_GL_CONTEXT();
    enginetest::TestClock clock;
    const gltest::GlWindow& gl = gltest::glTestContext();
    gltest::beginSceneFrame(gl.width, gl.height);
    DecalBuilder b;
    appendDecalPolygon(polygon(6, 0.0f), b);
    GroundDecalMesh decal(b, 0, 0, 0, 0);
    setTexture2D(true);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    decal.draw();
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glStateCache.texture2DOn, 1);
    polygonOffsetLevel = 0;
    applyPolygonOffset();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
