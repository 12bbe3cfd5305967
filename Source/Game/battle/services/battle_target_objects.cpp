/*
 * Answers questions about target references by checking that a raw pointer is still in one of the
 * battle's lists before reading through it. The lookups for units, soldiers, vehicles, crew-served
 * weapons and aircraft share the listed template, and the queries about cells, aim points, posture
 * and ownership start from those lookups and fall back to neutral values when they fail. Turning
 * an id into a pointer goes by id lookup instead, without the lists. The constructor installs the
 * object as the global provider if the place is free, and the destructor withdraws it.
 */
#include "battle/services/battle_target_objects.h"

#include <algorithm>

#include "battle/battle.h"
#include "battle/fog/battle_sight_line.h"
#include "engine/world/world_object.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/obstacles/linear_obstacle.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "vehicles/crew/crew_station.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/support/aircraft.h"
#include "weapons/weapon/weapon.h"

namespace {

// The entry of the lists that holds the object, as a pointer of the lists' type.
template <class T, class... Lists>
T* listed(const void* object, const Lists&... lists) {
    // The object pointer is only compared, never followed, so it may belong to something already
    // gone. It must have been made from a T*: with several base classes, a Squad* and a Unit* to
    // the same squad can hold different addresses, which is why each entry is converted to T*
    // before the comparison.
    if (!object) return nullptr;
    T* found = nullptr;
    const auto search = [&](const auto& list) {
        // The fold below calls this for each list in turn; after a match the remaining calls end
        // here.
        if (found) return;
        for (auto* entry : list)
            if (static_cast<const void*>(static_cast<T*>(entry)) == object) {
                found = static_cast<T*>(entry);
                return;
            }
    };
    (search(lists), ...);
    return found;
}

// The test is made on the full 64 bits, before the cast: an id too large for 32 bits would lose
// its high part and could pass for another object's id.
uint32_t storedId(uint64_t id) { return id == 0 || id >= kNoId ? kNoObjectId : uint32_t(id); }

}  // namespace

BattleTargetObjects::BattleTargetObjects(Battle& b) : battle(b) {
    // An earlier provider keeps its place. The flag remembers whether this object took it, so that
    // the destructor knows whether there is anything to withdraw.
    if (targetObjects() == nullptr) {
        setTargetObjects(this);
        installedHere = true;
    }
}

BattleTargetObjects::~BattleTargetObjects() {
    if (installedHere && targetObjects() == this) setTargetObjects(nullptr);
}

// ---- The live objects behind pointers ----

Unit* BattleTargetObjects::unit(const void* object) const {
    // Squads and teams are both searched, as either can be the unit. The waiting lists are
    // included, so a reference to a group that has not arrived yet still resolves.
    return listed<Unit>(object, battle.primarySquads, battle.secondarySquads, battle.waitingSquads,
                        battle.primaryTeams, battle.secondaryTeams, battle.waitingTeams);
}
Soldier* BattleTargetObjects::soldier(const void* object) const {
    return listed<Soldier>(object, battle.primarySoldiers, battle.secondarySoldiers, battle.waitingSoldiers);
}
Vehicle* BattleTargetObjects::vehicle(const void* object) const {
    return listed<Vehicle>(object, battle.primaryVehicles, battle.secondaryVehicles, battle.waitingVehicles);
}
DeployedWeapon* BattleTargetObjects::crewWeapon(const void* object) const {
    return listed<DeployedWeapon>(object, battle.primaryWeapons, battle.secondaryWeapons, battle.waitingWeapons);
}
Aircraft* BattleTargetObjects::aircraft(const void* object) const {
    // Aircraft have a primary and a waiting list here, with no secondary one as the other kinds
    // have.
    return listed<Aircraft>(object, battle.primaryAircraft, battle.waitingAircraft);
}

// ---- Ids ----

void* BattleTargetObjects::objectById(uint32_t kind, uint32_t id) const {
    // Both values mean no object; storedId writes kNoObjectId for an id it cannot store.
    if (id == 0 || id == kNoObjectId) return nullptr;
    switch (kind) {
        case kTargetUnit: return unitRegistry.find(id);
        case kTargetSoldier: return soldierRegistry.find(id);
        // Vehicles are stored under their wire ids, as the saved forces name them.
        case kTargetVehicle: return findByWireId(vehicleRegistry, id);
        // The registry also holds support that is not an aircraft, for which the cast gives null.
        // The resulting address is that of an Aircraft*, the form that aircraft() compares with
        // later.
        case kTargetAircraft: return dynamic_cast<Aircraft*>(supportRegistry.find(id));
        case kTargetCrewWeapon: return weaponByIdWorldPart(id);
        default: return nullptr;
    }
}

uint32_t BattleTargetObjects::idOf(uint32_t kind, const void* object) const {
    switch (kind) {
        case kTargetUnit:
            if (const Unit* u = unit(object)) return storedId(u->id);
            break;
        case kTargetSoldier:
            if (const Soldier* s = soldier(object)) return storedId(s->SoldierIdHandle::id);
            break;
        case kTargetVehicle:
            // A wire id of 0 means none and is turned into kNoObjectId, in step with objectById,
            // which refuses both.
            if (const Vehicle* v = vehicle(object)) return v->wireId() == 0 ? kNoObjectId : v->wireId();
            break;
        case kTargetAircraft:
            if (const Aircraft* a = aircraft(object)) return storedId(a->supportId());
            break;
        case kTargetCrewWeapon:
            if (const DeployedWeapon* w = crewWeapon(object)) return storedId(w->equipment().id());
            break;
        default: break;
    }
    return kNoObjectId;
}

// ---- Where the objects are ----

uint32_t BattleTargetObjects::cellNumberAt(const Vec3& point) const {
    // Without a map each point is in cell 0, the same answer as for an unknown object.
    return battle.map ? battle.map->cellAt(point).number : 0u;
}

uint32_t BattleTargetObjects::cellOf(uint32_t kind, const void* object) const {
    switch (kind) {
        case kTargetUnit:
            if (const Unit* u = unit(object)) return u->cell();
            break;
        case kTargetSoldier:
            if (const Soldier* s = soldier(object)) return cellNumberAt(s->WorldObject::position);
            break;
        case kTargetVehicle:
            if (const Vehicle* v = vehicle(object)) return cellNumberAt(v->WorldObject::position);
            break;
        case kTargetAircraft:
            // The lookup comes first because aircraftGroundPoint answers with the map's middle for
            // an unknown aircraft, which would give a real cell instead of 0. With no shooter
            // passed, a known aircraft is placed as seen from that middle.
            if (aircraft(object)) return cellNumberAt(aircraftGroundPoint(object, nullptr));
            break;
        case kTargetCrewWeapon:
            if (const DeployedWeapon* w = crewWeapon(object)) return cellNumberAt(w->WorldObject::position);
            break;
        default: break;
    }
    return 0;
}

bool BattleTargetObjects::unitHasSoldier(const void* unitObject, const void* soldierObject) const {
    Unit* u = unit(unitObject);
    const Soldier* s = soldier(soldierObject);
    if (!u || !s) return false;
    if (const Squad* squad = u->asSquad()) return squad->hasSoldier(s);
    if (const Team* team = u->asTeam()) return team->hasSoldier(s);
    return false;
}

// The soldier, vehicle or crew-served weapon behind the reference as one of
// the parts all three have (its world object, its fighting part).
template <class Part>
Part* BattleTargetObjects::partOf(uint32_t kind, const void* object) const {
    switch (kind) {
        case kTargetSoldier:
            // The cast starts from the concrete type so that the address is adjusted to the wanted
            // base part. Casting the void pointer straight to Part would skip that adjustment and
            // could point at the wrong bytes.
            if (Soldier* s = soldier(object)) return static_cast<Part*>(s);
            break;
        case kTargetVehicle:
            if (Vehicle* v = vehicle(object)) return static_cast<Part*>(v);
            break;
        case kTargetCrewWeapon:
            if (DeployedWeapon* w = crewWeapon(object)) return static_cast<Part*>(w);
            break;
        default: break;
    }
    return nullptr;
}

WorldObject* BattleTargetObjects::worldObject(uint32_t kind, const void* object) const {
    return partOf<WorldObject>(kind, object);
}

Combatant* BattleTargetObjects::combatant(uint32_t kind, const void* object) const {
    return partOf<Combatant>(kind, object);
}

// The team is converted to a Unit pointer before it becomes a void pointer, because unit()
// compares addresses in that form. A soldier without a team, a vehicle without an owner and the
// remaining kinds give null.
const void* BattleTargetObjects::ownerUnit(uint32_t kind, const void* object) const {
    // A soldier is aimed at by his team's middle; whether his squad moves is
    // asked of the team (see unitHasWaypoints).
    if (kind == kTargetSoldier)
        if (const Soldier* s = soldier(object); s && s->team) return static_cast<const Unit*>(s->team);
    if (kind == kTargetVehicle)
        if (const Vehicle* v = vehicle(object); v && v->ownerUnit) return v->ownerUnit;
    return nullptr;
}

Vec3 BattleTargetObjects::unitCentroid(const void* unitObject) const {
    Vec3 c;
    if (const Unit* u = unit(unitObject)) u->centroid(c);
    return c;
}

uint32_t BattleTargetObjects::unitMaxEyeClass(const void* unitObject) const {
    const Unit* u = unit(unitObject);
    return u ? u->maxEyeHeightClass() : 0u;
}

bool BattleTargetObjects::unitHasWaypoints(const void* unitObject) const {
    Unit* u = unit(unitObject);
    if (!u) return false;
    // A team of a squad moves on its squad's route.
    const Unit* leading = u->squadOrSelf();
    // The unit's own list counts too, so a team with waypoints of its own is on the move even when
    // its squad has none.
    return !u->waypoints.empty() || (leading && !leading->waypoints.empty());
}

// ---- How the objects show ----

TargetObjects::SoldierRide BattleTargetObjects::soldierRide(const void* soldierObject) const {
    // The answer is filled in stages: an unknown soldier gets the defaults, a carrier sets its
    // flag, and only an armoured vehicle adds its mobility and the mode of his station, if he has
    // one. So carrier can be true while armoured is false.
    SoldierRide ride;
    Soldier* s = soldier(soldierObject);
    if (!s) return ride;
    ride.carrier = s->carrier != nullptr;
    Vehicle* v = s->vehicle();
    if (!v || !v->isArmoured()) return ride;
    ride.armoured = true;
    ride.mobilityStatus = v->mobilityStatus();
    if (const CrewStation* station = v->stationOf(s)) ride.stationMode = station->mode;
    return ride;
}

uint32_t BattleTargetObjects::exposureLevel(uint32_t kind, const void* object) const {
    if (kind == kTargetSoldier)
        if (const Soldier* s = soldier(object)) return s->exposureLevel();
    if (kind == kTargetCrewWeapon)
        if (const DeployedWeapon* w = crewWeapon(object)) return w->exposureLevel();
    return 0;
}

bool BattleTargetObjects::headAndPelvis(const void* soldierObject, Vec3& head, Vec3& pelvis) const {
    Soldier* s = soldier(soldierObject);
    // For an unknown soldier the second call is skipped and both points stay as the caller passed
    // them, so the result must be checked before they are used.
    return s && s->headAndPelvisPositions(head, pelvis);
}

float BattleTargetObjects::postureAimHeight(const void* soldierObject) const {
    const Soldier* s = soldier(soldierObject);
    return s ? s->aimHeightFactor() : 0.0f;
}

float BattleTargetObjects::vehicleVisibleHeightFrom(const void* vehicleObject, const Vec3* shooter,
                                                    uint32_t shooterClass) const {
    const Vehicle* v = vehicle(vehicleObject);
    // A vehicle without a type is treated like an unknown one and shows no height. A null shooter
    // is passed on as it is.
    if (!v || !v->type) return 0.0f;
    return v->visibleHeightFrom(shooter, shooterClass);
}

uint32_t BattleTargetObjects::vehicleEyeClass(const void* vehicleObject) const {
    const Vehicle* v = vehicle(vehicleObject);
    return v && v->type ? v->sizeClass() : 0u;
}

// Without a map the answer is the aircraft's own position. With one, the line from the viewpoint
// to the aircraft is clipped to the map: on a map of 200 by 100 tiles and with no shooter, the
// viewpoint is (100, 50, 0).
Vec3 BattleTargetObjects::aircraftGroundPoint(const void* aircraftObject, const Vec3* shooter) const {
    const Aircraft* a = aircraft(aircraftObject);
    if (!battle.map) return a ? a->position : Vec3();
    const BattleMap& map = *battle.map;
    // Seen from the shooter (the map's middle when none is given), where the
    // aircraft stands over the map.
    const Vec3 from = shooter ? *shooter : Vec3(float(map.tileRowLength) * 0.5f, float(map.tileRows) * 0.5f, 0.0f);
    if (!a) return from;
    // The clipping works on a copy, so the aircraft itself does not move. If it fails, the
    // viewpoint is returned.
    Vec3 point = a->position;
    if (!map.clipRayToMap(from, point)) return from;
    return point;
}

bool BattleTargetObjects::weaponEmplaced(const void* weaponObject) const {
    const DeployedWeapon* w = crewWeapon(weaponObject);
    return w && w->isDeployed();
}

const void* BattleTargetObjects::weaponOwnerSoldier(const void* weaponObject) const {
    const DeployedWeapon* w = crewWeapon(weaponObject);
    return w ? static_cast<const void*>(w->owner()) : nullptr;
}

bool BattleTargetObjects::obstaclePieceInCell(uint32_t cellNumber) const {
    const BattleMap* map = battle.map;
    if (!map) return false;
    const auto& pieces = map->obstacles;
    // The index is rebuilt when the map's address or the number of pieces changes. Destroying a
    // piece in place changes neither, so that state is read from the piece itself below.
    if (indexedMap != map || indexedPieces != pieces.size()) {
        piecesByCell.clear();
        for (size_t i = 0; i < pieces.size(); ++i)
            if (pieces[i]) piecesByCell[pieces[i]->cellId].push_back(uint32_t(i));
        indexedMap = map;
        indexedPieces = pieces.size();
    }
    const auto it = piecesByCell.find(cellNumber);
    if (it == piecesByCell.end()) return false;
    // Positions, not pointers: a map that took the place of another at its
    // address can only get a wrong answer from a stale index, never a freed piece.
    return std::any_of(it->second.begin(), it->second.end(), [&](uint32_t i) {
        // Each stored position is checked against the current list before use. With positions 4
        // and 9 stored for a cell, the answer stays true until both pieces are destroyed.
        return i < pieces.size() && pieces[i] && pieces[i]->cellId == cellNumber && pieces[i]->destroyed == 0;
    });
}
