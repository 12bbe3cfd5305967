// The fires an impact may start around the point it strikes: in a building on
// the floor of the storey it hit, in the open where the ground will burn.
#include <cmath>
#include <numbers>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/building.h"

namespace {

// The chance that a try on open ground catches, by the terrain's fire class.
float groundFireChance(uint32_t fireClass) {
    switch (fireClass) {
    case 1: return 0.1f;
    case 2: return 0.3f;
    case 3: return 1.0f;
    default: return 0.0f;
    }
}

}  // namespace

FireScatter Battle::scatterFires(const Vec3& point, float expectedCount, float radius) const {
    FireScatter out;
    if (!effects || bridgeAtPoint(point, nullptr)) return out;
    float n = expectedCount * fireFactor;
    const Building* home = buildingAtPoint(point, true);
    while (n > 0.0f) {
        // Whole units always try; the fraction left over tries with that chance.
        if (effects->random01() > n) break;
        n -= 1.0f;
        ++out.tries;
        Vec3 p = point;
        if (home) {
            p.moveToward(home->position, true, 0.5f + effects->random01());
            const float base = home->baseHeight(), storey = home->storeyHeight;
            if (storey > 0.0f) p.z = base + storey * std::trunc((p.z - base) / storey + 0.01f);
            ++out.requests;
            if (effects->startFireAt(p, false, 2.0f)) ++out.started;
            continue;
        }
        if (radius > 0.0f) {
            const float angle = effects->random01() * 2.0f * std::numbers::pi_v<float>;
            const float distance = effects->random01() * radius;
            p.x += distance * std::cos(angle);
            p.y += distance * std::sin(angle);
        }
        if (!map || !(p.x >= 0.0f && p.x < map->mapWidth && p.y >= 0.0f && p.y < map->mapHeight)) continue;
        if (buildingAtPoint(p, true) || bridgeAtPoint(p, nullptr)) continue;
        p.z = map->groundHeightAt(p.x, p.y);
        const int32_t tx = int32_t(std::lround(p.x)), ty = int32_t(std::lround(p.y));
        if (!map->tileInside(tx, ty)) continue;
        const uint32_t t = map->terrainAt(tx, ty);
        const float chance = t < terrainTypeTable.size() ? groundFireChance(terrainTypeTable[t].fireClass) : 0.0f;
        if (chance > effects->random01()) {
            ++out.requests;
            if (effects->startFireAt(p, false, 1.0f)) ++out.started;
        }
    }
    return out;
}
