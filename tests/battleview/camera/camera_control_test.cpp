// The battle camera a player steers: move speeds and their ramp, the height
// presets, clicks against drags, the wheel and the screen edges.
#include <gtest/gtest.h>

#include <cmath>

#include "../battleview_test_support.h"
#include "battle/view/battle_view.h"
#include "battleview/battle_view_install.h"
#include "battleview/control_panel.h"
#include "ui/button.h"
#include "ui/widget.h"

namespace {

constexpr float kDeg = 57.29578f;

class CameraControlTest : public bvtest::ViewFixture {
protected:
    float heightAboveGround() { return camera().position.z - battle->map->heightAt(camera().position.x, camera().position.y); }
    // Speed (m/s) of one held press of key in a frame of the fixture's delta.
    float speedOfPress(int32_t key) {
        const Vec3 before = camera().position;
        bool keep = false, result = false;
        EXPECT_TRUE(cameraControl().keyPressed(key, keep, result));
        const Vec3 d = camera().position - before;
        return std::sqrt(d.x * d.x + d.y * d.y) * 1000.0f / float(input.frameDelta);
    }
};

TEST_F(CameraControlTest, HoldingForwardRampsFromSixToTwoHundredAndFourMetresASecond) {
    cameraControl().applyPreset(0);  // 1.7 m above the ground
    input.frameDelta = 10;
    const float lift = 1.0f + 3.0f * (1.7f / 1000.0f);  // faster when high: barely at 1.7 m
    EXPECT_NEAR(speedOfPress('W'), 6.0f * lift, 0.05f);
    float last = 0.0f;
    for (uint32_t t = 10; t <= 1700; t += 10) {
        input.now += 10;
        last = speedOfPress('W');
    }
    EXPECT_NEAR(last, 204.0f * lift, 0.5f);
    // Halfway along the ramp the speed is halfway between.
    // A pause of more than 143 ms starts the ramp again.
    input.now += 200;
    EXPECT_NEAR(speedOfPress('W'), 6.0f * lift, 0.05f);
}

TEST_F(CameraControlTest, SidewaysIsAThirdOfForwardAndTheFpsConfigurationIsSlower) {
    cameraControl().applyPreset(0);
    input.frameDelta = 10;
    cameraControl().move(false, 0.0f, 1.0f);
    const Vec3 before = camera().position;
    cameraControl().move(false, 1.0f, 0.0f);
    const float forward = (camera().position - before).length() * 100.0f;
    EXPECT_NEAR(forward, 120.0f * (1.0f + 3.0f * 0.0017f), 0.2f);
    const Vec3 b2 = camera().position;
    cameraControl().move(false, 0.0f, 1.0f);
    EXPECT_NEAR((camera().position - b2).length() * 100.0f, 40.0f * (1.0f + 5.0f * 0.0017f), 0.2f);
    input.configuration = 2;
    const Vec3 b3 = camera().position;
    cameraControl().move(false, 1.0f, 0.0f);
    EXPECT_NEAR((camera().position - b3).length() * 100.0f, 40.0f * (1.0f + 3.0f * 0.0017f), 0.2f);
    // A frame of 0 ms moves nothing.
    input.frameDelta = 0;
    const Vec3 b4 = camera().position;
    cameraControl().move(false, 1.0f, 0.0f);
    EXPECT_EQ(camera().position, b4);
}

TEST_F(CameraControlTest, PresetsSetTheHeightAndLookDown) {
    struct Case {
        int32_t key;
        float height, degreesDown;
    } cases[] = {
        {1, 1.7f, 5.0f},      {2, 4.6975f, 7.5f},  {3, 21.683f, 10.0f},  {4, 81.632f, 15.0f},  {5, 301.445f, 45.0f},
        {6, 251.4875f, 70.0f}, {7, 421.343f, 89.0f}, {8, 900.935f, 89.0f}, {9, 2000.0f, 89.0f},
    };
    for (const Case& c : cases) {
        input.now += 2000;
        bool keep = false, result = false;
        ASSERT_TRUE(cameraControl().keyPressed('0' + c.key, keep, result));
        EXPECT_NEAR(heightAboveGround(), c.height, 0.01f) << c.key;
        EXPECT_NEAR(-camera().forward.elevation() * kDeg, c.degreesDown, 0.05f) << c.key;
        EXPECT_EQ(battle->view.followDistance, -1.0f);
    }
}

TEST_F(CameraControlTest, APresetRepeatedWithinASecondIsAppliedOnce) {
    cameraControl().applyPreset(4);
    camera().setMinHeight(50.0f);
    input.now += 999;
    cameraControl().applyPreset(4);
    EXPECT_NEAR(heightAboveGround(), 50.0f, 0.01f);
    cameraControl().applyPreset(5);  // another preset at once is applied
    EXPECT_NEAR(heightAboveGround(), 251.4875f, 0.01f);
    input.now += 1000;
    cameraControl().applyPreset(5);
    camera().setMinHeight(50.0f);
    input.now += 1000;
    cameraControl().applyPreset(5);
    EXPECT_NEAR(heightAboveGround(), 251.4875f, 0.01f);
}

TEST_F(CameraControlTest, ARightPressIsAClickUnlessItMovedTwoPixelsAfter175Ms) {
    CameraControl& c = cameraControl();
    struct Case {
        int32_t dx;
        uint32_t ms;
        bool click;
    } cases[] = {{0, 500, true}, {1, 500, true}, {2, 175, true}, {2, 176, false}, {-3, 1000, false}};
    for (const Case& k : cases) {
        c.clearDrags();
        EXPECT_FALSE(c.mouseEvent(kCameraMouseRightDown, 100, 100));
        input.now += k.ms;
        c.mouseEvent(kCameraMouseMove, 100 + k.dx, 100);
        EXPECT_EQ(c.mouseEvent(kCameraMouseRightUp, 100 + k.dx, 100), k.click) << k.dx << " " << k.ms;
        EXPECT_EQ(c.secondaryDrag, 0);
    }
}

TEST_F(CameraControlTest, ALeftDragMovesTheCameraAndAShiftDragStartsTheBoxAtOnce) {
    CameraControl& c = cameraControl();
    c.mouseEvent(kCameraMouseLeftDown, 200, 200);
    input.now += 300;
    c.mouseEvent(kCameraMouseMove, 200, 260);
    EXPECT_EQ(c.primaryDrag, 1);
    const Vec3 before = camera().position;
    c.mouseEvent(kCameraMouseMove, 200, 260);  // joystick: keeps moving while held away
    EXPECT_GT((camera().position - before).length(), 0.0f);
    c.mouseEvent(kCameraMouseLeftUp, 200, 260);
    EXPECT_EQ(c.leftClick, 0);  // a drag is no click
    c.mouseEvent(kCameraMouseLeftDown, 200, 200);
    c.mouseEvent(kCameraMouseLeftUp, 200, 200);
    EXPECT_EQ(c.leftClick, 1);
    input.shift = true;
    c.mouseEvent(kCameraMouseLeftDown, 200, 200);
    c.mouseEvent(kCameraMouseMove, 202, 200);
    EXPECT_EQ(input.boxSelections, 1);
    EXPECT_EQ(c.primaryDrag, 0);
    c.mouseEvent(kCameraMouseLeftUp, 202, 200);
    EXPECT_EQ(input.mode, 0);  // the drag box ends with the release
}

// The battle's handler sees every press first, the go button's too: the
// button's press must end it there, or moving the pointer afterwards drags the
// view (with the button released over the button, the camera never hears of
// the release).
TEST_F(CameraControlTest, APressThatBeganOnAPanelButtonIsNoStartOfADrag) {
    CameraControl& c = cameraControl();
    const auto savedHook = uiHooks.clearCameraDrag;
    uiHooks.clearCameraDrag = [] { cameraControl().clearDrags(); };
    ControlPanel panel(nullptr);
    ASSERT_NE(panel.goButton, nullptr);
    c.mouseEvent(kCameraMouseLeftDown, 300, 40);
    panel.goButton->mouseEvent(kMouseLeftDown, 5, 5, 0);
    panel.goButton->mouseEvent(kMouseLeftUp, 5, 5, 1);
    input.now += 300;
    const Vec3 before = camera().position;
    c.mouseEvent(kCameraMouseMove, 50, 300);
    c.mouseEvent(kCameraMouseMove, 50, 300);
    EXPECT_EQ(c.primaryDrag, 0);
    EXPECT_EQ(c.leftDown, 0);
    EXPECT_EQ((camera().position - before).length(), 0.0f);
    uiHooks.clearCameraDrag = savedHook;
}

TEST_F(CameraControlTest, TheWheelChangesHeightInStandardAndZoomsInRts) {
    camera().setMinHeight(100.0f);
    const float h = heightAboveGround();
    cameraControl().scrollWheel(120);  // one notch forward lowers by 0.21 h + 0.2
    EXPECT_NEAR(heightAboveGround(), h - (0.21f * h + 0.2f), 0.01f);
    const float fov = camera().fovY;
    input.configuration = 1;
    cameraControl().scrollWheel(120);
    EXPECT_LT(camera().fovY, fov);
    EXPECT_GT(cameraZoomFactor(), 1.0f);
    // The zoom read-out shows, the elevation read-out ends.
    EXPECT_EQ(battle->view.zoomReadout.durationMs, 2000u);
}

TEST_F(CameraControlTest, EdgesTurnOnlyInTheirUpperQuarterOutsideRts) {
    CameraControl& c = cameraControl();
    const float heading = camera().heading();
    const Vec3 at = camera().position;
    c.screenEdge(0, 700);  // upper quarter of the left edge: turns left
    EXPECT_GT(camera().heading(), heading);
    EXPECT_EQ(camera().position, at);
    c.screenEdge(0, 100);  // lower part: moves left
    EXPECT_NE(camera().position, at);
    input.configuration = 1;
    const float h2 = camera().heading();
    c.screenEdge(2, 700);
    EXPECT_FLOAT_EQ(camera().heading(), h2);
    const Vec3 back = camera().position;
    c.screenEdge(3, 500);  // the bottom edge always moves back
    EXPECT_NE(camera().position, back);
}

TEST_F(CameraControlTest, ArrowsTurnAndPitchAndLockedPauseFreezesTheCamera) {
    bool keep = false, result = false;
    const float heading = camera().heading();
    cameraControl().keyPressed(kKeyLeftArrow, keep, result);
    EXPECT_NEAR(camera().heading() - heading, 0.6f * 16.0f * 0.0014f, 1e-4f);
    const float e = camera().forward.elevation();
    cameraControl().keyPressed(kKeyUpArrow, keep, result);
    EXPECT_GT(camera().forward.elevation(), e);
    battle->appliedPauseMode = 3;
    EXPECT_FALSE(cameraControl().keyPressed(kKeyLeftArrow, keep, result));
    battle->appliedPauseMode = 0;
    // Turn about acts once per press.
    EXPECT_TRUE(cameraControl().keyPressed('X', keep, result));
    EXPECT_FALSE(keep);
}

TEST_F(CameraControlTest, APlainLetterReachesItsUpperCaseBindingThroughTheBattle) {
    // The platform delivers an unshifted letter in lower case; the battle
    // offers it to the camera as its binding, so "w" moves the view forward
    // and "x" turns it about once per press.
    const BattleViewHost saved = battleViewHost;
    installBattleView();
    const Vec3 before = camera().position;
    const float heading = camera().heading();
    EXPECT_TRUE(battle->handleMiscKey('w', false, false));
    EXPECT_TRUE(cameraTookLastKey());
    EXPECT_GT((camera().position - before).length(), 0.0f);
    EXPECT_FALSE(battle->handleMiscKey('x', false, false));
    EXPECT_TRUE(cameraTookLastKey());
    EXPECT_NEAR(std::fabs(std::remainder(camera().heading() - heading, 6.2831853f)), 3.14159265f, 1e-3f);
    battleViewHost = saved;
}

}  // namespace
