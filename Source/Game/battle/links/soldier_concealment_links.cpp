// What hides a soldier on the map in play, and how far the weapon he fired
// shows: the battle answers the soldier's sighting range with the cell under
// him (a building's storey, its terrain and its trees) and the tile he lies,
// kneels or stands on.
#include <algorithm>

#include "battle/battle.h"
#include "battle/links/soldier_team_links.h"
#include "core/math/shape.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/combat/soldier_concealment.h"
#include "soldiers/soldier.h"
#include "weapons/weapon/weapon.h"

namespace {

// A building's ground storey is its first storey cell; every cell after it
// (the upper storeys and the roof) is above the ground storey.
constexpr uint32_t kGroundStoreyCells = 1;

// The cover the tile's own cover class gives a man of the posture (0 off the map).
float tileCoverValue(const BattleMap& map, float x, float y, uint32_t posture) {
    const int32_t tx = BattleMap::roundToTile(x), ty = BattleMap::roundToTile(y);
    if (!map.tileInside(tx, ty) || posture > 2) return 0.0f;
    const uint32_t terrain = std::min(map.terrainAt(tx, ty), kTerrainTypeCount - 1);
    const int32_t coverClass = terrainTypeTable[terrain].coverClass;
    if (coverClass < 0 || size_t(coverClass) >= terrainClassTable.size()) return 0.0f;
    return terrainClassTable[size_t(coverClass)].postureCover[posture];
}

}  // namespace

float LinkedSoldierWorld::weaponSignature(const Weapon* w) const { return w ? w->fireSignature() : 0.0f; }
uint32_t LinkedSoldierWorld::weaponVisionDevice(const Weapon* w) const { return w ? w->visionDeviceId() : 0; }

float LinkedSoldierWorld::visibilityRatio() const { return battleInstance ? battleInstance->visibilityRatio : 1.0f; }

void LinkedSoldierWorld::groundConcealment(const Soldier& s, SoldierConcealmentInputs& in) const {
    BattleMap* map = currentMap;
    if (!map) return;
    const Vec3 at = s.carrier ? s.carrier->position : s.WorldObject::position;
    const MapCell& cell = map->cellAt(at);
    if (cell.isStoreyCell()) {
        const bool upper = cell.buildingStorey() >= kGroundStoreyCells;
        in.upperStoreyCell = upper;
        in.groundStoreyBuildingCell = !upper;
    }
    in.terrainConcealment = terrainConcealment(cell.terrainRow(*map));
    if (in.onFoot) in.tileCoverValue = tileCoverValue(*map, at.x, at.y, in.posture);
    in.treeConcealment.clear();
    const uint32_t count = std::min<uint32_t>(cell.coverObjectCount, uint32_t(cell.coverObjects.size()));
    for (uint32_t i = 0; i < count; ++i) {
        const CellCoverObject* object = cell.coverObjects[i];
        Sphere bounds;
        Capsule body;
        float seeThrough = 1.0f, fall = 0.0f;
        if (!object || !object->sightShape(bounds, body, seeThrough, fall)) continue;
        // What sight passes of the tree: its own see-through, and more of
        // what it hid the farther it has fallen.
        in.treeConcealment.push_back(std::clamp(seeThrough + (1.0f - seeThrough) * fall, 0.0f, 1.0f));
    }
}
