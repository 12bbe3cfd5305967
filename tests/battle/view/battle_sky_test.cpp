// The battle's sky: the cloud layers each weather gives, and the sky a battle
// builds over its map with the real driver and the data set's pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "battle/view/battle_sky.h"
#include "battle/phase_table.h"
#include "battle/battle_test_support.h"
#include "core/io/resource_manager.h"
#include "map/sky/sky_box.h"
#include "support/gl_test_context.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(SkyCloudPlan, WeatherPicksTheLayersAndTheyDriftDownwind) {
    struct Case {
        const char* what;
        float cover;
        uint32_t row;
        bool high;
        const char* lowName;
        float lowMinutes, lowRepeats;
    } cases[] = {
        {"overcast beats the row", 1.0f, 0, false, "overcast clouds", 250.0f, 7.0f},
        {"overcast on a row without clouds", 1.0f, 3, false, "overcast clouds", 250.0f, 7.0f},
        {"row 0: high and low", 0.5f, 0, true, "alpha clouds2", 200.0f, 10.0f},
        {"row 1: high only", 0.99f, 1, true, nullptr, 0.0f, 0.0f},
        {"row 2: none", 0.2f, 2, false, nullptr, 0.0f, 0.0f},
        {"row 6: none", 0.0f, 6, false, nullptr, 0.0f, 0.0f},
        {"a row out of range: none", 0.0f, 99, false, nullptr, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SkyCloudPlan p = skyCloudPlan(c.cover, c.row, 0);
        EXPECT_EQ(p.high, c.high);
        if (c.high) {
            EXPECT_STREQ(p.highName, "alpha clouds");
            EXPECT_EQ(p.highMinutes, 500.0f);
        }
        EXPECT_EQ(p.low, c.lowName != nullptr);
        if (c.lowName) {
            EXPECT_STREQ(p.lowName, c.lowName);
            EXPECT_EQ(p.lowMinutes, c.lowMinutes);
            EXPECT_EQ(p.lowRepeats, c.lowRepeats);
        }
    }
    // The wind's code says where it comes from; the clouds go the other way.
    const struct {
        uint32_t code;
        float angle;
    } winds[] = {{0, kPi}, {2, 1.5f * kPi}, {4, 0.0f}, {7, 0.75f * kPi}, {9, 1.25f * kPi}};
    for (const auto& w : winds) EXPECT_NEAR(skyCloudPlan(0.5f, 0, w.code).driftAngle, w.angle, 1e-5f) << w.code;
}

using BattleSkyTest = battletest::BattleWithDataFixture;

TEST_F(BattleSkyTest, OvercastAndClearSkiesOverTheMapGoWithTheBattle) {
    Battle& b = make(kStartPlaceholderRow);
    auto* m = new BattleMap(4, 2, nullptr);
    mapHost()->mapRegistered(*m);
    ASSERT_EQ(b.map, m);

    BattleSkySetup setup;
    setup.year = 1944;
    setup.month0 = 5;
    setup.day = 1;
    setup.timeOfDayMinutes = 30;  // 00:30 local, one hour ahead of universal time
    setup.utOffset = 1.0f;
    setup.latitudeDegrees = 49.0f;
    setup.skyRow = 0;
    setup.cloudCover = 1.0f;
    setup.windDirectionCode = 2;
    b.buildSky(setup);
    ASSERT_NE(b.sky, nullptr);
    SkyBox& overcast = *b.sky;
    EXPECT_EQ(overcast.month, 5);  // the first of June, an hour early, is the last of May in universal time
    EXPECT_EQ(overcast.day, 31);
    EXPECT_FLOAT_EQ(overcast.hour, 23.5f);
    EXPECT_EQ(b.currentCloudCover, 1.0f);
    EXPECT_FLOAT_EQ(overcast.centreX, 0.5f * m->mapWidth);
    EXPECT_FLOAT_EQ(overcast.centreY, 0.5f * m->mapHeight);
    EXPECT_FALSE(overcast.highCloudTexture.isLoaded());
    EXPECT_TRUE(overcast.lowCloudTexture.isLoaded());
    EXPECT_FLOAT_EQ(overcast.lowCloudDrift.speed, 7.0f / (250.0f * 60.0f));
    // Code 2 is a wind from +y (90 degrees): the clouds drift toward -y.
    EXPECT_NEAR(overcast.lowCloudDrift.dirX, 0.0f, 1e-5f);
    EXPECT_NEAR(overcast.lowCloudDrift.dirY, -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(overcast.mountainTexHeight, 1.0f / 0.52f);
    for (int i = 3; i < 7; ++i) EXPECT_NE(overcast.layerLists[i], 0u) << i;
    EXPECT_TRUE(overcast.distantGroundTexture.isLoaded());
    EXPECT_EQ(m->sky, &overcast);
    EXPECT_FLOAT_EQ(m->material.specular[0], 0.06f);
    EXPECT_FLOAT_EQ(m->material.shininess, 10.0f);

    // A clear weather of row 0 replaces it with both alpha cloud layers.
    setup.cloudCover = 0.3f;
    setup.timeOfDayMinutes = 12 * 60;
    b.buildSky(setup);
    ASSERT_NE(b.sky, nullptr);
    EXPECT_TRUE(b.sky->highCloudTexture.isLoaded());
    EXPECT_TRUE(b.sky->lowCloudTexture.isLoaded());
    EXPECT_FLOAT_EQ(b.sky->highCloudDrift.speed, 1.0f / (500.0f * 60.0f));
    EXPECT_FLOAT_EQ(b.sky->lowCloudDrift.speed, 10.0f / (200.0f * 60.0f));
    EXPECT_EQ(m->sky, b.sky.get());
    EXPECT_EQ(b.currentCloudCover, 0.3f);

    discard();  // the sky goes with the battle, before its map
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class BattleSkyLightingTest : public battletest::BattleFixture {};

TEST_F(BattleSkyLightingTest, SkyLightingEachFrameDecidesShadowsAndStopsTheSkyWithTheClock) {
    Battle& b = make(kStartPlaceholderRow);
    EXPECT_FALSE(b.updateSkyLighting(false, false, true));  // no sky yet
    // A sky without graphics is enough for its lighting.
    b.sky = std::make_unique<SkyBox>(2003, 6, 21, 0, 12.0f, 0.0f, 50.0f);
    uint32_t running = kPhaseCount, stopped = kPhaseCount;
    for (uint32_t r = 0; r < kPhaseCount; ++r) (phaseTable[r].clockRuns ? running : stopped) = r;
    ASSERT_LT(running, kPhaseCount);
    ASSERT_LT(stopped, kPhaseCount);
    struct Case {
        const char* what;
        float cloudCover;
        bool shadowsSwitch;
        uint32_t phase;
        bool shadows;
        uint8_t frozen;
    } cases[] = {
        {"clear noon, shadows on", 0.0f, true, running, true, 0},
        {"clear noon, shadows switched off", 0.0f, false, running, false, 0},
        {"a phase that stops the clock", 0.0f, true, stopped, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.currentCloudCover = c.cloudCover;
        b.phase = c.phase;
        EXPECT_EQ(b.updateSkyLighting(false, false, c.shadowsSwitch), c.shadows);
        EXPECT_EQ(b.sky->clockFrozen, c.frozen);
    }
}

}  // namespace
