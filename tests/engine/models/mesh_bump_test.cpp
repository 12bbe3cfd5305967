// Models under the bump-mapping shader (the real driver, Mesa under Xvfb): each
// of the mesh renderer's three forms sends the shader the uniforms of its own
// material (fog, light count, normal map) instead of lighting the model with
// what the obstacle drawn before it left, and a node drawn by its placement
// carries the effect's normal-mapping switch to the batched draw.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/effects/bump_map_effect.h"
#include "engine/images/texture_cache.h"
#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"

namespace {

const uint16_t kTriangle[3] = {0, 1, 2};
const float kPositions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const float kTexCoords[6] = {0, 0, 1, 0, 0, 1};
const float kNormals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};

class BumpedModels : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        if (!shadersAvailable()) GTEST_SKIP() << "the driver offers no shaders";
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        savedView = viewState;
        viewState = ViewState();
        viewState.lights = &lights;
        viewState.shadowMap = &shadows;
        camera.position = Vec3(0, -10, 2);
        viewState.camera = &camera;
        savedFog = glStateCache.fogEnabled;
        savedEffect = std::move(bumpMapEffect);
        setUp = true;
        lights.count = 2;
        bumpMapEffect = std::make_unique<BumpMapEffect>();
        ASSERT_NE(bumpMapEffect->program, 0u);
        glUseProgram(bumpMapEffect->program);
        bumpMapEffect->inUse = 1;
        glGenTextures(1, &obstacleTexture);
        glGenTextures(1, &obstacleNormals);
        glGenTextures(1, &modelTexture);
        textureCompanions.normalMaps[obstacleTexture] = obstacleNormals;
        model.texture = modelTexture;
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    void TearDown() override {
        // A set-up that skipped (no display, no shaders) changed nothing to put back.
        if (!setUp) return;
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glUseProgram(0);
        textureCompanions.normalMaps.erase(obstacleTexture);
        const GLuint textures[3] = {obstacleTexture, obstacleNormals, modelTexture};
        glDeleteTextures(3, textures);
        bumpMapEffect = std::move(savedEffect);
        glStateCache.fogEnabled = savedFog;
        viewState = savedView;
        resources.reset();
    }

    bool setUp = false;

    int uniform(int32_t location) const {
        GLint v = -1;
        glGetUniformiv(bumpMapEffect->program, location, &v);
        return v;
    }
    // A wall drawn in fog with its normal map and one light: what a model
    // drawn after it would inherit.
    void drawObstacleFirst() {
        glStateCache.fogEnabled = 1;
        lights.count = 1;
        bumpMapEffect->bindMaterial(obstacleTexture);
        glStateCache.fogEnabled = 0;
        lights.count = 2;
    }
    void expectOwnMaterial(const char* form) const {
        const BumpMapEffect::Locations& l = bumpMapEffect->locations;
        ASSERT_GE(l.shouldUseFog, 0);
        EXPECT_EQ(uniform(l.shouldUseFog), 0) << form << ": fog off for the model";
        EXPECT_EQ(uniform(l.numActiveLights), 2) << form << ": the lights lit now";
        EXPECT_EQ(uniform(l.hasNormalMap), 0) << form << ": no normal map of the wall's";
    }
    MeshDrawRecord record() const {
        MeshDrawRecord r;
        r.indices = kTriangle;
        r.positions = kPositions;
        r.texCoords = kTexCoords;
        r.indexCount = 3;
        r.maxVertex = 2;
        r.texture = &model;
        r.shortNormals = 0;
        r.normals = kNormals;
        return r;
    }

    std::unique_ptr<ResourceManager> resources;
    ViewState savedView;
    uint8_t savedFog = 0;
    std::unique_ptr<BumpMapEffect> savedEffect;
    LightState lights;
    ShadowMap shadows;
    PerspectiveCamera camera;
    GLuint obstacleTexture = 0, obstacleNormals = 0, modelTexture = 0;
    TextureRef model;
};

}  // namespace

TEST_F(BumpedModels, EveryRendererFormSendsItsOwnMaterial) {
    drawObstacleFirst();
    drawMeshRecord(record());
    expectOwnMaterial("one record");

    drawObstacleFirst();
    MeshDrawRecord queued = record();
    queued.normalMapping = 1;
    drawMeshRecordBatch({queued, queued});
    expectOwnMaterial("a batch");

    drawObstacleFirst();
    std::vector<SkinMaterialGroup> groups(2);
    for (SkinMaterialGroup& g : groups) g.triangleCount = 1, g.highVertex = 2;
    const uint16_t twice[6] = {0, 1, 2, 0, 1, 2};
    std::vector<TextureRef> textures(1);
    textures[0].texture = modelTexture;
    SkinnedDrawRecord skinned;
    skinned.indices = twice;
    skinned.positions = kPositions;
    skinned.texCoords = kTexCoords;
    skinned.groups = &groups;
    skinned.textures = &textures;
    skinned.normals = kNormals;
    drawSkinnedMeshGroups(skinned);
    expectOwnMaterial("a skinned mesh");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BumpedModels, ANodePlacedByItsMatrixCarriesTheNormalMappingSwitch) {
    MeshInstance bush;
    bush.loadModel("bush1", false);
    // Only a node without children is queued by its matrix: the stems go.
    ASSERT_TRUE(bush.removeChild(bush.findNode("stems"), true));
    int32_t group = -2;
    bush.reskinRecursive(group, 1, 1);
    MeshNode* node = bush.current();
    ASSERT_NE(node, nullptr);
    Matrix4x3 at;
    at.setTranslation(1, 2, 0);
    bush.applyTransform(at);
    for (uint8_t on : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(on));
        bumpMapEffect->normalMapping = on;
        bush.draw(Vec3(), 1.0f);
        ASSERT_EQ(node->batches.size(), 1u);
        EXPECT_EQ(node->batches.begin()->second.front().normalMapping, on);
        drawObstacleFirst();
        flushBatchedNodes();
        // The batch binds its material only for normal-mapped records.
        EXPECT_EQ(uniform(bumpMapEffect->locations.shouldUseFog), on ? 0 : 1);
    }
}
