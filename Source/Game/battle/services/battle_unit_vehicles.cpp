// The units' vehicle, seat, weapon and supply questions answered from the
// battle's own vehicles, their stations and cargo, and the soldiers' kit.
#include <cmath>
#include <set>
#include <vector>

#include "battle/ai/ai_player.h"
#include "battle/battle.h"
#include "battle/links/vehicle_drive_links.h"
#include "battle/services/battle_unit_environment.h"
#include "battle/services/battle_vehicle_riding.h"
#include "core/math/uniform_source.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/supply/ammo_tally.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "vehicles/crew/vehicle_dismount.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/damage/vehicle_stowage.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {
// Every round of a type.
constexpr int32_t kWholeStock = 999999;

// Empties the slot that holds the weapon; false when none does.
bool clearSlotOf(Soldier& s, const Weapon* w) {
    // Only the first slot that matches is emptied, and his animation set is marked stale because
    // what he holds has changed.
    for (Weapon** slot : {&s.primaryWeapon, &s.secondaryWeapon, &s.thirdWeapon})
        if (*slot == w) {
            *slot = nullptr;
            s.animationSetStale = 1;
            return true;
        }
    return false;
}

// Loaded rounds count first, then any stock in the tally that the weapon accepts: an empty weapon
// with 30 matching rounds in the tally still gives true. A negative ammunition index means the
// weapon does not take that type, and a weapon without a tally view counts as empty.
bool weaponHasRoundsIn(const Weapon& w, const AmmoTally& tally) {
    const TallyWeapon* t = teamWorld().tallyWeapon(&w);
    if (!t) return false;
    if (t->loadedRounds() > 0) return true;
    for (const auto& [type, n] : tally.byType())
        if (n > 0 && t->ammunitionIndexOf(type) >= 0) return true;
    return false;
}
}  // namespace

SoldierFacts BattleUnitEnvironment::soldierFacts(const Soldier* s) const {
    // The base class fills the record first; the lines below overwrite just the fields that need
    // his kit or seat.
    SoldierFacts f = LinkedUnitEnvironment::soldierFacts(s);
    if (!s) return f;
    f.carriedLoadKg = soldierCarriedLoadKg(*s);
    // The load just computed is passed on so that it is not added up twice. The result is the
    // carry limit less that load, never below zero, and zero for a man out of action.
    f.spareCapacityKg = soldierSpareCarryKg(*s, f.carriedLoadKg);
    // A seat number without a carrier marks a man still on his way: walkToSeat resets the number
    // and sets the carrier once he sits.
    f.boardingOrSeating = s->seatIndex >= 0 && !s->carrier;
    return f;
}

uint64_t BattleUnitEnvironment::vehicleIdOf(const Vehicle* v) const { return v ? v->id() : 0; }

// A vehicle without an owning unit is controlled by nobody, so this is false for it.
bool BattleUnitEnvironment::vehicleControlledBy(const Vehicle* v, const Unit* u) const {
    return v && u && unitCommandsVehicle(*v, *u);
}

uint32_t BattleUnitEnvironment::vehicleCondition(const Vehicle* v) const { return v ? v->condition : 0; }
Vec3 BattleUnitEnvironment::vehiclePosition(const Vehicle* v) const { return v ? v->WorldObject::position : Vec3(); }

void BattleUnitEnvironment::placeVehicle(Vehicle* v, const Vec3& point) {
    if (v) v->placeAt(point, false, -1.0f);
}

void BattleUnitEnvironment::vehicleFace(Vehicle* v, const Vec3& point) {
    if (!v) return;
    const Vec3 d = point - v->WorldObject::position;
    // A point straight above, below or at the vehicle gives no direction, so the heading stays as
    // it was.
    if (d.x == 0.0f && d.y == 0.0f) return;
    float heading = std::atan2(d.y, d.x);
    // atan2 gives -pi to pi, while headings here run from 0 to two pi. A point due along negative
    // y gives -1.5708, which becomes 4.7124.
    if (heading < 0.0f) heading += 6.2831853f;
    v->placeAt(v->WorldObject::position, false, heading);
}

bool BattleUnitEnvironment::vehicleIsArmoured(const Vehicle* v) const { return v && v->isArmoured(); }
bool BattleUnitEnvironment::vehicleIsKnockedOutFor(const Vehicle* v, uint32_t side) const {
    return v && v->isKnockedOutFor(side);
}
// Without a vehicle the answer is 3, not the 0 that the neighbouring queries give.
uint32_t BattleUnitEnvironment::vehicleMobilityStatus(const Vehicle* v) const { return v ? v->mobilityStatus() : 3; }
uint32_t BattleUnitEnvironment::vehicleSide(const Vehicle* v) const { return v ? v->side() : 0; }
uint32_t BattleUnitEnvironment::vehicleFreeSeats(const Vehicle* v, bool withCrewSeats) const {
    // A seat whose occupant is out of action counts as free. Seats promised to men still walking
    // are not deducted; soldiersBoarding counts those.
    return v ? vehicleFreeSeatCount(*v, withCrewSeats) : 0;
}

// True means that no such piece was found; the first one found, or a null vehicle, gives false. A
// weapon mounted on a vehicle does not count, nor does a crew-served one that can be lifted.
bool BattleUnitEnvironment::vehicleCarriesHeavyWeapon(const Vehicle* v, const void*) const {
    if (!v) return false;
    const TeamWorld& world = teamWorld();
    for (const CrewStation& st : v->stations) {
        const Soldier* s = st.occupant;
        if (!s) continue;
        for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon})
            if (w && world.weaponIsCrewServed(w) && !w->vehicle && !world.crewWeaponFacts(w).liftable) return false;
    }
    return true;
}

bool BattleUnitEnvironment::vehicleHasAmmunition(const Vehicle* v) const {
    if (!v) return false;
    // The index is needed for asking whether the component works. A weapon that does not work is
    // skipped even if it is loaded; a working one may draw on the stowed or the carried stock.
    for (size_t i = 0; i < v->components.size(); ++i) {
        const Weapon* w = v->components[i].object;
        if (w && v->isComponentWorking(int32_t(i)) &&
            (weaponHasRoundsIn(*w, v->stowedAmmo) || weaponHasRoundsIn(*w, v->carriedAmmo)))
            return true;
    }
    return false;
}

uint32_t BattleUnitEnvironment::vehicleContactClass(const Vehicle* v) const { return v ? v->kindCode() : 0; }

uint32_t BattleUnitEnvironment::soldiersBoarding(const Vehicle* v) const {
    // Men walking to a seat they were given hold one that the seat count does not show.
    return v ? soldiersWalkingToSeats(battle, *v) : 0;
}

bool BattleUnitEnvironment::vehicleWaivesSeatCheck(const Vehicle* v) const {
    return v && threatModeRow(v->crewTransferMode).waivesSeatCheck;
}

bool BattleUnitEnvironment::vehicleStoppedForBoarding(const Vehicle* v) const {
    return v && vehicleReadyForBoarding(*v);
}
void BattleUnitEnvironment::soldierWalkToSeat(Soldier* s, Vehicle* v) {
    // The battle's own random source feeds the wait of a man who finds the vehicle not ready to
    // climb into. With a first draw of 0.5 he waits 667 or 1500 ms, as the second draw decides.
    // The outcome of the step is not returned; it shows in his seat number, carrier and state.
    UniformFrom<MapRandom> draws(battle.random);
    if (s && v) walkToSeat(*s, *v, draws);
}

bool BattleUnitEnvironment::vehicleBelongsTo(const Vehicle* v, const Unit* u) const {
    return v && u && v->belongsTo(u, true);
}
bool BattleUnitEnvironment::vehicleIsDriving(const Vehicle* v) const { return v && v->isMoving(); }
bool BattleUnitEnvironment::vehicleTurretStationReady(const Vehicle* v) const { return v && v->hullStationReady(); }
bool BattleUnitEnvironment::vehicleMannedByUnit(const Vehicle* v, const Unit* u) const {
    return v && v->unitMansWeapon(u);
}
bool BattleUnitEnvironment::vehicleHasTwoPositionStation(const Vehicle* v) const {
    return v && v->hasRestrictedOccupant();
}

// Without a computer player or an existing group the answer is no.
bool BattleUnitEnvironment::computerPlanPermitsSmoke(const Unit& u) const {
    if (!battle.computerPlayer) return false;
    const AiGroup* group = battle.computerPlayer->existingGroup(u.tag.side, u.tag.formationB);
    return group && group->cancelsTargetOf(&u);
}

bool BattleUnitEnvironment::vehicleOnDeepTerrain(const Vehicle* v) const { return v && v->isOnDeepTerrain(); }
bool BattleUnitEnvironment::vehicleKeepsOwnCrew(const Vehicle* v) const { return v && v->type->controllerFlag != 0; }

void BattleUnitEnvironment::vehicleDismountCrew(Vehicle* v, bool everybody) {
    // While a turn runs the teams dismount and step down as they update;
    // otherwise the men climb out at their seats' exits at once.
    if (v) dismountCrew(*v, everybody, everybody, nullptr, false);
}

void BattleUnitEnvironment::vehicleStowWeapon(Vehicle* v, Weapon* w) {
    if (v && w) stowWeapon(*v, w);
}

void BattleUnitEnvironment::vehicleStowAmmunition(Vehicle* v, uint32_t type, int32_t rounds) {
    // An invalid type is dropped here, before it reaches the vehicle's stock.
    if (v && AmmoTally::isValidType(type)) stowAmmunition(*v, type, rounds);
}

bool BattleUnitEnvironment::vehicleUsesAmmunitionType(const Vehicle* v, uint32_t type) const {
    return v && vehicleFiresAmmunitionType(*v, type);
}

bool BattleUnitEnvironment::vehicleListSupplies(const Vehicle* v, float unitSpareKg, float soldierSpareKg,
                                                std::vector<SupplyEntry>& out) const {
    // Cleared here as well, because a null vehicle skips the call that would clear it; old entries
    // must not survive a false answer.
    out.clear();
    return v && listVehicleSupplies(*v, unitSpareKg, soldierSpareKg, out);
}

bool BattleUnitEnvironment::distributeEquipment(const SupplyEntry& entry, Unit& unit) {
    // Men with the most room are served first, and a partial hand-over of rounds is a success. Of
    // 100 rounds offered to two men with room for 40 and 20, 60 change hands, 40 stay in the
    // vehicle and the result is true. A stowed weapon goes whole to one man or not at all.
    return handOverSupply(battle, entry, unit);
}

void BattleUnitEnvironment::soldierWeaponSlots(const Soldier* s, Weapon* out[3]) const {
    // The order runs from the third weapon to the primary one, so index 2 is the primary. All
    // three entries are written even without a soldier.
    out[0] = s ? s->thirdWeapon : nullptr;
    out[1] = s ? s->secondaryWeapon : nullptr;
    out[2] = s ? s->primaryWeapon : nullptr;
}

uint32_t BattleUnitEnvironment::weaponFireKind(const Weapon* w) const { return soldierWorld().weaponFireKind(w); }
bool BattleUnitEnvironment::weaponVehicleMounted(const Weapon* w) const { return w && w->vehicle; }
bool BattleUnitEnvironment::weaponLiftable(const Weapon* w) const {
    // No weapon counts as liftable, so a caller need not test for null first.
    return !w || teamWorld().crewWeaponFacts(w).liftable;
}

void BattleUnitEnvironment::soldierReleaseWeapon(Soldier* s, Weapon* w) {
    if (!s || !w || !clearSlotOf(*s, w)) return;
    // Ownership is cleared only if it is still his; a weapon already assigned to another man keeps
    // its new owner.
    if (soldierWorld().weaponOwner(w) == s) soldierWorld().setWeaponOwner(w, nullptr);
}

void BattleUnitEnvironment::soldierLayDownWeapon(Soldier* s, Weapon* w) {
    // A weapon in none of his slots is refused before it can be detached from whoever has it.
    if (!s || !w || (s->primaryWeapon != w && s->secondaryWeapon != w && s->thirdWeapon != w)) return;
    // The piece stays where he stands, in the world, with nobody at it.
    w->detachFromOwner(true);
    // The release comes after the detaching because it may clear the owner.
    soldierReleaseWeapon(s, w);
}

Weapon* BattleUnitEnvironment::soldierDropSecondaryWeapon(Soldier* s) {
    // The pointer is kept before the release empties the slot. The weapon comes back in none of
    // his slots unless he held it twice, and placing it is left to the caller.
    Weapon* w = s ? s->secondaryWeapon : nullptr;
    if (!w) return nullptr;
    soldierReleaseWeapon(s, w);
    return w;
}

void BattleUnitEnvironment::soldierDiscardAmmunitionType(Soldier* s, uint32_t type) {
    // Asking for more rounds than he would carry takes the whole stock of the type without
    // counting it first.
    if (s && AmmoTally::isValidType(type)) s->ammunition.take(type, kWholeStock);
}

bool BattleUnitEnvironment::soldierHasAntitankRole(const Soldier* s) const {
    return s && soldierRoleRow(s->role()).antitank != 0;
}

bool BattleUnitEnvironment::soldierHasAmmunition(const Soldier* s) const {
    if (!s) return false;
    // Rounds that none of his own weapons takes do not count, and his grenades are not looked at.
    for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon})
        if (w && weaponHasRoundsIn(*w, s->ammunition)) return true;
    return false;
}
