/*
 * Keeps the battle camera behind a followed unit and finds a first view in which the ground by the
 * unit shows. follow only records the unit and marks the distance as not chosen; the next update
 * chooses it, places the camera and calls frame once. Later updates reuse the distance, including
 * what frame added to it. Every update first checks whether following must end, then turns the
 * camera, and only then places it, because the place depends on the new heading.
 */
#include "battleview/selection/follow_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "battleview/selection/selection_cycle.h"
#include "battleview/selection/selection_world.h"
#include "engine/world/camera.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {

constexpr float kFollowPi = std::numbers::pi_v<float>;

// Into [-pi, pi].
float signedAngle(float a) {
    while (a > kFollowPi) a -= 2.0f * kFollowPi;
    while (a < -kFollowPi) a += 2.0f * kFollowPi;
    return a;
}

// Pull of the heading toward the first waypoint: on foot and aboard.
constexpr float kFootPull = 0.4f, kVehiclePull = 0.15f;

// Framing: the near distance while testing, the elevation above which the
// camera is first levelled down, the backing-off step and the tilt step.
constexpr float kFramingNear = 1.0f;
constexpr float kLevelAbove = 0.12217305f;  // 7 degrees
constexpr float kBackStep = 2.0f;
constexpr float kTiltStep = 0.04363323f;    // 2.5 degrees
// At most 18 steps of 2.5 degrees, 45 degrees in all.
constexpr int kMostTilts = 18;

// Inside the view sphere and on the inner side of every frustum plane.
bool pointInView(const Camera& camera, const Vec3& q) {
    const Vec3 d = q - camera.boundingSphere.centre;
    // A point exactly on the sphere or on a plane counts as in view.
    if (d.dot(d) > camera.boundingSphere.radius * camera.boundingSphere.radius) return false;
    for (int32_t i = 0; i < camera.planeCount; ++i)
        if (camera.planes[i].normal.dot(q) + camera.planes[i].d < 0.0f) return false;
    return true;
}

}  // namespace

void FollowCamera::follow(Unit* unit) {
    // A null or inactive unit changes nothing: whatever was followed before stays followed.
    if (!unit || !unit->isActive()) return;
    followed = unit;
    turnWithUnit = true;
    // A negative distance means not chosen yet. Following the same unit again therefore also
    // frames the camera anew.
    distance = -1.0f;
}

void FollowCamera::update(Camera& camera, const Unit* selectedUnit, float frameSeconds, bool smooth,
                          const FollowSurroundings& around) {
    if (!followed) return;
    // An empty selection does not end following, only a different unit does.
    if (selectedUnit && selectedUnit != followed) {
        followed = nullptr;
        return;
    }
    // An enemy unit is not followed past the moment the viewer loses it: the
    // camera would otherwise betray where it went.
    if (!selectionWorld().isLocalSide(followed->tag.side) && around.inSight && !around.inSight(*followed)) {
        followed = nullptr;
        return;
    }
    const auto& groundHeight = around.groundHeight;
    const UnitEnvironment& env = unitEnv();
    Vehicle* vehicle = followed->vehicle;
    Vec3 target;
    if (vehicle) target = env.vehiclePosition(vehicle);
    else followed->centroid(target);
    const bool snap = distance < 0.0f;
    if (snap) distance = vehicle ? kVehicleDistance : kFootDistance;
    if (turnWithUnit) {
        float heading = vehicle ? env.vehicleHeading(vehicle) : followed->facing();
        // The waypoint counts only once the start delay has run out; a waiting unit is viewed
        // along its own heading.
        if (!followed->waypoints.empty() && followed->startDelay() == 0) {
            const Vec3 next = followed->waypointPosition(followed->waypoints.front());
            const float toNext = std::atan2(next.y - target.y, next.x - target.x);
            // The difference must be wrapped before it is scaled. On foot, with heading 3.0 and
            // waypoint direction -3.0, the raw difference is -6.0 but the wrapped one 0.283, so
            // the heading becomes about 3.113 rather than swinging the long way round.
            heading += (vehicle ? kVehiclePull : kFootPull) * signedAngle(toNext - heading);
        }
        const float delta = signedAngle(heading - camera.heading());
        camera.rotateAboutZ(followTurnStep(delta, frameSeconds, vehicle != nullptr, smooth));
    }
    const float c = camera.heading();
    // Steps back from the unit along the camera's heading. On foot at (100, 50) with heading 0,
    // the camera goes to (84, 50).
    const float x = target.x - distance * std::cos(c), y = target.y - distance * std::sin(c);
    // Uses the old position, so it must come before setPosition. If the ground rises from 10 to
    // 12, a camera at 15 goes to 17 and stays 5 above it.
    const float z = camera.position.z + groundHeight(x, y) - groundHeight(camera.position.x, camera.position.y);
    camera.setPosition(x, y, z);
    if (snap) frame(camera, around);
}

void FollowCamera::frame(Camera& camera, const FollowSurroundings& around) {
    if (!followed || !around.reproject) return;
    const float fx = camera.forward.x, fy = camera.forward.y;
    const float across = std::sqrt(fx * fx + fy * fy);
    // A camera looking straight up or down has no horizontal direction to divide by, so it stays
    // unframed.
    if (across <= 0.0f) return;
    const auto ground = [&](float x, float y) { return around.groundHeight ? around.groundHeight(x, y) : 0.0f; };
    const float h = camera.position.z - ground(camera.position.x, camera.position.y);
    // The ground just ahead of the unit must show, not only the unit: higher
    // cameras look over more of it.
    Vec3 q;
    followed->centroid(q);
    // A height of 10 gives about 8 and a height of 1 gives 1.98. Negative heights are raised to 0,
    // since a negative base with this exponent gives no number.
    const float ahead = 1.98f * std::pow(std::max(h, 0.0f), 0.606f);
    // Subtracting the view direction moves the tested point from the unit toward the camera.
    q.x -= fx / across * ahead;
    q.y -= fy / across * ahead;

    // The tests run with a near distance of 1; the caller's value is put back at the end.
    const float savedNear = camera.nearDistance;
    const auto setNear = [&camera](float n) {
        if (camera.nearDistance == n) return;
        camera.nearDistance = n;
        camera.frustumValid = 0;
    };
    const auto inView = [&] {
        // The planes are stale after every move or tilt, so they are renewed before the point is
        // tested.
        around.reproject(camera);
        return pointInView(camera, q);
    };
    setNear(kFramingNear);
    bool seen = inView();
    if (!seen && camera.forward.elevation() > kLevelAbove) {
        camera.pitchBy(-camera.forward.elevation(), 0.0f, 0.0f);
        seen = inView();
    }
    if (!seen) {
        const Vec3 start = camera.position;
        // The reach grows with height: at 10 it is 60, which allows 30 steps of 2. Tilting starts
        // only when these are used up.
        for (float n = 3.0f * h + 30.0f; n > 0.0f && !seen; n -= kBackStep) {
            camera.moveForward(true, -kBackStep);
            seen = inView();
        }
        for (int i = 0; i < kMostTilts && !seen; ++i) {
            if (around.pitchWithinLimits) around.pitchWithinLimits(camera, -kTiltStep);
            else camera.pitchBy(-kTiltStep, 0.0f, 0.0f);
            seen = inView();
        }
        const Vec3 moved = camera.position - start;
        // Without this the next update would pull the camera back to the old distance and undo the
        // framing.
        distance += std::sqrt(moved.dot(moved));
    }
    setNear(savedNear);
    // Renews the frustum once more, so it matches the restored near distance.
    around.reproject(camera);
}
