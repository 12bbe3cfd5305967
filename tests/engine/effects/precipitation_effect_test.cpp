// Rain and snow: particle counts per level, the disc they fill, the wind's
// speed and tilt, the layers' restarts, the mission's choice of effect, and a
// frame of rain drawn from the data set's shaders (picture in the test output
// folder).
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/effects/precipitation_effect.h"
#include "engine/effect_data_fixture.h"

namespace {

// Effects made without shaders: the program stays 0 and nothing is built, but
// the layer state can be set and stepped.
class NoShaders : public ::testing::Test {
protected:
    // The capabilities are global, so they are saved here and put back in TearDown. The fixed seed
    // makes the random tilts the same in each run.
    void SetUp() override {
        saved = graphicsCaps;
        graphicsCaps.hasVertexShader = graphicsCaps.hasFragmentShader = false;
        std::srand(3);
    }
    void TearDown() override {
        // The effect is global too. It goes before the capabilities are restored, so it is
        // destroyed under the same ones it was made with.
        precipitationEffect.reset();
        graphicsCaps = saved;
    }
    GraphicsCaps saved;
};

TEST(PrecipitationCount, ParticlesPerLevelAndKind) {
    // The target need not be whole, and a part particle counts as one more: 4 x 1024 / 9 = 455.1
    // gives 456, and four times that for snow, 1820.4, gives 1821.
    const struct {
        float density;
        int32_t level;
        bool snow;
        int32_t particles;
    } cases[] = {
        {4.0f, 1, false, 456},   // 4 x 1024 / 9, rounded up
        {4.0f, 2, false, 4096},  {4.0f, 4, false, 4096},
        {4.0f, 1, true, 1821},   // 455.1 x 4
        {4.0f, 2, true, 16384},  {4.0f, 3, true, 32768}, {4.0f, 4, true, 57344}, {16.0f, 1, false, 1821},
    };
    // One buffer serves all the cases, so the size check below also shows that a call leaves
    // nothing over from a larger case before it.
    std::vector<float> v;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + (c.snow ? " snow" : " rain"));
        EXPECT_EQ(scatterPrecipitation(precipitationParticleTarget(c.density, c.level, c.snow), 180.0f, 3.0f, c.snow, v),
                  c.particles);
        // A rain particle is a streak with two end points, six floats; a snow flake is one point,
        // three floats.
        EXPECT_EQ(v.size(), size_t(c.particles) * (c.snow ? 3u : 6u));
    }
}

TEST(PrecipitationCount, ParticlesFillTheDiscBelowTheirLayer) {
    std::srand(9);
    std::vector<float> v;
    const int32_t n = scatterPrecipitation(2000.0f, 120.0f, 5.0f, false, v);
    float farthest = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float* p = &v[size_t(i) * 6];
        // The disc has its centre at (-88, -88) and a radius of 176, so the offset is added back
        // before measuring.
        const float r = std::hypot(p[0] + 88.0f, p[1] + 88.0f);
        farthest = std::max(farthest, r);
        ASSERT_LT(r, 176.0f);
        ASSERT_LE(p[2], 0.0f);
        // The depth reaches down to the sum of the two sizes passed in, 120 + 5.
        ASSERT_GT(p[2], -125.0f);
        // A streak straight up, 0.1 .. 1.1 m long.
        ASSERT_EQ(p[3], p[0]);
        ASSERT_GE(p[5] - p[2], 0.1f - 1e-4f);
        ASSERT_LT(p[5] - p[2], 1.1f + 1e-4f);
    }
    EXPECT_GT(farthest, 170.0f) << "the whole disc is used";
}

TEST_F(NoShaders, WindSpeedsUpSnowAndTiltsEveryLayer) {
    PrecipitationEffect snow(true, 0.0f);
    EXPECT_EQ(snow.program, 0u);
    // Set by hand, since the effect was made without shaders, to give the wind known speeds to
    // multiply.
    snow.speedA = 2.2f, snow.speedB1 = 2.0f, snow.speedC = 1.8f, snow.speedB2 = 2.0f;
    testing::internal::CaptureStderr();
    snow.setWindLevel(3);  // as the effect's set-up does
    snow.setWindLevel(2);  // and then the mission's wind
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "wind push for snow: 4\nwind push for snow: 2\n");
    // The two calls build on each other: the first multiplies the speeds by 4 and the second by 2,
    // so 2.2 becomes 17.6. Calling setWindLevel once more would speed the snow up again.
    EXPECT_FLOAT_EQ(snow.speedA, 17.6f);
    EXPECT_FLOAT_EQ(snow.speedB1, 16.0f);
    EXPECT_FLOAT_EQ(snow.speedC, 14.4f);
    EXPECT_FLOAT_EQ(snow.speedB2, 16.0f);
    // Unlike the speeds, push is replaced at each call and depends on the last level alone.
    EXPECT_EQ(snow.push, 30.0f);
    for (float t : {snow.tiltA, snow.tiltB1, snow.tiltB2, snow.tiltC}) EXPECT_EQ(t, 30.0f);

    PrecipitationEffect rain(false, 0.0f);
    rain.speedA = 64.0f;
    // For rain the push is 5 per level from 1 to 4; a level outside that range gives 1.
    const struct {
        int32_t level;
        float push;
    } pushes[] = {{1, 5}, {2, 10}, {3, 15}, {4, 20}, {0, 1}, {5, 1}, {-3, 1}};
    for (const auto& p : pushes) {
        rain.setWindLevel(p.level);
        EXPECT_EQ(rain.push, p.push) << p.level;
        EXPECT_EQ(rain.tiltC, p.push) << p.level;
    }
    EXPECT_EQ(rain.speedA, 64.0f) << "rain falls at its own speed in any wind";
}

TEST_F(NoShaders, WindDirectionCodesAndUpwindOffsets) {
    PrecipitationEffect rain(false, 0.0f);
    // A code is a multiple of 45 degrees, and one outside 0 to 7 counts as 0. The offset goes to
    // the sides and corners of a square, not round a circle, so its parts are 0 or 99 in size: 45
    // degrees gives (0, 99), 90 gives (-99, 99).
    const struct {
        int32_t code;
        float degrees, dx, dy;
    } cases[] = {{0, 0, 99, 99},      {1, 45, 0, 99},    {2, 90, -99, 99}, {3, 135, -99, 0}, {4, 180, -99, -99},
                 {5, 225, 0, -99},    {6, 270, 99, -99}, {7, 315, 99, 0},  {8, 0, 99, 99},   {-1, 0, 99, 99}};
    for (const auto& c : cases) {
        rain.setWindDirection(c.code);
        EXPECT_EQ(rain.windDirection, c.degrees) << c.code;
        float dx = 0, dy = 0;
        precipitationUpwindOffset(rain.windDirection, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.code;
        EXPECT_EQ(dy, c.dy) << c.code;
    }
}

TEST_F(NoShaders, LayersStartAgainWhenTheyFallThroughOrRisePastTheTop) {
    PrecipitationEffect rain(false, 0.0f);
    rain.top = 124.0f;
    rain.push = 10.0f;
    rain.tiltA = rain.tiltB1 = rain.tiltB2 = rain.tiltC = 10.0f;
    // The four layers cover the different cases: A and the second B have fallen through, the first
    // B has risen past the top of 124, and C is still on its way.
    rain.zA = -41.0f;
    rain.zB1 = 125.0f;
    rain.zC = 0.0f;  // still falling: left alone
    rain.zB2 = -40.5f;
    rain.restartLayers(0.25f);
    EXPECT_FLOAT_EQ(rain.zA, 40.0f * std::sin(10.0f) + 40.0f);
    // The argument becomes the new x and y of a restarted layer; C, which did not restart, keeps
    // its 0.
    EXPECT_EQ(rain.xA, 0.25f);
    EXPECT_EQ(rain.yA, 0.25f);
    EXPECT_EQ(rain.tiltA, 10.0f) << "rain keeps its tilt";
    // A rain layer that rose past the top starts again as far below zero as the top is above it.
    EXPECT_EQ(rain.zB1, -124.0f);
    EXPECT_EQ(rain.xB1, 0.25f);
    EXPECT_EQ(rain.zC, 0.0f);
    EXPECT_EQ(rain.xC, 0.0f);
    EXPECT_EQ(rain.zB2, 124.0f);

    PrecipitationEffect snow(true, 0.0f);
    snow.top = 120.0f;
    snow.push = 30.0f;
    snow.zA = 121.0f;
    snow.zB1 = -50.0f;
    snow.zB2 = -50.0f;
    snow.zC = 10.0f;
    snow.restartLayers(-0.5f);
    // A snow layer that rises past the top goes back to -40, not to minus the top as the rain
    // layer above did.
    EXPECT_EQ(snow.zA, -40.0f);
    // Snow draws a new tilt at a restart, within 10 either side of its push of 30.
    EXPECT_GE(snow.tiltA, 20.0f);
    EXPECT_LT(snow.tiltA, 40.0f);
    EXPECT_EQ(snow.zB1, 120.0f);
    EXPECT_EQ(snow.tiltB2, snow.tiltB1) << "the second B layer follows the first";
    EXPECT_EQ(snow.yB2, -0.5f);
}

TEST_F(NoShaders, TheMissionChoosesRainThenSnowThenNothing) {
    // With the rain and snow levels both 0 there is no effect, whatever the wind values say.
    createPrecipitationEffect(0, 0, 2, 3, 1.0f);
    EXPECT_EQ(precipitationEffect, nullptr);
    createPrecipitationEffect(2, 3, 1, 4, 1.0f);
    ASSERT_NE(precipitationEffect, nullptr);
    // Both levels are set in this call, 2 for rain and 3 for snow, and rain wins. The next call,
    // with rain at 0, replaces it with snow.
    EXPECT_EQ(precipitationEffect->snow, 0);
    EXPECT_EQ(precipitationEffect->level, 2);
    EXPECT_EQ(precipitationEffect->density, 4.0f);
    EXPECT_EQ(precipitationEffect->windDirection, 180.0f);
    EXPECT_EQ(precipitationEffect->push, 5.0f);
    // Snow writes its wind push to stderr; capturing it keeps the test output readable.
    testing::internal::CaptureStderr();
    createPrecipitationEffect(0, 3, 1, 0, 1.0f);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(precipitationEffect, nullptr);
    EXPECT_EQ(precipitationEffect->snow, 1);
    EXPECT_EQ(precipitationEffect->level, 3);
}

class PrecipitationDraw : public effecttest::DefaultDataEffects {
protected:
    const char* requiredSource() const override { return "precip_shader.frag"; }
    void SetUp() override {
        DefaultDataEffects::SetUp();
        std::srand(21);
    }
    void TearDown() override {
        // Released before the base class takes down what its SetUp prepared, as the effect holds a
        // shader program and display lists.
        precipitationEffect.reset();
        DefaultDataEffects::TearDown();
    }
    // Eye at the camera looking north, level.
    static void eyeView(const Camera& camera) {
        gltest::beginSceneFrame(kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60.0, double(kWidth) / kHeight, 0.5, 400.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(camera.position.x, camera.position.y, camera.position.z, camera.position.x,
                  camera.position.y + 10.0, camera.position.z, 0, 0, 1);
    }
    static constexpr int kWidth = 256, kHeight = 192;
};

TEST_F(PrecipitationDraw, RainAtLevelOneDrawsTheBLayersOnly) {
    testing::internal::CaptureStderr();
    // Rain at level 1 over a ground height of 2.0, from which the starting heights below follow:
    // 50 for the first B layer and 134 for the second.
    createPrecipitationEffect(1, 0, 2, 0, 2.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(precipitationEffect, nullptr);
    ASSERT_NE(precipitationEffect->program, 0u) << log;
    EXPECT_NE(log.find("colour = vec4(0.7"), std::string::npos) << "the fragment source is echoed";
    EXPECT_EQ(log.find("//#RAIN_SPECIFIC#"), std::string::npos) << "the rain marker is gone";
    PrecipitationEffect& rain = *precipitationEffect;
    EXPECT_EQ(rain.zB1, 2.0f + 8.0f + 40.0f);
    EXPECT_EQ(rain.zB2, 2.0f + 8.0f + 124.0f);
    EXPECT_EQ(rain.speedB1, 60.0f);

    PerspectiveCamera camera;
    camera.position = Vec3(500.0f, 500.0f, 12.0f);
    EffectSkyLight sky;
    sky.present = true;
    sky.sceneLight = 0.8f;
    eyeView(camera);
    // Kept from before the pass, because drawing also moves the layers on.
    const float zBefore = rain.zB1;
    drawPrecipitationPass(&camera, sky);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(rain.inUse, 0);
    EXPECT_EQ(rain.frameCounter, 1u);
    EXPECT_NE(rain.listB, 0u);
    // At level 1 the A and C lists are never built, so their handles stay 0.
    EXPECT_EQ(rain.listA, 0u);
    EXPECT_EQ(rain.listC, 0u);
    // Index 1 is the B list; 456 is the same count as for density 4 at level 1 in the table above.
    EXPECT_EQ(rain.builtParticles[1], 456);
    EXPECT_LT(rain.zB1, zBefore) << "the layer fell";
    // A speed of 60 over a frame of a sixtieth of a second is a fall of about 1; the wide
    // tolerance allows for frame times that differ.
    EXPECT_NEAR(zBefore - rain.zB1, 60.0f / 60.0f, 0.5f);

    const std::vector<uint32_t> px = gltest::readRgb(0, 0, kWidth, kHeight);
    int streaks = 0;
    // Any pixel that is not fully black counts as rain.
    for (uint32_t p : px) streaks += p != 0;
    EXPECT_GT(streaks, 20) << "rain shows";
    EXPECT_TRUE(effecttest::writeTestPicture("rain_level_1", kWidth, kHeight, px));
}

TEST_F(PrecipitationDraw, HeavySnowBuildsAllThreeLists) {
    testing::internal::CaptureStderr();
    createPrecipitationEffect(0, 4, 1, 2, 0.0f);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(precipitationEffect, nullptr);
    ASSERT_NE(precipitationEffect->program, 0u);
    PerspectiveCamera camera;
    camera.position = Vec3(100.0f, 100.0f, 5.0f);
    eyeView(camera);
    drawPrecipitationPass(&camera, EffectSkyLight());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // All three lists hold the full count for snow at level 4, 57344 each, so the total is not
    // shared out among them.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(precipitationEffect->builtParticles[k], 57344) << k;
    EXPECT_NE(precipitationEffect->listA, 0u);
    EXPECT_NE(precipitationEffect->listC, 0u);
    EXPECT_TRUE(effecttest::writeTestPicture("snow_level_4", kWidth, kHeight, gltest::readRgb(0, 0, kWidth, kHeight)));
}

}  // namespace
