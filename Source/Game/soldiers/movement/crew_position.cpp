// Where a crew member stands at a crew-served weapon. The weapon names the
// point; the ground decides whether he can use it. A point on ground where no
// crew member can be placed, or on a different kind of ground from the one the
// crew already stands on, is moved to the first usable spot around the crew
// member the others form on.
#include <cmath>

#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"

namespace {

constexpr float kCrewSpotStep = 0.6f;
constexpr int32_t kCrewSpotOffsets[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// The obstacle row flag that marks ground a crew forms on as a kind of its own
// (trench and emplacement ground).
constexpr uint32_t kBlockingKindFlag = 2;

const MapTile* crewTileAt(const BattleMap* map, float x, float y) {
    if (!map || x < 0.0f || y < 0.0f) return nullptr;
    const int32_t tx = int32_t(x + 0.5f), ty = int32_t(y + 0.5f);
    return map->tileInside(tx, ty) ? &map->tile(tx, ty) : nullptr;
}

// Ground a crew member can be placed on: passable on foot, dry and not an
// obstacle to climb over.
bool crewCanStandOn(const MapTile& tile) {
    const TerrainType& t = terrainTypeTable[tile.terrain < kTerrainTypeCount ? tile.terrain : 0];
    return !t.water && !t.obstacleGround && t.baseCost[0] < kImpassable;
}

bool isBlockingKind(const MapTile& tile) { return obstacleClassTable[tile.obstacleClass()].flags[kBlockingKindFlag] != 0; }

}  // namespace

bool Soldier::crewPositionAt(Weapon* weapon, uint32_t role, Vec3& point, float& heading, bool& flag) {
    SoldierWorld& world = soldierWorld();
    const MapCell* reference = nullptr;
    if (!world.weaponCrewServed(weapon) || world.weaponVehicleMounted(weapon)) {
        reference = mapCell();
    } else if (world.weaponWorldPartPosition(weapon, point)) {
        if (point.x < 0.1f && point.y < 0.1f) return false;  // the weapon is not placed
    }
    bool done = false;
    flag = world.weaponGunnerPosition(weapon, role, reference, point, heading, done);
    if (done) return true;
    const Vec3 gunnerPoint = point;
    const Vec3 own = WorldObject::position;
    const BattleMap* map = currentMap;

    Soldier* formsOn = servedSoldier ? servedSoldier : world.weaponOwner(weapon);
    if (formsOn) {
        const Vec3 r = formsOn->WorldObject::position;
        const bool inStructure = world.buildingAt(r.x, r.y, r.z) || world.bridgeAt(r.x, r.y, r.z);
        if (!inStructure) {
            const MapTile* refTile = crewTileAt(map, r.x, r.y);
            const bool refFree = !refTile || !isBlockingKind(*refTile);
            const MapTile* t = crewTileAt(map, point.x, point.y);
            const bool stands = t && crewCanStandOn(*t) && (refFree || isBlockingKind(*t));
            if (!stands) {
                bool found = false;
                for (const auto& o : kCrewSpotOffsets) {
                    const float qx = r.x + kCrewSpotStep * float(o[0]), qy = r.y + kCrewSpotStep * float(o[1]);
                    const MapTile* q = crewTileAt(map, qx, qy);
                    if (!q || !crewCanStandOn(*q) || (!refFree && !isBlockingKind(*q))) continue;
                    point = Vec3(qx, qy, map->groundHeightAt(qx, qy));
                    found = true;
                    break;
                }
                if (!found && role >= 2 && !refFree) return false;
            }
        }
    }
    if ((own - gunnerPoint).length() <= (point - gunnerPoint).length()) point = own;
    return true;
}
