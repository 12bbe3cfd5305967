// A whole frame of the village scene (sky, terrain, water, weather, clutter,
// trees, models, walls, buildings, bridges, transparent objects) sends every
// OpenGL call through the render-state table, so that a recording table sees
// the whole frame. The check: the frame is drawn with a counting table while the
// driver sits between glBegin and glEnd, where nearly every other call is an
// error; a call that reached the driver directly leaves GL_INVALID_OPERATION.
#include <gtest/gtest.h>

#include "support/gl_counting_table.h"
#include "support/gl_test_context.h"
#include "support/village_scene.h"

namespace {

using villagescene::SceneHost;
using villagescene::VillageScene;

struct SceneHostGuard {
    SceneHost host;
    RenderHost* savedHost = renderHost;
    ViewState savedView = viewState;
    GlCalls savedCalls = glCalls;
    SceneHostGuard() {
        renderHost = &host;
        viewState.lights = &host.lights;
    }
    ~SceneHostGuard() {
        glCalls = savedCalls;
        viewState = savedView;
        renderHost = savedHost;
    }
};

void clearDriverErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST(VillageSceneFrame, ADirectCallBetweenBeginAndEndIsAnError) {
    REQUIRE_GL_CONTEXT();
    clearDriverErrors();
    glBegin(GL_POINTS);
    glEnable(GL_BLEND);
    glEnd();
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    glDisable(GL_BLEND);
}

// Plain frames and frames with the shadow mapper's passes.
class VillageSceneFrames : public ::testing::TestWithParam<bool> {};

TEST_P(VillageSceneFrames, EveryCallOfTheFrameGoesThroughTheTable) {
    REQUIRE_GL_CONTEXT();
    const bool shadows = GetParam();
    SceneHostGuard guard;
    ShadowMap mapper;
    viewState.shadowMap = shadows ? &mapper : nullptr;
    if (shadows && !mapper.createTargets()) GTEST_SKIP() << "no shadow mapping with this driver";
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    std::unique_ptr<VillageScene> scene = VillageScene::make();
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    // The first frame with the driver makes the lists and textures made on first use.
    scene->draw(false, shadows);
    clearDriverErrors();

    glCalls = gltest::countingCalls();
    ASSERT_TRUE(gltest::everyEntrySet(glCalls));
    const uint64_t before = gltest::callCount;
    glBegin(GL_POINTS);
    for (int frame = 0; frame < 3; ++frame) scene->draw(true, shadows);
    glEnd();
    const GLenum error = glGetError();
    glCalls = guard.savedCalls;
    EXPECT_EQ(error, GLenum(GL_NO_ERROR));
    // Three frames of sky, ground and objects.
    EXPECT_GT(gltest::callCount - before, 3u * 3000u);
    int32_t drawn = 0;
    for (TerrainPatch* p : scene->battle->map->patches) drawn += p->drawn;
    EXPECT_GT(drawn, 50);
    scene.reset();
    mapper.reset();
}

INSTANTIATE_TEST_SUITE_P(Shadows, VillageSceneFrames, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithShadows" : "Plain";
                         });

}  // namespace
