// Maps for the cell and route tests: flat open ground, or a seeded map with
// woods, water, walls and rubble whose cells are linked to their eight neighbours.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "core/time/periodic_timer.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

namespace routefix {

inline void linkSquareNeighbours(BattleMap& map) {
    MapCellGrid& g = map.cellGrid;
    const int32_t w = map.cellsPerRow, h = map.cellRows;
    for (int32_t cy = 0; cy < h; ++cy)
        for (int32_t cx = 0; cx < w; ++cx) {
            MapCell& c = g[uint32_t(cy * w + cx)];
            const int32_t offsets[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
            for (const auto& o : offsets) {
                const int32_t nx = cx + o[0], ny = cy + o[1];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                g.linkIfReachable(c, g[uint32_t(ny * w + nx)]);
            }
        }
}

// Open dirt, grass and mud with scattered trees and bushes, water squares, wall
// runs and tiles under light obstacles.
inline std::unique_ptr<BattleMap> makeObstacleMap(int32_t blocks, uint32_t seed) {
    auto map = std::make_unique<BattleMap>(blocks, blocks, nullptr);
    std::mt19937 rng(seed);
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) {
            const uint32_t r = rng() % 100;
            const uint32_t t = r < 65 ? kTerrainDirt : r < 85 ? kTerrainGrass : r < 93 ? kTerrainMud : kTerrainWater;
            map->fillSquare(cx, cy, t);
            // Woods: single trunks and bushes scattered over a square.
            if (r % 5 == 0)
                for (int32_t k = 0; k < 10; ++k)
                    map->setTerrain(8 * cx + int32_t(rng() % 8), 8 * cy + int32_t(rng() % 8),
                                    (k & 1) ? kTerrainTree : kTerrainBush);
        }
    const int32_t walls = map->tileRowLength / 4;
    for (int32_t i = 0; i < walls; ++i) {
        int32_t x = int32_t(rng() % uint32_t(map->tileRowLength)), y = int32_t(rng() % uint32_t(map->tileRows));
        const bool alongX = (rng() & 1) != 0;
        const int32_t len = 4 + int32_t(rng() % 12);
        for (int32_t k = 0; k < len; ++k) {
            if (map->tileInside(x, y)) map->setTerrain(x, y, kTerrainTallWall);
            (alongX ? x : y) += 1;
        }
    }
    for (int32_t i = 0; i < map->tileRowLength * 2; ++i) {
        const int32_t x = int32_t(rng() % uint32_t(map->tileRowLength)), y = int32_t(rng() % uint32_t(map->tileRows));
        map->tile(x, y).setObstacleClass(1 + rng() % 7);
    }
    map->markObstacleProximity();
    map->cellGrid.createSquareCells();
    linkSquareNeighbours(*map);
    return map;
}

// A wall clock that advances one millisecond at every reading.
struct SteppingClock {
    static inline uint32_t now = 1000;
    static uint32_t read() { return now++; }
    uint32_t (*previous)() = periodicWallClock;
    SteppingClock() { periodicWallClock = &read; }
    ~SteppingClock() { periodicWallClock = previous; }
};

}  // namespace routefix
