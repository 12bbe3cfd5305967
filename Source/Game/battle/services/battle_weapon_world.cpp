#include "battle/services/battle_weapon_world.h"

#include "battle/battle.h"
#include "battle/queries/building_grid.h"
#include "battle/battle_effects.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/phase_table.h"
#include "battle/services/battle_muzzle_effects.h"
#include "journal/records/effect/effect_records.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/tables/soldier_tables.h"
#include "vehicles/crew/crew_station.h"
#include "core/io/resource_manager.h"
#include "engine/models/model_instance.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/sight/target_ref.h"
#include "structures/building.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"
#include "weapons/projectile.h"
#include "weapons/weapon/weapon.h"

bool BattleWeaponWorld::ownerFrame(const Soldier& owner, Vec3& position, Quaternion& orientation) const {
    position = owner.WorldObject::position;
    orientation = owner.WorldObject::orientation;
    return true;
}

uint32_t BattleWeaponWorld::postureCode(const Soldier& owner) const { return owner.posture; }

bool BattleWeaponWorld::isSheltered(const Soldier& owner) const { return owner.isSheltered(false); }

namespace {

// The standing building and storey a point is in; false outside any.
bool storeyOfPoint(const Battle& battle, const Vec3& p, const Building*& building, int32_t& storey) {
    thread_local std::vector<uint32_t> near;
    standingBuildingsNear(battle, AreaRect::around(p.x, p.y, 0.0f), near);
    for (const uint32_t i : near) {
        const Building* b = battle.standingBuildings[i];
        if (!b->containsPoint(p.x, p.y)) continue;
        const int32_t k = b->storeyAtHeight(false, p.z);
        if (k < 0) continue;
        building = b;
        storey = k;
        return true;
    }
    return false;
}

}  // namespace

void BattleWeaponWorld::noticeBackBlast(uint32_t intensity, const Vec3& point, const Soldier& firer) {
    if (intensity == 0 || !battle.combatWorlds) return;
    const Building* building = nullptr;
    int32_t storey = 0;
    if (!storeyOfPoint(battle, firer.WorldObject::position, building, storey)) return;
    // Walls left whole keep most of the blast off the men inside.
    const bool protects = size_t(storey) < building->storeys.size() && !building->storeys[size_t(storey)].hasBlownWall;
    for (Soldier* s : battle.primarySoldiers) {
        const Building* b = nullptr;
        int32_t k = 0;
        const bool sameStorey = !s->vehicle() && storeyOfPoint(battle, s->WorldObject::position, b, k) &&
                                b == building && k == storey;
        applyBackblast(*s, int32_t(intensity), point, sameStorey, protects, battle.combatWorlds->hits);
    }
}

void BattleWeaponWorld::firingBlast(uint32_t strength, const Vec3& point, const Vehicle& vehicle) {
    battle.broadcastFiringBlast(strength, point, &vehicle);
}

// A crew-served piece fires only while its owner is on foot and his team has it
// as its piece with a man still in action to serve it.
bool BattleWeaponWorld::ownerTeamServes(const Soldier& owner, const Weapon& weapon) const {
    const Team* team = owner.team;
    if (!team || owner.vehicle() || team->crewServedWeapon() != &weapon) return false;
    for (const Soldier* s : team->soldiers)
        if (s && s->timeOutOfAction == 0) return true;
    return false;
}

uint32_t BattleWeaponWorld::gameTimeMs() const { return battleEnv().gameTime(); }

// How much a shot's flash and dust show depends on the battle's light.
int32_t BattleWeaponWorld::lodIndexAt(const Vec3& point) const {
    // A weapon is small: its levels change close by, and it is not drawn at all
    // beyond the last threshold.
    static constexpr float kWeaponLodThresholds[6] = {5.0f, 15.0f, 28.0f, 55.0f, 115.0f, 700.0f};
    static constexpr float kWeaponLeastScale = 0.13f;
    return battle.lodIndexForDistance(6, kWeaponLodThresholds, point, false, false, nullptr, kWeaponLeastScale);
}

float BattleWeaponWorld::ambientLight() const { return battleAmbientLight(battle); }

// A man braces his weapon on a vehicle that cannot move, or on foot on cover
// that rises no higher than his posture.
bool BattleWeaponWorld::ownerIsBraced(const Soldier& owner, uint32_t posture) const {
    if (const Vehicle* carrier = owner.vehicle()) return carrier->mobilityStatus() == 3;
    return owner.coverLevel(0.0f) <= posture;
}

// The vehicle keeps him inside when his station does not expose him; a man
// aboard without a station rides in the open.
bool BattleWeaponWorld::ownerKeptInVehicle(const Soldier& owner) const {
    const Vehicle* carrier = owner.vehicle();
    if (!carrier) return false;
    const CrewStation* station = carrier->stationOf(&owner);
    return station && !station->exposesOccupant(*carrier, false);
}

bool BattleWeaponWorld::ownerAimsLongRange(const Soldier& owner) const {
    return soldierRoleRow(owner.role()).marksman != 0;
}

// Of the crew-served weapons, small arms (machine guns) may fire out of a
// storey's windows; launchers and mortars need the open.
bool BattleWeaponWorld::cellNeedsUpperStorey(uint32_t cell, const Weapon& weapon) const {
    BattleMap* map = battle.map;
    if (!map || cell >= map->cellGrid.cells.size()) return false;
    CellWeapon traits;
    traits.crewServed = weapon.isCrewServed();
    traits.category = uint32_t(weapon.family());
    traits.canFireIndoors = weapon.family() == WeaponFamily::SmallArms;
    return map->cellGrid.cells[cell].canUseWeapon(traits) == 2;
}

uint32_t BattleWeaponWorld::surfaceClassAt(const Vec3& point) const { return muzzleSurfaceAt(battle, point); }

float BattleWeaponWorld::dustAmount(uint32_t surfaceClass) const { return muzzleDustAmountOf(surfaceClass); }
float BattleWeaponWorld::dustSignature(uint32_t surfaceClass) const { return shotDustSignatureOf(surfaceClass); }

// The puffs are made in every phase, a computed turn's too: their records are
// what its replay shows. The weapon's growth figure for the smoke is how thick
// it starts.
void BattleWeaponWorld::emitMuzzleDust(const MuzzleDust& dust) {
    if (battle.effects) emitBattleMuzzleDust(*battle.effects, dust);
}

void BattleWeaponWorld::emitMuzzleSmoke(const Vec3& point, const Vec3& velocity, uint32_t lifeMs, float size,
                                        float growth) {
    if (battle.effects) emitBattleMuzzleSmoke(*battle.effects, point, velocity, lifeMs, size, growth);
}

void BattleWeaponWorld::spawnMuzzleFlash(const Vec3& point, const Vec3& direction, float strength, bool large,
                                         const Soldier* owner) {
    if (!battle.effects) return;
    BattleEffects& host = *battle.effects;
    const uint32_t side = host.compareSideVisibility(owner);
    const bool allowed = !battle.phaseRow().noEffects;
    if (large)
        spawnBattleMuzzleBlast(host, allowed, side, point, direction, strength);
    else
        spawnBattleMuzzleFlash(host, allowed, side, point, direction, strength);
}

float BattleWeaponWorld::vehicleRateFactor(const Vehicle& vehicle, const Weapon& weapon) const {
    return vehicle.componentRateFactor(&weapon);
}

void BattleWeaponWorld::launchShot(FireRecord&& shot) {
    const Vec3 line = shot.aimPoint - shot.muzzle;
    const float length = line.length();
    if (length <= 0.0f) return;
    float speed = 0.0f;
    // A mortar's charge is chosen for the distance to its target point.
    if (!shot.weapon || !shot.weapon->muzzleVelocityAt(shot.ammunitionType, &shot.targetPoint, speed) ||
        speed <= 0.0f)
        return;
    WorldObject* target = combatTargetSoldier(battle, shot.target);
    const size_t before = battle.projectiles.size();
    if (battle.spawnProjectile(shot.ammunitionType, shot.muzzle, line * (speed / length), target, 0, shot.firer, 13,
                               shot.spread, shot.burstHeight)) {
        ++shotsLaunched;
        // The cell it was laid on goes with every round of the shot, whoever
        // fired it (a man, a vehicle's gun, a crew-served piece): a round laid
        // on a storey passes the men of that building in its other cells.
        if (!shot.hasTargetCell && TargetRef::isCellKind(shot.target.kind)) {
            shot.hasTargetCell = true;
            shot.targetCell = uint32_t(shot.target.target);
        }
        for (size_t i = before; i < battle.projectiles.size(); ++i) {
            // A weapon's shot is no free flight: when it ends, the teams it
            // passed feel it.
            battle.projectiles[i]->freeFlight = 0;
            battle.projectiles[i]->hasTargetCell = shot.hasTargetCell;
            battle.projectiles[i]->targetCell = shot.targetCell;
        }
    }
}

float BattleWeaponWorld::groundHeight(float x, float y) const {
    return battle.map ? battle.map->groundHeightAt(x, y) : 0.0f;
}

bool BattleWeaponWorld::vehiclePosition(const Vehicle& vehicle, Vec3& position) const {
    position = vehicle.WorldObject::position;
    return true;
}

// The soldier who works the weapon: its holder when he sits in the vehicle,
// else the man whose task is this weapon, else the man at its mount's
// operator position.
bool BattleWeaponWorld::stationMuzzleGoal(const Vehicle& vehicle, const Weapon& weapon, float& elevation,
                                          bool& armoured) const {
    const Soldier* gunner = vehicle.stationOf(weapon.owner) ? weapon.owner : nullptr;
    for (size_t i = 0; !gunner && i < vehicle.stations.size(); ++i)
        if (vehicle.stations[i].task.weapon == &weapon) gunner = vehicle.stations[i].occupant;
    for (size_t i = 0; !gunner && vehicle.type && i < vehicle.components.size(); ++i)
        if (vehicle.components[i].object == &weapon && vehicle.type->components[i].operatorKey.role != 0)
            if (const CrewStation* station = vehicle.stationForKey(vehicle.type->components[i].operatorKey))
                gunner = station->occupant;
    elevation = vehicle.stationMuzzleGoal(gunner, armoured);
    return true;
}

bool BattleWeaponWorld::cellAt(const Vec3& p, uint32_t& cell) const {
    BattleMap* map = battle.map;
    if (!map || !(p.x >= 0.0f && p.y >= 0.0f && p.x < map->mapWidth && p.y < map->mapHeight)) return false;
    cell = map->cellAt(p).number;
    return true;
}

Vec3 BattleWeaponWorld::cellPosition(uint32_t cell) const {
    BattleMap* map = battle.map;
    Vec3 at;
    if (map && cell < map->cellGrid.cells.size()) map->cellGrid.cells[cell].position(*map, at);
    return at;
}

std::unique_ptr<ModelInstance> BattleItemServices::loadItemModel(const std::string& name, uint32_t) {
    // Items show the model as made: the nations' skins are not told apart yet.
    ResourceManager* resources = ResourceManager::current();
    if (name.empty() || !resources || !resources->hasModel(name)) return nullptr;
    auto model = std::make_unique<MeshInstance>();
    model->loadModel(name, true);
    if (!model->current()) return nullptr;
    return model;
}

uint32_t BattleItemServices::soldierId(const Soldier& soldier) const { return idToWire(soldier.id); }

Soldier* BattleItemServices::findSoldier(uint32_t id) const {
    return findByWireId(soldierRegistry, id);
}

uint32_t BattleItemServices::vehicleId(const Vehicle& vehicle) const { return vehicle.wireId(); }

Vehicle* BattleItemServices::findVehicle(uint32_t id) const {
    return findByWireId(vehicleRegistry, id);
}

bool BattleAmmunitionTargets::soldierInStaticVehicle(const TargetRef& target) const {
    if (target.kind != kTargetSoldier || target.target == 0) return false;
    const Soldier* soldier = reinterpret_cast<const Soldier*>(target.target);
    const Vehicle* carrier = soldier->vehicle();
    return carrier && carrier->isStaticType();
}

bool BattleAmmunitionTargets::pointInBuildingStorey(const Vec3& p) const {
    const Building* building = nullptr;
    int32_t storey = 0;
    return storeyOfPoint(battle, p, building, storey);
}

namespace {
// A replayed muzzle blast, shown only to the side that may see it.
void replayMuzzleBlast(uint8_t side, const Vec3& position, const Vec3& direction, float energy) {
    if (effectHost && effectShownHere(side)) showBattleMuzzleBlast(*effectHost, position, direction, energy);
}
}  // namespace

void installBattleWeaponWorld(const BattleWeaponHooks& hooks) {
    if (!effectRecordLinks.spawnMuzzleBlast) effectRecordLinks.spawnMuzzleBlast = replayMuzzleBlast;
    if (!weaponWorld) weaponWorld = hooks.world;
    if (!itemServices) itemServices = hooks.items;
    if (!ammunitionTargetWorld) ammunitionTargetWorld = hooks.targets;
}

void removeBattleWeaponWorld(const BattleWeaponHooks& hooks) {
    if (effectRecordLinks.spawnMuzzleBlast == replayMuzzleBlast) effectRecordLinks.spawnMuzzleBlast = nullptr;
    if (weaponWorld == hooks.world) weaponWorld = nullptr;
    if (itemServices == hooks.items) itemServices = nullptr;
    if (ammunitionTargetWorld == hooks.targets) ammunitionTargetWorld = nullptr;
}

uint32_t BattleItemServices::vehicleStabilisationClass(const Vehicle& vehicle, const Item& item) const {
    const auto* weapon = dynamic_cast<const Weapon*>(&item);
    return weapon ? vehicle.stabilisationClass(weapon) : 0;
}
