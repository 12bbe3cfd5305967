// Where a station's weapon points and where it must point: the headings of
// locations along the chain, the world elevation of a location, the muzzle,
// the elevation the gun needs for the aim point and the aim error.
#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "engine/models/model_instance.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/vehicle.h"

namespace {
constexpr float kAimDegToRad = 0.017453292f;
// A muzzle node farther than this from the vehicle is not believed.
constexpr float kMuzzleReach = 10.0f;
// Without a muzzle node the shot leaves from this height over the vehicle.
constexpr float kFallbackMuzzleHeight = 2.0f;

int32_t parentLocationOf(const VehicleType& t, int32_t location) {
    if (location <= 0 || uint32_t(location) >= kMaxLocations) return -1;
    const LocationRecord& r = t.locations[size_t(location)];
    if (r.parent.kind == 0) return -1;
    const int32_t p = locationIndex(t.row, r.parent);
    return p < location ? p : -1;  // a parent always stands before its child
}
}  // namespace

float Vehicle::relativeLocationHeading(int32_t location, int32_t ancestor) const {
    float h = 0.0f;
    for (uint32_t depth = 0; depth < kMaxLocations; ++depth) {
        const int32_t parent = parentLocationOf(*type, location);
        if (parent < 0) break;
        h += type->locations[size_t(location)].arcCentre * kAimDegToRad;
        if (location == ancestor || parent == ancestor) {
            h += locationHeading(parent, false);
            break;
        }
        location = parent;
    }
    wrapAngle(h);
    return h;
}

float Vehicle::locationWorldElevation(int32_t location, float heading) const {
    float e = 0.0f;
    for (uint32_t depth = 0; depth < kMaxLocations && location > 0 && size_t(location) < locations.size(); ++depth) {
        e += locations[size_t(location)].elevation;
        location = parentLocationOf(*type, location);
    }
    // The hull's pitch along the heading: the rise of the hull's forward axis turned to it.
    const Vec3 forward = Vec3(1.0f, 0.0f, 0.0f).rotatedBy(orientation);
    const Vec3 side = Vec3(0.0f, 1.0f, 0.0f).rotatedBy(orientation);
    const float relative = heading - WorldObject::heading();
    const float rise = forward.z * std::cos(relative) + side.z * std::sin(relative);
    return e + std::asin(std::clamp(rise, -1.0f, 1.0f));
}

Vec3 Vehicle::stationMuzzle(const CrewStation& station) const {
    const Vec3 fallback = WorldObject::position + Vec3(0.0f, 0.0f, kFallbackMuzzleHeight);
    const int32_t component = int32_t(station.task.valueA);
    if (size_t(component) >= components.size() || models.empty()) return fallback;
    const size_t level = size_t(std::clamp(currentModel, 0, int32_t(models.size()) - 1));
    if (!models[level] || !models[level]->instance) return fallback;
    const int32_t location = locationIndex(type->row, type->components[size_t(component)].location);
    const_cast<Vehicle*>(this)->applyDisplayPose();
    Vec3 p, axis;
    if (!models[level]->instance->findNodeFrame(locationNodeName(*type, location) + " muzzle", p, axis, false))
        return fallback;
    return (p - WorldObject::position).length() > kMuzzleReach ? WorldObject::position : p;
}

float Vehicle::muzzleElevationGoal(const CrewStation& station, int32_t location) const {
    if (location < 0 || size_t(location) >= locations.size()) return 0.0f;
    const Vec3 muzzle = stationMuzzle(station);
    const Vec3 d = station.aimPoint - muzzle;
    const float e = std::atan2(d.z, std::hypot(d.x, d.y));
    const float goal =
        e - locationWorldElevation(location, locationHeading(location, true)) + locations[size_t(location)].elevation;
    const LocationRecord& r = type->locations[size_t(location)];
    const float half = std::max(0.0f, r.elevationHalfRange);
    if (half >= kUnlimitedArcDegrees) return goal;
    return std::clamp(goal, (r.elevationCentre - half) * kAimDegToRad, (r.elevationCentre + half) * kAimDegToRad);
}

float Vehicle::stationAimError(const CrewStation& station) const {
    const int32_t component = int32_t(station.task.valueA);
    if (size_t(component) >= components.size()) return 0.0f;
    const int32_t location = locationIndex(type->row, type->components[size_t(component)].location);
    const Vec3 d = station.aimPoint - WorldObject::position;
    float bearing = (d.x == 0.0f && d.y == 0.0f) ? 0.0f : std::atan2(d.y, d.x);
    float e = bearing - locationHeading(location, false);
    wrapAngleSigned(e);
    return e;
}
