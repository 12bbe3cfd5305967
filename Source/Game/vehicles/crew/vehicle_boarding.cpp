// A man getting into his seat (the hatch he comes in by and the mode he will
// take there), the men aboard as passengers and as members of selected units,
// the vision devices a seat gives its occupant, and a man taking over the
// seat of a mounted weapon.
#include <set>
#include <vector>

#include "soldiers/object/vision_devices.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/unit.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint8_t kNoHatch = 255;
// A fallback chain longer than the positions a row can hold has looped.
constexpr int32_t kMostFallbackSteps = int32_t(kMaxCrewPositions);
// Crew ranks (the role row's station kind) from here up are crew seats proper.
constexpr uint32_t kCrewSeatRank = 3;
// Device values below this name no device.
constexpr uint32_t kFirstDevice = 2;
// The system category whose working component lets a seat's second device be used.
constexpr uint32_t kSecondDeviceCategory = 9;
// The system category of a sight a mount's record may name.
constexpr uint32_t kSightCategory = 14;

bool inAction(const Soldier* s) { return s && s->timeOutOfAction == 0; }

bool ableToLook(const Soldier* s) {
    if (!inAction(s) || !vehicleWorld().soldierAlive(s)) return false;
    const int32_t action = vehicleWorld().soldierAction(s);
    return action != 90 && action != 93;
}

bool unitCounts(const Unit& unit, const Soldier* soldier) {
    std::vector<Soldier*> members;
    unit.collectMembers(members, true);
    for (const Soldier* m : members)
        if (m == soldier) return true;
    return false;
}

// Whether the mode's pose lets the man fire his own weapon from the seat.
bool seatFiresOwnWeapon(const CrewPositionRecord& p) {
    if (!(p.personalWeaponAllowance > 0.0f)) return false;
    for (const PoseBlock& m : p.modes)
        if (m.mayFire) return true;
    return false;
}

}  // namespace

uint8_t Vehicle::boardingAccessPoint(int32_t positionIndex) const {
    int32_t at = positionIndex;
    for (int32_t step = 0; step < kMostFallbackSteps; ++step) {
        if (at < 0 || uint32_t(at) >= kMaxCrewPositions) return 0;
        const CrewPositionRecord& p = type->crew[size_t(at)];
        if (isAccessPointUsable(p.hatchIndex)) return p.hatchIndex;
        const uint8_t listed = accessPointOfPosition({p.role, p.number}, true);
        if (listed != kNoHatch && listed != p.hatchIndex && isAccessPointUsable(listed)) return listed;
        if (p.fallback.role == 0) return 0;
        const int32_t next = crewPositionIndex(type->row, p.fallback, 0);
        if (next < 0 || next == at) return 0;
        at = next;
    }
    return 0;
}

int32_t Vehicle::hatchModeFor(int32_t positionIndex, const Weapon* weapon) const {
    if (positionIndex < 0 || uint32_t(positionIndex) >= kMaxCrewPositions) return 0;
    const CrewPositionRecord& p = type->crew[size_t(positionIndex)];
    if (p.noPersonalWeapon) return 0;
    if (weapon && seatFiresOwnWeapon(p) && !weapon->canFireFrom(isStaticType())) return 0;
    return soldierRoleRow(p.role).stationKind < kCrewSeatRank ? 1 : 2;
}

int32_t Vehicle::seatAtStation(Soldier* soldier, int32_t index) {
    if (!soldier || index < 0 || size_t(index) >= stations.size()) return 0;
    CrewStation& st = stations[size_t(index)];
    st.seat(soldier, *this, 2);
    st.posture = uint8_t(kPostureInHatch + boardingAccessPoint(st.position));
    st.stationValue = 0;
    return hatchModeFor(st.position, soldier->primaryWeapon);
}

void Vehicle::resetStationTransitions() {
    for (CrewStation& st : stations) st.moveShare = 0.0f;
}

bool Vehicle::hasOccupantOfSetUnit() const {
    for (const CrewStation& st : stations) {
        const Unit* unit = st.occupant ? st.occupant->unit() : nullptr;
        if (unit && vehicleWorld().unitSelected(unit)) return true;
    }
    return false;
}

bool Vehicle::hasPassengers(bool any) const {
    const VehicleWorld& world = vehicleWorld();
    bool open = world.setUpPhase() ? mobilityStatus() == 3 : true;
    if (type->controllerFlag != 0 && crewUnit != nullptr)
        open = false;
    else if (ownerUnit != crewUnit)
        open = true;
    for (const CrewStation& st : stations) {
        if (!inAction(st.occupant) || occupantUnitDismounting(st)) continue;
        if (open || any || !ownerUnit || !unitCounts(*ownerUnit, st.occupant)) return true;
    }
    return false;
}

bool Vehicle::collectVisionDevices(const Soldier* soldier, const int32_t* hatchMode, std::set<uint32_t>& out) const {
    const CrewStation* st = stationOf(soldier);
    if (!st) {
        out.insert(kNakedEyeDevice);
        return true;
    }
    // A man working a mount looks through what the mount lets him see by.
    const uint32_t kind = st->task.kind;
    if (ableToLook(st->occupant) && st->posture == kPostureSeated && st->hasTask &&
        (kind == uint32_t(CrewTaskKind::WeaponFire) || kind == uint32_t(CrewTaskKind::Reload) ||
         kind == uint32_t(CrewTaskKind::Dischargers))) {
        const size_t m = st->task.valueA;
        bool sees = false;
        if (m < components.size() && m < kMaxComponents) {
            const ComponentRecord& r = type->components[m];
            const VehicleSystemRow& system = vehicleSystemRow(r.systemCode);
            if (st->task.valueD == 0) {
                sees = system.one != 0;
            } else if (system.flag != 0) {
                sees = true;
            } else {
                for (const ComponentKey& d : r.dependencies) {
                    if (d.code == 0 || vehicleSystemRow(d.code).category != kSightCategory) continue;
                    sees = isComponentUsable(componentIndex(type->row, d.code, d.instance, 0), 0, false, false, false);
                    break;
                }
            }
        }
        if (!sees) return false;
    }
    const int32_t mode = CrewStation::clampMode(hatchMode ? *hatchMode : st->mode);
    const PoseBlock& devices = type->crew[st->position < kMaxCrewPositions ? st->position : 0].modes[size_t(mode)];
    if (devices.visionDevice >= kFirstDevice) out.insert(devices.visionDevice);
    if (devices.secondVisionDevice >= kFirstDevice) {
        for (size_t i = 0; i < components.size() && i < kMaxComponents; ++i) {
            if (vehicleSystemRow(type->components[i].systemCode).category != kSecondDeviceCategory) continue;
            if (!isComponentUsable(int32_t(i), 0, false, false, false)) continue;
            out.insert(devices.secondVisionDevice);
            break;
        }
    }
    if (!inAction(soldier)) return false;
    return stationShelters(soldier, false);
}

void Vehicle::swapIntoWeaponStation(const Unit* asker, Soldier* soldier, uint32_t weaponKind) {
    if (condition != uint32_t(VehicleCondition::Intact) || !soldier) return;
    CrewStation* own = stationOf(soldier);
    for (size_t i = 0; i < components.size() && i < kMaxComponents; ++i) {
        const Weapon* w = components[i].object;
        if (!w || w->tableId() != weaponKind) continue;
        const int32_t position = crewPositionIndex(type->row, type->components[i].operatorKey, 0);
        if (position < 0 || size_t(position) >= stations.size()) return;
        CrewStation& target = stations[size_t(position)];
        if (&target == own) return;
        Soldier* other = target.occupant;
        if (other && asker && unitCounts(*asker, other)) return;
        if (!own) return;
        own->seat(other, *this, 0);
        if (!other) own->empty();
        target.seat(soldier, *this, 0);
        return;
    }
}
