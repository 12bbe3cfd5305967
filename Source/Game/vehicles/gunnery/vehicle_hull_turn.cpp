#include "vehicles/gunnery/vehicle_hull_turn.h"

#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "units/unit.h"
#include "vehicles/movement/vehicle_mobility.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {
// Below this speed (m/s) the vehicle counts as standing.
constexpr float kStandingSpeed = 0.05f;
// A turn left smaller than this (radians) is done.
constexpr float kTurnDone = 1e-4f;
// The hull is location 0.
constexpr size_t kHullLocation = 0;

bool hullDriverAble(const Vehicle& v) {
    const Soldier* driver = v.driverSoldier();
    if (!driver) return false;
    const int32_t action = vehicleWorld().soldierAction(driver);
    return action != 90 && action != 93;  // not bailing out or out of action
}

bool hullMayPivot(const Vehicle& v) {
    if (v.locations.empty() || v.condition != uint32_t(VehicleCondition::Intact) || v.workingTool) return false;
    if (v.mobilityState() != MobilityState::Mobile) return false;
    // A vehicle on its way turns as its route takes it.
    if (!v.route.empty() || v.planningQueued() || (v.ownerUnit && !v.ownerUnit->waypoints.empty())) return false;
    if (v.WorldObject::velocity.length() > kStandingSpeed) return false;
    return hullDriverAble(v);
}
}  // namespace

float hullPivotRate(const Vehicle& v) {
    if (!hullMayPivot(v) || !(v.type->turningRadius > 0.0f)) return 0.0f;
    // The drive's own yaw rate on the spot: the full rate scaled by how well
    // the running gear pivots.
    const float fullRate = v.type->turningSpeed / v.type->turningRadius;
    return std::max(0.0f, fullRate * turnRateFactor(v.driveFigures(), 0.0f));
}

bool orderHullTurn(Vehicle& v, int32_t station, float angle, uint32_t sliceMs) {
    const float rate = hullPivotRate(v);
    if (!std::isfinite(angle) || rate <= 0.0f) return false;
    VehicleLocationState& hull = v.locations[kHullLocation];
    if (hull.traverseLeft != 0.0f && hull.station != station) return false;
    wrapAngleSigned(angle);
    const float reach = rate * float(sliceMs) * 0.001f;
    hull.traverseLeft = std::clamp(angle, -reach, reach);
    hull.station = station;
    return true;
}

void stepHullTurn(Vehicle& v, uint32_t dtMs) {
    if (v.locations.empty()) return;
    VehicleLocationState& hull = v.locations[kHullLocation];
    if (hull.traverseLeft == 0.0f) return;
    const float rate = hullPivotRate(v);
    if (rate <= 0.0f || !std::isfinite(hull.traverseLeft)) {
        hull.traverseLeft = 0.0f;
        hull.station = -1;
        return;
    }
    const float limit = rate * float(dtMs) * 0.001f;
    const float step = std::clamp(hull.traverseLeft, -limit, limit);
    hull.traverseLeft -= step;
    if (std::fabs(hull.traverseLeft) < kTurnDone) hull.traverseLeft = 0.0f;
    float heading = v.heading() + step;
    wrapAngle(heading);
    // As the drive step turns the hull: the tilt is kept apart from the heading.
    v.orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, heading);
    v.updateBounds();
}
