#include "battleview/selection/follow_camera.h"

#include <cmath>
#include <numbers>

#include "battleview/selection/selection_cycle.h"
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

}  // namespace

void FollowCamera::follow(Unit* unit) {
    if (!unit || !unit->isActive()) return;
    followed = unit;
    turnWithUnit = true;
    distance = -1.0f;
}

void FollowCamera::update(Camera& camera, const Unit* selectedUnit, float frameSeconds, bool smooth,
                          const std::function<float(float, float)>& groundHeight) {
    if (!followed) return;
    if (selectedUnit && selectedUnit != followed) {
        followed = nullptr;
        return;
    }
    const UnitEnvironment& env = unitEnv();
    Vehicle* vehicle = followed->vehicle;
    Vec3 target;
    if (vehicle) target = env.vehiclePosition(vehicle);
    else followed->centroid(target);
    if (distance < 0.0f) distance = vehicle ? kVehicleDistance : kFootDistance;
    if (turnWithUnit) {
        float heading = vehicle ? env.vehicleHeading(vehicle) : followed->facing();
        if (!followed->waypoints.empty() && followed->startDelay() == 0) {
            const Vec3 next = followed->waypointPosition(followed->waypoints.front());
            const float toNext = std::atan2(next.y - target.y, next.x - target.x);
            heading += (vehicle ? kVehiclePull : kFootPull) * signedAngle(toNext - heading);
        }
        const float delta = signedAngle(heading - camera.heading());
        camera.rotateAboutZ(followTurnStep(delta, frameSeconds, vehicle != nullptr, smooth));
    }
    const float c = camera.heading();
    const float x = target.x - distance * std::cos(c), y = target.y - distance * std::sin(c);
    const float z = camera.position.z + groundHeight(x, y) - groundHeight(camera.position.x, camera.position.y);
    camera.setPosition(x, y, z);
}
