// A breach: once a team's time at an obstacle is up, a demolition charge goes
// off at the first wall or obstacle between it and where it is going, and its
// way is open. A wall of the house the men stand in is found first; then the
// ground along the line, and along eight lines beside it, is searched tile by
// tile for a wall, a hedge or a fence, or a light obstacle such as wire.
#include <cmath>

#include "battle/battle.h"
#include "core/math/shape.h"
#include "core/math/small_math.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "structures/flavor_object.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"
#include "weapons/blast/explosion.h"
#include "weapons/items/grenade.h"

namespace {

// The grenade row of the demolition charge; its filler is the charge's mass.
constexpr uint32_t kDemolitionChargeRow = 14;
// A wall is opened with a smaller charge than an obstacle in the open.
constexpr float kWallChargeShare = 0.4f;
// How far ahead a breach looks: a computer side's men in a game against the
// computer search further for something to blow, the player's men only what
// is close before them.
constexpr float kNearBreachReach = 16.0f, kFarBreachReach = 80.0f;
// The eight lines beside the first, 2 m off it.
constexpr int32_t kSideLineOffset = 2;
constexpr int32_t kSideLines[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// What a breaching charge finds in a tile's terrain: 1 a wall (a house's
// footprint among them), 2 a hedge, bocage or fence, 0 nothing to blow.
uint32_t breachObstacleClass(uint32_t terrain) {
    if (terrain == kTerrainLowWall || terrain == kTerrainTallWall) return 1;
    const TerrainType& t = terrainTypeTable[terrain % kTerrainTypeCount];
    if (t.buildingFloor) return 1;
    return t.obstacleGround ? 2 : 0;
}

}  // namespace

uint32_t Battle::breachAlongWaypoints(Unit& unit, bool hasCharges, bool hasKits) {
    if (unit.waypoints.empty() || !map) return 0;
    const Waypoint& w = unit.waypoints.front();
    Vec3 target;
    if (w.hasPoint) {
        target = Vec3(w.pointX, w.pointY, 0.0f);
    } else if (w.isCell) {
        if (w.cell >= map->cellGrid.size()) return 0;
        map->cellGrid[w.cell].position(*map, target);
    } else if (w.vehicle) {
        target = w.vehicle->position();
    } else {
        return 0;
    }
    return blastObstacleOnLine(unit, target, hasCharges, hasKits);
}

uint32_t Battle::blastObstacleOnLine(Unit& unit, const Vec3& target, bool wallsAllowed, bool obstaclesAllowed) {
    if ((!wallsAllowed && !obstaclesAllowed) || !map) return 0;
    Vec3 a;
    unit.centroid(a);
    Vec3 b(target.x, target.y, a.z);  // a level line

    uint32_t result = 0;
    Vec3 charge;
    Building* home = buildingAtGroundPoint(true, a.x, a.y);
    if (home) {
        Vec3 hit;
        if (home->footprintBox.intersectSegment(Line::fromPoints(b, a), hit) &&
            home->wallStandsAt(std::round(hit.x), std::round(hit.y))) {
            charge = hit;
            result = wallsAllowed ? 1 : 2;
        }
    }

    const BattleEnvironment& env = battleEnv();
    const bool far = unit.tag.side != env.localSide() && env.playMode() <= 1;
    if (result == 0) {
        const Vec3 along(b.x - a.x, b.y - a.y, 0.0f);
        const float length = along.length();
        if (length > 0.0f) b = a + along * ((far ? kFarBreachReach : kNearBreachReach) / length);
        const int32_t ax = int32_t(std::floor(a.x)), ay = int32_t(std::floor(a.y));
        const int32_t bx = int32_t(std::floor(b.x)), by = int32_t(std::floor(b.y));
        for (int32_t line = -1; line < 8 && result == 0; ++line) {
            const int32_t dx = line < 0 ? 0 : kSideLines[line][0] * kSideLineOffset;
            const int32_t dy = line < 0 ? 0 : kSideLines[line][1] * kSideLineOffset;
            GridLineWalker walk;
            walk.start(ax + dx, ay + dy, bx + dx, by + dy, false, false);
            const int32_t tiles = walk.remainingToWalk;
            for (int32_t i = 0; i < tiles && result == 0; ++i) {
                if (i > 0) walk.step();
                const int32_t x = walk.x, y = walk.y;
                if (!map->tileInside(x, y)) break;  // the next line
                const Vec3 p(float(x), float(y), map->groundHeightAt(float(x), float(y)));
                const uint32_t terrain = map->terrainAt(x, y);
                const uint32_t kind = breachObstacleClass(terrain);
                bool flavorTest = kind == 0;
                if (kind != 0) {
                    Building* there = buildingAtGroundPoint(false, float(x), float(y));
                    if (there && there != home && there->wallStandsAt(float(x), float(y))) {
                        result = wallsAllowed ? 1 : 2;
                    } else if (there) {
                        flavorTest = true;  // its own house, or a wall already gone
                    } else if (terrainTypeTable[terrain % kTerrainTypeCount].buildingFloor) {
                        flavorTest = true;  // the floor of a house no longer there
                    } else if (!wallsAllowed) {
                        if (obstaclesAllowed) result = 2;
                    } else if (kind == 1 || obstaclesAllowed) {
                        result = kind == 1 ? 1 : 2;
                    } else {
                        flavorTest = true;
                    }
                }
                if (result == 0 && flavorTest && obstaclesAllowed) {
                    const FlavorObject* f = flavorObjectAtTile(p, nullptr);
                    if (f && f->isBlastableObstacle()) result = 2;
                }
                if (result != 0) charge = p;
            }
        }
        if (result == 0) return 0;
    }

    float mass = grenadeRow(kDemolitionChargeRow).fillerKg;
    if (result == 1) mass *= kWallChargeShare;
    Explosion e;
    ::detonate(e, charge, false, false, ExplosionKind::Choose, unit.leaderSoldier(), unit.tag.side, far ? 2u : 1u,
               nullptr, mass, mass);
    return result;
}
