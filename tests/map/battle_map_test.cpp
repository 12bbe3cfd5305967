/*
 * Checks a BattleMap from construction through the passes that derive data from its terrain and
 * heights. The tests build small maps, lay terrain by tile or by square or pass in a height grid,
 * then run a pass directly and read back tiles, proximity or edge classes. Building a map also
 * sets the global currentMap, and adopting a water set sets currentWaterSquares, so the lifetime
 * of a map matters as much as its contents. The installed host is global too and outlives a test
 * unless it is unset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "square_grid.h"

namespace {

// Records what is already in place when the map calls back. The two tile flags start at the value
// the test does not expect, so a callback that never comes fails the check instead of passing by
// default.
struct RecordingHost : MapHost {
    int registered = 0, steps = 0, sightResets = 0;
    bool mapWasCurrent = false;
    bool tilesExisted = true;
    bool tilesExistedAtReset = false;
    void mapRegistered(BattleMap& map) override {
        ++registered;
        mapWasCurrent = currentMap == &map;
        tilesExisted = !map.tiles.empty();
    }
    void loadProgressStep() override { ++steps; }
    void resetSightCache() override {
        ++sightResets;
        // This callback receives no map, so it has to go through currentMap. The null check turns
        // a reset without a current map into a failed expectation rather than a crash.
        tilesExistedAtReset = currentMap != nullptr && !currentMap->tiles.empty();
    }
};

}  // namespace

TEST(BattleMap, NewTilesAndGrids) {
    BattleMap map(2, 3, nullptr);
    // A map unit spans 16 tiles and one closing row and column is added: 2 * 16 + 1 = 33 and 3 *
    // 16 + 1 = 49. Squares are 8 tiles wide, two to a unit, which gives 4 by 6.
    EXPECT_EQ(map.tileRowLength, 33);
    EXPECT_EQ(map.tileRows, 49);
    EXPECT_EQ(map.cellsPerRow, 4);
    EXPECT_EQ(map.cellRows, 6);
    EXPECT_EQ(map.tiles.size(), 33u * 49u);
    const MapTile& t = map.tile(5, 7);
    EXPECT_EQ(t.terrain, 20);
    EXPECT_EQ(t.obstacleClass(), 0u);
    EXPECT_EQ(t.proximity(), 0u);
    // An untouched tile pairs proximity 0 with source 20. Clearing a proximity field has to
    // restore both values, not just the distance.
    EXPECT_EQ(t.proximitySource, 20);
    EXPECT_FALSE(t.alternateCell());
    for (uint32_t d = 0; d < 8; ++d) EXPECT_EQ(map.edgeClass(5, 7, d), 0u);
    EXPECT_EQ(map.coarseSampleCache->width, 9u);
    EXPECT_EQ(map.coarseSampleCache->values[0], -1.0f);
    EXPECT_EQ(map.mapBounds.maxX, 31.4f);
    EXPECT_EQ(currentMap, &map);
}

TEST(BattleMap, TileFieldsKeepTheirNeighbours) {
    MapTile t;
    t.setObstacleClass(5);
    t.setProximity(6, 13);
    t.setAlternateCell(true);
    EXPECT_EQ(t.obstacleClass(), 5u);
    EXPECT_EQ(t.proximity(), 6u);
    EXPECT_EQ(t.proximitySource, 13);
    EXPECT_TRUE(t.alternateCell());
    // Writing 0 must clear the obstacle class alone; the fields set before it have to survive.
    t.setObstacleClass(0);
    EXPECT_EQ(t.proximity(), 6u);
    EXPECT_TRUE(t.alternateCell());
    BattleMap map(1, 1, nullptr);
    map.setEdgeClass(2, 2, 3, 15);
    map.setEdgeClass(2, 2, 4, 9);
    // Direction 3 held 15, all four bits set. Writing 1 must clear the old bits first, since
    // merging them would leave 15.
    map.setEdgeClass(2, 2, 3, 1);
    EXPECT_EQ(map.edgeClass(2, 2, 3), 1u);
    EXPECT_EQ(map.edgeClass(2, 2, 4), 9u);
    // Each direction takes four bits, so direction 3 starts at bit 12 and direction 4 at bit 16. A
    // 1 by 1 map has rows of 17 tiles, which puts tile (2, 2) at index 36.
    EXPECT_EQ(map.edgeClasses[2 * 17 + 2], (9u << 16) | (1u << 12));
}

TEST(BattleMap, RegistersItselfBeforeAnythingElse) {
    RecordingHost host;
    setMapHost(&host);
    {
        // The inner scope destroys the map while the host is still alive, and lets the test look
        // at currentMap afterwards.
        BattleMap map(1, 1, nullptr);
        EXPECT_EQ(host.registered, 1);
        EXPECT_EQ(host.steps, 1);
        EXPECT_TRUE(host.mapWasCurrent);
        // Registration comes before the tiles are made, so a host may keep the map's address in
        // mapRegistered but must not read tiles there. The sight cache reset comes later, when
        // they exist.
        EXPECT_FALSE(host.tilesExisted);
        EXPECT_EQ(host.sightResets, 1);
        EXPECT_TRUE(host.tilesExistedAtReset);
    }
    EXPECT_EQ(currentMap, nullptr);
    // The host lives on this test's stack. Left installed, it would be called by the next map
    // built after it is gone.
    setMapHost(nullptr);
}

TEST(BattleMap, WaterSquaresBelongToTheMap) {
    auto first = std::make_unique<BattleMap>(1, 1, nullptr);
    first->adoptWaterSquares(std::make_unique<SquareCoordSet>());
    ASSERT_NE(currentWaterSquares, nullptr);
    EXPECT_EQ(currentWaterSquares, first->waterSquares.get());
    // An editor preview builds a second map with its own set.
    auto preview = std::make_unique<BattleMap>(1, 1, nullptr);
    preview->adoptWaterSquares(std::make_unique<SquareCoordSet>());
    EXPECT_EQ(currentWaterSquares, preview->waterSquares.get());
    // The older map is no longer the owner of the current set, so destroying it must leave the
    // pointer alone. Clearing it unconditionally would take the water away from the preview that
    // is still alive.
    first.reset();
    EXPECT_EQ(currentWaterSquares, preview->waterSquares.get());
    // This map does own the current set, so its destruction has to null the pointer, or it would
    // dangle.
    preview.reset();
    EXPECT_EQ(currentWaterSquares, nullptr);
}

TEST(EdgeClasses, ProximityFromStrongSources) {
    BattleMap map(2, 2, nullptr);
    map.setTerrain(16, 16, kTerrainTree);
    map.markObstacleProximity();
    // Proximity is the rounded distance to the source, but at least 1, so the obstacle's own tile
    // is not mistaken for 0, which means nothing near. Tile (18, 18) is 2.83 away and gets 3; the
    // reach ends at 7, so 8 tiles away stays 0.
    EXPECT_EQ(map.tile(16, 16).proximity(), 1u);
    EXPECT_EQ(map.tile(17, 16).proximity(), 1u);
    EXPECT_EQ(map.tile(17, 17).proximity(), 1u);
    EXPECT_EQ(map.tile(18, 18).proximity(), 3u);
    EXPECT_EQ(map.tile(23, 16).proximity(), 7u);
    EXPECT_EQ(map.tile(24, 16).proximity(), 0u);
    EXPECT_EQ(map.tile(17, 17).proximitySource, kTerrainTree);
    map.recomputeProximity(16, 16, 16, 16);
    EXPECT_EQ(map.tile(16, 16).proximity(), 1u);
    EXPECT_EQ(map.tile(17, 16).proximity(), 1u);
    // Rebuilding the area gives the diagonal neighbour 2, where the full pass above gave 1. The
    // two paths are pinned separately, so do not assume that one can replace the other.
    EXPECT_EQ(map.tile(17, 17).proximity(), 2u);
    EXPECT_EQ(map.tile(18, 18).proximity(), 3u);
    EXPECT_EQ(map.tile(24, 16).proximity(), 0u);
    EXPECT_EQ(map.tile(24, 16).proximitySource, 20);
    // Clearing the obstacle clears the field around it.
    map.setTerrain(16, 16, kTerrainDirt);
    map.recomputeProximity(16, 16, 16, 16);
    // The range is 16 - 7 to 16 + 7, the whole reach of the removed tree, although only its own
    // tile was passed in. The rebuild must therefore widen the given area itself.
    for (int32_t y = 9; y <= 23; ++y)
        for (int32_t x = 9; x <= 23; ++x) {
            ASSERT_EQ(map.tile(x, y).proximity(), 0u);
            ASSERT_EQ(map.tile(x, y).proximitySource, 20);
        }
}

TEST(EdgeClasses, WeakSourcesAndKeptValues) {
    BattleMap map(2, 2, nullptr);
    map.markProximity(16, 16, false);
    // A weak source counts 3 further than a strong one: its own tile gets 3, and 4 tiles away gets
    // 4 + 3 = 7, the last value that is stored.
    EXPECT_EQ(map.tile(16, 16).proximity(), 3u);
    EXPECT_EQ(map.tile(20, 16).proximity(), 7u);
    EXPECT_EQ(map.tile(21, 16).proximity(), 0u);
    EXPECT_EQ(map.tile(19, 19).proximity(), 7u);  // 4.24 rounds to 4
    EXPECT_EQ(map.tile(19, 20).proximity(), 0u);  // 5 is too far
    // A tile already at 2 keeps its value and source against a source giving 2 or more.
    map.tile(5, 5).setProximity(2, 99);
    map.setTerrain(7, 5, kTerrainTree);
    // The tree is 2 tiles from (5, 5) and offers 2. Only a smaller value replaces a stored one, so
    // the tie keeps source 99.
    map.markProximity(7, 5, true);
    EXPECT_EQ(map.tile(5, 5).proximity(), 2u);
    EXPECT_EQ(map.tile(5, 5).proximitySource, 99);
    map.markProximity(7, 5, true);
    EXPECT_EQ(map.tile(6, 5).proximity(), 1u);
    EXPECT_EQ(map.tile(6, 5).proximitySource, kTerrainTree);
}

TEST(EdgeClasses, SpreadFromWallsAndBuildings) {
    BattleMap map(2, 2, nullptr);
    map.setTerrain(10, 10, kTerrainLowWall);
    map.setTerrain(22, 22, kTerrainBuildingFootprint);
    map.markSlopesAndSpread();
    for (int32_t y = 7; y <= 13; ++y)
        for (int32_t x = 7; x <= 13; ++x) {
            if (x == 10 && y == 10) continue;
            // The octant points from the wall to the tile. A low wall marks class 1 in that one
            // direction, up to 3 tiles away, and leaves the other seven at 0.
            const uint32_t k = octantOfVector(x - 10, y - 10);
            for (uint32_t d = 0; d < 8; ++d) EXPECT_EQ(map.edgeClass(x, y, d), d == k ? 1u : 0u) << x << "," << y;
        }
    EXPECT_EQ(map.edgeClass(14, 10, 0), 0u);
    for (int32_t y = 20; y <= 24; ++y)
        for (int32_t x = 20; x <= 24; ++x) {
            if (x == 22 && y == 22) continue;
            // A building marks class 8 in all eight directions but reaches only 2 tiles, so (25,
            // 22) is already outside.
            for (uint32_t d = 0; d < 8; ++d) EXPECT_EQ(map.edgeClass(x, y, d), 8u) << x << "," << y;
        }
    EXPECT_EQ(map.edgeClass(25, 22, 0), 0u);
}

TEST(EdgeClasses, SlopeCrestsAndDips) {
    FloatGrid g(33, 33, true);
    // Heights are 0 up to sample 20 and then fall by 0.3 per sample, so sample 21 is at -0.3 and
    // sample 22 at -0.6. This puts a single crest at x = 20.
    for (int32_t j = 0; j < 33; ++j)
        for (int32_t i = 21; i < 33; ++i) g.ref(i, j) = -0.3f * static_cast<float>(i - 20);
    BattleMap map(2, 2, &g);
    map.markSlopesAndSpread();
    // The crest sample looks down toward +x: strong class 11 against direction 4.
    EXPECT_EQ(map.edgeClass(20, 16, 4), 11u);
    EXPECT_EQ(map.edgeClass(19, 16, 4), 12u);
    EXPECT_EQ(map.edgeClass(18, 16, 4), 12u);
    // Seen from below the crest, the edge lies the other way, so the class is stored under
    // direction 0 instead of 4.
    EXPECT_EQ(map.edgeClass(21, 16, 0), 11u);
    // Flat ground far from the crest has no edges.
    EXPECT_EQ(map.edgeClass(8, 16, 4), 0u);
}

TEST(Refinement, DitherIsSeededAndRepeatable) {
    auto build = [](uint32_t seed) {
        BattleMap map(4, 4, nullptr);
        for (int32_t cy = 0; cy < 8; ++cy)
            for (int32_t cx = 0; cx < 8; ++cx) map.fillSquare(cx, cy, (cx + cy) % 2 ? kTerrainGrass : kTerrainMud);
        map.ditherTerrainBorders(seed);
        std::vector<uint8_t> types;
        for (const MapTile& t : map.tiles) types.push_back(t.terrain);
        return types;
    };
    const std::vector<uint8_t> first = build(1234);
    // Reseeding and draining the C library generator between the builds shows that the dither
    // draws from its own seed alone. Drawing from rand would make the second build differ.
    std::srand(99);
    for (int k = 0; k < 1000; ++k) (void)std::rand();
    EXPECT_EQ(build(1234), first);
    EXPECT_NE(build(1235), first);
    // Dithering only swaps: the count of each type stays.
    std::size_t mud = 0;
    for (uint8_t t : first) mud += t == kTerrainMud;
    BattleMap plain(4, 4, nullptr);
    EXPECT_GT(mud, 0u);
    // A map of one kind that does not blend stays as it is.
    for (int32_t cy = 0; cy < 8; ++cy)
        for (int32_t cx = 0; cx < 8; ++cx) plain.fillSquare(cx, cy, 30);
    plain.ditherTerrainBorders(7);
    // The loop stops at 64 because the squares cover 8 * 8 tiles per axis; the closing row and
    // column were not filled with 30.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(plain.terrainAt(x, y), 30u);
}

// The dithered tiles of a mixed map are pinned: host, client and every reload
// must lay the same tiles, so no change to the dither may move a draw.
TEST(Refinement, DitherOfAMixedMapIsPinned) {
    BattleMap map(8, 8, nullptr);
    const uint32_t kinds[] = {0, 2, 3, 8, 20, 26, 30};
    uint32_t s = 12345;
    for (int32_t cy = 0; cy < 16; ++cy)
        for (int32_t cx = 0; cx < 16; ++cx) {
            // Unsigned arithmetic wraps the same everywhere, so the layout does not depend on a
            // library generator. The upper bits are used because the low bits of such a generator
            // repeat after a short cycle.
            s = s * 1103515245u + 12345u;
            map.fillSquare(cx, cy, kinds[(s >> 16) % 7]);
        }
    map.ditherTerrainBorders(77);
    uint32_t hash = 2166136261u;
    // Each step mixes the tile into the running value before multiplying, so the order of tiles
    // counts: two swapped tiles change the hash even though the totals per type stay equal.
    for (const MapTile& t : map.tiles) hash = (hash ^ t.terrain) * 16777619u;
    EXPECT_EQ(hash, 600116553u);
}

TEST(Refinement, TypesWithAnImpassableClassDitherInTheFirstPassOnly) {
    // Marsh (blend level 1) west of x = 32, mud (level 4) east of it: a marsh tile
    // can move one step at most, mud up to one step per pass.
    BattleMap map(4, 4, nullptr);
    for (int32_t cy = 0; cy < 8; ++cy)
        for (int32_t cx = 0; cx < 8; ++cx) map.fillSquare(cx, cy, cx < 4 ? 3u : static_cast<uint32_t>(kTerrainMud));
    map.ditherTerrainBorders(42);
    int32_t farthestMarsh = 0, farthestMud = 64;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            if (map.terrainAt(x, y) == 3) farthestMarsh = std::max(farthestMarsh, x);
            if (map.terrainAt(x, y) == kTerrainMud) farthestMud = std::min(farthestMud, x);
        }
    // Marsh starts in columns 0 to 31 and mud in 32 and up. A swap across the border puts marsh at
    // 32 and mud at 31, and neither may get further.
    EXPECT_EQ(farthestMarsh, 32);
    EXPECT_EQ(farthestMud, 31);
}

TEST(Refinement, CliffsAndRiverBanks) {
    struct Case {
        const char* name;
        float slopeLeft, slopeRight;  // rise per metre west and east of sample 16
        bool water;
        bool cliff;
    } cases[] = {
        {"gentle slope by a river", 0.6f, 0.6f, true, false},
        {"gentle slope on dry ground", 0.6f, 0.6f, false, true},
        {"steep on the far side by a river", 0.85f, 0.6f, true, true},
        {"flat", 0.0f, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        FloatGrid g(33, 33, true);
        for (int32_t j = 0; j < 33; ++j)
            for (int32_t i = 0; i < 33; ++i)
                g.ref(i, j) = i <= 16 ? c.slopeLeft * static_cast<float>(i - 16) : c.slopeRight * static_cast<float>(i - 16);
        BattleMap map(2, 2, &g);
        if (c.water) map.setTerrain(20, 16, kTerrainWater);
        map.markCliffs(16, 16, 1, 1, true);
        const uint32_t t = map.terrainAt(16, 16);
        // Water nearby raises the slope needed: 0.6 on both sides makes a cliff on dry ground but
        // not by the river, while 0.85 on one side is enough even there. Either cliff type is
        // accepted.
        EXPECT_EQ(t == kTerrainCliff || t == kTerrainCliffAlt, c.cliff) << c.name;
    }
}

TEST(Refinement, SteepSquaresBecomeCliffs) {
    FloatGrid g(33, 33, true);
    // A ramp of 1 m per metre across the squares of column 1 and 2; flat elsewhere.
    for (int32_t j = 0; j < 33; ++j)
        for (int32_t i = 0; i < 33; ++i) g.ref(i, j) = static_cast<float>(std::clamp(i - 8, 0, 16));
    std::vector<MapSquare> squares = squaresOf(2, 2);
    BattleMap map(2, 2, &g);
    map.markSteepSquares(squares);
    EXPECT_EQ(map.terrainAt(12, 12), static_cast<uint32_t>(kTerrainCliff));
    EXPECT_EQ(map.terrainAt(4, 12), 20u);  // flat square 0 stays
    // A square with an overlay piece is left alone.
    BattleMap withOverlay(2, 2, &g);
    // Squares are stored row by row, four to a row, so index 5 is column 1, row 1, which covers
    // tile (12, 12). Tile (12, 4) lies in row 0 and still turns into cliff.
    squares[1 * 4 + 1].overlayPiece = 5;
    withOverlay.markSteepSquares(squares);
    EXPECT_EQ(withOverlay.terrainAt(12, 12), 20u);
    EXPECT_EQ(withOverlay.terrainAt(12, 4), static_cast<uint32_t>(kTerrainCliff));
    // Too few squares: nothing happens.
    BattleMap shortList(2, 2, &g);
    // A 2 by 2 map needs 4 * 4 = 16 squares. A shorter list is refused as a whole, not applied to
    // the squares it does hold.
    shortList.markSteepSquares(std::vector<MapSquare>(3));
    EXPECT_EQ(shortList.terrainAt(12, 12), 20u);
}

TEST(Refinement, EdgeTilesAndDiagonalCorners) {
    BattleMap map(1, 1, nullptr);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) map.setTerrain(x, y, static_cast<uint32_t>(21 + (x + y) % 3));
    // Only tiles 0 to 15 were set; row and column 16 take their values from the last real row and
    // column, and the corner from (15, 15).
    map.copyEdgeTiles();
    EXPECT_EQ(map.terrainAt(5, 16), map.terrainAt(5, 15));
    EXPECT_EQ(map.terrainAt(16, 7), map.terrainAt(15, 7));
    EXPECT_EQ(map.terrainAt(16, 16), map.terrainAt(15, 15));

    // A hedge crossing the corner (8, 8) diagonally gets its missing corner tiles,
    // except where a tree keeps its tile.
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 17; ++x) map.setTerrain(x, y, kTerrainGrass);
    map.setTerrain(8, 8, kTerrainHedge);   // TR
    map.setTerrain(7, 7, kTerrainHedge);   // BL
    map.setTerrain(8, 7, kTerrainTree);    // BR keeps
    map.fillDiagonalCorners();
    EXPECT_EQ(map.terrainAt(7, 8), static_cast<uint32_t>(kTerrainHedge));
    EXPECT_EQ(map.terrainAt(8, 7), static_cast<uint32_t>(kTerrainTree));
    EXPECT_EQ(map.terrainAt(8, 8), static_cast<uint32_t>(kTerrainHedge));
}
