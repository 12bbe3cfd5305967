/*
 * Works out the pose of a load towed behind a vehicle, afresh from the hull on each call; the
 * heading passed in is the only memory of the last pose. That heading first swings toward straight
 * behind the hull, then is held within the permitted swing. Hitch and wheels are laid on the
 * ground along it, and their height differences give pitch and roll.
 */
#include "vehicles/movement/vehicle_trailer.h"

#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "vehicles/vehicle.h"

namespace {
constexpr float kTrailerPi = 3.14159265f;
constexpr float kTrailerDegToRad = 0.017453292f;
// The two wheels stand this far either side of the load's centre line.
constexpr float kHalfTrack = 0.8f;

float elevationOf(const Vec3& d) { return std::atan2(d.z, std::hypot(d.x, d.y)); }

// Without a map the point keeps the height it came with.
Vec3 onGround(Vec3 p) {
    if (currentMap) currentMap->placeOnSurface(p);
    return p;
}
}  // namespace

float trailerHitchShare(uint32_t id) {
    // The long-tailed types hitch further back.
    return (id == 1059 || id == 1120 || id == 1325 || id == 1326 || id == 1327 || id == 1439) ? 0.66f : 0.56f;
}

float trailerHeadingStep(float hullHeading, float heading, float speed, uint32_t dtMs, bool executionPhase) {
    float d = hullHeading + kTrailerPi - heading;
    wrapAngleSigned(d);
    if (executionPhase) {
        // At 4.5 m/s a 100 ms step allows 5 * 100 * 5e-5 = 0.025 radians; the added 0.5 lets the
        // load swing even at rest.
        const float limit = (std::fabs(speed) + 0.5f) * float(dtMs) * 5e-5f;
        d = std::clamp(d, -limit, limit);
    }
    return heading + d;
}

TrailerPose vehicleTrailerPose(const Vehicle& v, uint32_t dtMs, float wheelDistance, float heading,
                               float maxSwingDegrees, bool executionPhase) {
    const float behind = v.heading() + kTrailerPi;
    float g = trailerHeadingStep(v.heading(), heading, v.WorldObject::velocity.length(), dtMs, executionPhase);
    float off = g - behind;
    wrapAngleSigned(off);
    const float swing = maxSwingDegrees * kTrailerDegToRad;
    // Overrides the step limit: a hull turning faster than the load can follow drags it round at
    // full swing.
    if (off > swing) g = behind + swing;
    else if (off < -swing) g = behind - swing;
    // Behind a hull heading past half a turn the sum lies beyond a whole
    // turn: taken round, not lost.
    g = wholeTurnHeading(g);

    const Vec3 along(std::cos(g), std::sin(g), 0.0f), aside(-std::sin(g), std::cos(g), 0.0f);
    const float hitchDistance = trailerHitchShare(v.type->identifier) * v.type->hullLength;
    const Vec3 hitch = onGround(v.WorldObject::position + along * hitchDistance);
    const Vec3 centre = onGround(v.WorldObject::position + along * (hitchDistance + wheelDistance));
    const Vec3 left = onGround(centre + aside * kHalfTrack), right = onGround(centre - aside * kHalfTrack);
    TrailerPose out;
    // Positive when the hitch stands higher than the wheels.
    out.pitch = elevationOf(hitch - centre);
    out.roll = elevationOf(left - right);
    out.heading = g;
    out.wheelCentre = centre;
    return out;
}
