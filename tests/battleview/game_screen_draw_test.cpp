// The village battle drawn in the game screen: the battle's own frame (scene
// passes, water, weather, compass) at noon, at dusk and in rain, written to the
// test output folder for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "../battle/battle_test_support.h"
#include "battle/phase_table.h"
#include "battleview/battle_view_install.h"
#include "battleview/camera/camera_control.h"
#include "battleview/game_screen.h"
#include "battleview/screen_effects.h"
#include "engine/effects/bump_map_effect.h"
#include "engine/effects/precipitation_effect.h"
#include "engine/render/blur_target.h"
#include "engine/effects/shader_effect.h"
#include "engine/images/image.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "support/scene_view.h"
#include "support/village_map.h"

namespace {

// The GL context, the render host, the viewport and the readback share this size, so y *
// kDrawWidth + x finds a pixel in the buffer that drawFrame() reads back.
constexpr int kDrawWidth = 800, kDrawHeight = 500;

// What drawFrame() measures in one picture, so that tests can compare two pictures by a few
// numbers. Colour values run from 0 to 255, and y counts upwards from the bottom row, as OpenGL
// returns it.
struct PictureStats {
    double meanLuminance = 0;
    // Mean of blue minus red over the top 20 rows; positive means a bluish sky.
    double topBlueMinusRed = 0;
    int compassRedX = -1, compassRedY = -1;  // centroid of the needle's red, -1 none
    // Mean step of the green level between neighbouring pixels of the rows
    // clear of the HUD: how sharp the picture is.
    double edgeEnergy = 0;
    // Starts at the 64-bit FNV offset basis. The hash takes in whole 32-bit pixels instead of
    // bytes, so compare it only with other hashes made by drawFrame().
    uint64_t hash = 1469598103934665603ull;  // of every pixel
};

// Builds the village battle from its scenario file and draws it without the program's main loop.
// The view code works through globals (render host, view state, hooks), so SetUp() points them at
// this fixture and TearDown() puts them back. A test calls setHourAndWeather() and placeCamera(),
// makes a GameScreen and then calls drawFrame().
class GameScreenDraw : public battletest::BattleFixture {
protected:
    std::unique_ptr<ResourceManager> resources;
    scenesupport::SnapshotHost host;
    MissionData mission;
    BattleScreenHooks savedHooks;
    BattleViewHost savedViewHost;

    void SetUp() override {
        BattleFixture::SetUp();
        REQUIRE_GL_CONTEXT();
        const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
        if (bytes.empty()) GTEST_SKIP() << "the village data is not built";
        gltest::glTestContext(kDrawWidth, kDrawHeight);
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        host.width = kDrawWidth;
        host.height = kDrawHeight;
        host.drawing = true;
        renderHost = &host;
        viewState.lights = &host.lights;
        // Both copies are taken before installBattleView(), so that TearDown() restores what stood
        // before it.
        savedHooks = battleScreenHooks;
        savedViewHost = battleViewHost;
        installBattleView();
        MemoryStream file(uint32_t(bytes.size()));
        file.write(bytes.data(), uint32_t(bytes.size()));
        // Writing leaves the stream at its end; the scenario has to be read from the start.
        file.rewind();
        Battle& b = make(kStartPlaceholderRow);
        // A fatal failure here keeps the test body from running, so the tests may count on a
        // loaded battle and mission.
        ASSERT_EQ(setUpBattleFromScenario(b, file, 5, mission), ScenarioBattleResult::Ok);
    }
    void TearDown() override {
        // The battle goes first, while the hooks, the render host and the resources are still in
        // place; the resources follow once the globals are cleared.
        discard();
        precipitationEffect.reset();
        battleScreenHooks = savedHooks;
        battleViewHost = savedViewHost;
        viewState.camera = nullptr;
        viewState.lights = nullptr;
        renderHost = nullptr;
        resources.reset();
        BattleFixture::TearDown();
    }
    // The mission's hour and weather as the battle takes them.
    void setHourAndWeather(int32_t minutes, int32_t weatherRow) {
        // Minutes since midnight: 19 * 60 + 30 = 1170 is half past seven in the evening. The
        // weather is a row index into weatherTable.
        mission.timeOfDay = minutes;
        mission.weather = weatherRow;
        // The sky is built from the mission, so both fields above must be set first.
        battle->buildSky(skySetupForMission(mission));
        // The view holds its own copies of the weather values. Changing the mission alone would
        // leave the old rain, snow and visibility in the picture.
        BattleWeatherView& w = battle->view.weather;
        w.rainLevel = mission.rainLevel();
        w.snowLevel = mission.snowLevel();
        w.visibilityMetres = mission.visibility(false);
        // Only the fog class is wanted here; the returned cover is dropped.
        mission.cloudCover(&w.fogClass);
    }
    // Puts the first side's eye at the middle of the map, 1.7 m above the ground there. The
    // heading turns from the x axis towards the y axis: 30 degrees looks along about (0.87, 0.5).
    void placeCamera(float headingDegrees) {
        BattleMap& map = *battle->map;
        const float x = 0.5f * map.mapWidth, y = 0.5f * map.mapHeight;
        const float h = headingDegrees * 0.017453292f;
        battle->sideViews[0].point = Vec3(x, y, map.heightAt(x, y) + 1.7f);
        // The z part of -0.05 tips the view down by about 3 degrees.
        battle->sideViews[0].direction = Vec3(std::cos(h), std::sin(h), -0.05f);
        // Must follow the two assignments, since the cameras are set up from the side's view.
        battle->setupCameras(false);
    }
    // Draws one frame, saves it as <name>.bmp and returns its measurements. The pixels are read
    // back once, and the file and the figures both come from that buffer.
    PictureStats drawFrame(GameScreen& screen, const std::string& name) {
        glViewport(0, 0, kDrawWidth, kDrawHeight);
        glClearColor(0, 0, 0, 1);
        // As the core system's frame leaves it: the HUD's 2D drawing turned
        // depth writes off, and a depth clear needs them.
        setDepthWrite(true);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Clearing the flag makes each picture start as a first frame, so a camera or weather
        // changed since the last picture is taken up.
        battle->firstFrameDone = 0;
        battle->firstFrameSetup();
        battle->prepareView();
        screen.draw();
        glFinish();
        std::vector<uint32_t> px(size_t(kDrawWidth) * kDrawHeight);
        // This format packs a pixel as 0xAARRGGBB in one integer, which is why red is found at bit
        // 16, green at bit 8 and blue at bit 0 below.
        glReadPixels(0, 0, kDrawWidth, kDrawHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
        const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battleview";
        // With an error code the call does not throw; a folder that can't be made shows up as a
        // failed write below.
        std::error_code ec;
        std::filesystem::create_directories(out, ec);
        // Blending can leave different alpha values in the frame. Making them opaque keeps them
        // out of the saved picture and the hash.
        for (uint32_t& p : px) p |= 0xFF000000u;
        // An ASSERT would not compile in a function that returns a value; after a failed write the
        // figures are still worked out.
        EXPECT_TRUE(writeBmpFile((out / (name + ".bmp")).string(), kDrawWidth, kDrawHeight, px.data(), false));
        PictureStats s;
        double sumX = 0, sumY = 0;
        int reds = 0;
        for (int y = 0; y < kDrawHeight; ++y)
            for (int x = 0; x < kDrawWidth; ++x) {
                const uint32_t p = px[size_t(y) * kDrawWidth + size_t(x)];
                const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
                s.meanLuminance += 0.3 * r + 0.59 * g + 0.11 * b;
                if (y >= kDrawHeight - 20) s.topBlueMinusRed += b - r;
                // Looks for the needle in the 95 by 95 pixels at the top right, x from 705 and y
                // from 405. The limits pass strong red and leave out white and grey, whose three
                // channels are close together.
                if (x >= kDrawWidth - 95 && y >= kDrawHeight - 95 && r > 200 && g < 60 && b < 60) {
                    sumX += x;
                    sumY += y;
                    ++reds;
                }
            }
        s.meanLuminance /= double(kDrawWidth) * kDrawHeight;
        // Rows 100 to 399 make 300 rows. x starts at 1 because each pixel is compared with its
        // left neighbour, which gives 799 steps a row and the divisor 300 * 799.
        for (int y = 100; y < 400; ++y)
            for (int x = 1; x < kDrawWidth; ++x) {
                const int g0 = int((px[size_t(y) * kDrawWidth + size_t(x - 1)] >> 8) & 255);
                const int g1 = int((px[size_t(y) * kDrawWidth + size_t(x)] >> 8) & 255);
                s.edgeEnergy += std::abs(g1 - g0);
            }
        s.edgeEnergy /= 300.0 * (kDrawWidth - 1);
        // The product wraps at 64 bits, which is defined for unsigned values. The order of the
        // pixels counts too, so a shifted picture gives another hash.
        for (uint32_t p : px) s.hash = (s.hash ^ p) * 1099511628211ull;
        s.topBlueMinusRed /= 20.0 * kDrawWidth;
        // Without a red pixel the centroid stays at -1, which the tests check, and nothing is
        // divided by zero.
        if (reds > 0) {
            s.compassRedX = int(sumX / reds);
            s.compassRedY = int(sumY / reds);
        }
        return s;
    }
};

// The noon picture is the yardstick for the turned and dusk pictures, so it is drawn first and
// with the same camera as dusk.
TEST_F(GameScreenDraw, TheVillageAtNoonAtDuskAndInRainWithACompassThatTurns) {
    setHourAndWeather(12 * 60, 0);
    placeCamera(30.0f);
    auto screen = std::make_unique<GameScreen>(nullptr, 0, 0, kDrawWidth, kDrawHeight);
    const float nearBefore = battle->view.mainCamera.nearDistance;
    const PictureStats noon = drawFrame(*screen, "village_noon");
    // The battle fitted its camera's distances for the frame.
    EXPECT_NE(battle->view.mainCamera.nearDistance, nearBefore);
    EXPECT_EQ(battle->view.mainCamera.farDistance, 5000.0f);
    EXPECT_GT(screen->framesDrawn, 0u);
    // A blue sky over the horizon and a lit scene.
    EXPECT_GT(noon.topBlueMinusRed, 10.0);
    EXPECT_GT(noon.meanLuminance, 60.0);
    ASSERT_GE(noon.compassRedX, 0) << "no compass needle";

    // A quarter turn turns the needle about the compass's centre.
    placeCamera(120.0f);
    const PictureStats turned = drawFrame(*screen, "village_noon_turned");
    ASSERT_GE(turned.compassRedX, 0);
    const int dx = turned.compassRedX - noon.compassRedX, dy = turned.compassRedY - noon.compassRedY;
    // The squared distance must pass 100, so the needle's centroid moves more than 10 pixels. A
    // quarter turn moves a point by 1.41 times its distance from the centre, so about 7 pixels
    // from the centre is enough.
    EXPECT_GT(dx * dx + dy * dy, 100);

    // Dusk is darker.
    setHourAndWeather(19 * 60 + 30, 0);
    placeCamera(30.0f);
    const PictureStats dusk = drawFrame(*screen, "village_dusk");
    EXPECT_LT(dusk.meanLuminance, noon.meanLuminance * 0.8);

    // Rain: the game screen made for a rainy mission sets the rain falling and
    // holds the near distance to 200 m.
    int32_t rainRow = -1;
    // Takes the first row with a rain level above 1; if there is none, rainRow stays -1 and the
    // check below ends the test.
    for (size_t i = 0; i < weatherTable.size() && rainRow < 0; ++i)
        if (weatherTable[i].rainLevel > 1) rainRow = int32_t(i);
    ASSERT_GE(rainRow, 0);
    // The old screen and effect go first, so an effect found after the new screen is made can only
    // come from that screen. The weather is set before the screen is built because the constructor
    // looks at it.
    screen.reset();
    precipitationEffect.reset();
    setHourAndWeather(12 * 60, rainRow);
    placeCamera(30.0f);
    screen = std::make_unique<GameScreen>(nullptr, 0, 0, kDrawWidth, kDrawHeight);
    EXPECT_NE(precipitationEffect.get(), nullptr);
    drawFrame(*screen, "village_rain");
    EXPECT_LE(battle->view.mainCamera.nearDistance, 200.0f);
    screen.reset();
    EXPECT_EQ(precipitationEffect.get(), nullptr);
}

// The map and the switch must be in place before the screen is built, as mapper.created is checked
// straight after the constructor.
TEST_F(GameScreenDraw, WithTheShadowsSwitchOnTheGameScreenMakesTheShadowTargetsAndDrawsShadows) {
    ShadowMap mapper;
    // The global points at a local object, so both ways out of this test clear it, after the
    // screen that uses the map is gone.
    viewState.shadowMap = &mapper;
    env.shadows = true;
    setHourAndWeather(10 * 60, 0);
    placeCamera(200.0f);
    auto screen = std::make_unique<GameScreen>(nullptr, 0, 0, kDrawWidth, kDrawHeight);
    if (!mapper.created) {
        screen.reset();
        viewState.shadowMap = nullptr;
        GTEST_SKIP() << "no shadow mapping with this driver";
    }
    const PictureStats shadowed = drawFrame(*screen, "village_morning_shadows");
    EXPECT_TRUE(battle->shadowsEnabled);
    EXPECT_GT(shadowed.meanLuminance, 40.0);
    // The game screen gives its targets back when it goes.
    screen.reset();
    EXPECT_FALSE(mapper.created);
    viewState.shadowMap = nullptr;
}

TEST_F(GameScreenDraw, TheBlurSwitchSoftensTheGameScreensFrameAndTheSecondPressTakesItOff) {
    if (!(graphicsCaps.hasFramebufferObject && graphicsCaps.hasGpuShader4 && shadersAvailable()))
        GTEST_SKIP() << "no blur with this driver";
    setHourAndWeather(12 * 60, 0);
    placeCamera(30.0f);
    auto screen = std::make_unique<GameScreen>(nullptr, 0, 0, kDrawWidth, kDrawHeight);
    const PictureStats sharp = drawFrame(*screen, "village_noon_unblurred");
    // The toggle returns the new state: true once the blur is on, false once it is off.
    ASSERT_TRUE(toggleBlurEffect(*screen));
    ASSERT_NE(blurTarget, nullptr);
    EXPECT_EQ(blurTarget->width, kDrawWidth);
    EXPECT_EQ(blurTarget->height, kDrawHeight);
    const PictureStats blurred = drawFrame(*screen, "village_noon_blurred");
    // Blurring evens out neighbouring pixels, so the mean green step must fall by more than a
    // tenth while the mean brightness stays within a tenth.
    EXPECT_LT(blurred.edgeEnergy, sharp.edgeEnergy * 0.9);
    // The scene is still there, as bright as before.
    EXPECT_NEAR(blurred.meanLuminance, sharp.meanLuminance, sharp.meanLuminance * 0.1);
    EXPECT_FALSE(toggleBlurEffect(*screen));
    const PictureStats again = drawFrame(*screen, "village_noon_unblurred_again");
    // Back to within 2 percent of the first picture, which shows that the second press leaves no
    // softening behind.
    EXPECT_NEAR(again.edgeEnergy, sharp.edgeEnergy, sharp.edgeEnergy * 0.02);
    blurTarget.reset();
}

TEST_F(GameScreenDraw, TheBumpMappingSwitchMakesTheProgramOnItsFirstPressAndThenAlternates) {
    if (!shadersAvailable()) GTEST_SKIP() << "the driver offers no shaders";
    // Moved aside so that the first press finds no effect, whatever ran before; the end of the
    // test moves it back.
    std::unique_ptr<BumpMapEffect> saved = std::move(bumpMapEffect);
    ShaderEffect* savedCurrent = currentShaderEffect;
    // Before any bumped texture was loaded there is no effect: the switch turns it on.
    EXPECT_TRUE(toggleBumpMapping());
    ASSERT_NE(bumpMapEffect, nullptr);
    EXPECT_NE(bumpMapEffect->program, 0u);
    EXPECT_FALSE(toggleBumpMapping());
    // Switching off drops the program but keeps the effect object, so the next press makes a
    // program again.
    EXPECT_EQ(bumpMapEffect->program, 0u);
    EXPECT_TRUE(toggleBumpMapping());
    EXPECT_NE(bumpMapEffect->program, 0u);
    // The village's bumped walls and ground show the switch.
    setHourAndWeather(12 * 60, 0);
    placeCamera(30.0f);
    auto screen = std::make_unique<GameScreen>(nullptr, 0, 0, kDrawWidth, kDrawHeight);
    const PictureStats on = drawFrame(*screen, "village_noon_bumped");
    EXPECT_FALSE(toggleBumpMapping());
    const PictureStats off = drawFrame(*screen, "village_noon_not_bumped");
    // Nothing but the switch changes between the two pictures, so one differing pixel is enough.
    // The brightness check below rules out a difference that comes from a black frame.
    EXPECT_NE(on.hash, off.hash);
    EXPECT_GT(off.meanLuminance, 40.0);
    screen.reset();
    bumpMapEffect = std::move(saved);
    currentShaderEffect = savedCurrent;
}

}  // namespace
