// Building a battle map from a scenario's squares and records: the overlay piece
// catalogue, snow, the squares' and pieces' tiles, decals and obstacle pieces,
// smoothing, zones, and maps built from map blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/build/map_block_loader.h"
#include "map/build/overlay_catalogue.h"
#include "map/terrain/terrain_types.h"
#include "support/village_map.h"

#include "map/camera_fixture.h"
#include "map/square_grid.h"

namespace {

// Piece rows the tests use.
constexpr uint32_t kDirtRoadA = 1;
constexpr uint32_t kPavedRoad1A = 19;
constexpr uint32_t kFootPathA = 37;
constexpr uint32_t kSnowPathA = 46;
constexpr uint32_t kHighwayA = 73;
constexpr uint32_t kStoneWallStraight = 83;

// A map of n x n squares of one kind.
MapBuildInput inputOf(int32_t n, uint32_t kind) {
    MapBuildInput in;
    in.blocksX = in.blocksY = n / 2;
    in.squares = squaresOfKind(n / 2, n / 2, kind);
    return in;
}

MapSquare& squareAt(MapBuildInput& in, int32_t x, int32_t y) { return squareAt(in.squares, in.blocksX, x, y); }

}  // namespace

TEST(OverlayPieces, CatalogueRowsAndNames) {
    const auto& t = overlayPieceTable();
    struct Case {
        uint32_t row;
        const char* decal;
        uint32_t texture;
        uint8_t barrier;
    };
    for (const Case& c : {Case{kDirtRoadA, "dirt road 1a", 9, 0}, Case{kPavedRoad1A, "paved road 1a", 88, 0},
                          Case{27, "paved road 1i", 88, 0}, Case{64, "stream a", 88, 0}, Case{67, "stream l", 88, 0},
                          Case{82, "highway 3j", 88, 0}, Case{kStoneWallStraight, "stone wall orthogonal", 88, 1},
                          Case{148, "hedge diagonal gate", 88, 1}, Case{234, "low rubble diagonal gate", 88, 1},
                          Case{222, "stone wall orthogonal t", 88, 0}}) {
        SCOPED_TRACE(c.row);
        const OverlayPiece* p = overlayPieceAt(c.row);
        ASSERT_NE(p, nullptr);
        char name[40];
        overlayDecalName(*p, name);
        EXPECT_STREQ(name, c.decal);
        EXPECT_EQ(p->groundTexture, c.texture);
        EXPECT_EQ(p->isBarrier, c.barrier);
    }
    // No piece: row 0, the two empty railroad rows and rows past the table.
    for (uint32_t row : {0u, 58u, 61u, 235u, 999u}) EXPECT_EQ(overlayPieceAt(row), nullptr) << row;
    EXPECT_EQ(t[58].tileTerrain[3][3], kOverlayKeepsTile);
    // A paved road lays its surface (96) at its centre and leaves the far corners alone.
    EXPECT_EQ(t[kPavedRoad1A].tileTerrain[4][3], 96);
    EXPECT_EQ(t[kPavedRoad1A].tileTerrain[0][0], kOverlayKeepsTile);
    EXPECT_EQ(t[kDirtRoadA].tileTerrain[4][1], 6);  // the dirt road's edge
}

TEST(OverlayPieces, EveryBarrierSplitsItsSquareBetweenItsTwoReferenceTiles) {
    MapSquare plain;
    for (uint32_t row = 83; row < kOverlayPieceRows; ++row) {
        if (row >= 215 && row <= 223) continue;
        SCOPED_TRACE(row);
        const OverlayPiece& p = overlayPieceTable()[row];
        ASSERT_EQ(p.splits, 1);
        ASSERT_NE(p.obstacleType, 0u);
        int32_t ma = 0, mb = 0, aa = 0, ab = 0;
        transformSquareCoords(plain, 8, std::abs(p.cellRefX), p.cellRefY, SquareTransform::FromPiece, ma, mb);
        transformSquareCoords(plain, 8, std::abs(p.altRefX), p.altRefY, SquareTransform::FromPiece, aa, ab);
        // The references, read as the cells read them, land on either side.
        int32_t pa = 0, pb = 0;
        transformSquareCoords(plain, 8, aa, ab, SquareTransform::ToPiece, pa, pb);
        EXPECT_EQ(p.altMask[pb][pa], 1);
        EXPECT_EQ(p.tileTerrain[pb][pa], kOverlayKeepsTile);
        transformSquareCoords(plain, 8, ma, mb, SquareTransform::ToPiece, pa, pb);
        EXPECT_EQ(p.altMask[pb][pa], 0);
        EXPECT_NE(p.subCells[1][1].shape, 0u);
    }
    // Straight walls: three pieces of shape 1 along the middle row; the "t" pieces
    // block their alternate cell, the "x" pieces both.
    const OverlayPiece& wall = overlayPieceTable()[kStoneWallStraight];
    for (int a = 0; a < 3; ++a) EXPECT_EQ(wall.subCells[1][a].shape, 1u);
    EXPECT_EQ(wall.subCells[0][1].shape, 0u);
    EXPECT_LT(overlayPieceTable()[kStoneWallStraight + 5].altRefX, 0);
    EXPECT_GE(overlayPieceTable()[kStoneWallStraight + 5].cellRefX, 0);
    EXPECT_LT(overlayPieceTable()[kStoneWallStraight + 7].cellRefX, 0);
}

TEST(OverlayPieces, SquareTransformsTurnAndMirror) {
    MapSquare q;
    int32_t a = 0, b = 0;
    // To the piece, the south-west tile is the piece's bottom-left (row 7).
    transformSquareCoords(q, 8, 0, 0, SquareTransform::ToPiece, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 7);
    q.rotation = 1;
    transformSquareCoords(q, 8, 0, 0, SquareTransform::ToPiece, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    q.mirrored = 1;
    transformSquareCoords(q, 8, 0, 0, SquareTransform::ToPiece, a, b);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 0);
    // From the piece the reference tile is mirrored first, then turned.
    transformSquareCoords(q, 8, 1, 2, SquareTransform::FromPiece, a, b);
    EXPECT_EQ(a, 5);  // (6, 2) turned a quarter: (7 - 2, 6)
    EXPECT_EQ(b, 6);
}

TEST(OverlayPieces, KindsShownByGroundCover) {
    EXPECT_TRUE(overlayKindShown(0, 1));   // dirt road under light snow
    EXPECT_FALSE(overlayKindShown(0, 2));
    EXPECT_TRUE(overlayKindShown(4, 2));   // highway
    EXPECT_FALSE(overlayKindShown(10, 0));  // snow path without snow
    EXPECT_TRUE(overlayKindShown(17, 0));   // foot path only without snow
    EXPECT_FALSE(overlayKindShown(17, 1));
    EXPECT_FALSE(overlayKindShown(22, 0));
}

TEST(MapBuild, AScenarioWithoutSquaresIsCoveredByOneDefaultKind) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        MapBuildInput in;
        in.blocksX = 2;
        in.blocksY = 3;
        MapBuildConditions c;
        c.mapSeed = seed;
        BattleMap map(std::move(in), c);
        ASSERT_EQ(map.squares.size(), 24u);
        const uint32_t kind = map.squares[0].kind;
        EXPECT_TRUE(kind == 9 || kind == 13 || kind == 0 || kind == 4) << kind;
        for (const MapSquare& q : map.squares) EXPECT_EQ(q.kind, kind);
        EXPECT_EQ(map.squares[23].x, 3);
        EXPECT_EQ(map.squares[23].y, 5);
    }
}

TEST(MapBuild, SnowRemovesPiecesItCoversAndTurnsKinds) {
    MapBuildInput in = inputOf(4, 0);  // "dirt"
    squareAt(in, 0, 0).overlayPiece = kDirtRoadA;
    squareAt(in, 1, 0).overlayPiece = kHighwayA;
    squareAt(in, 2, 0).overlayPiece = kFootPathA;
    squareAt(in, 3, 0).overlayPiece = kSnowPathA;
    squareAt(in, 0, 1).kind = 22;  // water never snows over
    squareAt(in, 1, 1).kind = 17;  // forest floor: threshold 2
    MapBuildConditions c;
    c.groundCoverClass = 2;
    BattleMap map(std::move(in), c);
    auto at = [&](int32_t x, int32_t y) -> const MapSquare& { return map.squares[std::size_t(y * 4 + x)]; };
    EXPECT_EQ(at(0, 0).overlayPiece, 0u);  // "dirt road 1" gone
    EXPECT_EQ(at(0, 0).kind, 35u);         // dirt under a snowed road: "dirt snow" of row 35
    EXPECT_EQ(at(1, 0).overlayPiece, kHighwayA);
    EXPECT_EQ(at(1, 0).kind, 31u);  // dirt under a road that stays
    EXPECT_EQ(at(2, 0).overlayPiece, 0u);
    EXPECT_EQ(at(2, 0).kind, 35u);  // the foot path was road-like ground too
    EXPECT_EQ(at(3, 0).overlayPiece, kSnowPathA);
    EXPECT_EQ(at(0, 1).kind, 22u);
    EXPECT_EQ(at(1, 1).kind, 31u);
    EXPECT_EQ(map.squareClutter[4 + 1], terrainTypeTable[75].clutterProfile);
    EXPECT_EQ(map.squareClutter[4], 0u);
    // The snowed road's tiles are plain snow; the highway's centre is its surface.
    EXPECT_EQ(map.terrainAt(3, 3), 99u);
    EXPECT_EQ(map.terrainAt(8 + 3, 3), 46u);
}

TEST(MapBuild, WithoutSnowFootPathsStayAndSnowPathsGo) {
    MapBuildInput in = inputOf(2, 8);
    squareAt(in, 0, 0).overlayPiece = kFootPathA;
    squareAt(in, 1, 0).overlayPiece = kSnowPathA;
    BattleMap map(std::move(in), MapBuildConditions{});
    EXPECT_EQ(map.squares[0].overlayPiece, kFootPathA);
    EXPECT_EQ(map.squares[1].overlayPiece, 0u);
    EXPECT_EQ(map.squares[1].kind, 8u);
    EXPECT_EQ(map.terrainAt(3, 4), 5u);   // the path's centre line
    EXPECT_EQ(map.terrainAt(0, 4), 26u);  // grass beside it
    // The path's texture ("ground dirt road") is a layer of its own, painted in
    // full on the path's centre and not at all beside it.
    const int32_t layer = map.groundLayerOf(9);
    ASSERT_GE(layer, 1);
    EXPECT_EQ(map.layerWeight(layer, 3, 4), 255);
    EXPECT_EQ(map.layerWeight(layer, 0, 4), 0);
}

TEST(MapBuild, PavedRoadsGetDecalsAndDirtRoadsNone) {
    MapBuildInput in = inputOf(4, 8);
    squareAt(in, 1, 1).overlayPiece = kPavedRoad1A;
    squareAt(in, 1, 1).rotation = 1;
    squareAt(in, 1, 1).mirrored = 1;
    squareAt(in, 2, 2).overlayPiece = kDirtRoadA;
    squareAt(in, 3, 3).overlayPiece = 58;  // an empty row: no piece at all
    BattleMap map(std::move(in), MapBuildConditions{});
    uint32_t decals = 0;
    for (const TerrainPatchRecord& r : map.patchRecords)
        for (const TerrainDecal& d : r.decals) {
            ++decals;
            EXPECT_EQ(d.textureName, "paved road 1a");
            EXPECT_EQ(d.texRect[0], 1.0f);  // mirrored
            EXPECT_EQ(d.texRect[2], 0.0f);
            EXPECT_EQ(d.textureMode, 0);
            EXPECT_EQ(d.meshFlag, 0);
            // Centred on the square, 8 m across, turned with it.
            EXPECT_NEAR(0.5f * (d.bounds.minX + d.bounds.maxX), 11.5f, 1e-3f);
            EXPECT_NEAR(d.bounds.maxX - d.bounds.minX, 8.0f, 1e-3f);
            EXPECT_NEAR(d.box.axis(1).x, -1.0f, 1e-5f);
        }
    EXPECT_EQ(decals, 1u);  // the 16 m block holding square (1, 1)
    EXPECT_EQ(map.terrainAt(8 + 3, 8 + 4), 96u);
    EXPECT_EQ(map.terrainAt(16 + 3, 16 + 4), 5u);
    EXPECT_EQ(map.terrainAt(24 + 3, 24 + 4), 26u);
}

TEST(MapBuild, WallsLayObstaclePiecesTurnedWithTheirSquare) {
    for (uint8_t rotation : {0, 1}) {
        SCOPED_TRACE(int(rotation));
        MapBuildInput in = inputOf(2, 8);
        squareAt(in, 0, 0).overlayPiece = kStoneWallStraight;
        squareAt(in, 0, 0).rotation = rotation;
        squareAt(in, 1, 1).overlayPiece = kHighwayA;  // no obstacle type
        BattleMap map(std::move(in), MapBuildConditions{});
        ASSERT_EQ(map.obstacles.size(), 3u);
        for (const auto& o : map.obstacles) {
            EXPECT_EQ(o->kind, 1u);
            EXPECT_EQ(o->shape, 1u);
            // A straight piece may face either way along its line.
            EXPECT_EQ(o->rotation % 2u, rotation);
            // Along the middle row, or the middle column once turned.
            if (rotation == 0) {
                EXPECT_EQ(o->row, 1);
                EXPECT_NEAR(o->position.y, 3.5f, 1e-4f);
            } else {
                EXPECT_EQ(o->column, 1);
                EXPECT_NEAR(o->position.x, 3.5f, 1e-4f);
            }
        }
        // The middle piece is linked to both ends.
        EXPECT_FALSE(map.obstacleQuadtree.empty());
        uint32_t linked = 0;
        for (const auto& o : map.obstacles)
            for (LinearObstacle* n : o->neighbours) linked += n != nullptr ? 1u : 0u;
        EXPECT_EQ(linked, 4u);
        // The wall parts its square into two linked cells: the main cell north of
        // it (turned: west), the alternate cell on the other side.
        ASSERT_EQ(map.cellGrid.size(), 5u);
        const MapCell& main = map.cellGrid[0];
        ASSERT_EQ(main.alternate, 4);
        EXPECT_EQ(map.cellGrid.cellAtTile(rotation == 0 ? 3 : 1, rotation == 0 ? 6 : 3).number, 0u);
        EXPECT_EQ(map.cellGrid.cellAtTile(rotation == 0 ? 3 : 6, rotation == 0 ? 1 : 3).number, 4u);
        EXPECT_GT(main.linkCount(), 0);
        // The wall's footprint: low wall tiles across the square.
        if (rotation == 0) {
            EXPECT_EQ(map.terrainAt(0, 3), uint32_t(kTerrainLowWall));
            EXPECT_EQ(map.terrainAt(7, 4), uint32_t(kTerrainLowWall));
            EXPECT_EQ(map.terrainAt(3, 6), 26u);
        } else {
            EXPECT_EQ(map.terrainAt(3, 0), uint32_t(kTerrainLowWall));
            EXPECT_EQ(map.terrainAt(4, 7), uint32_t(kTerrainLowWall));
        }
    }
}

TEST(MapBuild, SmoothingNeverRaisesGroundNearWaterButEvensRoads) {
    MapBuildInput in = inputOf(4, 8);
    in.elevation.heights = std::make_unique<FloatGrid>(33, 33, true);
    for (int32_t y = 0; y < 33; ++y)
        for (int32_t x = 0; x < 33; ++x) in.elevation.heights->ref(x, y) = ((x + y) % 2) ? 11.0f : 10.0f;
    for (int32_t x = 0; x < 4; ++x) squareAt(in, x, 0).kind = 22;  // water along the south
    for (int32_t y = 0; y < 4; ++y) squareAt(in, 3, y).kind = 26;  // pavement along the east
    FloatGrid before;
    before.assign(*in.elevation.heights);
    BattleMap map(std::move(in), MapBuildConditions{});
    for (int32_t y = 1; y < 12; ++y)
        for (int32_t x = 1; x < 20; ++x) EXPECT_LE(map.heights.at(x, y), before.at(x, y) + 1e-5f) << x << "," << y;
    // Inside the pavement the rough ground is evened out toward 10.5 m, some samples raised.
    EXPECT_NEAR(map.heights.at(28, 24), 10.5f, 0.05f);
    EXPECT_GT(map.heights.at(28, 24) + map.heights.at(27, 24), 20.9f);
    EXPECT_GT(map.heights.at(28, 24), before.at(28, 24));
    // Away from both the ground keeps its heights.
    EXPECT_EQ(map.heights.at(8, 24), before.at(8, 24));
}

TEST(MapBuild, ZonesFoldIntoOneZonePerSideUnlessPreviewed) {
    for (bool merge : {true, false}) {
        SCOPED_TRACE(merge);
        MapBuildInput in = inputOf(4, 8);
        squareAt(in, 0, 0).zoneKey = 1;
        squareAt(in, 1, 0).zoneKey = 2;
        squareAt(in, 2, 0).zoneKey = 3;
        squareAt(in, 3, 3).zoneKey = 5;
        MapBuildConditions c;
        c.mergeZones = merge;
        BattleMap map(std::move(in), c);
        if (merge) {
            ASSERT_NE(map.zoneCells(1), nullptr);
            EXPECT_EQ(map.zoneCells(1)->size(), 3u);
            EXPECT_EQ(map.zoneCells(2), nullptr);
            ASSERT_NE(map.zoneCells(4), nullptr);
            EXPECT_EQ(map.zoneCells(4)->count({3, 3}), 1u);
            EXPECT_EQ(map.zoneCells(5), nullptr);
        } else {
            ASSERT_NE(map.zoneCells(2), nullptr);
            EXPECT_EQ(map.zoneCells(2)->count({1, 0}), 1u);
            EXPECT_EQ(map.zoneCells(5)->size(), 1u);
        }
    }
    // The scenario's side swap trades the two sides' zones.
    MapBuildInput in = inputOf(2, 8);
    squareAt(in, 0, 0).zoneKey = 1;
    squareAt(in, 1, 1).zoneKey = 6;
    MapBuildConditions c;
    c.swapSides = true;
    BattleMap map(std::move(in), c);
    EXPECT_EQ(map.zoneCells(1)->count({1, 1}), 1u);
    EXPECT_EQ(map.zoneCells(4)->count({0, 0}), 1u);
}

TEST(MapBuild, ABlockOfOddWidthBuildsAnEvenMapWithItsRecordsShifted) {
    MapBlock b;
    b.x = 100;
    b.y = 40;
    b.width = 15;
    b.height = 16;
    b.squares.resize(15 * 16);
    for (MapSquare& q : b.squares) q.kind = 8;
    MapRandom rng(1);
    b.buildings.emplace_back(210, 90, 0, false, 1, 1, rng);
    b.squares[3 * 15 + 4].overlayPiece = kStoneWallStraight;
    ElevationGrid grid;
    MemoryStream s(1 << 16);
    writeMapBlock(s, b, grid);
    s.seek(0, kSeekStart);

    MapBlockError error = MapBlockError::None;
    int32_t x0 = 0, y0 = 0;
    std::unique_ptr<BattleMap> map = readFromMapBlock(s, kMapDataVersion, MapBuildConditions{}, error, &x0, &y0);
    ASSERT_EQ(error, MapBlockError::None);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(x0, 100);
    EXPECT_EQ(y0, 40);
    EXPECT_EQ(map->blocksX, 8);
    EXPECT_EQ(map->blocksY, 8);
    EXPECT_EQ(map->mapWidth, 128.0f);
    // The building at (210, 90) in 4 m units stands at square (5, 5) of the window.
    EXPECT_GT(map->squares[5 * 16 + 5].buildingRefCount, 0u);
    EXPECT_EQ(map->squares[3 * 16 + 4].overlayPiece, kStoneWallStraight);
    EXPECT_EQ(map->obstacles.size(), 3u);
    EXPECT_NEAR(map->obstacles[0]->position.y, 27.5f, 1e-4f);
}

namespace {

// A 37 x 32-square window whose squares run through every kind, a fifth of them
// on their variant terrain, over rolling elevations: more ground textures than
// the terrain has layers. The map block fuzz target keeps it as a seed.
MapBlock manyGroundTexturesBlock(ElevationGrid& grid) {
    MapBlock b;
    b.x = 300;
    b.y = 200;
    b.width = 37;
    b.height = 32;
    b.squares.resize(size_t(b.width) * size_t(b.height));
    for (int32_t j = 0; j < b.height; ++j)
        for (int32_t i = 0; i < b.width; ++i) {
            MapSquare& q = b.squares[size_t(j) * size_t(b.width) + size_t(i)];
            q.kind = uint32_t(i * 7 + j * 3) % 48;
            q.variant = (i + j) % 5 == 0 ? 1 : 0;
            grid.setHeight(b.x + i, b.y + j, uint16_t(200 + (i * 13 + j * 29) % 60));
        }
    return b;
}

}  // namespace

TEST(MapBuild, AMapNeedingMoreGroundTexturesThanLayersDrawsEachWithALayerItHas) {
    auto grid = std::make_unique<ElevationGrid>();
    const MapBlock b = manyGroundTexturesBlock(*grid);
    MemoryStream s(1 << 16);
    writeMapBlock(s, b, *grid);
    EXPECT_EQ(s.size(), 10724u);
    s.seek(0, kSeekStart);

    MapBlockError error = MapBlockError::None;
    std::unique_ptr<BattleMap> map = readFromMapBlock(s, kMapDataVersion, MapBuildConditions{}, error);
    ASSERT_NE(map, nullptr);
    std::set<uint32_t> shown;
    for (int32_t y = 0; y < map->tileRows; ++y)
        for (int32_t x = 0; x < map->tileRowLength; ++x) shown.insert(groundTextureOfTerrain(map->terrainAt(x, y)));
    ASSERT_GT(shown.size(), size_t(Terrain::kMaxLayers)) << "the block must ask for more textures than layers";
    EXPECT_EQ(map->layerCount, Terrain::kMaxLayers);
    EXPECT_EQ(map->layerWeights.size(), size_t(Terrain::kMaxLayers - 1) * size_t(map->sampleCount));
    for (uint32_t row : shown) {
        const int32_t layer = map->groundLayerOf(row);
        EXPECT_GE(layer, 0) << row;
        EXPECT_LT(layer, map->layerCount) << row;
    }
}

namespace {

// A building standing on a rectangle of the ground (metres), with no storeys.
struct BoxBuilding : MapBuilding {
    float x0, y0, x1, y1;
    float base = -1.0f;
    bool ruined = false;
    BoxBuilding(float ax, float ay, float bx, float by) : x0(ax), y0(ay), x1(bx), y1(by) {}
    uint32_t firstCellNumber() const override { return 0; }
    uint32_t storeyCount() const override { return 0; }
    void storeyCellPosition(uint32_t, const Vec3*, Vec3& out) const override { out = mapPosition(); }
    float coverValue() const override { return 0.5f; }
    uint32_t listIndex() const override { return 0; }
    uint32_t storeyCellCount() const override { return 0; }
    void setFirstCellNumber(uint32_t) override {}
    Vec3 mapPosition() const override { return Vec3(0.5f * (x0 + x1), 0.5f * (y0 + y1), base); }
    Sphere boundingSphere() const override { return Sphere(mapPosition(), 8.0f); }
    void linkStoreyCells() override {}
    void linkAllWallOpenings() override {}
    void linkAdjacentBuilding(MapBuilding&) override {}
    void markSharedWalls() override {}
    bool isRubble() const override { return ruined; }
    bool containsPoint(float x, float y) const override { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    void groundTiles(std::vector<std::pair<int32_t, int32_t>>& out) const override {
        out.clear();
        for (int32_t y = int32_t(y0); y < int32_t(y1); ++y)
            for (int32_t x = int32_t(x0); x < int32_t(x1); ++x) out.push_back({x, y});
    }
    void setBaseHeight(float h) override { base = h; }
};

struct BuildingHost : MapHost {
    std::vector<BoxBuilding*> buildings;
    std::set<std::pair<int32_t, int32_t>> bridgeTiles;
    size_t recordsSeen = 0;
    void collectBridgeCells(std::set<std::pair<int32_t, int32_t>>& tiles) override { tiles = bridgeTiles; }
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    void createBuildings(const std::vector<BuildingMapRecord>& records, uint32_t) override {
        recordsSeen = records.size();
    }
    uint32_t buildingCount() const override { return uint32_t(buildings.size()); }
    MapBuilding* mapBuilding(uint32_t i) override { return i < buildings.size() ? buildings[i] : nullptr; }
};

}  // namespace

TEST(MapBuild, BuildingsLevelTheirGroundExceptWhereTwoOverlap) {
    BoxBuilding a(4, 4, 12, 12), b(10, 10, 18, 18), ruin(20, 2, 26, 8);
    ruin.ruined = true;
    BuildingHost host;
    host.buildings = {&a, &b, &ruin};
    setMapHost(&host);
    MapBuildInput in = inputOf(4, 8);
    in.buildings.resize(3);
    in.elevation.heights = std::make_unique<FloatGrid>(33, 33, true);
    for (int32_t y = 0; y < 33; ++y)
        for (int32_t x = 0; x < 33; ++x) in.elevation.heights->ref(x, y) = 10.0f + 0.25f * float(x);
    FloatGrid before;
    before.assign(*in.elevation.heights);
    BattleMap map(std::move(in), MapBuildConditions{});
    setMapHost(nullptr);
    EXPECT_EQ(host.recordsSeen, 3u);
    EXPECT_FLOAT_EQ(a.base, 11.0f);  // its lowest sample, x = 4
    EXPECT_FLOAT_EQ(b.base, 12.5f);
    EXPECT_FLOAT_EQ(map.heights.at(8, 8), 11.0f);
    EXPECT_FLOAT_EQ(map.heights.at(16, 16), 12.5f);
    // Inside both footprints: lowered by neither.
    EXPECT_FLOAT_EQ(map.heights.at(11, 11), before.at(11, 11));
    EXPECT_EQ(map.terrainAt(6, 6), uint32_t(kTerrainBuildingGround));
    EXPECT_EQ(map.terrainAt(14, 14), uint32_t(kTerrainBuildingGround));
    // Rubble is levelled but keeps its ground.
    EXPECT_FLOAT_EQ(ruin.base, 15.0f);
    EXPECT_EQ(map.terrainAt(22, 4), 26u);
}

namespace {

BuildingMapRecord footprintRecord(int32_t type, int32_t x, int32_t y, int32_t damageState) {
    BuildingMapRecord r;
    r.footprintType = type;
    r.x = x;
    r.y = y;
    r.damageState = damageState;
    return r;
}

}  // namespace

TEST(MapBuild, BuildingReferencesMarkFootprintAndRubbleTilesTheLastOneWinning) {
    constexpr uint32_t kIntact = kTerrainBuildingFootprint, kRubble = kTerrainRubbleGround;
    for (bool rubbleLast : {true, false}) {
        SCOPED_TRACE(rubbleLast);
        MapBuildInput in = inputOf(4, 8);
        // 8 m x 8 m footprints (two 4 m units a side), x and y in 4 m units.
        in.buildings.push_back(footprintRecord(1, 3, 3, 0));  // tiles 12..19 x 12..19
        in.buildings.push_back(footprintRecord(1, 1, 5, 4));  // rubble: tiles 4..11 x 20..27
        // Two overlapping in tiles 24..27 x 4..11, the later one deciding.
        const BuildingMapRecord overlapIntact = footprintRecord(1, 5, 1, 0), overlapRubble = footprintRecord(1, 6, 1, 4);
        in.buildings.push_back(rubbleLast ? overlapIntact : overlapRubble);
        in.buildings.push_back(rubbleLast ? overlapRubble : overlapIntact);
        squareAt(in, 1, 1).overlayPiece = kDirtRoadA;  // tiles 8..15 x 8..15, a quarter under the building
        squareAt(in, 0, 3).overlayPiece = kDirtRoadA;  // tiles 0..7 x 24..31, half of it over the rubble
        MapSquare road0 = squareAt(in, 0, 3);
        road0.x = 0;
        road0.y = 3;
        BattleMap map(std::move(in), MapBuildConditions{});
        EXPECT_EQ(map.squares[1 * 4 + 1].buildingRefCount, 1u);
        EXPECT_EQ(map.squares[1 * 4 + 1].buildingRefs[0], 14u);  // the high-x high-y quarter
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const uint32_t t = map.terrainAt(x, y);
                const bool intact = x >= 12 && x < 20 && y >= 12 && y < 20;
                const bool rubble = x >= 4 && x < 12 && y >= 20 && y < 28;
                const bool overlapped = x >= 20 && x < 32 && y >= 4 && y < 12;
                if (intact) {
                    EXPECT_EQ(t, kIntact) << x << "," << y;  // the road leaves the building alone
                } else if (rubble && (x >= 8 || y < 24)) {
                    EXPECT_EQ(t, kRubble) << x << "," << y;
                } else if (rubble) {
                    // Under the road the piece's tiles win over rubble ground.
                    const OverlayPiece& piece = *overlayPieceAt(kDirtRoadA);
                    int32_t pa = 0, pb = 0;
                    transformSquareCoords(road0, 8, x, y - 24, SquareTransform::ToPiece, pa, pb);
                    const uint32_t v = uint32_t(piece.tileTerrain[pb][pa]);
                    EXPECT_EQ(t, v == kOverlayKeepsTile ? kRubble : v) << x << "," << y;
                } else if (overlapped) {
                    const bool both = x >= 24 && x < 28;
                    const bool rubbleHere = both ? rubbleLast : x >= 28;
                    EXPECT_EQ(t, rubbleHere ? kRubble : kIntact) << x << "," << y;
                } else {
                    EXPECT_NE(t, kIntact) << x << "," << y;
                    EXPECT_NE(t, kRubble) << x << "," << y;
                }
            }
    }
}

TEST(MapBuild, RoadAndTrackSquaresHoldTheirPatchAtLevelTwoOrFiner) {
    MapBuildInput in = inputOf(8, 8);  // 4 x 4 patches
    struct Case {
        int32_t x, y;
        uint32_t piece;
        bool holds;
    };
    const Case cases[] = {
        {3, 0, kDirtRoadA, true},  // patch (1, 0)
        {0, 7, 82, true},          // the last highway piece: patch (0, 3)
        {5, 5, 215, true},         // the first track: patch (2, 2)
        {7, 2, 219, true},         // patch (3, 1)
        {1, 3, 220, false},        // a track piece past 219: patch (0, 1)
        {6, 7, kStoneWallStraight, false},  // patch (3, 3)
    };
    for (const Case& c : cases) squareAt(in, c.x, c.y).overlayPiece = c.piece;
    BattleMap map(std::move(in), MapBuildConditions{});
    int32_t held = 0;
    for (const TerrainPatch* p : map.patches) held += p->fixedMinLod == 2 ? 1 : 0;
    EXPECT_EQ(held, 4);
    for (const Case& c : cases) EXPECT_EQ(map.patchAt(c.x / 2, c.y / 2)->fixedMinLod, c.holds ? 2 : 0) << c.piece;

    // Flat ground needs no detail, yet the road's patch never draws coarser than
    // level 2 unless it is far enough to be one overview quad.
    TerrainPatch& road = *map.patchAt(1, 0);
    TerrainPatch& grass = *map.patchAt(0, 0);
    for (float d : {5.0f, 40.0f, 150.0f, 600.0f, 1500.0f}) {
        SCOPED_TRACE(d);
        CameraFixture cam(Vec3(16.0f, -d, 2.0f), Vec3(16.0f, 8.0f, 0.0f));
        road.updateVisibility(cam.camera);
        grass.updateVisibility(cam.camera);
        if (!road.overviewQuad) {
            EXPECT_GE(road.lod, 2);
        }
        if (d < 30.0f) {
            EXPECT_EQ(road.lod, 2);
            EXPECT_EQ(grass.lod, 0);
        }
    }
}

namespace {

// Ridges 0.1 m high along every other column of samples: every coarse level of
// detail misses them.
std::unique_ptr<FloatGrid> ridgedGround(int32_t samples) {
    auto g = std::make_unique<FloatGrid>(samples, samples, true);
    for (int32_t y = 0; y < samples; ++y)
        for (int32_t x = 0; x < samples; ++x) g->ref(x, y) = (x % 2) ? 10.1f : 10.0f;
    return g;
}

// Whether the patch's errors are those of its heights scaled by the factor.
bool errorsScaledBy(TerrainPatch& p, float factor) {
    float kept[4];
    std::memcpy(kept, p.lodError, sizeof kept);
    p.computeLodErrors(1.0f);
    bool same = true;
    for (int k = 0; k < 4; ++k) same = same && std::fabs(kept[k] - factor * p.lodError[k]) <= 1e-5f * (1.0f + kept[k]);
    std::memcpy(p.lodError, kept, sizeof kept);
    return same;
}

}  // namespace

TEST(MapBuild, WaterSquaresAndTheirNeighboursSharpenTheirPatches) {
    MapBuildInput in = inputOf(8, 8);  // 4 x 4 patches
    in.elevation.heights = ridgedGround(65);
    in.elevation.waterSquares = std::make_unique<SquareCoordSet>();
    in.elevation.waterSquares->insert({6, 6});  // (y, x), found by the elevation
    squareAt(in, 0, 3).kind = 22;                // water on the west edge
    BattleMap map(std::move(in), MapBuildConditions{});
    ASSERT_NE(map.waterSquares, nullptr);
    const SquareCoordSet expected = {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {6, 6}};
    EXPECT_EQ(*map.waterSquares, expected);
    const std::set<std::pair<int32_t, int32_t>> sharp = {{0, 1}, {0, 2}, {3, 3}};  // patches (bx, by)
    for (const auto& [bx, by] : sharp) ASSERT_GT(map.patchAt(bx, by)->lodError[0], 0.0f);  // the ridges show
    for (int32_t by = 0; by < 4; ++by)
        for (int32_t bx = 0; bx < 4; ++bx)
            EXPECT_TRUE(errorsScaledBy(*map.patchAt(bx, by), sharp.count({bx, by}) ? 12.0f : 1.0f)) << bx << "," << by;

    // Without the elevation's set there is nothing to collect or sharpen.
    MapBuildInput dry = inputOf(8, 8);
    dry.elevation.heights = ridgedGround(65);
    squareAt(dry, 0, 3).kind = 22;
    BattleMap plain(std::move(dry), MapBuildConditions{});
    EXPECT_EQ(plain.waterSquares, nullptr);
    EXPECT_TRUE(errorsScaledBy(*plain.patchAt(0, 1), 1.0f));
}

TEST(MapBuild, GroundUnderABridgeKeepsItsHeightsWhileTheRoadAroundItSmooths) {
    constexpr uint32_t kPavementKind = 26;
    const float offset = terrainTypeTable[squareKindTable[kPavementKind].terrainType].heightOffset;
    for (bool bridged : {true, false}) {
        SCOPED_TRACE(bridged);
        BuildingHost host;
        if (bridged)
            for (int32_t y = 12; y < 20; ++y)
                for (int32_t x = 24; x < 32; ++x) host.bridgeTiles.insert({x, y});
        setMapHost(&host);
        MapBuildInput in = inputOf(4, 8);
        in.elevation.heights = std::make_unique<FloatGrid>(33, 33, true);
        for (int32_t y = 0; y < 33; ++y)
            for (int32_t x = 0; x < 33; ++x) in.elevation.heights->ref(x, y) = ((x + y) % 2) ? 11.0f : 10.0f;
        for (int32_t y = 0; y < 4; ++y) squareAt(in, 3, y).kind = kPavementKind;  // a road along the east
        FloatGrid before;
        before.assign(*in.elevation.heights);
        BattleMap map(std::move(in), MapBuildConditions{});
        setMapHost(nullptr);
        for (int32_t y = 13; y < 19; ++y)
            for (int32_t x = 25; x < 31; ++x) {
                if (bridged) {
                    EXPECT_FLOAT_EQ(map.heights.at(x, y), before.at(x, y) + offset) << x << "," << y;
                } else {
                    EXPECT_NEAR(map.heights.at(x, y), 10.5f + offset, 0.05f) << x << "," << y;
                }
            }
        // Off the bridge the road is evened out either way.
        EXPECT_NEAR(map.heights.at(28, 25), 10.5f + offset, 0.05f);
        EXPECT_NEAR(map.heights.at(27, 6), 10.5f + offset, 0.05f);
    }
}

// The village as a battle builds it: its buildings' footprints, its roads'
// patches and its stream's water squares.
TEST(VillageMapBuild, BuildingTilesRoadPatchesAndSharpenedWater) {
    const auto& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
    if (bytes.empty()) GTEST_SKIP() << "the default data is not built";
    auto map = villagemap::buildMap(bytes);
    ASSERT_TRUE(map);
    uint32_t referenced = 0, footprintTiles = 0;
    std::set<std::pair<int32_t, int32_t>> roadPatches, waterPatches;
    for (const MapSquare& q : map->squares) {
        referenced += q.buildingRefCount > 0 ? 1u : 0u;
        for (uint32_t r = 0; r < q.buildingRefCount; ++r)
            for (int32_t b = 0; b < 8; ++b)
                for (int32_t a = 0; a < 8; ++a)
                    if (footprintPieceCovers(int32_t(q.buildingRefs[r]), a, b)) {
                        ++footprintTiles;
                        const uint32_t t = map->terrainAt(8 * q.x + a, 8 * q.y + b);
                        EXPECT_TRUE(t == kTerrainBuildingFootprint || t == kTerrainRubbleGround)
                            << t << " at " << 8 * q.x + a << "," << 8 * q.y + b;
                    }
        if ((q.overlayPiece >= 1 && q.overlayPiece <= 82) || (q.overlayPiece >= 215 && q.overlayPiece <= 219))
            roadPatches.insert({q.x / 2, q.y / 2});
    }
    EXPECT_GE(referenced, 8u);
    EXPECT_GE(footprintTiles, 8u * 64u);
    ASSERT_GT(roadPatches.size(), 50u);  // the paved road and the gravel lane
    for (int32_t by = 0; by < map->blocksY; ++by)
        for (int32_t bx = 0; bx < map->blocksX; ++bx)
            EXPECT_EQ(map->patchAt(bx, by)->fixedMinLod, roadPatches.count({bx, by}) ? 2 : 0) << bx << "," << by;
    ASSERT_NE(map->waterSquares, nullptr);
    for (const MapSquare& q : map->squares)
        if (terrainTypeTable[q.terrainType()].water != 0) {
            EXPECT_EQ(map->waterSquares->count({q.y, q.x}), 1u) << q.x << "," << q.y;
            EXPECT_EQ(map->waterSquares->count({q.y + 1, q.x}), q.y + 1 < map->cellRows ? 1u : 0u);
        }
    for (const auto& [y, x] : *map->waterSquares) waterPatches.insert({x / 2, y / 2});
    ASSERT_FALSE(waterPatches.empty());
    for (const auto& [bx, by] : waterPatches) EXPECT_TRUE(errorsScaledBy(*map->patchAt(bx, by), 12.0f)) << bx << "," << by;
}
