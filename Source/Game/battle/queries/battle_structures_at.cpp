// Which building or bridge holds a point: the questions of the battle's own
// code (fires, effects) about the structures standing on its map.
#include <cmath>

#include "battle/battle.h"
#include "battle/queries/building_grid.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/bridge.h"
#include "structures/building.h"

// With check set, the tile under the point must be of a terrain type with a building floor before
// any house is tried; without it no map is needed.
Building* Battle::buildingAtGroundPoint(bool check, float x, float y) const {
    if (check) {
        if (!map) return nullptr;
        // Adding a half and truncating picks the nearest tile: x = 7.6 gives 8.1, tile 8. The sign
        // is tested before the cast, since -0.2 would truncate to tile 0.
        const float tx = x + 0.5f, ty = y + 0.5f;
        if (tx < 0.0f || ty < 0.0f || tx >= float(map->tileRowLength) || ty >= float(map->tileRows)) return nullptr;
        const uint32_t t = map->terrainAt(int32_t(tx), int32_t(ty));
        if (t >= terrainTypeTable.size() || !terrainTypeTable[t].buildingFloor) return nullptr;
    }
    thread_local std::vector<uint32_t> near;
    standingBuildingsNear(*this, AreaRect::around(x, y, 0.0f), near);
    for (const uint32_t i : near) {
        Building* b = standingBuildings[i];
        const Sphere s = b->boundingSphere();
        // Taking the building's own z keeps the caller's height out of this cheap test before
        // containsPoint.
        const Vec3 d = Vec3(x, y, b->position.z) - s.centre;
        if (d.dot(d) > s.radius * s.radius) continue;
        if (b->containsPoint(false, x, y)) return b;
    }
    return nullptr;
}

Building* Battle::buildingAtPoint(const Vec3& point, bool preferContaining) const {
    const double ground = map ? double(map->heightAt(point.x, point.y)) : 0.0;
    // With ground at 3.0, a point at 3.4 is settled by x and y alone, whatever preferContaining
    // says; one at 3.5 goes on to the storeys.
    if (ground + 0.5 > double(point.z)) return buildingAtGroundPoint(true, point.x, point.y);
    Building* candidate = nullptr;
    thread_local std::vector<uint32_t> near;
    standingBuildingsNear(*this, AreaRect::around(point.x, point.y, 0.0f), near);
    for (const uint32_t i : near) {
        Building* b = standingBuildings[i];
        Vec3 exact = point;
        if (!preferContaining) {
            if (b->containsPointAtStorey(exact, false)) return b;
            continue;
        }
        Vec3 clamped = point;
        if (!b->containsPointAtStorey(clamped, true)) continue;
        // A house that passes only the looser test is kept while the search goes on for an exact
        // hit; a later one replaces it.
        candidate = b;
        if (b->containsPointAtStorey(exact, false)) return b;
    }
    return candidate;
}

bool Battle::isBuildingWithin(const Vec3& point, float distance) const {
    thread_local std::vector<uint32_t> near;
    // The search area grows by the distance, so houses beside the point are found too.
    standingBuildingsNear(*this, AreaRect::around(point.x, point.y, distance), near);
    for (const uint32_t i : near) {
        const Building* b = standingBuildings[i];
        if (b && b->footprintBox.distanceTo(point) <= distance) return true;
    }
    return false;
}

// The first bridge in the list wins; deckHeight is written only on a hit.
Bridge* Battle::bridgeAtPoint(const Vec3& point, float* deckHeight) const {
    for (Bridge* bridge : bridges) {
        Vec3 probe = point;
        if (!bridge->deckHeightAt(probe, false)) continue;
        if (deckHeight) *deckHeight = probe.z;
        return bridge;
    }
    return nullptr;
}

bool Battle::segmentHitsBridge(const Line& segment) const {
    for (const Bridge* bridge : bridges)
        if (bridge && bridge->isHitBySegment(segment)) return true;
    return false;
}
