// The map block of a scenario file: the window of squares cut from the world
// grid, its buildings, bridges and flavor objects, the elevation of every square
// and the two starting camera views. The map editor writes it; the editor and the
// battle-map loader read it with the same code. It carries no version of its own:
// it is read under the data version of the file that holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "map/build/elevation.h"
#include "map/build/map_records.h"

class Stream;

struct MapBlock {
    // The window, in squares of the world grid; records hold absolute positions.
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<PlacedBuilding> buildings;
    std::vector<BridgeRecord> bridges;
    std::vector<FlavorObjectRecord> flavorObjects;
    // width x height squares, row by row (x fastest).
    std::vector<MapSquare> squares;
    // View 0 position, view 0 target, view 1 position, view 1 target.
    float cameraViews[12] = {};
};

// The largest battlefield the game builds, in squares of 8 m (the window once its
// sides are raised to even): a little above the largest map the editor grows
// (it stops growing at 281,962 squares), about 548 x 548 squares or 4.4 km a
// side. Such a map of varied ground (32 texture layers) takes about 2 GB and
// 40 s of one core to build; a larger window is refused before anything of it
// is allocated.
inline constexpr int64_t kMaxBattlefieldSquares = 300000;

enum class MapBlockError : uint8_t {
    None = 0,
    ShortStream,    // the stream ends inside the block
    BadWindow,      // the window does not lie inside the world grid
    TooLarge,       // the window is larger than the largest battlefield
    BadCount,       // a record count larger than the bytes left can hold
    BadRecord,      // a record outside the grid or its tables
    BadElevation,   // the elevation section does not fit the window
    TooManyStructures,  // more buildings or bridges than route keys can name
};

// Interior route keys name a building in 12 bits, bridge route keys a bridge in 10.
inline constexpr uint32_t kMaxMapBuildings = 4096;
inline constexpr uint32_t kMaxMapBridges = 1024;

// Why a block was refused, for the player.
const char* mapBlockErrorText(MapBlockError e);

// Writes the block: the window, every record given, the squares (y outer, x
// inner), the grid's elevation entries of the window (x outer, y inner) and the
// camera views. squares must hold width x height records.
void writeMapBlock(Stream& s, const MapBlock& block, const ElevationGrid& grid);
// Reads a block written under `dataVersion` into block and the grid's cells of its
// window. The window must lie inside the grid once its width and height are
// raised to even numbers.
MapBlockError readMapBlock(Stream& s, int32_t dataVersion, MapBlock& block, ElevationGrid& grid);
