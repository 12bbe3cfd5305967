// Turns a scenario's map block into what the battle map is built from: the
// records made relative to the window, the window filled up to an even number of
// squares, and the 1 m height field interpolated from the square elevations.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "map/build/elevation.h"
#include "map/build/map_block.h"
#include "map/build/map_records.h"

class BattleMap;
class Stream;
struct MapBuildConditions;

struct MapBuildInput {
    int32_t x0 = 0;  // the window's first square in the world grid
    int32_t y0 = 0;
    int32_t blocksX = 0;  // 16 m blocks: the window's squares, raised to even, halved
    int32_t blocksY = 0;
    // 2 blocksX x 2 blocksY squares, row by row; squares past the stored window
    // take the filler kind.
    std::vector<MapSquare> squares;
    uint32_t fillerKind = 0;
    std::vector<BuildingMapRecord> buildings;      // 4 m units from the window's corner
    std::vector<BridgeRecord> bridges;             // squares from the window's corner
    std::vector<FlavorObjectRecord> flavorObjects;  // metres from the window's corner
    // The two sides' camera positions and view directions, in the block's order.
    float cameraViews[12] = {};
    ElevationResult elevation;
};

// The filler kind of a draw below 100: mostly yellow grass, some tall grass,
// dirt and rocks.
uint32_t fillerSquareKind(int32_t draw);

// Reads the block under the file's data version. The filler kind is drawn from
// the map's generator seeded with mapSeed, so every load of a scenario (on the
// host and on the client) lays the same squares.
MapBlockError loadMapBlock(Stream& s, int32_t dataVersion, uint32_t mapSeed, MapBuildInput& out);

// Reads the block and builds the battle map on it (which registers itself with the
// installed host). Null, with the reason in error, when the block is refused;
// the window's first square goes to x0 and y0 when given.
std::unique_ptr<BattleMap> readFromMapBlock(Stream& s, int32_t dataVersion, const MapBuildConditions& conditions,
                                            MapBlockError& error, int32_t* x0 = nullptr, int32_t* y0 = nullptr);
