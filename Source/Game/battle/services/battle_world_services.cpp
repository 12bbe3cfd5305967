#include "battle/services/battle_world_services.h"

#include <cmath>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "map/battle_map.h"
#include "map/sky/wind_model.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "weapons/choice/weapon_choice.h"

namespace {

// The date of the running battle's mission.
MissionDate runningBattleMissionDate() {
    MissionDate d;
    if (!battleInstance) return d;
    const BattleMission& m = battleInstance->mission;
    d.year = m.year;
    d.month = m.month;
    d.region = uint32_t(m.region > 0 ? m.region : 0);
    return d;
}

}  // namespace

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
    if (!map || !insideMap(p)) return false;
    number = map->cellAt(p).number;
    return true;
}

void BattleProjectileWorld::wind(float& bearing, float& speed) const {
    bearing = 0.0f;
    speed = 0.0f;
    const WindModel* w = battle.effects ? battle.effects->windModel.get() : nullptr;
    if (!w) return;
    bearing = std::atan2(w->downwindY, w->downwindX);
    speed = w->strength;
}

bool BattleProjectileWorld::listenerPosition(Vec3& out) const {
    const Camera* camera = battle.currentCamera();
    if (!camera) return false;
    out = camera->position;
    return true;
}

void installBattleWorldServices(Battle&, BattleProjectileWorld& world) {
    world.previousWorld = projectileWorld;
    world.previousMissionDate = currentMissionDate;
    projectileWorld = &world;
    currentMissionDate = runningBattleMissionDate;
}

void removeBattleWorldServices(BattleProjectileWorld& world) {
    if (projectileWorld != &world) return;  // another battle's are in place
    projectileWorld = world.previousWorld;
    currentMissionDate = world.previousMissionDate;
}

// ---- The map's point queries into the battle's structures ----

MapCell* Battle::Links::buildingCellAt(const Vec3& p) {
    BattleMap* m = battle.map;
    if (!m) return nullptr;
    for (Building* b : battle.standingBuildings) {
        if (!b->containsPoint(p.x, p.y)) continue;
        const int32_t storey = b->storeyAtHeight(false, p.z);
        if (storey < 0) continue;
        const uint32_t number = b->storeyCellNumber(storey);
        if (number < m->cellGrid.cells.size()) return &m->cellGrid.cells[number];
    }
    return nullptr;
}

bool Battle::Links::bridgeDeckAt(const Vec3& p, float& deck) const {
    for (const Bridge* b : battle.bridges) {
        Vec3 q = p;
        if (!b->deckHeightAt(q, false)) continue;
        deck = q.z;
        return true;
    }
    return false;
}
