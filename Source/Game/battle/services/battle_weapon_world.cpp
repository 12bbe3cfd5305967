#include "battle/services/battle_weapon_world.h"

#include "battle/battle.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "vehicles/vehicle.h"

bool BattleWeaponWorld::ownerFrame(const Soldier& owner, Vec3& position, Quaternion& orientation) const {
    position = owner.WorldObject::position;
    orientation = owner.WorldObject::orientation;
    return true;
}

uint32_t BattleWeaponWorld::postureCode(const Soldier& owner) const { return owner.posture; }

bool BattleWeaponWorld::isSheltered(const Soldier& owner) const { return owner.isSheltered(false); }

uint32_t BattleWeaponWorld::gameTimeMs() const { return battleEnv().gameTime(); }

float BattleWeaponWorld::groundHeight(float x, float y) const {
    return battle.map ? battle.map->groundHeightAt(x, y) : 0.0f;
}

bool BattleWeaponWorld::vehiclePosition(const Vehicle& vehicle, Vec3& position) const {
    position = vehicle.WorldObject::position;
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

void installBattleWeaponWorld(BattleWeaponWorld& world) {
    if (!weaponWorld) weaponWorld = &world;
}

void removeBattleWeaponWorld(BattleWeaponWorld& world) {
    if (weaponWorld == &world) weaponWorld = nullptr;
}
