#include "battleview/selection/follow_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "battleview/selection/selection_test_support.h"
#include "engine/render/shadow_map.h"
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

// The frustum worked out as OpenGL would hold it, without a context.
void reprojectWithoutGl(Camera& c) {
    float p[16], m[16];
    perspectiveMatrix(p, c.fovY, 4.0f / 3.0f, c.nearDistance, c.farDistance);
    lookAtMatrix(m, c.position, c.position + c.forward, c.up);
    c.updateFrustumFrom(p, m);
}

FollowSurroundings flatGround(std::function<bool(const Unit&)> inSight = {}) {
    return FollowSurroundings{[](float, float) { return 0.0f; }, std::move(inSight), reprojectWithoutGl, {}};
}

TEST_F(FollowCameraTest, AnEnemyUnitIsDroppedAsSoonAsTheViewerLosesItButAnOwnUnitIsNot) {
    struct Case {
        uint32_t side;
        bool seen;
        bool stillFollowed;
    };
    for (const Case c : {Case{1, true, true}, Case{1, false, false}, Case{0, false, true}}) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " seen " << c.seen);
        selectiontest::PlacedUnit followedUnit{c.side, Vec3(200, 200, 0)};
        FollowCamera f;
        f.follow(&followedUnit);
        const Vec3 before = camera.position;
        f.update(camera, nullptr, 0.016f, true, FollowSurroundings{slope, [&](const Unit&) { return c.seen; }, {}, {}});
        EXPECT_EQ(f.followed != nullptr, c.stillFollowed);
        // A dropped unit no longer places the camera.
        if (!c.stillFollowed) EXPECT_FLOAT_EQ(camera.position.x, before.x);
        camera.setPosition(100, 100, 30);
    }
}

TEST_F(FollowCameraTest, FramingBacksTheCameraOffInTwoMetreStepsUntilTheGroundAheadOfTheUnitShows) {
    // 10 m up, looking 5 degrees down with a 22.5 degree field: from 16 m the
    // ground 8 m ahead of the unit lies far below the view's lower edge
    // (16.25 degrees down); it shows from 36 m, fourteen 2 m steps back.
    camera.nearDistance = 4.0f;
    camera.farDistance = 2000.0f;
    camera.setPosition(100, 100, 10);
    const float down = 5.0f * std::numbers::pi_v<float> / 180.0f;
    camera.setDirection(Vec3(0, std::cos(down), -std::sin(down)));
    follow.follow(&unit);
    follow.update(camera, nullptr, 0.016f, false, flatGround());
    EXPECT_NEAR(follow.distance, 44.0f, 1e-3f);
    EXPECT_NEAR(horizontalDistance(), 44.0f, 1e-3f);
    EXPECT_NEAR(camera.forward.elevation(), -down, 1e-4f) << "backing off sufficed: no tilt";
    EXPECT_FLOAT_EQ(camera.nearDistance, 4.0f) << "the near distance is put back";
    // Later frames keep the grown distance and do not frame again.
    follow.update(camera, nullptr, 0.016f, true, flatGround());
    EXPECT_NEAR(horizontalDistance(), 44.0f, 1e-3f);
}

TEST_F(FollowCameraTest, ACameraLookingUpIsLevelledDownBeforeItBacksOff) {
    camera.farDistance = 2000.0f;
    camera.setPosition(100, 100, 2);
    camera.setDirection(Vec3(0, 1, 0.5f));  // 26.6 degrees up
    follow.follow(&unit);
    follow.update(camera, nullptr, 0.016f, false, flatGround());
    EXPECT_NEAR(camera.forward.elevation(), 0.0f, 1e-4f);
    EXPECT_NEAR(follow.distance, 16.0f, 1e-3f) << "level, the unit's ground shows from where it stands";
}

TEST_F(FollowCameraTest, WhenBackingOffIsNotEnoughTheCameraTiltsDownInSteps) {
    // 30 m up and looking level: 120 m of backing off leaves the ground below
    // the view, so the camera then tilts down 2.5 degrees at a time.
    camera.farDistance = 2000.0f;
    camera.setPosition(100, 100, 30);
    camera.setDirection(Vec3(0, 1, 0));
    follow.follow(&unit);
    follow.update(camera, nullptr, 0.016f, false, flatGround());
    EXPECT_NEAR(follow.distance, 16.0f + 120.0f, 1e-2f);
    const float tilt = -camera.forward.elevation();
    const float steps = tilt / 0.04363323f;
    EXPECT_GT(tilt, 0.0f);
    EXPECT_NEAR(steps, std::round(steps), 1e-3f) << "whole 2.5 degree steps";
}

}  // namespace
