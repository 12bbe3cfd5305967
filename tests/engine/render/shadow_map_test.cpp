// The shadow map: the light's projection in the camera's post-perspective
// space, the map's size, the refit of the light camera, and a box casting its
// shadow on lit ground with the real driver (Mesa under Xvfb).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/math/matrix.h"
#include "engine/images/image.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "support/gl_recorder.h"
#include "support/gl_test_context.h"

namespace {

namespace fs = std::filesystem;

void transform(const float m[16], const float v[4], float out[4]) {
    for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// Every corner of the cube of half-size 1 lands inside the light's clip volume.
void expectCubeInside(const LightView& light) {
    for (int c = 0; c < 8; ++c) {
        const float v[4] = {c & 1 ? 1.0f : -1.0f, c & 2 ? 1.0f : -1.0f, c & 4 ? 1.0f : -1.0f, 1.0f};
        float o[4];
        transform(light.matrix, v, o);
        ASSERT_GT(std::fabs(o[3]), 1e-6f);
        EXPECT_LE(std::fabs(o[0] / o[3]), 1.0001f) << c;
        EXPECT_LE(std::fabs(o[1] / o[3]), 1.0001f) << c;
        EXPECT_LE(std::fabs(o[2] / o[3]), 1.0001f) << c;
    }
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

TEST(ShadowMapMaths, LightAtInfinityInCameraSpaceIsOrthographic) {
    float M[16];
    perspectiveMatrix(M, 45.0f, 1.333f, 1.0f, 500.0f);
    // A sun in the camera's eye plane (z = 0 in eye space) has w = -z = 0.
    const LightView light = computeLightView(M, Vec3(1000.0f, 300.0f, 0.0f));
    EXPECT_TRUE(light.orthographic);
    expectCubeInside(light);
    // Just off the plane, it is a perspective light.
    EXPECT_FALSE(computeLightView(M, Vec3(1000.0f, 300.0f, -0.01f)).orthographic);
}

TEST(ShadowMapMaths, FieldOfViewHoldsTheCubeAndCapsAt160) {
    const struct {
        float d;
        float fov;
    } cases[] = {
        {1.7859024f, 160.0f},
        {1.7f, 160.0f},
        {1.79f, 150.76f},
        {10.0f, static_cast<float>(2.0 * std::atan(std::sqrt(3.0) / std::sqrt(97.0)) * 180.0 / 3.14159265)},
    };
    for (const auto& c : cases) {
        const LightView light = computeLightView(kIdentity, Vec3(c.d, 0.0f, 0.0f));
        EXPECT_FALSE(light.orthographic);
        EXPECT_NEAR(light.fovDegrees, c.fov, 0.3f) << c.d;
        EXPECT_NEAR(light.nearPlane, std::max(c.d - 1.7320508f, 0.001f), 1e-5f);
        if (c.d > 1.7859024f) expectCubeInside(light);
    }
    // Behind the camera (w < 0) the light is mirrored in z and still holds the cube.
    float M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1};
    const LightView behind = computeLightView(M, Vec3(0.0f, 0.0f, 5.0f));
    EXPECT_FALSE(behind.orthographic);
    EXPECT_NEAR(behind.nearPlane, 5.0f - 1.7320508f, 1e-4f);
}

TEST(ShadowMapMaths, CopyPathSizeAndIntensity) {
    EXPECT_EQ(copyPathMapSize(8192, 800, 600), 512);
    EXPECT_EQ(copyPathMapSize(8192, 1280, 1024), 1024);
    EXPECT_EQ(copyPathMapSize(512, 1920, 1080), 512);
    EXPECT_EQ(copyPathMapSize(8192, 1024, 700), 512);
    EXPECT_FLOAT_EQ(projectedShadowIntensity(0.6f, 1.0f), 0.97f);
    EXPECT_FLOAT_EQ(projectedShadowIntensity(0.3f, 0.2f), 0.4f);
    ShadowMap sm;
    sm.setExtent(750.0f, 38.0f);
    EXPECT_NEAR(sm.extent, kDefaultShadowExtent, 1e-3f);
    EXPECT_EQ(sm.dirty, 1);
}

TEST(ShadowMapFrame, AStillCameraKeepsItsLightCameraFit) {
    gltest::GlRecorder recorder;
    const ViewState saved = viewState;
    viewState = ViewState();
    PerspectiveCamera camera;
    camera.position = Vec3(0, -40, 25);
    camera.setFovY(38.0f);
    viewState.camera = &camera;
    ShadowMap sm;
    sm.created = 1;
    sm.size = 512;
    sm.beginDepthPass();
    EXPECT_EQ(sm.state, ShadowMapState::DepthPass);
    EXPECT_EQ(shadowPassActive, 1);
    EXPECT_EQ(sm.renderMode, RenderMode::ShadowPass);
    sm.endDepthPass();
    EXPECT_EQ(sm.state, ShadowMapState::Ready);
    EXPECT_EQ(shadowPassActive, 0);
    EXPECT_EQ(sm.fitCount, 1u);
    // d = extent / tan(fov / 2) = 750 for the default extent and 38 degrees.
    EXPECT_NEAR(std::sqrt(sm.shadowDistanceSq), 750.0f, 0.05f);
    const float before = sm.shadowDistanceSq;
    sm.invalidate();
    EXPECT_EQ(sm.state, ShadowMapState::Idle);

    sm.beginDepthPass();
    sm.endDepthPass();
    EXPECT_EQ(sm.fitCount, 1u);
    EXPECT_EQ(sm.shadowDistanceSq, before);

    sm.setExtent(100.0f, 38.0f);
    sm.beginDepthPass();
    sm.endDepthPass();
    EXPECT_EQ(sm.fitCount, 2u);
    EXPECT_NEAR(std::sqrt(sm.shadowDistanceSq), 100.0f, 0.05f);

    camera.position.x += 1.0f;
    sm.beginDepthPass();
    sm.endDepthPass();
    EXPECT_EQ(sm.fitCount, 3u);

    // The copy path copies the window's depth into the map.
    const auto& log = recorder.calls();
    EXPECT_NE(std::find(log.begin(), log.end(), "copyTexSubImage2D 512x512"), log.end());
    // Nothing happens before the targets exist.
    ShadowMap none;
    recorder.clear();
    none.beginDepthPass();
    none.endDepthPass();
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(none.state, ShadowMapState::Idle);
    viewState = saved;
}

TEST(ShadowMapDraw, ABoxShadowsTheLitGround) {
    REQUIRE_GL_CONTEXT();
    const gltest::GlWindow& gl = gltest::glTestContext();
    const int width = gl.width, height = gl.height;
    const ViewState saved = viewState;
    viewState = ViewState();
    LightState lights;
    viewState.lights = &lights;

    ShadowMap sm;
    if (!sm.createTargets()) GTEST_SKIP() << "the driver cannot draw shadow maps";
    EXPECT_EQ(sm.created, 1);
    EXPECT_GT(sm.size, 0u);

    gltest::beginSceneFrame(width, height);

    PerspectiveCamera camera;
    camera.position = Vec3(0, -40, 30);
    camera.lookAt(Vec3(0, 0, 0));
    camera.farDistance = 500.0f;
    camera.setFovY(45.0f);
    viewState.camera = &camera;
    camera.applyProjection(true);
    // The sun high in the east: the box's shadow falls to the west.
    lights.setPosition(0, true, 60000.0f, 0.0f, 80000.0f);
    const float ambient[3] = {0.2f, 0.2f, 0.2f}, sun[3] = {1.0f, 1.0f, 1.0f};
    lights.setAmbient(ambient);
    lights.setColour(0, sun);

    auto box = [] {
        const float s = 4.0f, h = 10.0f;
        glBegin(GL_QUADS);
        const float faces[6][4][3] = {
            {{-s, -s, h}, {s, -s, h}, {s, s, h}, {-s, s, h}},   {{-s, -s, 0}, {s, -s, 0}, {s, -s, h}, {-s, -s, h}},
            {{s, -s, 0}, {s, s, 0}, {s, s, h}, {s, -s, h}},     {{s, s, 0}, {-s, s, 0}, {-s, s, h}, {s, s, h}},
            {{-s, s, 0}, {-s, -s, 0}, {-s, -s, h}, {-s, s, h}}, {{-s, -s, 0}, {-s, s, 0}, {s, s, 0}, {s, -s, 0}},
        };
        for (const auto& f : faces)
            for (const auto& v : f) glVertex3f(v[0], v[1], v[2]);
        glEnd();
    };
    auto ground = [] {
        glBegin(GL_QUADS);
        glVertex3f(-40, -40, 0);
        glVertex3f(40, -40, 0);
        glVertex3f(40, 40, 0);
        glVertex3f(-40, 40, 0);
        glEnd();
    };

    // 1. Depth from the light: the box casts.
    sm.beginDepthPass();
    box();
    sm.endDepthPass();
    glDisable(GL_CULL_FACE);
    ASSERT_EQ(sm.state, ShadowMapState::Ready);

    // 2. The lit scene.
    glDisable(GL_LIGHTING);
    glColor3f(0.8f, 0.8f, 0.8f);
    ground();
    glColor3f(0.3f, 0.3f, 0.9f);
    box();

    // 3. The ground's darkening pass, inside a patch pass as the terrain runs
    // it: the texture matrix selected, which the pass leaves selected, with
    // unit 0's back to identity and the camera's view untouched (the next
    // patch sets its offsets through the selected matrix).
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    setTexture2D(false);  // texturing on whatever an earlier test left in the state cache
    setTexture2D(true);
    float viewBefore[16], viewAfter[16], textureAfter[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, viewBefore);
    glMatrixMode(GL_TEXTURE);
    sm.beginProjectedShadow();
    ground();
    sm.endProjectedShadow();
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_TEXTURE);
    glGetFloatv(GL_TEXTURE_MATRIX, textureAfter);
    glGetFloatv(GL_MODELVIEW_MATRIX, viewAfter);
    EXPECT_TRUE(std::equal(textureAfter, textureAfter + 16, kIdentity));
    EXPECT_TRUE(std::equal(viewAfter, viewAfter + 16, viewBefore));
    glMatrixMode(GL_MODELVIEW);
    EXPECT_NEAR(sm.intensity, (0.3f + 0.2f) / 1.2f, 1e-5f);
    setTexture2D(false);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    // The decals' set-up loads unit 1's texture matrix with the light's; the
    // end puts identity back for the unit's next user.
    sm.setupTerrainShadow();
    sm.endTerrainShadow();
    glActiveTexture(GL_TEXTURE1);
    glGetFloatv(GL_TEXTURE_MATRIX, textureAfter);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_TRUE(std::equal(textureAfter, textureAfter + 16, kIdentity));
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    sm.invalidate();

    int32_t sx = 0, sy = 0, lx = 0, ly = 0;
    ASSERT_TRUE(camera.worldToWindow(width, height, Vec3(-7, 0, 0), sx, sy, false));  // in the shadow
    ASSERT_TRUE(camera.worldToWindow(width, height, Vec3(14, 0, 0), lx, ly, false));   // in the sun
    const uint32_t shadowed = gltest::rgbAt(sx, sy), lit = gltest::rgbAt(lx, ly);
    auto green = [](uint32_t c) { return (c >> 8) & 0xFF; };
    EXPECT_GT(green(lit), 150u);
    EXPECT_LT(green(shadowed), green(lit) / 2) << std::hex << shadowed << " vs " << lit;

    std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "engine";
    fs::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "shadow_map_box.bmp").string(), width, height, pixels.data(), false));
    sm.reset();
    EXPECT_EQ(sm.created, 0);
    viewState = saved;
}

namespace {

// Whether the driver still knows the texture and the framebuffer.
bool textureLives(uint32_t id) { return id != 0 && glIsTexture(id) == GL_TRUE; }
bool framebufferLives(uint32_t id) { return id != 0 && glIsFramebufferEXT && glIsFramebufferEXT(id) == GL_TRUE; }

}  // namespace

TEST(ShadowMapTargets, SetAsideAtOneScreenTheyAreTakenAgainByTheNext) {
    REQUIRE_GL_CONTEXT();
    ShadowMap sm;
    if (!sm.createTargets()) GTEST_SKIP() << "the driver cannot draw shadow maps";
    const uint32_t depth = sm.depthTexture, framebuffer = sm.framebuffer, size = sm.size;
    ASSERT_TRUE(textureLives(depth));
    sm.setExtent(100.0f, 60.0f);
    sm.state = ShadowMapState::Ready;

    // The screen goes: the drawing state starts afresh, the driver keeps the objects.
    sm.setTargetsAside();
    EXPECT_EQ(sm.created, 0);
    EXPECT_EQ(sm.active, 0);
    EXPECT_EQ(sm.depthTexture, 0u);
    EXPECT_EQ(sm.framebuffer, 0u);
    EXPECT_EQ(sm.state, ShadowMapState::Idle);
    EXPECT_FLOAT_EQ(sm.extent, kDefaultShadowExtent);
    EXPECT_TRUE(textureLives(depth));

    // The next screen takes the very same objects, bound as making them leaves them.
    ASSERT_TRUE(sm.createTargets());
    EXPECT_EQ(sm.created, 1);
    EXPECT_EQ(sm.active, 1);
    EXPECT_EQ(sm.depthTexture, depth);
    EXPECT_EQ(sm.framebuffer, framebuffer);
    EXPECT_EQ(sm.size, size);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(uint32_t(bound), depth);

    // A reset lets them go, and so does a reset while they are set aside.
    sm.reset();
    EXPECT_FALSE(textureLives(depth));
    EXPECT_FALSE(framebufferLives(framebuffer));
    ASSERT_TRUE(sm.createTargets());
    const uint32_t second = sm.depthTexture;
    sm.setTargetsAside();
    sm.reset();
    EXPECT_FALSE(textureLives(second));
}

TEST(ShadowMapTargets, TargetsSetAsideAreDroppedWhenShadowsAreNotWanted) {
    REQUIRE_GL_CONTEXT();
    ShadowMap sm;
    if (!sm.createTargets()) GTEST_SKIP() << "the driver cannot draw shadow maps";
    const uint32_t depth = sm.depthTexture;
    sm.setTargetsAside();
    sm.dropKeptTargets();
    EXPECT_FALSE(textureLives(depth));
    // Nothing kept: the next targets are made anew and work as before.
    ASSERT_TRUE(sm.createTargets());
    EXPECT_TRUE(textureLives(sm.depthTexture));
    sm.reset();
}
