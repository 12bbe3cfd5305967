// The light state: what reaches OpenGL and when, and its derived brightness values.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "engine/world/camera.h"
#include "engine/world/view_state.h"

#include "engine/render/graphics_caps.h"
#include "core/math/vec3.h"
#include "engine/render/light_state.h"
#include "support/gl_recorder.h"

namespace {

// Runs a LightState against a recorder that logs each OpenGL call as text, so a test can check
// what was sent, how often and when. The driver limit is fixed at 8 lights and the shadow factor
// at 0 before each test, because the expected counts and brightness values depend on them.
class LightStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedCaps = graphicsCaps;
        graphicsCaps.maxLights = 8;
        shadowLightFactor = 0.0f;
    }
    void TearDown() override { graphicsCaps = savedCaps; }

    // Gives the lights distinct values and clears the log.
    void prepare(LightState& ls) {
        // Each light gets its own red value, from 0.1 to 0.4. Lights 0 and 1 are directional,
        // stored with w = 0, and lights 2 and 3 have a place.
        const float grey2[3] = {0.2f, 0.2f, 0.2f};
        ls.setAmbient(grey2);
        for (int i = 0; i < 4; ++i) {
            const float c[3] = {0.1f * float(i + 1), 0.5f, 0.6f};
            ls.setColour(i, c);
            ls.setPosition(i, i < 2, float(i), 2.0f, 3.0f);
        }
        // Drops what construction and the setters logged, so the counts that follow belong to the
        // test's own calls.
        rec.clear();
    }

    gltest::GlRecorder rec;
    GraphicsCaps savedCaps;
};

// The recorder is a member of the fixture and exists before the light state, so calls made in the
// constructor are logged.
TEST_F(LightStateTest, ConstructionSwitchesLightingAndNormalsOff) {
    LightState ls;
    EXPECT_EQ(rec.count("disable 0xb50"), 1u);  // GL_LIGHTING
    EXPECT_EQ(rec.count("disableClientState 0x8075"), 1u);  // GL_NORMAL_ARRAY
    EXPECT_EQ(ls.enabled, 0);
    EXPECT_EQ(ls.applied, 0);
    EXPECT_EQ(lightingEnabled, 0);
}

TEST_F(LightStateTest, ApplyingTheSameLightsTwiceSendsThemOnce) {
    LightState ls;
    prepare(ls);
    ls.apply(true, 3, true);
    EXPECT_EQ(rec.count("enable 0xb50"), 1u);
    EXPECT_EQ(rec.count("lightfv 0x4000 0x1203"), 1u);  // light 0 position
    EXPECT_EQ(rec.count("lightfv"), 3u * 4u);           // ambient, diffuse, specular, position
    // The text matches the start of an entry, so "0x400" covers 0x4003 to 0x4007: the limit of 8
    // less the 3 lights in use.
    EXPECT_EQ(rec.count("disable 0x400"), 5u);          // lights 3..7 off
    const size_t after = rec.calls().size();

    // While the lights are applied the setter sends the new position itself, so the next apply
    // with the same count has nothing left to do.
    ls.setPosition(0, true, 9.0f, 9.0f, 9.0f);  // sent at once while applied
    rec.clear();
    ls.apply(true, 3, true);  // same count: nothing at all
    EXPECT_TRUE(rec.calls().empty());
    // Guards the empty log above: it means something only if the first apply did send calls.
    EXPECT_GT(after, 0u);
}

TEST_F(LightStateTest, CountMinusOneReappliesOnlyWhileNotApplied) {
    LightState ls;
    prepare(ls);
    ls.apply(true, 2, false);
    ls.apply(false, 0, false);
    EXPECT_EQ(ls.enabled, 0);
    rec.clear();
    // A count of -1 takes the stored 2, so 0x4001, the second light, comes on and 0x4002 stays
    // off.
    ls.apply(true, -1, false);  // the stored count, 2
    EXPECT_EQ(ls.count, 2);
    EXPECT_EQ(rec.count("enable 0x4001"), 1u);
    EXPECT_EQ(rec.count("enable 0x4002"), 0u);
    rec.clear();
    ls.apply(true, -1, false);  // applied: nothing
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(LightStateTest, DisableRequestWhileNotAppliedLeavesTheFlags) {
    LightState ls;
    prepare(ls);
    ls.apply(true, 2, false);
    ls.disable();  // suspended: enabled stays set
    EXPECT_EQ(ls.enabled, 1);
    EXPECT_EQ(ls.applied, 0);
    rec.clear();
    // The request to switch off finds nothing applied and returns without touching the enabled
    // flag. In the test before, the same call came while the lights were applied and cleared it.
    ls.apply(false, 0, false);
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_EQ(ls.enabled, 1);
}

TEST_F(LightStateTest, RestoreAfterDisableBringsTheLightsBackWithoutPositions) {
    LightState ls;
    prepare(ls);
    ls.apply(true, 3, true);
    ls.disable();
    EXPECT_EQ(rec.count("disable 0xb50"), 1u);
    rec.clear();
    ls.restore();
    EXPECT_EQ(ls.applied, 1);
    EXPECT_EQ(ls.count, 3);
    EXPECT_EQ(rec.count("enable 0xb50"), 1u);
    EXPECT_EQ(rec.count("lightfv 0x4000 0x1201"), 1u);  // diffuse again
    // OpenGL transforms a light position by the modelview matrix current at the call. Sending it
    // again under another matrix would move the light, so restore leaves positions out.
    EXPECT_EQ(rec.count("lightfv 0x4000 0x1203"), 0u);  // no position
    rec.clear();
    ls.restore();  // already applied
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(LightStateTest, ValuesWaitWhileOffAndSunDirectionFollowsLightZero) {
    LightState ls;
    ls.setPosition(0, true, 1.0f, 2.0f, 3.0f);
    // Index 8 is the first one past the driver limit. The table itself is longer, so reading entry
    // 8 below stays within it.
    ls.setPosition(8, true, 5.0f, 5.0f, 5.0f);  // beyond the 8 lights: ignored
    EXPECT_TRUE(rec.only("lightfv").empty());
    // The sun direction takes the values as given, without scaling them to length 1.
    EXPECT_FLOAT_EQ(sunDirection.x, 1.0f);
    EXPECT_FLOAT_EQ(sunDirection.z, 3.0f);
    EXPECT_FLOAT_EQ(ls.positions[0][3], 0.0f);
    EXPECT_FLOAT_EQ(ls.positions[8][0], 0.0f);
}

TEST_F(LightStateTest, RequestedCountIsCutToTheDriverLimit) {
    LightState ls;
    prepare(ls);
    ls.apply(true, 20, false);
    EXPECT_EQ(ls.count, 8);
    EXPECT_EQ(rec.count("enable 0x400"), 8u);
    // With a driver limit of 64, the 40 lights asked for can be cut only by the table's 32
    // entries.
    graphicsCaps.maxLights = 64;  // never more than the table
    LightState wide;
    wide.apply(true, 40, false);
    EXPECT_EQ(wide.count, 32);
}

TEST_F(LightStateTest, ShadowBrightness) {
    LightState ls;
    const float ambient[3] = {0.2f, 0.2f, 0.2f}, sun[3] = {0.6f, 0.6f, 0.6f};
    ls.setAmbient(ambient);
    ls.setColour(0, sun);
    EXPECT_NEAR(ls.shadowBrightness(nullptr), 0.475f, 1e-6f);  // (0.3 x 0.6 + 0.2) / 0.8
    float total = 0;
    // The out pointer also changes the factor on the sun: with it the result is (0 x 0.6 + 0.2) /
    // 0.8 = 0.25, and the sum 0.8 is written out.
    EXPECT_NEAR(ls.shadowBrightness(&total), 0.25f, 1e-6f);     // the factor 0 with an out value
    EXPECT_NEAR(total, 0.8f, 1e-6f);
    const float black[3] = {0, 0, 0};
    ls.setAmbient(black);
    ls.setColour(0, black);
    // Ambient and sun add up to 0 here, and the result is 1 instead of a division by zero.
    EXPECT_FLOAT_EQ(ls.shadowBrightness(nullptr), 1.0f);
}

TEST_F(LightStateTest, FlatLightingMovesTheSunIntoTheAmbient) {
    LightState ls;
    const float ambient[3] = {0.2f, 0.2f, 0.2f}, sun[3] = {0.5f, 0.5f, 0.5f};
    ls.setAmbient(ambient);
    ls.setColour(0, sun);
    ls.apply(true, 2, false);
    shadowLightFactor = 0.5f;
    struct Case {
        int mode;
        const char* ambient;
        size_t blackened;
    } cases[] = {
        {0, "lightModelfv 0xb53 0.700000", 4},
        {1, "lightModelfv 0xb53 0.450000", 4},
        {2, "lightModelfv 0xb53 0.250000", 0},
    };
    // Mode 0 adds the whole sun, 0.2 + 0.5 = 0.7, and mode 1 scales it by the shadow factor, 0.2 +
    // 0.5 x 0.5 = 0.45. Mode 2 sends 0.25 and leaves the lights' own colours alone.
    for (const Case& c : cases) {
        rec.clear();
        ls.flatLighting(c.mode, 1.0f);
        // An assertion that stops the test, because the next line reads entry 0 of this list.
        ASSERT_EQ(rec.only("lightModelfv").size(), 1u) << c.mode;
        // 27 characters reach to the end of the first number, so just the red component is
        // compared.
        EXPECT_EQ(rec.only("lightModelfv")[0].substr(0, 27), std::string(c.ambient)) << c.mode;
        EXPECT_EQ(rec.count("lightfv"), c.blackened) << c.mode;
    }
}

TEST_F(LightStateTest, BrightenForSunScalesTheColourAndClearsTheRest) {
    LightState ls;
    const float ambient[3] = {0.01f, 0.01f, 0.01f}, sun[3] = {0.5f, 0.5f, 0.5f};
    ls.setAmbient(ambient);
    ls.setColour(0, sun);
    float record[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ls.brightenForSun(record);  // ambient raised to 0.05: factor (0.14 + 0.05) / 0.05 = 3.8
    EXPECT_NEAR(record[0], 3.8f, 1e-5f);
    EXPECT_NEAR(record[2], 11.4f, 1e-4f);
    // These six entries held 4 to 9 before the call, so the zeros must have been written by it.
    for (int i = 3; i < 9; ++i) EXPECT_EQ(record[i], 0.0f);
}

TEST_F(LightStateTest, SunAngleToView) {
    LightState ls;
    ls.setPosition(0, true, 0.0f, 0.0f, 1.0f);  // light from above
    // The angle is taken against the way the light travels, the reverse of its stored direction.
    // Light from (0, 0, 1) travels down, so looking down gives 0 and looking up gives pi.
    EXPECT_NEAR(ls.sunAngleToView(Vec3(0, 0, -1)), 0.0f, 1e-6f);  // looking down, with the light
    EXPECT_NEAR(ls.sunAngleToView(Vec3(0, 0, 1)), 3.14159265f, 1e-5f);
    EXPECT_EQ(ls.sunAngleToView(), 0.0f);  // no render camera
    PerspectiveCamera camera;
    camera.forward = Vec3(0, 0, 1);
    Camera* const saved = viewState.appliedCamera;
    viewState.appliedCamera = &camera;
    EXPECT_NEAR(ls.sunAngleToView(), 3.14159265f, 1e-5f);  // the applied camera looks into the light
    // The camera is a local object, so the pointer has to be put back before the test ends.
    viewState.appliedCamera = saved;
}

}  // namespace
