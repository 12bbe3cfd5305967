// Decal boxes, the welding and fanning of clipped polygons, the 16-bit index
// limit, atlas remapping, when decal meshes are drawn, and the state a drawn
// decal leaves for the draws after it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/math_expect.h"
#include "engine/effects/decal.h"
#include "engine/engine_test_clock.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "support/gl_recorder.h"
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

namespace {

// What the recorded OpenGL holds of the state a decal's draw depends on, and
// a copy of it taken at every draw.
struct LitDraw {
    float diffuse0 = -1.0f;  // red of light 0's diffuse colour
    float ambient = -1.0f;   // red of the light model's ambient
    unsigned blendSource = 0, blendDest = 0;
    bool blending = false;
    float alpha = -1.0f;  // of the current colour
};
LitDraw tracked;
std::vector<LitDraw> draws;

void trackDraws() {
    tracked = LitDraw();
    draws.clear();
    glCalls.lightfv = [](unsigned light, unsigned what, const float* v) {
        if (light == GL_LIGHT0 && what == GL_DIFFUSE) tracked.diffuse0 = v[0];
    };
    glCalls.lightModelfv = [](unsigned what, const float* v) {
        if (what == GL_LIGHT_MODEL_AMBIENT) tracked.ambient = v[0];
    };
    glCalls.blendFunc = [](unsigned s, unsigned d) { tracked.blendSource = s, tracked.blendDest = d; };
    glCalls.enable = [](unsigned c) { tracked.blending = tracked.blending || c == GL_BLEND; };
    glCalls.disable = [](unsigned c) { tracked.blending = tracked.blending && c != GL_BLEND; };
    glCalls.color4f = [](float, float, float, float a) { tracked.alpha = a; };
    glCalls.materialf = [](unsigned, unsigned, float) {};
    glCalls.materialfv = [](unsigned, unsigned, const float*) {};
    glCalls.drawRangeElements = [](unsigned, unsigned, unsigned, int, unsigned, const void*) {
        draws.push_back(tracked);
    };
}

// A decal drawn in the shadowed model pass (render mode 2) of a sunlit scene:
// one applied light of red 0.8 over an ambient of red 0.3.
class DecalLighting : public ::testing::Test {
protected:
    void SetUp() override {
        savedView = viewState;
        savedCaps = graphicsCaps;
        viewState = ViewState();
        trackDraws();
        lights.applied = lights.enabled = 1;
        lights.count = 1;
        lights.ambient[0] = 0.3f;
        lights.colours[0][0] = 0.8f;
        tracked.diffuse0 = 0.8f;  // applied: OpenGL holds them
        tracked.ambient = 0.3f;
        shadows.active = 1;
        shadows.renderMode = RenderMode::AdditiveLighting;
        viewState.lights = &lights;
        viewState.shadowMap = &shadows;
        appendDecalPolygon(polygon(4, 0.0f), builder);
    }
    void TearDown() override {
        viewState = savedView;
        graphicsCaps = savedCaps;
        polygonOffsetLevel = 0;
    }
    gltest::GlRecorder recorder;
    enginetest::TestClock clock;
    ViewState savedView;
    GraphicsCaps savedCaps;
    LightState lights;
    ShadowMap shadows;
    DecalBuilder builder;
};

}  // namespace

// The fixed-function path (vendor 2) draws a decal in the shadowed pass as the
// surface under it was drawn: first with the light dimmed as in shadow, then
// the lit part added by the texture's alpha with the ambient taken out; the
// lights are put back afterwards.
TEST_F(DecalLighting, TheFixedFunctionPathDrawsTheShadowedAndTheLitPass) {
    graphicsCaps.glVendor = 2;
    DecalMesh decal(builder);
    decal.draw();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FLOAT_EQ(draws[0].diffuse0, 0.8f * shadowLightFactor) << "the first pass: the light as in shadow";
    EXPECT_FLOAT_EQ(draws[1].diffuse0, 0.8f * (1.0f - shadowLightFactor)) << "the second: the lit part";
    EXPECT_FLOAT_EQ(draws[1].ambient, 0.0f) << "the ambient is in the first pass already";
    EXPECT_TRUE(draws[1].blending);
    EXPECT_EQ(draws[1].blendSource, unsigned(GL_SRC_ALPHA)) << "clear texels add nothing";
    EXPECT_EQ(draws[1].blendDest, unsigned(GL_ONE));
    EXPECT_FLOAT_EQ(tracked.diffuse0, 0.8f);
    EXPECT_FLOAT_EQ(tracked.ambient, 0.3f);

    // Outside the shadowed pass one plain draw with the lights as they are.
    draws.clear();
    shadows.renderMode = RenderMode::Normal;
    decal.draw();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].diffuse0, 0.8f);
}

// Other vendors draw once, lit as the surface is: their shader reads the
// shadow map itself, and dimmed lights would leave the mark dark.
TEST_F(DecalLighting, OtherVendorsDrawOnceWithTheLightsAsTheyAre) {
    graphicsCaps.glVendor = 1;
    DecalMesh decal(builder);
    decal.draw();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].diffuse0, 0.8f);
    EXPECT_FLOAT_EQ(tracked.diffuse0, 0.8f);
}

// A mesh drawn faded blends over what lies under it at that opacity, and
// leaves the colour and the blending as they were.
TEST_F(DecalLighting, AFadedMeshBlendsAtItsOpacity) {
    lights.applied = 0;
    setLightingEnabled(false);
    MeshDrawDesc desc;
    const uint16_t indices[3] = {0, 1, 2};
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    desc.indices = indices;
    desc.indexCount = 3;
    desc.maxIndex = 2;
    desc.positions = positions;
    desc.opacity = 0.25f;
    drawMeshArrays(desc);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].alpha, 0.25f);
    EXPECT_TRUE(draws[0].blending);
    EXPECT_EQ(draws[0].blendSource, unsigned(GL_SRC_ALPHA));
    EXPECT_EQ(draws[0].blendDest, unsigned(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_FLOAT_EQ(tracked.alpha, 1.0f);
    EXPECT_FALSE(tracked.blending);
}
