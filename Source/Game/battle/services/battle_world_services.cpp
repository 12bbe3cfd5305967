/*
 * Answers what flying rounds, thrown grenades and detonations ask of a battle, and carries out the
 * smoke, fires, sounds and craters they cause. installBattleWorldServices puts the two world
 * objects into the weapons' global hooks; weapon code then calls back through them, and the
 * answers are read from the battle's map, standing buildings, mission and effects. The removal
 * must be given the same objects while they still exist, since the hooks hold plain pointers. The
 * effects depend on TurnPlayback: some are dropped while a turn is computed, others while the
 * journal is played. The last two functions serve the map itself, finding the building cell or
 * bridge deck at a point.
 */
#include "battle/services/battle_world_services.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/view/battle_view.h"
#include "battle/view/battle_view_particles.h"
#include "battle/queries/building_grid.h"
#include "battle/services/battle_ammo_facts.h"
#include "audio/cues/sound_cues.h"
#include "battle/fog/fog_of_war.h"
#include "battle/turns/turn_playback.h"
#include "engine/effects/fire_effect.h"
#include "map/battle_map.h"
#include "map/sky/wind_model.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "units/id_registry.h"
#include "weapons/choice/weapon_choice.h"
#include "weapons/impact/impact_effects.h"
#include "weapons/item.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon_random.h"
#include "core/math/uniform_source.h"
#include "units/combat/combatant.h"
#include "vehicles/vehicle.h"

namespace {

// The date of the running battle's mission.
MissionDate runningBattleMissionDate() {
    MissionDate d;
    // Without a running battle the default-built date goes out, so callers need no test of their
    // own.
    if (!battleInstance) return d;
    const BattleMission& m = battleInstance->mission;
    d.year = m.year;
    d.month = m.month;
    // A negative region is raised to 0 before the cast; -1 would otherwise become 4294967295.
    d.region = uint32_t(m.region > 0 ? m.region : 0);
    return d;
}

}  // namespace

float (*weatherPuffFactorOfRow)(int32_t weatherRow) = nullptr;

uint32_t BattleProjectileWorld::soldierId(const Soldier& soldier) const { return idToWire(soldier.id); }

Soldier* BattleProjectileWorld::findSoldier(uint32_t id) const {
    return findByWireId(soldierRegistry, id);
}

// Only the lowest bit is kept, so the result is 0 or 1 and can be compared with other sides masked
// the same way, as sparedByGrenade does.
uint32_t BattleProjectileWorld::soldierSide(const Soldier& soldier) const { return soldier.tag.side & 1u; }

bool BattleProjectileWorld::silentPlayback() const { return TurnPlayback::turnBeingComputed(); }

void BattleProjectileWorld::playSoundCue(int32_t cue, const Vec3& position) {
    // A cue of 0 or less means no sound, and the test must come before the cast, which would turn
    // -1 into a huge cue number. The leading :: reaches the global function, which this method's
    // own name hides.
    if (cue > 0) ::playSoundCue(uint32_t(cue), position, true, 0, false, kNoExcludedSide);
}

bool BattleProjectileWorld::firerShownToPlayer(const Soldier& firer) const {
    return isVisibleToViewingSide(battle, const_cast<Soldier&>(firer));
}

bool BattleProjectileWorld::targetShownToPlayer(const WorldObject& target) const {
    // Only soldiers and vehicles are hidden by the fog.
    auto* combatant = dynamic_cast<Combatant*>(const_cast<WorldObject*>(&target));
    // The cast gives null for anything that is not a Combatant, and such a target counts as shown.
    return !combatant || isVisibleToViewingSide(battle, *combatant);
}

void BattleProjectileWorld::leaveExhaust(const Vec3& at, const Vec3& velocity) {
    // The puff goes into the view of battleInstance, because this object holds its own battle as
    // const; the comparison keeps one battle's trail out of another's view.
    if (silentPlayback() || battleInstance != &battle) return;
    leaveExhaustPuff(battleInstance->view.explosionEffects, at, velocity, battleInstance->view.weather.ambientLight);
}

float BattleProjectileWorld::cameraZoom() const { return battleViewHost.cameraZoom ? battleViewHost.cameraZoom() : 1.0f; }

// The range is half open: on a map 1000 wide, x = 0 is inside and x = 1000 is outside. Height is
// not tested. Without a map every point counts as inside, so a caller that needs the map must
// check for it separately.
bool BattleProjectileWorld::insideMap(const Vec3& p) const {
    const BattleMap* map = battle.map;
    if (!map) return true;
    return p.x >= 0.0f && p.y >= 0.0f && p.x < map->mapWidth && p.y < map->mapHeight;
}

float BattleProjectileWorld::terrainHeight(float x, float y) const {
    return battle.map ? battle.map->groundHeightAt(x, y) : 0.0f;
}

uint32_t BattleProjectileWorld::terrainTypeAt(float x, float y) const {
    const BattleMap* map = battle.map;
    if (!map) return 0;
    const int32_t tx = BattleMap::roundToTile(x), ty = BattleMap::roundToTile(y);
    // A tile outside the map gives 0, the same as having no map, so a caller cannot tell either
    // case from terrain type 0.
    return map->tileInside(tx, ty) ? map->terrainAt(tx, ty) : 0;
}

bool BattleProjectileWorld::mapSize(float& width, float& height) const {
    if (!battle.map) return false;
    width = battle.map->mapWidth;
    height = battle.map->mapHeight;
    return true;
}

bool BattleProjectileWorld::cellNumberAt(const Vec3& p, uint32_t& number) const {
    BattleMap* map = battle.map;
    // The map is tested on its own because insideMap answers true when there is none. On false,
    // number is left untouched.
    if (!map || !insideMap(p)) return false;
    number = map->cellAt(p).number;
    return true;
}

void BattleProjectileWorld::wind(float& bearing, float& speed) const {
    // Both results are set first, so a battle without effects or a wind model reports still air
    // rather than leaving the caller's values in place.
    bearing = 0.0f;
    speed = 0.0f;
    const WindModel* w = battle.effects ? battle.effects->windModel.get() : nullptr;
    if (!w) return;
    // The bearing is in radians from +x towards +y: a downwind vector of (0, 1) gives about 1.57.
    bearing = std::atan2(w->downwindY, w->downwindX);
    speed = w->strength;
}

PuffWeather BattleProjectileWorld::puffWeather() const {
    PuffWeather w;
    const BattleMission& m = battle.mission;
    // The wind row is set whether or not the weather hook is installed; without the hook,
    // puffFactor keeps its default.
    w.windRow = windStrengthRow(m.windStrength).row;
    if (weatherPuffFactorOfRow) {
        const float f = weatherPuffFactorOfRow(m.weather);
        // A factor that is no number or negative would make puffs of no or endless life.
        if (std::isfinite(f) && f >= 0.0f) w.puffFactor = f;
    }
    return w;
}

void BattleProjectileWorld::startFireBall(const Vec3& at, const Vec3& scale) {
    BattleEffects* fx = battle.effects.get();
    // Played back from the journal, the smoke column comes from its own record.
    if (!fx || TurnPlayback::journalBeingPlayed()) return;
    launchFireBall(*fx, 32, 96, at, scale, false, 1.0f);
}

void BattleProjectileWorld::scatterFires(const Vec3& at, float expectedCount, float radius) {
    // Only the computation starts fires (from the battle's seeded draws); a
    // replay keeps those it started and their smoke comes from its records.
    if (TurnPlayback::journalBeingPlayed()) return;
    battle.scatterFires(at, expectedCount, radius);
}

void BattleProjectileWorld::spawnImpactPuff(const Vec3& at, uint32_t sheet, uint32_t kind, const ImpactPuff& puff) {
    BattleEffects* fx = battle.effects.get();
    if (!fx) return;
    // Played back from the journal, the puffs come from their own records.
    if (TurnPlayback::journalBeingPlayed()) return;
    // A smoke screen is laid to hide what stands behind it: its puffs block
    // every kind of sight.
    makeMovingPuff(*fx, at, sheet, puff.lifeMs, std::min(kind, MovingPuff::kMaxGrowthKind), &puff.velocity, nullptr,
                   true, true, puff.delayMs, puff.size, puff.opacity);
}

bool BattleProjectileWorld::listenerPosition(Vec3& out) const {
    const Camera* camera = battle.currentCamera();
    if (!camera) return false;
    out = camera->position;
    return true;
}

// ---- Thrown grenades ----

float BattleProjectileWorld::groundHeight(float x, float y) const { return terrainHeight(x, y); }

float BattleProjectileWorld::surfaceHeight(const Vec3& p) const {
    if (!battle.map) return 0.0f;
    // placeOnSurface writes the height into the point it is given, so a copy is used. Its return
    // value is ignored here, while deckAbove depends on it.
    Vec3 q = p;
    battle.map->placeOnSurface(q);
    return q.z;
}

bool BattleProjectileWorld::deckAbove(const Vec3& p, float& deckHeight) const {
    if (!battle.map) return false;
    Vec3 q = p;
    // The deck must lie strictly higher than the point. If the copy is placed at 5.0, a point at
    // 3.0 gets true and 5.0, while a point already at 5.0 gets false and deckHeight stays
    // unchanged.
    if (!battle.map->placeOnSurface(q) || q.z <= p.z) return false;
    deckHeight = q.z;
    return true;
}

bool BattleProjectileWorld::hardGround(float x, float y) const {
    // Paved and built ground is what a bridge over it would leave hard.
    const uint32_t t = terrainTypeAt(x, y);
    // The type is checked against the table's size before it is used as an index; a type beyond
    // the table counts as soft.
    return t < terrainTypeTable.size() && terrainTypeTable[t].underBridgeTerrain == kTerrainUnderBridgeHard;
}

// Buildings are numbered by their index in standingBuildings plus one, which leaves 0 free for
// "none": index 4 is returned as 5, and buildingBase and storeyHeight subtract the one again. A
// number therefore holds only while that list keeps its order. The area search merely gathers
// candidates; containsPoint decides. With storeyTest, a point above or below a building's storeys
// does not count as in it.
uint32_t BattleProjectileWorld::buildingAt(const Vec3& p, bool storeyTest) const {
    const auto& houses = battle.standingBuildings;
    thread_local std::vector<uint32_t> near;
    standingBuildingsNear(battle, AreaRect::around(p.x, p.y, 0.0f), near);
    for (const uint32_t i : near) {
        const Building& b = *houses[i];
        if (!b.containsPoint(p.x, p.y)) continue;
        if (storeyTest && b.storeyAtHeight(false, p.z) < 0) continue;
        return uint32_t(i) + 1;
    }
    return 0;
}

float BattleProjectileWorld::buildingBase(uint32_t building) const {
    const auto& houses = battle.standingBuildings;
    return building >= 1 && building <= houses.size() ? houses[building - 1]->baseHeight() : 0.0f;
}

float BattleProjectileWorld::storeyHeight(uint32_t building) const {
    const auto& houses = battle.standingBuildings;
    const float h = building >= 1 && building <= houses.size() ? houses[building - 1]->storeyHeight : 3.0f;
    // A height that is zero, negative or not a number also becomes 3.0, so the result is always
    // above zero.
    return h > 0.0f ? h : 3.0f;
}

Vec3 BattleProjectileWorld::throwerPosition(const Soldier& thrower) const { return thrower.WorldObject::position; }

uint32_t BattleProjectileWorld::throwerSide(const Soldier& thrower) const { return soldierSide(thrower); }

bool BattleProjectileWorld::throwerInAction(const Soldier& thrower) const { return thrower.isInAction(); }

void BattleProjectileWorld::spawnSmoke(const Vec3& at, uint32_t grenadeRowIndex) {
    if (grenadeRowIndex == 0 || grenadeRowIndex >= kGrenadeRows) return;
    const GrenadeRow& row = grenadeRow(grenadeRowIndex);
    // The count of puffs by the kind of smoke the row makes.
    const uint32_t countBase = row.smoke == 2 ? 10u : (row.smoke == 4 ? 13u : 12u);
    const bool light = row.smoke == 3 || row.smoke == 4;
    Vec3 ground = at;
    // The puffs start on the surface under the burst, not at the height where the grenade went
    // off.
    ground.z = surfaceHeight(at);
    UniformFrom<MapRandom> draws(weaponRandom());
    for (const ImpactPuff& puff : planImpactDust(false, row.effectCode, light, row.fillerKg, puffWeather(), draws))
        spawnImpactPuff(ground, countBase, row.effectCode, puff);
}

std::unique_ptr<ModelInstance> BattleProjectileWorld::loadGrenadeModel(uint32_t grenadeRowIndex) {
    // A row outside the table falls back to row 0. The result can still be null, when no item
    // services are installed or the row's model has no name.
    const uint32_t modelRow = grenadeRow(grenadeRowIndex < kGrenadeRows ? grenadeRowIndex : 0).model;
    if (!itemServices || modelRow >= grenadeModelNames.size()) return nullptr;
    return itemServices->loadItemModel(grenadeModelNames[modelRow], 13);
}

// Men and crew weapons are spared by side, the thrower's own included. A vehicle is not spared for
// its side, only when the thrower rides in it or occupies one of its stations.
bool BattleProjectileWorld::sparedByGrenade(const Soldier& thrower, WorldObject& other) const {
    const uint32_t side = soldierSide(thrower);
    switch (other.kind()) {
        case ObjectKind::Soldier:
        case ObjectKind::CrewWeapon: {
            auto* combatant = dynamic_cast<Combatant*>(&other);
            return combatant && (combatant->side() & 1u) == side;
        }
        case ObjectKind::Vehicle: {
            // The vehicle he rides in, or whose station he mans (a discharger's crewman).
            if (static_cast<const WorldObject*>(thrower.vehicle()) == &other) return true;
            const auto* v = dynamic_cast<const Vehicle*>(&other);
            if (!v) return false;
            for (const CrewStation& st : v->stations)
                if (st.occupant == &thrower) return true;
            return false;
        }
        default: return false;
    }
}

void installBattleWorldServices(Battle&, BattleProjectileWorld& world, BattleBlastWorld& blast) {
    // A world installed by someone else (a test's stand-in) stays in place.
    world.previousWorld = projectileWorld;
    world.previousGrenadeWorld = grenadeWorld;
    world.previousMissionDate = currentMissionDate;
    blast.previousWorld = blastWorld;
    if (!projectileWorld) projectileWorld = &world;
    if (!grenadeWorld) grenadeWorld = &world;
    if (!blastWorld) blastWorld = &blast;
    // Unlike the worlds, the date hook is replaced even when one is set. If a second battle is
    // installed over a first, it saves this same function as the previous one, so removing the
    // second leaves the first's date working.
    currentMissionDate = runningBattleMissionDate;
    installBattleAmmoTypeFacts();
}

void removeBattleWorldServices(BattleProjectileWorld& world, BattleBlastWorld& blast) {
    removeBattleAmmoTypeFacts();
    // Each hook is restored only if it still points at this battle's object, so a world that was
    // never installed, or was replaced since, disturbs nothing.
    if (blastWorld == &blast) blastWorld = blast.previousWorld;
    if (projectileWorld == &world) projectileWorld = world.previousWorld;
    if (grenadeWorld == &world) grenadeWorld = world.previousGrenadeWorld;
    if (currentMissionDate == runningBattleMissionDate) currentMissionDate = world.previousMissionDate;
}

// ---- Detonations ----

int32_t BattleBlastBuilding::cellAtHeight(float z) const {
    const int32_t storey = building.storeyAtHeight(false, z);
    // The storey index is translated into the number of that storey's map cell; -1 means the
    // height lies in no storey.
    return storey < 0 ? -1 : int32_t(building.storeyCellNumber(storey));
}
float BattleBlastBuilding::storeyHeight() const { return building.storeyHeight; }
float BattleBlastBuilding::baseHeight() const { return building.baseHeight(); }
float BattleBlastBuilding::roofBottom() const { return building.topZone().first; }

float BattleBlastWorld::groundHeightAt(float x, float y) const {
    return battle.map ? battle.map->groundHeightAt(x, y) : 0.0f;
}

const BlastBuilding* BattleBlastWorld::buildingAtPoint(const Vec3& p) const {
    thread_local std::vector<uint32_t> near;
    standingBuildingsNear(battle, AreaRect::around(p.x, p.y, 0.0f), near);
    for (const uint32_t i : near) {
        const Building* b = battle.standingBuildings[i];
        if (!b->containsPoint(p.x, p.y)) continue;
        // The lookup creates an empty entry for a building seen for the first time, and the next
        // line fills it. The returned view stays owned by buildingViews, and later insertions do
        // not move it, so callers must not delete it.
        std::unique_ptr<BattleBlastBuilding>& view = buildingViews[b];
        if (!view) view = std::make_unique<BattleBlastBuilding>(*b);
        return view.get();
    }
    return nullptr;
}

bool BattleBlastWorld::tileTerrain(int32_t x, int32_t y, TileTerrain& out) const {
    const BattleMap* map = battle.map;
    if (!map || !map->tileInside(x, y)) return false;
    const uint32_t t = map->terrainAt(x, y);
    // A terrain type beyond the table allows no craters, yet the call still succeeds because the
    // tile exists.
    out.allowsCraters = t < terrainTypeTable.size() && terrainTypeTable[t].craterable != 0;
    return true;
}

float BattleBlastWorld::groundFactor(bool capped) const {
    return capped ? battle.mission.groundFactorCapped : battle.mission.groundFactor;
}

void BattleBlastWorld::makeCrater(const Explosion& e, float radius) {
    // The map is given twice the radius: a crater of radius 3 is passed as 6. A radius of zero or
    // less leaves the ground as it is.
    if (battle.map && radius > 0.0f) battle.map->makeCrater(e.position, 2.0f * radius);
}

// ---- The map's point queries into the battle's structures ----

MapCell* Battle::Links::buildingCellAt(const Vec3& p) {
    BattleMap* m = battle.map;
    if (!m) return nullptr;
    thread_local std::vector<uint32_t> near;
    standingBuildingsNear(battle, AreaRect::around(p.x, p.y, 0.0f), near);
    for (const uint32_t i : near) {
        const Building* b = battle.standingBuildings[i];
        if (!b->containsPoint(p.x, p.y)) continue;
        const int32_t storey = b->storeyAtHeight(false, p.z);
        // A point over this building but in none of its storeys moves on to the next candidate,
        // whereas buildingAtPoint settles for the first building whose outline contains it.
        if (storey < 0) continue;
        const uint32_t number = b->storeyCellNumber(storey);
        // The number is checked against the grid before a pointer into the map's own cells is
        // handed out.
        if (number < m->cellGrid.cells.size()) return &m->cellGrid.cells[number];
    }
    return nullptr;
}

bool Battle::Links::bridgeDeckAt(const Vec3& p, float& deck) const {
    for (const Bridge* b : battle.bridges) {
        // Each bridge gets a fresh copy because deckHeightAt writes the height into its argument.
        // The first bridge in the list that has a deck there wins; if none has, deck is left
        // untouched.
        Vec3 q = p;
        if (!b->deckHeightAt(q, false)) continue;
        deck = q.z;
        return true;
    }
    return false;
}
