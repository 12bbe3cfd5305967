// Where the village tests set a team down: ground infantry may stand on, and
// two points of open ground with the village's middle half-way between them,
// so that a walk from one to the other crosses the village.
#pragma once

#include <cmath>
#include <cstdint>

#include "battle/battle.h"
#include "battle/battle_test_support.h"
#include "core/math/vec3.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "structures/building.h"

namespace villagetest {

// Infantry may stand on the tile: not a footprint, not a wall, not water it
// cannot wade.
inline bool villageTileStandable(const BattleMap& map, int32_t x, int32_t y) {
    if (!map.tileInside(x, y)) return false;
    const uint32_t t = map.terrainAt(x, y);
    if (t == kTerrainBuildingFootprint || t == kTerrainTallWall || t == kTerrainLowWall) return false;
    return tileMovementCost(map.tile(x, y), 0) < kBlocking;
}

inline bool villageInsideBuilding(const Battle& b, const Vec3& p) {
    for (const Building* building : b.buildings)
        if (building->containsPoint(p.x, p.y)) return true;
    return false;
}

// Dry open ground round the point, far enough from any house for a team to
// stand in.
inline bool villageOpenAround(const Battle& b, const Vec3& p) {
    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
    for (int32_t dy = -4; dy <= 4; ++dy)
        for (int32_t dx = -4; dx <= 4; ++dx) {
            const int32_t tx = x + dx, ty = y + dy;
            if (!villageTileStandable(*b.map, tx, ty) || terrainTypeTable[b.map->terrainAt(tx, ty)].water) return false;
            if (villageInsideBuilding(b, Vec3(float(tx), float(ty), 0.0f))) return false;
        }
    return true;
}

// Two points `length` metres apart on open ground with the village's middle
// (the mean of its houses) half-way between them, or moved off it sideways as
// little as will do; false when there are none.
inline bool villageCrossing(const Battle& b, float length, Vec3& from, Vec3& to) {
    if (b.buildings.empty()) return false;
    const Vec3 middle = battletest::buildingsMiddle(b);
    for (int32_t shift = 0; shift <= 60; shift += 12)
        for (int32_t degrees = 0; degrees < 360; degrees += 15) {
            const float a = float(degrees) * 3.14159265f / 180.0f;
            const Vec3 along(std::cos(a), std::sin(a), 0.0f), across(-std::sin(a), std::cos(a), 0.0f);
            const Vec3 centre = middle + across * float(shift);
            from = centre - along * (length / 2.0f);
            to = centre + along * (length / 2.0f);
            if (villageOpenAround(b, from) && villageOpenAround(b, to)) return true;
        }
    return false;
}

}  // namespace villagetest
