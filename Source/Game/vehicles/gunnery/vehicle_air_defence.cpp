#include "vehicles/gunnery/vehicle_air_defence.h"

#include <set>

#include "vehicles/crew/crew_station.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"
#include "weapons/ballistics/hit_chance.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

namespace {

VehicleAirWorld clearSky;
VehicleAirWorld* installedAirWorld = &clearSky;

// The machine guns on open mounts a gunner can swing up at the sky: the
// pintle gun of the carriers and the heavy machine gun on a ring mount.
constexpr uint32_t kSystemPintleMg = 3;
constexpr uint32_t kSystemHeavyMg = 5;
// The size an aircraft shows the gunner below it (m).
constexpr float kAircraftWidth = 12.0f;
constexpr float kAircraftHeight = 3.0f;

// A round the vehicle holds for the weapon that reaches `range`; 0 when none.
uint32_t roundReaching(const Vehicle& v, const Weapon& weapon, float range) {
    std::set<uint32_t> types;
    weapon.collectAmmunitionTypes(types);
    for (uint32_t type : types)
        if (type != 0 && vehicleHoldsRound(v, weapon, type) && range <= weapon.maximumRange(type)) return type;
    return 0;
}

}  // namespace

void installVehicleAirWorld(VehicleAirWorld* world) { installedAirWorld = world ? world : &clearSky; }
VehicleAirWorld& vehicleAirWorld() { return *installedAirWorld; }

bool vehicleSystemFiresAtAircraft(uint32_t systemCode) {
    const VehicleSystemRow& system = vehicleSystemRow(systemCode);
    if (system.category != 1) return false;
    return systemCode == kSystemPintleMg || systemCode == kSystemHeavyMg || weaponIsAntiAircraft(system.reference);
}

float chanceToHitAircraft(const Weapon& weapon, uint32_t type, float range, float heightDifference) {
    const RangeTable* table = weapon.rangeTable(type);
    if (!table) return 0.0f;
    return estimateHitChance(*table, range, heightDifference, kAircraftWidth, kAircraftHeight,
                             weapon.dispersion(type, range));
}

bool antiAircraftShot(const Vehicle& v, int32_t m, AntiAircraftShot& out) {
    if (!v.type || m < 0 || size_t(m) >= v.components.size()) return false;
    const Weapon* w = v.components[size_t(m)].object;
    if (!w || !vehicleSystemFiresAtAircraft(v.type->components[size_t(m)].systemCode)) return false;
    const Vec3 here = v.WorldObject::position;
    if (!vehicleAirWorld().nearestSpottingAircraft(v.side(), here, {}, out.aircraft)) return false;
    const float range = (out.aircraft.position - here).length();
    out.round = roundReaching(v, *w, range);
    if (out.round == 0) return false;
    out.hitChance = chanceToHitAircraft(*w, out.round, range, out.aircraft.position.z - here.z);
    return true;
}
