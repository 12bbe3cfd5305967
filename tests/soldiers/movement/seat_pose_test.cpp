// A seated man faces his seat's way and sits upright in a vehicle leaning up
// to 2.6 degrees; leaning more, it rolls him with it by the lean beyond that.
#include <gtest/gtest.h>

#include <cmath>

#include "soldiers/movement/seat_pose.h"

namespace {

constexpr float kDegree = 0.017453292f;
const Vec3 kVertical(0.0f, 0.0f, 1.0f);

float leanOf(const Quaternion& q) { return kVertical.angleTo(kVertical.rotatedBy(q)); }

float headingOf(const Quaternion& q) {
    const Vec3 f = Vec3(1.0f, 0.0f, 0.0f).rotatedBy(q);
    return std::atan2(f.y, f.x);
}

// The vehicle rolled by lean about the man's facing (a hull side-on to him
// when he faces across it is the same roll).
Quaternion rolledAbout(float heading, float lean) {
    return Quaternion::fromAxisAngle(Vec3(std::cos(heading), std::sin(heading), 0.0f), lean);
}

struct LeanCase {
    float heading, leanDegrees, expectedLean;
};

TEST(SeatedOrientation, UprightUpTo2Point6DegreesThenLeaningByTheExcess) {
    const LeanCase cases[] = {
        {0.0f, 0.0f, 0.0f},
        {0.7f, 2.0f, 0.0f},   // 0.0349 rad: upright
        {0.7f, -2.0f, 0.0f},  // the other way
        {4.0f, 2.59f, 0.0f},
        {0.7f, 3.0f, 3.0f * kDegree - kSeatUprightLean},  // 0.0070 rad
        {4.0f, -3.0f, 3.0f * kDegree - kSeatUprightLean},
        {2.0f, 10.0f, 10.0f * kDegree - kSeatUprightLean},
    };
    for (const LeanCase& c : cases) {
        const Quaternion vehicle = rolledAbout(c.heading, c.leanDegrees * kDegree);
        const Quaternion q = seatedOrientation(c.heading, vehicle);
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << ", lean " << c.leanDegrees << " degrees");
        EXPECT_NEAR(leanOf(q), c.expectedLean, 2e-4f);
        EXPECT_NEAR(std::remainder(headingOf(q) - c.heading, 2.0f * kPi), 0.0f, 1e-4f) << "he faces his seat's way";
        if (c.expectedLean == 0.0f) {
            const Quaternion facing = Quaternion::fromEulerAngles(0.0f, 0.0f, c.heading);
            EXPECT_EQ(q, facing) << "exactly the upright turn";
        } else {
            // He leans the way the vehicle does.
            const Vec3 his = kVertical.rotatedBy(q) - kVertical, its = kVertical.rotatedBy(vehicle) - kVertical;
            EXPECT_GT(his.dot(its), 0.0f);
        }
    }
}

TEST(SeatPlacement, TurnsTheSeatWithTheVehicleAboutItsPosition) {
    const Vec3 at(100.0f, 200.0f, 5.0f);
    const Quaternion halfTurn = Quaternion::fromEulerAngles(0.0f, 0.0f, 0.5f * kPi);
    const SeatPlacement p = placeSeat(Vec3(1.0f, 0.5f, 1.2f), 0.0f, at, halfTurn);
    EXPECT_NEAR(p.position.x, 99.5f, 1e-4f);
    EXPECT_NEAR(p.position.y, 201.0f, 1e-4f);
    EXPECT_NEAR(p.position.z, 6.2f, 1e-4f);
    EXPECT_NEAR(p.heading, 0.5f * kPi, 1e-5f) << "a seat facing ahead faces the vehicle's way";
    const SeatPlacement back = placeSeat(Vec3(), kPi, at, halfTurn);
    EXPECT_NEAR(back.heading, 1.5f * kPi, 1e-5f);
    EXPECT_GE(back.heading, 0.0f);
}

}  // namespace
