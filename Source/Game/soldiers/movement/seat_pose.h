// How a man sits in a vehicle's seat: he faces the seat's way and sits
// upright while the vehicle leans a little; leaning further, it takes him
// with it by what it leans beyond that.
#pragma once

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

// The lean of a vehicle (radians from the vertical, 2.6 degrees) up to which
// its seated men stay upright.
inline constexpr float kSeatUprightLean = 0.04537856f;

// The seated man's orientation: facing heading, upright while the vehicle's up
// (its orientation's turn of the vertical) leans at most kSeatUprightLean, else
// rolled about his facing toward the vehicle's up raised by that much.
Quaternion seatedOrientation(float heading, const Quaternion& vehicleOrientation);

// A seat of the vehicle's frame (forward local +x) placed in the world: the
// point turned by the orientation about the vehicle's position, and the
// seat's heading turned with it.
struct SeatPlacement {
    Vec3 position;
    float heading = 0.0f;
};
SeatPlacement placeSeat(const Vec3& seat, float seatHeading, const Vec3& vehiclePosition,
                        const Quaternion& vehicleOrientation);
