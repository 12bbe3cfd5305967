// The textured quad batch: software rejection of faces turned away, the
// shadowed second pass of near faces, and the material's switches undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/render/light_state.h"
#include "engine/render/quad_batch.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "support/gl_recorder.h"

namespace {

class QuadBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = viewState;
        savedCache = glStateCache;
        viewState = ViewState();
        viewState.camera = &camera;
        viewState.lights = &lights;
        viewState.shadowMap = &shadow;
        camera.position = Vec3(0, 0, 0);
        camera.forward = Vec3(0, 1, 0);
        glStateCache.cullModeStale = 0;
        glStateCache.cachedCullMode = 0;
        glStateCache.alphaTestOn = 0;
        glStateCache.depthWriteOn = 1;
    }
    void TearDown() override {
        viewState = saved;
        glStateCache = savedCache;
    }
    // A unit quad at distance y in front of the camera whose normal, with the
    // plain winding, is turned by angleDegrees from -forward (0 faces the camera).
    void drawFacing(float angleDegrees, float y = 5.0f) {
        const float a = angleDegrees * 3.14159265f / 180.0f;
        // Edge directions: along x turned about z, and z.
        const Vec3 e(std::cos(a), std::sin(a), 0.0f);
        const Vec3 o(0, y, 0);
        BatchVertex v0{o, 0, 0}, v1{o + e, 1, 0}, v2{o + e + Vec3(0, 0, 1), 1, 1}, v3{o + Vec3(0, 0, 1), 0, 1};
        drawBatchedQuad(v0, v1, v2, v3);
    }
    bool logged(const std::string& entry) const {
        const auto& log = recorder.calls();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    gltest::GlRecorder recorder;
    ViewState saved;
    GlStateCache savedCache;
    PerspectiveCamera camera;
    LightState lights;
    ShadowMap shadow;
};

}  // namespace

TEST_F(QuadBatchTest, WithLightingOffNoFaceIsRejectedAndNoNormalIsSent) {
    glStateCache.cachedCullMode = 1;
    beginQuadBatch();
    EXPECT_EQ(quadBatch.noNormals, 1);
    const uint32_t before = quadBatch.facesDrawn;
    for (float angle : {0.0f, 90.0f, 180.0f}) drawFacing(angle);
    EXPECT_EQ(quadBatch.facesDrawn - before, 3u);
    endQuadBatch();
}

TEST_F(QuadBatchTest, FacesTurnedWellAwayAreRejectedUnderBackFaceCulling) {
    lights.applied = 1;
    const struct {
        int cull;
        bool reverse;
        float angle;
        bool drawn;
    } cases[] = {
        {1, false, 0.0f, true},     // facing the camera
        {1, false, 180.0f, false},  // facing away: d = 1
        {1, false, 135.0f, false},  // 45 degrees off away: d = 0.707
        {1, false, 120.0f, true},   // 60 degrees off away: d = 0.5
        // Reverse winding turns the normal round and flips the test's sense:
        // the face whose reversed normal points along the view is kept.
        {1, true, 0.0f, true},
        {1, true, 180.0f, false},
        {2, false, 0.0f, false},    // front faces culled
        {0, false, 180.0f, true},   // culling off: nothing rejected
    };
    for (const auto& c : cases) {
        glStateCache.cachedCullMode = c.cull;
        beginQuadBatch();
        EXPECT_EQ(quadBatch.noNormals, 0);
        setQuadBatchReverseWinding(c.reverse);
        const uint32_t before = quadBatch.facesDrawn;
        drawFacing(c.angle);
        EXPECT_EQ(quadBatch.facesDrawn - before, c.drawn ? 1u : 0u)
            << "cull " << c.cull << " reverse " << c.reverse << " angle " << c.angle;
        endQuadBatch();
    }
}

TEST_F(QuadBatchTest, NearFacesGetTheAdditivePassWhileTheShadowMapIsReady) {
    shadow.shadowDistanceSq = 100.0f;
    beginQuadBatch();
    uint32_t before = quadBatch.facesDrawn;
    drawFacing(0.0f, 5.0f);
    EXPECT_EQ(quadBatch.facesDrawn - before, 1u);  // not the shadowed pass yet

    shadow.state = ShadowMapState::Ready;
    recorder.clear();
    before = quadBatch.facesDrawn;
    drawFacing(0.0f, 5.0f);
    EXPECT_EQ(quadBatch.facesDrawn - before, 2u);
    EXPECT_TRUE(logged("depthMask 0"));
    EXPECT_TRUE(logged("depthMask 1"));
    EXPECT_TRUE(logged("blendFunc 0x1 0x1"));
    EXPECT_EQ(shadow.additivePassActive, 0);
    EXPECT_EQ(glStateCache.depthWriteOn, 1);

    before = quadBatch.facesDrawn;
    drawFacing(0.0f, 50.0f);  // beyond the shadow distance
    EXPECT_EQ(quadBatch.facesDrawn - before, 1u);
    endQuadBatch();
}

TEST_F(QuadBatchTest, MaterialSwitchesAreUndone) {
    beginQuadBatch();
    setQuadBatchAlpha(0.5f);
    drawFacing(0.0f);
    EXPECT_EQ(quadBatch.appliedAlphaMode, 2);
    EXPECT_EQ(glStateCache.alphaTestOn, 1);
    EXPECT_TRUE(logged("enable 0xbe2"));
    recorder.clear();
    setQuadBatchAlpha(0.5f);  // the same value changes nothing
    EXPECT_TRUE(recorder.calls().empty());
    setQuadBatchAlpha(0.7f);
    EXPECT_TRUE(logged("disable 0xbc0"));
    EXPECT_TRUE(logged("disable 0xbe2"));
    EXPECT_EQ(quadBatch.materialPending, 1);
    endQuadBatch();

    TextureRef blended;
    blended.texture = 5;
    blended.alphaMode = 2;
    beginQuadBatch();
    setQuadBatchMaterialTexture(blended, false, 1.0f);
    EXPECT_EQ(quadBatch.appliedAlphaMode, 2);
    recorder.clear();
    endQuadBatch();
    EXPECT_TRUE(logged("disable 0xbc0"));
    EXPECT_TRUE(logged("disable 0xbe2"));
    EXPECT_EQ(glStateCache.alphaTestOn, 0);
    blended.texture = 0;  // not the cache's: nothing to release
}
