#include "battleview/selection/follow_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "battleview/selection/selection_test_support.h"
#include "engine/world/camera.h"

namespace {

class FollowCameraTest : public ::testing::Test {
protected:
    selectiontest::SelectionScope scope;
    selectiontest::PlacedUnit unit{0, Vec3(200, 200, 0)};
    PerspectiveCamera camera;
    FollowCamera follow;
    static float slope(float x, float) { return x * 0.1f; }
    void SetUp() override {
        camera.setPosition(100, 100, 30);
        camera.setDirection(Vec3(0, 1, 0));
    }
    float horizontalDistance() const {
        return std::hypot(camera.position.x - unit.at.x, camera.position.y - unit.at.y);
    }
};

TEST_F(FollowCameraTest, TheFirstFrameOnFootPutsTheCameraSixteenMetresBehindAtTheUnitsHeading) {
    follow.follow(&unit);
    follow.update(camera, nullptr, 0.016f, false, slope);
    EXPECT_NEAR(horizontalDistance(), 16.0f, 1e-3f);
    // The unit faces east (heading 0): the camera looks east from the west.
    EXPECT_NEAR(camera.heading(), 0.0f, 1e-4f);
    EXPECT_NEAR(camera.position.x, 184.0f, 1e-3f);
    // Its height keeps to the ground: the slope rose 8.4 m between the two places.
    EXPECT_NEAR(camera.position.z, 30.0f + 18.4f - 10.0f, 1e-3f);
}

TEST_F(FollowCameraTest, AboardAVehicleTheCameraStandsThirteenMetresBehindAndTurnsThreeTimesAsFast) {
    int token = 0;
    unit.vehicle = selectiontest::vehicleToken(token);
    scope.env.vehicleAt = Vec3(300, 250, 0);
    follow.follow(&unit);
    follow.update(camera, nullptr, 0.016f, false, slope);
    // Behind the vehicle, not the men's centre, at its heading (east).
    EXPECT_NEAR(camera.position.x, 287.0f, 1e-3f);
    EXPECT_NEAR(camera.position.y, 250.0f, 1e-3f);
    EXPECT_NEAR(camera.heading(), 0.0f, 1e-4f);

    // Turned 0.2 rad off the vehicle's heading, smoothing turns 0.3 rad/s
    // aboard: 0.15 rad in half a second (a man on foot, 0.05).
    camera.rotateAboutZ(0.2f);
    follow.update(camera, nullptr, 0.5f, true, slope);
    EXPECT_NEAR(camera.heading(), 0.05f, 1e-3f);
    EXPECT_NEAR(std::hypot(camera.position.x - 300.0f, camera.position.y - 250.0f), 13.0f, 1e-3f);
    unit.vehicle = nullptr;
}

TEST_F(FollowCameraTest, SmoothTurningIsSlowAndStopsWithTheClock) {
    follow.follow(&unit);
    const float before = camera.heading();  // north
    follow.update(camera, nullptr, 0.0f, true, slope);
    EXPECT_NEAR(camera.heading(), before, 1e-5f);
    follow.update(camera, nullptr, 0.1f, true, slope);
    const float turned = std::fabs(camera.heading() - before);
    EXPECT_GT(turned, 0.0f);
    EXPECT_LT(turned, 0.2f);
    EXPECT_NEAR(horizontalDistance(), 16.0f, 1e-3f);
}

TEST_F(FollowCameraTest, SelectingAnotherUnitStopsFollowing) {
    selectiontest::PlacedUnit other{0, Vec3(50, 50, 0)};
    follow.follow(&unit);
    follow.update(camera, &other, 0.016f, true, slope);
    EXPECT_EQ(follow.followed, nullptr);
    const Vec3 where = camera.position;
    follow.update(camera, nullptr, 0.016f, true, slope);
    EXPECT_FLOAT_EQ(camera.position.x, where.x);
}

}  // namespace
