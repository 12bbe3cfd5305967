// Places in the open of a battle's map for sight tests: a man's feet on the
// ground, whether a point stands clear of every building, and two men with a
// clear line between them.
#pragma once

#include "battle/battle.h"
#include "battle/fog/battle_sight_line.h"
#include "map/battle_map.h"
#include "structures/building.h"

namespace opengroundtest {

// A standing man's feet on the ground at (x, y).
inline Vec3 groundAt(const Battle& b, float x, float y) { return Vec3(x, y, b.map->groundHeightAt(x, y)); }

inline bool outsideEveryBuilding(const Battle& b, const Vec3& p) {
    for (const Building* house : b.standingBuildings)
        if (house->containsPoint(p.x, p.y)) return false;
    return true;
}

// Two men 60 m apart in the open with a clear line for the naked eye between
// them; false when the map has no such place.
inline bool twoMenInTheOpen(Battle& b, Vec3& eye, Vec3& target) {
    for (float y = 100.0f; y < 900.0f; y += 37.0f)
        for (float x = 100.0f; x < 800.0f; x += 53.0f) {
            eye = groundAt(b, x, y);
            target = groundAt(b, x + 60.0f, y);
            if (outsideEveryBuilding(b, eye) && outsideEveryBuilding(b, target) &&
                battleSightLine(b, eye, 2, target, 2, 2, nullptr))
                return true;
        }
    return false;
}

}  // namespace opengroundtest
