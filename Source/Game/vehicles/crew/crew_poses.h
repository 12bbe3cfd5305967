// The pose a seated crewman shows at his station: hidden inside, head out,
// standing in his hatch, working a mount, aiming and firing his own weapon,
// turning to look, or passing from one hatch mode to the next. The pose codes
// come from the vehicle type's crew positions, hatches and mounts; 0 shows
// nothing special (he sits inside, hidden). The last pose shown is kept in
// the station, where the exposure test reads it: a crewman showing a pose
// is seen and open to fire from outside.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class CrewStation;
class Vehicle;

// What the crewman shows this step.
struct CrewPose {
    int32_t pose = 0;
    // The turn still to make from his facing to its goal (looking about,
    // turning onto a target), radians in [-pi, pi]; 0 otherwise.
    float angle = 0.0f;
    int32_t mode = 0;      // the station's hatch mode
    bool changed = false;  // differs from the pose shown before
    // Where the pose puts him, when it puts him somewhere: boarding, the
    // hatch's point he climbs to; climbing out, the point where he steps
    // down; both in the world (pointInWorld).
    bool hasPoint = false;
    bool pointInWorld = false;
    Vec3 point;
    float heading = 0.0f;
};

// Chooses the pose for the station's occupant in crew state `state`, and
// keeps it as the station's last pose.
CrewPose crewPoseFor(const Vehicle& v, CrewStation& s, uint32_t state);
