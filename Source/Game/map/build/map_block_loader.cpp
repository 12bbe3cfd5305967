/*
 * Reads a map block, moves it from world coordinates to those of its own window and hands the
 * result to the BattleMap constructor. The records are shifted first, then the squares are padded
 * to even sides and numbered, and last the heights are interpolated. A refused block ends the path
 * with its error, and no BattleMap is made.
 */
#include "map/build/map_block_loader.h"

#include <memory>

#include "map/battle_map.h"
#include "map/map_random.h"

// Of the draws 0..99, 0..74 give kind 9, 75..84 kind 13, 85..93 kind 0 and 94..99 kind 4.
uint32_t fillerSquareKind(int32_t r) {
    if (r < 75) return 9;   // "grass yellow"
    if (r <= 84) return 13;  // "grass tall yellow"
    if (r <= 93) return 0;   // "dirt"
    return 4;                // "rocky"
}

MapBlockError loadMapBlock(Stream& s, int32_t v, uint32_t mapSeed, MapBuildInput& out) {
    out = MapBuildInput{};
    auto grid = std::make_unique<ElevationGrid>();
    MapBlock block;
    const MapBlockError e = readMapBlock(s, v, block, *grid);
    if (e != MapBlockError::None) return e;

    const int32_t A = (block.width + 1) & ~1, B = (block.height + 1) & ~1;
    out.x0 = block.x;
    out.y0 = block.y;
    out.blocksX = A / 2;
    out.blocksY = B / 2;
    for (const PlacedBuilding& b : block.buildings) {
        BuildingMapRecord r;
        // Building positions count 4 m units, two to a square, hence the factor 2; flavor objects
        // below count metres, hence 8.
        b.toMapRecord(r, 2 * block.x, 2 * block.y, 0);
        out.buildings.push_back(std::move(r));
    }
    for (BridgeRecord r : block.bridges) {
        r.x -= block.x;
        r.y -= block.y;
        out.bridges.push_back(r);
    }
    for (FlavorObjectRecord r : block.flavorObjects) {
        r.x -= 8 * block.x;
        r.y -= 8 * block.y;
        out.flavorObjects.push_back(r);
    }

    MapRandom rng(MapRandom::stageSeed(mapSeed, uint32_t(MapStage::Filler)));
    // A single draw serves the whole map, so all padding squares share one kind.
    out.fillerKind = fillerSquareKind(rng.below(100));
    MapSquare filler;
    filler.kind = out.fillerKind;
    out.squares.assign(size_t(A) * size_t(B), filler);
    // The two arrays have different row lengths: with width 5 and A = 6, square (0, 1) moves from
    // index 5 to index 6, and index 5 keeps the filler.
    for (int32_t j = 0; j < block.height; ++j)
        for (int32_t i = 0; i < block.width; ++i)
            out.squares[size_t(j) * size_t(A) + size_t(i)] =
                std::move(block.squares[size_t(j) * size_t(block.width) + size_t(i)]);
    for (int32_t j = 0; j < B; ++j)
        for (int32_t i = 0; i < A; ++i) {
            MapSquare& q = out.squares[size_t(j) * size_t(A) + size_t(i)];
            q.x = i;
            q.y = j;
        }
    for (int k = 0; k < 12; ++k) out.cameraViews[k] = block.cameraViews[k];

    const ElevationWindow window{uint32_t(block.x), uint32_t(block.y), uint32_t(A), uint32_t(B), grid.get()};
    if (!interpolateElevations(window, out.squares, out.elevation)) return MapBlockError::BadElevation;
    return MapBlockError::None;
}

std::unique_ptr<BattleMap> readFromMapBlock(Stream& s, int32_t v, const MapBuildConditions& c, MapBlockError& error,
                                            int32_t* x0, int32_t* y0) {
    MapBuildInput in;
    error = loadMapBlock(s, v, c.mapSeed, in);
    if (error != MapBlockError::None) return nullptr;
    // The caller's x0 and y0 are left untouched when the block is refused.
    if (x0 != nullptr) *x0 = in.x0;
    if (y0 != nullptr) *y0 = in.y0;
    return std::make_unique<BattleMap>(std::move(in), c);
}
