// A load towed behind a vehicle: hitched just past the tail, its wheels the
// tow distance beyond, swinging after the hull at a limited rate and never
// more than the swing limit off straight behind.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/quaternion.h"
#include "vehicles/movement/vehicle_trailer.h"
#include "vehicles/vehicle_test_support.h"

namespace {

constexpr float kPi = 3.14159265f;

class VehicleTrailerTest : public ::testing::Test {
protected:
    void SetUp() override {
        halftrack = vehicle_test::makeVehicle(vehicle_test::kHalftrackRow);
        halftrack->WorldObject::position = Vec3(100.0f, 50.0f, 0.0f);
        halftrack->orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, 0.0f);  // facing +x
    }
    vehicle_test::VehicleScene scene;
    std::unique_ptr<Vehicle> halftrack;
};

TEST_F(VehicleTrailerTest, TheWheelsRideTheTowDistanceBehindAHitchPastTheTail) {
    const float hull = halftrack->type->hullLength;
    ASSERT_GT(hull, 0.0f);
    const TrailerPose pose = vehicleTrailerPose(*halftrack, 50, 1.4f, kPi, 7.0f, true);
    EXPECT_NEAR(pose.heading, kPi, 1e-5f) << "pointing away from the vehicle";
    EXPECT_NEAR(pose.wheelCentre.x, 100.0f - 0.56f * hull - 1.4f, 1e-4f);
    EXPECT_NEAR(pose.wheelCentre.y, 50.0f, 1e-4f);
    EXPECT_LT(pose.wheelCentre.x, 100.0f - 0.5f * hull) << "clear of the hull";
    EXPECT_NEAR(pose.pitch, 0.0f, 1e-6f);
    EXPECT_NEAR(pose.roll, 0.0f, 1e-6f);
}

struct SwingCase {
    float loadHeading;  // off straight behind
    float speed;
    uint32_t dtMs;
    bool execution;
    float expected;  // off straight behind
};
class TrailerSwingTest : public VehicleTrailerTest, public ::testing::WithParamInterface<SwingCase> {};

TEST_P(TrailerSwingTest, TheLoadTurnsAfterTheHullWithinItsLimits) {
    const SwingCase& c = GetParam();
    halftrack->WorldObject::velocity = Vec3(c.speed, 0.0f, 0.0f);
    const TrailerPose pose = vehicleTrailerPose(*halftrack, c.dtMs, 1.4f, kPi + c.loadHeading, 7.0f, c.execution);
    float off = pose.heading - kPi;
    EXPECT_NEAR(off, c.expected, 1e-4f);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, TrailerSwingTest,
    ::testing::Values(SwingCase{0.05f, 0.0f, 100, true, 0.05f - 0.0025f},   // (0 + 0.5) x 100 x 5e-5
                      SwingCase{-0.05f, 9.5f, 100, true, -0.0f},            // 0.05 rad is within a step at 9.5 m/s
                      SwingCase{0.05f, 0.0f, 100, false, 0.0f},             // planning: straight behind at once
                      SwingCase{0.5f, 0.0f, 100, true, 7.0f * 0.017453292f},  // held at 7 degrees
                      SwingCase{-0.5f, 0.0f, 100, true, -7.0f * 0.017453292f}));

TEST(TrailerHitch, LongTailedTypesHitchFurtherBack) {
    EXPECT_EQ(trailerHitchShare(1059), 0.66f);
    EXPECT_EQ(trailerHitchShare(1439), 0.66f);
    EXPECT_EQ(trailerHitchShare(1049), 0.56f);
}

}  // namespace
