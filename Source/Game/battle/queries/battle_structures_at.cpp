// Which building or bridge holds a point: the questions of the battle's own
// code (fires, effects) about the structures standing on its map.
#include <cmath>
#include <cstring>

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

namespace {

// More answers than this and the cache starts again (a long battle's walks
// cross a great many tenths of a metre).
constexpr size_t kBridgeCacheLimit = 1u << 16;

// What the answers depend on: each bridge, where its deck lies and whether it stands.
uint64_t bridgeStateStamp(const std::vector<Bridge*>& bridges) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(bridges.size());
    for (const Bridge* b : bridges) {
        if (!b) continue;
        uint32_t level = 0;
        std::memcpy(&level, &b->deckLevel, sizeof level);
        mix(reinterpret_cast<uintptr_t>(b));
        mix(uint64_t(b->destroyed) << 32 | level);
    }
    return h;
}

// Whether the point, or the ground under it, lies within some bridge's reach
// across the map; points away from every bridge are neither searched nor kept.
bool nearSomeBridge(const std::vector<Bridge*>& bridges, const Vec3& p) {
    for (const Bridge* b : bridges) {
        if (!b) continue;
        const float dx = p.x - b->bounds.centre.x, dy = p.y - b->bounds.centre.y;
        if (dx * dx + dy * dy <= b->bounds.radius * b->bounds.radius) return true;
    }
    return false;
}

}  // namespace

Bridge* Battle::bridgeAtPoint(const Vec3& point, float* deckHeight) const {
    if (bridges.empty() || !nearSomeBridge(bridges, point)) return nullptr;
    const uint64_t stamp = bridgeStateStamp(bridges);
    if (stamp != bridgeCacheStamp || bridgeCache.size() >= kBridgeCacheLimit) {
        bridgeCache.clear();
        bridgeCacheStamp = stamp;
    }
    const std::array<int32_t, 3> key = {int32_t(double(point.x) / 0.1), int32_t(double(point.y) / 0.1),
                                        int32_t(double(point.z) / 0.1)};
    auto it = bridgeCache.find(key);
    if (it == bridgeCache.end()) {
        std::pair<Bridge*, float> answer(nullptr, 0.0f);
        for (Bridge* bridge : bridges) {
            Vec3 probe = point;
            if (!bridge || !bridge->deckHeightAt(probe, false)) continue;
            answer = {bridge, probe.z};
            break;
        }
        it = bridgeCache.emplace(key, answer).first;
    }
    if (it->second.first && deckHeight) *deckHeight = it->second.second;
    return it->second.first;
}

bool Battle::segmentHitsBridge(const Line& segment) const {
    for (const Bridge* bridge : bridges)
        if (bridge && bridge->isHitBySegment(segment)) return true;
    return false;
}
