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

TEST_F(FollowCameraTest, AUnitAboardIsFollowedThirteenMetresBehindItsVehicle) {
    // The vehicle stands 100 m east of its riders' own place: the camera goes
    // by the vehicle.
    struct VehicleEnv : selectiontest::CellCentreEnv {
        Vec3 vehiclePosition(const Vehicle*) const override { return Vec3(300, 200, 0); }
    } vehicleEnv;
    installUnitEnvironment(&vehicleEnv);
    int token = 0;
    unit.vehicle = selectiontest::vehicleToken(token);
    follow.follow(&unit);
    follow.update(camera, nullptr, 0.016f, false, slope);
    const float behind = std::hypot(camera.position.x - 300.0f, camera.position.y - 200.0f);
    unit.vehicle = nullptr;
    installUnitEnvironment(&scope.env);
    EXPECT_NEAR(behind, 13.0f, 1e-3f);
}

}  // namespace
