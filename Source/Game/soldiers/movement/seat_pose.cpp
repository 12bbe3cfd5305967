/*
 * Works out the pose of a seated man from his vehicle's orientation: seatedOrientation gives his
 * own lean, placeSeat the world position and heading of the seat.
 */
#include "soldiers/movement/seat_pose.h"

#include <cmath>

namespace {
constexpr float kSeatUprightElevation = 0.5f * kPi;
const Vec3 kSeatUp(0.0f, 0.0f, 1.0f);
}  // namespace

Quaternion seatedOrientation(float heading, const Quaternion& vehicleOrientation) {
    const Quaternion facing = Quaternion::fromEulerAngles(0.0f, 0.0f, heading);
    Vec3 up = kSeatUp.rotatedBy(vehicleOrientation);
    // The lean is a quarter turn minus the elevation of the hull's up vector. Because the test is
    // negated, a NaN lean also yields the upright pose.
    if (!(kSeatUprightElevation - up.elevation() > kSeatUprightLean)) return facing;
    // The small lean of a seat is taken up by the man; beyond it he goes with the hull.
    up.rotateElevation(kSeatUprightLean);
    const Vec3 d(std::cos(heading), std::sin(heading), 0.0f);
    const Quaternion lean = Quaternion::fromTwoFrames(d, kSeatUp, d, up);
    Quaternion out;
    Quaternion::multiply(out, facing, lean);
    return out;
}

SeatPlacement placeSeat(const Vec3& seat, float seatHeading, const Vec3& vehiclePosition,
                        const Quaternion& vehicleOrientation) {
    SeatPlacement out;
    out.position = vehiclePosition + seat.rotatedBy(vehicleOrientation);
    const Vec3 d = Vec3(std::cos(seatHeading), std::sin(seatHeading), 0.0f).rotatedBy(vehicleOrientation);
    float h = std::atan2(d.y, d.x);
    if (h < 0.0f) h += kTwoPi;
    // Adding a full turn to a tiny negative angle can round to exactly two pi; folding that to 0
    // keeps the heading below a full turn.
    if (!(h < kTwoPi)) h = 0.0f;
    out.heading = h;
    return out;
}
