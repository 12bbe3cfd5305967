// Where a station's weapon points and where it must point: the headings of
// locations along the chain, the world elevation of a location, the muzzle,
// the elevation the gun needs for the aim point and the aim error.
#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "vehicles/damage/armour_tables.h"
#include "vehicles/vehicle.h"

namespace {
constexpr float kAimDegToRad = 0.017453292f;
// How far out along the gun the muzzle stands, as a share of the hull's length.
constexpr float kMuzzleReachShare = 0.6f;
// Without a muzzle node the shot leaves from this height over the vehicle.
constexpr float kFallbackMuzzleHeight = 2.0f;
// The contact-class groups of the tanks and of the other armour.
constexpr uint32_t kContactGroupTanks = 2, kContactGroupArmour = 3;

int32_t parentLocationOf(const VehicleType& t, int32_t location) {
    if (location <= 0 || uint32_t(location) >= kMaxLocations) return -1;
    const LocationRecord& r = t.locations[size_t(location)];
    if (r.parent.kind == 0) return -1;
    const int32_t p = locationIndex(t.row, r.parent);
    return p < location ? p : -1;  // a parent always stands before its child
}
}  // namespace

float wholeTurnHeading(float sum) {
    if (!std::isfinite(sum)) return 0.0f;
    float h = std::fmod(sum, 6.2831853f);
    wrapAngle(h);
    return h;
}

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
    return wholeTurnHeading(h);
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
    // Over the hull at the gun's height, out along the gun's heading past the
    // front of the hull, so that the round leaves clear of its own vehicle.
    const int32_t component = int32_t(station.task.valueA);
    const int32_t location =
        size_t(component) < components.size() ? locationIndex(type->row, type->components[size_t(component)].location) : 0;
    const float h = chainHeading(location);
    const float reach = std::max(type->hullLength, type->length) * kMuzzleReachShare;
    return WorldObject::position + Vec3(std::cos(h) * reach, std::sin(h) * reach, kFallbackMuzzleHeight);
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

float Vehicle::stationMuzzleGoal(const Soldier* soldier, bool& outArmoured) const {
    const uint32_t group = contactClassGroup(type->kindCode);
    outArmoured = group == kContactGroupTanks || group == kContactGroupArmour;
    const CrewStation* station = stationOf(soldier);
    if (!station) return 0.0f;
    // The gun rises on the location that elevates: the weapon's own, or the
    // mount it sits on; a seat in a turret that does not elevate asks that.
    const size_t component = station->task.valueA;
    int32_t location = component < components.size() ? locationIndex(type->row, type->components[component].location)
                                                     : int32_t(station->location);
    return muzzleElevationGoal(*station, elevatingLocation(location));
}

int32_t Vehicle::elevatingLocation(int32_t location) const {
    for (int32_t at = location; at > 0 && size_t(at) < locations.size(); at = parentLocationOf(*type, at))
        if (type->locations[size_t(at)].elevationHalfRange > 0.0f) return at;
    return location;
}

float Vehicle::chainHeading(int32_t location) const {
    float h = WorldObject::heading();
    for (uint32_t depth = 0; depth < kMaxLocations && location > 0 && size_t(location) < locations.size(); ++depth) {
        h += locations[size_t(location)].traverse;
        location = parentLocationOf(*type, location);
    }
    // The hull's heading and the traverses each lie in [0, 2 pi): their sum
    // may span more than one turn.
    return wholeTurnHeading(h);
}

float Vehicle::stationAimError(const CrewStation& station) const {
    const int32_t component = int32_t(station.task.valueA);
    if (size_t(component) >= components.size()) return 0.0f;
    const int32_t location = locationIndex(type->row, type->components[size_t(component)].location);
    const Vec3 d = station.aimPoint - WorldObject::position;
    float bearing = (d.x == 0.0f && d.y == 0.0f) ? 0.0f : std::atan2(d.y, d.x);
    float e = bearing - chainHeading(location);
    wrapAngleSigned(e);
    return e;
}
