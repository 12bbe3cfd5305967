// The vehicle's occupants as the rest of the battle sees them: how exposed a
// man aboard is to a threat, which unit the vehicle belongs to, and who takes
// it over when the owning unit's last man climbs out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/small_math.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// Threats this far or more off the hull heading come from behind the crew's armour.
constexpr float kRearArc = degreesToRadians(135.0f);
// A class-7 crew (open at the front) is seen from within this of the heading.
constexpr float kFrontArc = degreesToRadians(75.0f);
// A man closed down still shows to a threat this far above or below his eye.
constexpr float kSteepThreat = degreesToRadians(5.0f);
// Crew ranks (the role row's station kind) above this are crew seats proper.
constexpr uint32_t kPassengerRankTop = 2;

enum class ProtectionClass : uint32_t {
    None = 0,
    RearOpen = 1,
    RearOpenPartly = 2,
    HatchOrAngle = 3,
    HatchOrAngleAlso = 4,
    HatchOnly = 5,
    HatchOrWeaponSeat = 6,
    FrontOpen = 7,
    CrewSeatsOpen = 8,
};

// How far the point's bearing from the vehicle lies off the hull heading (0..pi).
float bearingOffHeading(const Vehicle& v, const Vec3& point) {
    const Vec3& at = v.WorldObject::position;
    float bearing = std::atan2(point.y - at.y, point.x - at.x);
    wrapAngle(bearing);
    float off = bearing - v.heading();
    wrapAngleSigned(off);
    return std::fabs(off);
}

bool hatchOpen(const CrewStation& st) { return st.mode != 0; }

// A closed-down man still sees (and is seen by) a threat well above or below him.
OccupantExposure closedDownExposure(const CrewStation& st, const Soldier& s, const Vec3& point) {
    if (hatchOpen(st)) return OccupantExposure::Partly;
    const Vec3& eye = s.WorldObject::position;
    const float across = std::hypot(point.x - eye.x, point.y - eye.y);
    const float elevation = std::atan2(point.z - eye.z, across);
    return std::fabs(elevation) >= kSteepThreat ? OccupantExposure::Partly : OccupantExposure::Sheltered;
}

bool unitCountsSoldier(const Unit& unit, const Soldier* soldier) {
    std::vector<Soldier*> members;
    unit.collectMembers(members, true);
    return std::find(members.begin(), members.end(), soldier) != members.end();
}

bool soldierInAction(const Soldier* s) { return s && s->timeOutOfAction == 0; }

// His team (or its squad) is getting off a vehicle.
bool soldierDismounting(const Soldier& s) {
    if (!s.team) return false;
    if (s.team->isDismounting()) return true;
    const Unit* unit = s.unit();
    const Squad* squad = unit ? const_cast<Unit*>(unit)->asSquad() : nullptr;
    return squad && squad->isDismounting();
}

// The unit itself, or a squad and one of its teams.
bool unitIsOrHolds(const Unit& reference, const Unit& unit) {
    if (&reference == &unit) return true;
    if (!reference.isSquad || unit.isSquad) return false;
    const Squad* squad = const_cast<Unit&>(reference).asSquad();
    return squad && squad->containsUnit(&unit, false);
}

}  // namespace

OccupantExposure Vehicle::occupantExposure(const Soldier* soldier, const Vec3& threatPoint) const {
    const CrewStation* st = stationOf(soldier);
    const CrewPositionRecord* p = st ? &type->crew[st->position < kMaxCrewPositions ? st->position : 0] : nullptr;
    if (p && crewSeatKindRow(p->seatKind).fixedFacing) return OccupantExposure::Exposed;
    const auto cls = ProtectionClass(type->crewProtectionClass);
    switch (cls) {
        case ProtectionClass::FrontOpen:
            return bearingOffHeading(*this, threatPoint) <= kFrontArc ? OccupantExposure::Partly
                                                                       : OccupantExposure::Sheltered;
        case ProtectionClass::CrewSeatsOpen:
            if (!p) return OccupantExposure::Sheltered;
            return soldierRoleRow(p->role).stationKind > kPassengerRankTop ? OccupantExposure::Exposed
                                                                           : OccupantExposure::Sheltered;
        case ProtectionClass::HatchOrAngle:
        case ProtectionClass::HatchOrAngleAlso:
            if (!p) return OccupantExposure::Partly;
            return closedDownExposure(*st, *soldier, threatPoint);
        case ProtectionClass::HatchOnly:
            if (!p) return OccupantExposure::Partly;
            return hatchOpen(*st) ? OccupantExposure::Partly : OccupantExposure::Sheltered;
        case ProtectionClass::HatchOrWeaponSeat: {
            if (!p) return OccupantExposure::Partly;
            const bool firesOwnWeapon = p->personalWeaponAllowance > 0.0f &&
                                        std::any_of(p->modes.begin(), p->modes.end(),
                                                    [](const PoseBlock& m) { return m.mayFire != 0; });
            if (firesOwnWeapon) return OccupantExposure::Exposed;
            return hatchOpen(*st) ? OccupantExposure::Partly : OccupantExposure::Sheltered;
        }
        case ProtectionClass::RearOpen:
        case ProtectionClass::RearOpenPartly:
            if (bearingOffHeading(*this, threatPoint) >= kRearArc) return OccupantExposure::Exposed;
            if (cls == ProtectionClass::RearOpen) return OccupantExposure::Sheltered;
            if (!p) return OccupantExposure::Partly;
            return closedDownExposure(*st, *soldier, threatPoint);
        case ProtectionClass::None:
        default:
            return OccupantExposure::Partly;
    }
}

bool Vehicle::belongsTo(const Unit* unit, bool ownerOnly) const {
    const Unit* reference = ownerOnly ? ownerUnit : (crewUnit ? crewUnit : ownerUnit);
    if (!reference) return unit == nullptr;
    return unit && unitIsOrHolds(*reference, *unit);
}

bool Vehicle::isControlledBy(const Unit* unit) const { return crewUnit && unit && unitIsOrHolds(*crewUnit, *unit); }

void Vehicle::removeOccupant(Soldier* soldier, bool silent) {
    CrewStation* left = stationOf(soldier);
    if (!left) return;
    left->empty();
    // A crew-served weapon he carries off stands for its mount.
    if (soldierInAction(soldier))
        linkSoldierWeapons({soldier->primaryWeapon, soldier->secondaryWeapon, soldier->thirdWeapon});
    handOnOwnership(soldier);
    // Outside the fighting the hatches close behind him.
    if (!silent && !vehicleWorld().executionPhase()) setHatches(false);
}

void Vehicle::handOnOwnership(const Soldier* soldier) {
    if (!ownerUnit || !unitCountsSoldier(*ownerUnit, soldier)) return;
    for (const CrewStation& st : stations)
        if (soldierInAction(st.occupant) && unitCountsSoldier(*ownerUnit, st.occupant)) return;
    ownerUnit = nullptr;
    const bool controllerKeepsCommand = type->controllerFlag != 0 && crewUnit != nullptr;
    if (!controllerKeepsCommand && condition < uint32_t(VehicleCondition::BailingOutLost)) {
        for (const CrewStation& st : stations) {
            if (!soldierInAction(st.occupant) || soldierDismounting(*st.occupant)) continue;
            ownerUnit = st.occupant->unit();
            break;
        }
    }
    postOwnerRecord();
}
