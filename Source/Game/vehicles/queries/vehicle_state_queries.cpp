// The small questions about a vehicle's state: its turret, its mounts and their
// crews, its stabilisation and the disturbance of its guns' aim.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "units/unit.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr StabilisationRow kStabilisationRows[kStabilisationClasses] = {
    {0, {1.0f, 1.0f, 1.8f, 1.0f, 1.0f, 1.0f}, 0, 1.0f},      {1, {1.0f, 1.0f, 1.5f, 0.2f, 1.0f, 1.0f}, 0, 1.04f},
    {2, {0.75f, 0.8f, 0.25f, 0.2f, 0.5f, 0.7f}, 0, 1.2f},    {3, {0.75f, 0.7f, 0.7f, 0.2f, 0.7f, 0.3f}, 1, 1.2f},
    {4, {0.7f, 0.5f, 0.4f, 0.2f, 0.6f, 0.2f}, 1, 1.3f},      {5, {0.85f, 0.6f, 1.0f, 0.2f, 0.5f, 0.1f}, 1, 1.3f},
    {6, {0.6f, 0.3f, 0.1f, 0.2f, 0.5f, 0.1f}, 1, 1.4f},      {7, {0.5f, 0.25f, 0.05f, 0.2f, 0.4f, 0.08f}, 1, 1.5f},
    {8, {0.5f, 0.25f, 0.05f, 0.1f, 0.3f, 0.05f}, 1, 1.6f},   {9, {0.7f, 0.5f, 0.4f, 0.2f, 0.6f, 0.2f}, 0, 1.3f},
    {10, {0.4f, 0.18f, 0.035f, 0.07f, 0.2f, 0.04f}, 1, 1.7f}, {11, {0.3f, 0.11f, 0.02f, 0.04f, 0.1f, 0.03f}, 1, 1.9f},
    {12, {0.2f, 0.05f, 0.01f, 0.01f, 0.05f, 0.02f}, 1, 2.1f},
};

// 0.8 degree: the least wobble of a gun on a vehicle that is moving.
constexpr float kLeastAimWobble = 0.013962634f;

bool stationManned(const CrewStation* s) {
    return s && s->occupant && s->posture == kPostureSeated && vehicleWorld().soldierAlive(s->occupant) &&
           vehicleWorld().soldierAction(s->occupant) != 90 && vehicleWorld().soldierAction(s->occupant) != 93;
}

}  // namespace

const StabilisationRow& stabilisationRow(uint32_t cls) {
    return kStabilisationRows[cls < kStabilisationClasses ? cls : 0];
}

int32_t turretLocationIndex(uint32_t typeRow) {
    const VehicleType& t = vehicleTypeRow(typeRow);
    for (uint32_t i = 0; i < kMaxLocations; ++i) {
        if (t.locations[i].kind == 0) return -1;
        if (t.locations[i].kind == uint32_t(LocationKind::Turret) && t.locations[i].number == 0) return int32_t(i);
    }
    return -1;
}

float Vehicle::turretHeading() const {
    const int32_t turret = turretLocationIndex(type->row);
    return turret < 0 ? WorldObject::heading() : locationHeading(turret, false);
}

Weapon* Vehicle::firstComponentObject() const {
    for (const VehicleComponentState& c : components)
        if (c.object) return c.object;
    return nullptr;
}

bool Vehicle::isMountCrewed(int32_t component, bool skipOperator) const {
    if (component < 0 || size_t(component) >= components.size()) return false;
    const ComponentRecord& r = type->components[size_t(component)];
    for (const CrewPositionKey* key : {skipOperator ? nullptr : &r.operatorKey, &r.loaderKey, &r.thirdKey}) {
        if (!key || key->role == 0) continue;
        if (!stationManned(stationForKey(*key))) return false;
    }
    return true;
}

bool Vehicle::hasCarriedLoad() const { return !carriedItems.empty() || !carriedItemIds.empty() || !carriedAmmo.empty(); }

bool Vehicle::readyToDriveOff() const {
    if (!ownerUnit || condition != 0 || locations.empty()) return false;
    const int32_t hullStation = locations[0].station;
    if (hullStation < 0 || size_t(hullStation) >= stations.size()) return false;
    const CrewStation& s = stations[size_t(hullStation)];
    return s.hasTask && s.occupant && vehicleWorld().soldierAlive(s.occupant) &&
           vehicleWorld().soldierAction(s.occupant) != 90 && vehicleWorld().soldierAction(s.occupant) != 93 &&
           s.wordA == 0 && s.wordB == 0 && ownerUnit->startDelay() == 0;
}

float Vehicle::aimDisturbance(uint32_t stabilisationClass, float randomShare) const {
    const Vec3& v = WorldObject::velocity;
    const bool still = v.dot(v) < 0.01f;
    if (still && !readyToDriveOff()) return 0.0f;
    const float w = std::clamp(sway.value.w, -1.0f, 1.0f);
    const float wobble = std::max(2.0f * std::acos(w), randomShare * kLeastAimWobble);
    return wobble * stabilisationRow(stabilisationClass).factors[2];
}
