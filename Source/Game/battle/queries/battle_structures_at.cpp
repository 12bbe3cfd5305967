// Which building or bridge holds a point: the questions of the battle's own
// code (fires, effects) about the structures standing on its map.
#include <cmath>

#include "battle/battle.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/bridge.h"
#include "structures/building.h"

Building* Battle::buildingAtGroundPoint(bool check, float x, float y) const {
    if (check) {
        if (!map) return nullptr;
        const float tx = x + 0.5f, ty = y + 0.5f;
        if (tx < 0.0f || ty < 0.0f || tx >= float(map->tileRowLength) || ty >= float(map->tileRows)) return nullptr;
        const uint32_t t = map->terrainAt(int32_t(tx), int32_t(ty));
        if (t >= terrainTypeTable.size() || !terrainTypeTable[t].buildingFloor) return nullptr;
    }
    for (Building* b : standingBuildings) {
        const Sphere s = b->boundingSphere();
        const Vec3 d = Vec3(x, y, b->position.z) - s.centre;
        if (d.dot(d) > s.radius * s.radius) continue;
        if (b->containsPoint(false, x, y)) return b;
    }
    return nullptr;
}

Building* Battle::buildingAtPoint(const Vec3& point, bool preferContaining) const {
    const double ground = map ? double(map->heightAt(point.x, point.y)) : 0.0;
    if (ground + 0.5 > double(point.z)) return buildingAtGroundPoint(true, point.x, point.y);
    Building* candidate = nullptr;
    for (Building* b : standingBuildings) {
        Vec3 exact = point;
        if (!preferContaining) {
            if (b->containsPointAtStorey(exact, false)) return b;
            continue;
        }
        Vec3 clamped = point;
        if (!b->containsPointAtStorey(clamped, true)) continue;
        candidate = b;
        if (b->containsPointAtStorey(exact, false)) return b;
    }
    return candidate;
}

bool Battle::isBuildingWithin(const Vec3& point, float distance) const {
    for (const Building* b : standingBuildings)
        if (b && b->footprintBox.distanceTo(point) <= distance) return true;
    return false;
}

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
