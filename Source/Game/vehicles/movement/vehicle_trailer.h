// The pose of a load towed behind a vehicle (a gun on its wheels): hitched
// just past the tail, it swings after the hull's heading as the vehicle turns,
// and its wheels and hitch rest on the ground.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class Vehicle;

struct TrailerPose {
    float roll = 0.0f, pitch = 0.0f;  // radians: the axle's tilt, and the tilt from wheels to hitch
    float heading = 0.0f;             // radians, pointing away from the vehicle
    Vec3 wheelCentre;
};

// The load's wheels lie wheelDistance (m) past the hitch along the load's
// heading; heading is the load's current heading, turned toward straight
// behind by at most (speed + 0.5) x dtMs x 5e-5 radians in an execution phase
// (at once otherwise), and never more than maxSwingDegrees off it.
TrailerPose vehicleTrailerPose(const Vehicle& v, uint32_t dtMs, float wheelDistance, float heading,
                               float maxSwingDegrees, bool executionPhase);

// The turn toward straight behind in one step: the difference to it, limited
// as above; the result is the new heading before the swing limit.
float trailerHeadingStep(float hullHeading, float heading, float speed, uint32_t dtMs, bool executionPhase);
// The share of the hull length behind the centre where the hitch sits.
float trailerHitchShare(uint32_t typeIdentifier);
