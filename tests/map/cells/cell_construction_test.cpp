/*
 * Builds small maps by hand and checks the cells that come out: numbering, alternate cells,
 * terrain, ground levels, reference tiles, links and building storeys, then how later edits change
 * them. A test usually lays terrain with layGrass, describes the squares with grassSquares, calls
 * buildSquareCells, and where links matter goes on to updateReferenceTiles and linkSquareCells in
 * that order. Host, Mine and the journals stand in for the game around the map. The host and the
 * journal are installed through global setters, so scope objects clear them again when a test
 * ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "core/time/game_timer.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/tiles/map_edits.h"
#include "map/sight/target_ref.h"
#include "map/terrain/terrain_types.h"
#include "map/square_grid.h"

namespace {

using TileSet = std::set<std::pair<int32_t, int32_t>>;

// Every link a -> b has its twin b -> a with the same cost bytes.
void expectSymmetricLinks(const MapCellGrid& g) {
    // A failed ASSERT leaves only this helper, so the calling test carries on with its next
    // statement. The neighbour number is checked against the grid size before it is used as an
    // index.
    for (const MapCell& c : g.cells)
        for (uint32_t i = 0; i < c.linkCount(); ++i) {
            const MapCellLink& l = c.links[i];
            ASSERT_LT(l.neighbour, g.size());
            const MapCell& n = g[l.neighbour];
            // findLink gives a position in the other cell's link list, or -1 if there is none, so
            // the result stays signed until it has been checked.
            const int32_t back = n.findLink(c.number);
            ASSERT_GE(back, 0) << c.number << " -> " << l.neighbour;
            EXPECT_EQ(n.links[uint32_t(back)].cost, l.cost) << c.number << " <-> " << l.neighbour;
        }
}

// A wall piece that splits its square: the alternate cell owns the northern
// three rows of the piece (piece rows 0..2).
OverlayCellShape splitPiece() {
    // The shape is in piece coordinates, 0 to 7 both ways. Mask rows count from the piece's north
    // edge, so row 0 lands on the top tile row of an unturned square.
    OverlayCellShape p;
    p.cellRefX = 3;
    p.cellRefY = 6;
    p.cellTerrain = kTerrainLowWall;
    p.splits = 1;
    p.altRefX = 2;
    p.altRefY = 1;
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 8; ++a) p.altMask[b][a] = 1;
    return p;
}

// The same split as splitPiece, but with negative reference columns. The sign marks the cell as
// blocked and the magnitude is still the column, so -3 means blocked with its reference in column
// 3. A column of 0 could not carry the mark.
OverlayCellShape blockedSplitPiece() {
    OverlayCellShape p = splitPiece();
    p.cellRefX = int8_t(-3);
    p.altRefX = int8_t(-2);
    return p;
}

// Piece lookup handed to buildSquareCells. The shapes are static because the caller receives
// pointers to them, and nullptr means the piece has no cell shape of its own.
const OverlayCellShape* testPieces(uint32_t piece) {
    static const OverlayCellShape split = splitPiece();
    static const OverlayCellShape blocked = blockedSplitPiece();
    if (piece == 83) return &split;
    if (piece == 90) return &blocked;
    return nullptr;
}

// squaresOfKind takes the map size in units of two squares, hence the halving: a 4 x 4 cell map
// passes 2 and 2. The list runs row by row, so squares[5] is square (1, 1) on that map.
std::vector<MapSquare> grassSquares(const BattleMap& map) {
    return squaresOfKind(map.cellsPerRow / 2, map.cellRows / 2, 8);
}

// Sets the tiles only. The square list from grassSquares is a separate input, so a test that wants
// unusual ground changes the tiles, the squares or both.
void layGrass(BattleMap& map) {
    for (int32_t cy = 0; cy < map.cellRows; ++cy)
        for (int32_t cx = 0; cx < map.cellsPerRow; ++cx) map.fillSquare(cx, cy, kTerrainGrass);
}

// A building that records which linking steps the map asks of it, and in what order. The log is
// shared by all buildings of a test, and calls must point to it before the map links anything,
// since the methods write through it unchecked.
struct TestBuilding : MapBuilding {
    uint32_t first = 0, levels = 3, index = 0;
    Vec3 at;
    std::vector<std::string>* calls = nullptr;
    uint32_t firstCellNumber() const override { return first; }
    uint32_t storeyCount() const override { return levels; }
    void storeyCellPosition(uint32_t s, const Vec3*, Vec3& out) const override {
        out = Vec3(at.x, at.y, 2.5f * float(s));
    }
    float coverValue() const override { return 0.8f; }
    uint32_t listIndex() const override { return index; }
    uint32_t storeyCellCount() const override { return levels; }
    // The map assigns the number while it adds storey cells. The tests read first afterwards to
    // learn where the building's cells begin.
    void setFirstCellNumber(uint32_t n) override { first = n; }
    Vec3 mapPosition() const override { return at; }
    Sphere boundingSphere() const override { return Sphere(at, 6.0f); }
    // Joins each storey to the one below. With first = 17 and three storeys it links 18 to 17 and
    // 19 to 18; a building of one storey makes no link but still logs the call.
    void linkStoreyCells() override {
        for (uint32_t k = 1; k < levels; ++k) currentMap->linkCellsOnFoot(first + k, first + k - 1, 1400);
        calls->push_back("stairs " + std::to_string(index));
    }
    void linkAllWallOpenings() override { calls->push_back("openings " + std::to_string(index)); }
    void linkAdjacentBuilding(MapBuilding& o) override {
        calls->push_back("adjacent " + std::to_string(index) + " " + std::to_string(o.listIndex()));
    }
    void markSharedWalls() override { calls->push_back("shared " + std::to_string(index)); }
    // An 8 m square around the position. Buildings at x = 20 and x = 28 in the same row cover 16
    // to 24 and 24 to 32, so they touch along x = 24.
    void footprintBounds(float& x0, float& y0, float& x1, float& y1) const override {
        x0 = at.x - 4.0f;
        y0 = at.y - 4.0f;
        x1 = at.x + 4.0f;
        y1 = at.y + 4.0f;
    }
    // The comparison is strict, so a point on the footprint's edge counts as outside.
    bool containsPoint(float x, float y) const override {
        return std::fabs(x - at.x) < 4.0f && std::fabs(y - at.y) < 4.0f;
    }
};

// Answers the map's questions about buildings and bridges from plain members that a test fills in.
// The buildings are borrowed pointers, so they must outlive every use of the map.
struct Host : MapHost {
    std::vector<TestBuilding*> buildings;
    TileSet bridgeTiles;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    uint32_t buildingCount() const override { return uint32_t(buildings.size()); }
    // Gives the same object as buildingAt, only through another interface, which is why a cell's
    // building can be compared with the test's own object. An index past the end gives nullptr.
    MapBuilding* mapBuilding(uint32_t i) override { return i < buildings.size() ? buildings[i] : nullptr; }
    const CellBuilding* buildingAt(uint32_t i) const override { return i < buildings.size() ? buildings[i] : nullptr; }
    void collectBridgeCells(TileSet& out) override { out = bridgeTiles; }
};

// Declare it after the host and before the map. Locals are destroyed in reverse order, so the map
// goes first while the host is still installed, and the global pointer is cleared before the host
// itself disappears.
struct HostScope {
    explicit HostScope(MapHost* h) { setMapHost(h); }
    ~HostScope() { setMapHost(nullptr); }
};

// An occupant that keeps the last cell number the map gave it, so a test can see that it was told
// about a move.
struct Mine : CellOccupant {
    Vec3 at;
    uint32_t cellNumber = 0;
    bool revealed() const override { return false; }
    uint32_t side() const override { return 0; }
    uint32_t state() const override { return 0; }
    Vec3 occupantPosition() const override { return at; }
    void setCellNumber(uint32_t n) override { cellNumber = n; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Square and alternate cells

TEST(CellConstruction, SquareCellsStandForTheirSquares) {
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    std::vector<MapSquare> squares = grassSquares(map);
    // On this map, four squares wide, number 5 is square (1, 1) and number 6 is square (2, 1),
    // since a cell's number is 4 * y + x.
    squares[5].overlayPiece = 83;
    squares[6].overlayPiece = 90;
    squares[6].rotation = 1;
    map.buildSquareCells(squares, testPieces);
    MapCellGrid& g = map.cellGrid;
    // 16 square cells, then the alternate cells in square order.
    ASSERT_EQ(g.size(), 18u);
    // Square cells keep the numbers 0 to 15 whatever pieces lie on them. Splits only append:
    // square 5 gets cell 16 and square 6 gets cell 17.
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(g[i].number, i);
        EXPECT_EQ(g[i].cellX, i % 4);
        EXPECT_EQ(g[i].cellY, i / 4);
    }
    // A square without a piece: reference (8x + 3, 8y + 3) and the square's terrain.
    EXPECT_EQ(g[0].refX, 3);
    EXPECT_EQ(g[0].refY, 3);
    EXPECT_EQ(g[0].terrain, squareKindTable[8].terrainType);
    EXPECT_EQ(g[0].alternate, -1);
    // The split square (1, 1): piece reference (3, 6), alternate (2, 1).
    EXPECT_EQ(g[5].refX, 8 + 3);
    EXPECT_EQ(g[5].refY, 8 + 6);
    EXPECT_EQ(g[5].terrain, uint32_t(kTerrainLowWall));
    EXPECT_EQ(g[5].alternate, 16);
    EXPECT_EQ(g[16].alternate, 5);
    EXPECT_EQ(g[16].number, 16u);
    EXPECT_EQ(g[16].refX, 8 + 2);
    EXPECT_EQ(g[16].refY, 8 + 1);
    EXPECT_EQ(g[16].terrain, g[5].terrain);
    EXPECT_EQ(g[5].blocked, 0);
    EXPECT_EQ(g[16].blocked, 0);
    // Piece rows 0..2 (north edge) are the square's tile rows 5..7.
    for (int32_t b = 0; b < 8; ++b)
        for (int32_t a = 0; a < 8; ++a) {
            EXPECT_EQ(map.tile(8 + a, 8 + b).alternateCell(), b >= 5) << a << "," << b;
            EXPECT_EQ(g.cellAtTile(8 + a, 8 + b).number, b >= 5 ? 16u : 5u);
        }
    // The turned, blocked piece at (2, 1): signs mark both cells blocked, and the
    // quarter turn moves the alternate tiles to the square's western columns.
    EXPECT_EQ(g[6].blocked, 1);
    EXPECT_EQ(g[17].blocked, 1);
    EXPECT_EQ(g[6].refX, 16 + 1);  // (3, 6) turned a quarter: (7 - 6, 3)
    EXPECT_EQ(g[6].refY, 8 + 3);
    uint32_t flagged = 0;
    for (int32_t b = 0; b < 8; ++b)
        for (int32_t a = 0; a < 8; ++a)
            if (map.tile(16 + a, 8 + b).alternateCell()) {
                ++flagged;
                EXPECT_LE(a, 2) << a << "," << b;
            }
    // A turn keeps the number of tiles: three mask rows of eight make 24. Together with a <= 2
    // above, this means that the three western columns are filled completely.
    EXPECT_EQ(flagged, 24u);
}

TEST(CellConstruction, SquareTransformTurnsAndMirrors) {
    MapSquare s;
    int32_t a = 0, b = 0;
    // From the piece: rotation 1 maps (a, b) to (7 - b, a); mirrored flips a first.
    s.rotation = 1;
    transformSquareCoords(s, 8, 3, 6, SquareTransform::FromPiece, a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    s.mirrored = 1;
    transformSquareCoords(s, 8, 3, 6, SquareTransform::FromPiece, a, b);
    // Mirroring comes first and makes (3, 6) into (4, 6); the turn then gives (7 - 6, 4) = (1, 4).
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 4);
    // To the piece: the square's row b is the piece's row 7 - b, mirrored at the end.
    s = MapSquare{};
    // At rotation 0 this direction flips the rows, while the other one leaves them alone, as the
    // reference (3, 6) landing on tile (11, 14) in the test above shows. The two are therefore not
    // inverses of each other.
    transformSquareCoords(s, 8, 2, 0, SquareTransform::ToPiece, a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 7);
    s.mirrored = 1;
    transformSquareCoords(s, 8, 2, 0, SquareTransform::ToPiece, a, b);
    // The row flip gives (2, 7) as before, then mirroring turns column 2 into 7 - 2 = 5.
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 7);
}

TEST(CellConstruction, StepSquaresGiveTheSquareCellMinimumCover) {
    BattleMap map(1, 1, nullptr);
    layGrass(map);
    std::vector<MapSquare> squares = grassSquares(map);
    squares[0].overlayPiece = 83;
    // These are square coordinates, not tiles: (1, 1) means cell 3 of this 2 x 2 grid. The entry
    // (7, 7) lies outside the grid and must do no harm.
    const TileSet steps{{0, 0}, {1, 1}, {7, 7}};
    map.buildSquareCells(squares, testPieces, &steps);
    EXPECT_EQ(map.cellGrid[0].minimumCover, 1);
    EXPECT_EQ(map.cellGrid[3].minimumCover, 1);
    EXPECT_EQ(map.cellGrid[1].minimumCover, 0);
    ASSERT_EQ(map.cellGrid.size(), 5u);
    EXPECT_EQ(map.cellGrid[4].minimumCover, 0);  // the alternate cell of square (0, 0)
}

TEST(CellConstruction, BuildingFlagTurnsCellsWithEnoughRubbleTiles) {
    BattleMap map(1, 1, nullptr);
    layGrass(map);
    // Thirty tiles are three full rows and six tiles of the fourth, about 47 % of the square.
    // Square 1 gets the same tiles below, so only the building flag tells the two apart.
    for (int32_t i = 0; i < 30; ++i) map.setTerrain(i % 8, i / 8, 15);
    std::vector<MapSquare> squares = grassSquares(map);
    squares[0].buildingRefCount = 1;
    squares[0].buildingRefFlags[0] = 1;
    squares[1].buildingRefCount = 2;  // references without the flag change nothing
    for (int32_t i = 0; i < 30; ++i) map.setTerrain(8 + i % 8, i / 8, 15);
    map.buildSquareCells(squares, testPieces);
    EXPECT_EQ(map.cellGrid[0].terrain, 15u);
    EXPECT_NE(map.cellGrid[1].terrain, 15u);
}

// ---------------------------------------------------------------------------
// Terrain re-evaluation and ground levels

TEST(CellConstruction, ReevaluationCountsOwnTilesAgainstTheThreshold) {
    struct Case {
        int32_t tiles;
        float threshold;
        bool changes;
    };
    // A cell changes when its count of matching tiles is at least threshold x 64. At 0.4 that is
    // 25.6, so 26 tiles are enough and 25 are not. A threshold of zero or less is met even by no
    // tiles at all, and 1.0 needs all 64.
    const Case cases[] = {{26, 0.4f, true}, {25, 0.4f, false}, {0, 0.0f, true}, {0, -1.0f, true}, {64, 1.0f, true},
                          {63, 1.0f, false}};
    for (const Case& c : cases) {
        BattleMap map(1, 1, nullptr);
        layGrass(map);
        for (int32_t i = 0; i < c.tiles; ++i) map.setTerrain(i % 8, i / 8, 15);
        MapCell& cell = map.cellGrid[0];
        // The grid has its square cells from the constructor on, so no squares are built here.
        // Setting the terrain by hand gives every case the same starting point.
        cell.terrain = kTerrainGrass;
        map.reevaluateCellTerrain(cell, 15, c.threshold);
        EXPECT_EQ(cell.terrain == 15u, c.changes) << c.tiles << " at " << c.threshold;
    }
}

TEST(CellConstruction, SplitCellsAreJudgedOnTheirOwnSide) {
    BattleMap map(1, 1, nullptr);
    layGrass(map);
    std::vector<MapSquare> squares = grassSquares(map);
    OverlayCellShape p;
    p.splits = 1;
    p.cellTerrain = kTerrainGrass;
    // Static, so that the lambda below can return its address without capturing anything. It is
    // assigned afresh on each run, before the mask rows are filled in.
    static OverlayCellShape tenTiles;
    tenTiles = p;
    for (int a = 0; a < 8; ++a) tenTiles.altMask[0][a] = 1;  // piece row 0 = square row 7
    tenTiles.altMask[1][0] = tenTiles.altMask[1][1] = 1;     // square row 6, columns 0 and 1
    squares[0].overlayPiece = 5;
    map.buildSquareCells(squares, [](uint32_t piece) -> const OverlayCellShape* {
        return piece == 5 ? &tenTiles : nullptr;
    });
    MapCell& square = map.cellGrid[0];
    MapCell& alt = map.cellGrid[4];
    ASSERT_EQ(alt.alternate, 0);
    // Four of the alternate cell's ten tiles become type 8 (4 >= 10 x 0.1).
    for (int32_t a = 0; a < 4; ++a) map.setTerrain(a, 7, 8);
    // The four changed tiles lie in row 7, which belongs to the alternate cell, so they do not
    // count here even though they are in the same square.
    map.reevaluateCellTerrain(square, 8, 0.1f);
    EXPECT_NE(square.terrain, 8u);  // 0 of its 54 tiles
    map.reevaluateCellTerrain(alt, 8, 0.1f);
    EXPECT_EQ(alt.terrain, 8u);
    // Six of the square cell's 54 tiles: 6 >= 5.4.
    for (int32_t a = 0; a < 6; ++a) map.setTerrain(a, 0, 8);
    map.reevaluateCellTerrain(square, 8, 0.1f);
    EXPECT_EQ(square.terrain, 8u);
}

TEST(CellConstruction, GroundLevelIsThe49thSmallestSample) {
    BattleMap map(1, 1, nullptr);
    // Heights 0..63 over square (1, 0), in shuffled order.
    for (int32_t b = 0; b < 8; ++b)
        for (int32_t a = 0; a < 8; ++a) map.setSampleHeight(8 + a, b, float((a * 8 + b) * 37 % 64));
    // The factor 37 is odd, so multiplying modulo 64 only reorders the numbers: each height from 0
    // to 63 occurs exactly once.
    map.computeCellGroundLevels();
    // With heights starting at 0, the 49th smallest is 48. Square (1, 0) is cell 1.
    EXPECT_EQ(map.cellGroundLevel[1], 48.0f);
}

// ---------------------------------------------------------------------------
// Reference tiles

TEST(CellConstruction, TileRatingsOrderTheTiles) {
    BattleMap map(1, 1, nullptr);
    layGrass(map);
    ASSERT_TRUE(terrainTypeTable[kTerrainGrass].openGround);
    EXPECT_EQ(tileRating(map.tile(3, 3), 1), 26);
    // A copy, so the map's own tile stays as it was. Each setProximity below replaces the distance
    // before it, and the rating climbs from 2 to 4 to 20 as the obstacle moves away, staying under
    // the 26 of clear ground.
    MapTile t = map.tile(3, 3);
    t.setProximity(1, kTerrainWater);
    EXPECT_EQ(tileRating(t, 1), 2);
    t.setProximity(2, kTerrainWater);
    EXPECT_EQ(tileRating(t, 1), 4);
    t.setProximity(5, kTerrainWater);
    EXPECT_EQ(tileRating(t, 1), 20);
    EXPECT_EQ(tileRating(t, 0), 26);  // on foot no obstacle is near
    MapTile water;
    water.terrain = kTerrainWater;
    EXPECT_EQ(tileRating(water, 1), -300);
    // Looks in the table for an obstacle class that stops movement class 1. Zero means that none
    // was found, and then the check below is skipped.
    uint32_t hard = 0;
    for (uint32_t k = 1; k < 8; ++k)
        if (obstacleClassTable[k].flags[1]) hard = k;
    if (hard != 0) {
        MapTile h = map.tile(3, 3);
        h.setObstacleClass(hard);
        EXPECT_EQ(tileRating(h, 1), -200);
    }
}

TEST(CellConstruction, ReferenceTileMovesOnlyWhenPoor) {
    BattleMap map(1, 1, nullptr);
    layGrass(map);
    map.buildSquareCells(grassSquares(map), nullptr);
    MapCell& c = map.cellGrid[0];
    map.updateReferenceTiles();
    EXPECT_EQ(c.refX, 3);
    EXPECT_EQ(c.refY, 3);
    // Next to an impassable tile: the best tile of the square wins, nearest the
    // centre (4, 4); of equal scores the smaller x, then the smaller y.
    map.tile(3, 3).setProximity(1, kTerrainWater);
    // With the centre tile spoiled as well, four good tiles are left at distance 1: (3, 4), (4,
    // 3), (4, 5) and (5, 4). The smallest x wins, which is (3, 4).
    map.tile(4, 4).setProximity(2, kTerrainWater);
    map.chooseReferenceTile(c);
    EXPECT_EQ(c.refX, 3);
    EXPECT_EQ(c.refY, 4);
    // Every tile unusable: the tile nearest the centre among the best rating.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) map.setTerrain(x, y, kTerrainWater);
    map.chooseReferenceTile(c);
    // All 64 tiles now share one rating, so only the distance decides, and the centre tile itself
    // has distance zero.
    EXPECT_EQ(c.refX, 4);
    EXPECT_EQ(c.refY, 4);
}

// ---------------------------------------------------------------------------
// Links

TEST(CellConstruction, SquareCellsLinkEveryNeighbourOnceAndBothWays) {
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    std::vector<MapSquare> squares = grassSquares(map);
    squares[5].overlayPiece = 83;
    map.buildSquareCells(squares, testPieces);
    map.updateReferenceTiles();
    map.linkSquareCells();
    const MapCellGrid& g = map.cellGrid;
    expectSymmetricLinks(g);
    // Open ground: a corner square cell reaches its three neighbours, an edge one five.
    EXPECT_EQ(g[0].linkCount(), 3u);
    // Cell 1 touches 0, 2, 4, 5 and 6. The split of square 5 adds nothing, because its alternate
    // cell 16 holds the northern rows and cell 1 lies to the south.
    EXPECT_EQ(g[1].linkCount(), 5u);
    // The split square's two cells are linked with each other.
    EXPECT_GE(g[5].findLink(16), 0);
    for (const MapCell& c : g.cells)
        for (uint32_t i = 0; i < c.linkCount(); ++i) EXPECT_NE(c.links[i].neighbour, c.number);
}

TEST(CellConstruction, OnFootLinksCloseEveryVehicleClass) {
    BattleMap map(1, 1, nullptr);
    layGrass(map);
    map.linkCellsOnFoot(0, 1, 1400);
    const MapCell& a = map.cellGrid[0];
    const MapCell& b = map.cellGrid[1];
    ASSERT_GE(a.findLink(1), 0);
    ASSERT_GE(b.findLink(0), 0);
    const MapCellLink& ab = a.links[uint32_t(a.findLink(1))];
    const MapCellLink& ba = b.links[uint32_t(b.findLink(0))];
    EXPECT_EQ(ab.cost[0], linkCostByte(1400, 0, 0.0f));
    // The literal pins the result as well. The line above would still pass if linkCostByte itself
    // changed, because both sides would change together.
    EXPECT_EQ(ab.cost[0], 26);
    for (uint32_t c = 1; c < 10; ++c) {
        // Entry 0 is the cost on foot; entries 1 to 9 are the vehicle classes, and 255 closes the
        // link to them.
        EXPECT_EQ(ab.cost[c], 255) << c;
        EXPECT_EQ(ba.cost[c], 255) << c;
    }
    EXPECT_EQ(ab.cost, ba.cost);
    // Cell numbers outside the grid and a cell with itself are ignored.
    map.linkCellsOnFoot(0, 999, 1400);
    map.linkCellsOnFoot(2, 2, 1400);
    EXPECT_EQ(map.cellGrid[0].linkCount(), 1u);
    EXPECT_EQ(map.cellGrid[2].linkCount(), 0u);
}

TEST(CellConstruction, RelinkingEditedCellsKeepsLinksSymmetric) {
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    map.buildSquareCells(grassSquares(map), nullptr);
    map.updateReferenceTiles();
    map.linkSquareCells();
    // A wall across square (1, 1) cuts it off from the north.
    for (int32_t x = 0; x < 32; ++x) map.setTerrain(x, 15, kTerrainTallWall);
    // The list takes cells from both sides of the wall, 5 and 6 to the south and 9 and 10 to the
    // north. The wall fills tile row 15, the top row of square row 1, so the link between 5 and 6
    // is not affected.
    map.relinkCells({5, 6, 9, 10}, true);
    expectSymmetricLinks(map.cellGrid);
    EXPECT_EQ(map.cellGrid[5].findLink(9), -1);
    EXPECT_GE(map.cellGrid[5].findLink(6), 0);
}

TEST(CellConstruction, QueuedRelinksWaitForTheTimerQueue) {
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    map.buildSquareCells(grassSquares(map), nullptr);
    map.updateReferenceTiles();
    // Without a battle's queue the relink happens at once.
    map.relinkCell(map.cellGrid[5], nullptr, true, true);
    EXPECT_GE(map.cellGrid[5].findLink(6), 0);
    {
        // From here the same relinkCell call is deferred, because a queue now exists. The inner
        // block limits the queue's life to this part of the test.
        TimerQueue queue;
        // Removes the links made by the immediate relink above; otherwise the check for link 6
        // would pass even if the queued job did nothing.
        map.cellGrid.unlinkAll(map.cellGrid[5]);
        map.relinkCell(map.cellGrid[5], nullptr, true, true);
        map.relinkCell(map.cellGrid[5], nullptr, true, true);  // one job per cell
        EXPECT_EQ(queue.queuedJobs(), 1u);
        EXPECT_EQ(map.cellGrid[5].linkCount(), 0u);
        // Runs what is already due without letting any time pass.
        queue.runFor(0);
        EXPECT_EQ(queue.queuedJobs(), 0u);
        EXPECT_GE(map.cellGrid[5].findLink(6), 0);
        expectSymmetricLinks(map.cellGrid);
    }
}

// ---------------------------------------------------------------------------
// Cell edits

TEST(CellConstruction, SplittingMakesANewLinkedCell) {
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    map.buildSquareCells(grassSquares(map), nullptr);
    map.updateReferenceTiles();
    map.linkSquareCells();
    // This reference is used again after the split has added a cell to the grid, which works
    // because existing cells do not move when the grid grows.
    MapCell& c = map.cellGrid[5];
    Mine mine;
    mine.at = Vec3(9.0f, 14.0f, 0.0f);  // in the northern rows that go to the new cell
    c.occupant = &mine;
    // Part a gets tile rows 8 to 11 and stays with cell 5; part b gets rows 12 to 15 and becomes
    // the new cell, 32 tiles each. The mine at y = 14 is therefore in part b.
    CellSet a, b;
    for (int32_t y = 8; y < 16; ++y)
        for (int32_t x = 8; x < 16; ++x) (y < 12 ? a : b).cells.insert({x, y});
    ASSERT_EQ(map.splitCell(c, a, b), BattleMap::SplitResult::Split);
    ASSERT_EQ(map.cellGrid.size(), 17u);
    MapCell& d = map.cellGrid[16];
    EXPECT_EQ(c.alternate, 16);
    EXPECT_EQ(d.alternate, 5);
    EXPECT_EQ(d.cellX, c.cellX);
    EXPECT_EQ(d.terrain, c.terrain);
    EXPECT_EQ(map.cellGrid.cellAtTile(9, 14).number, 16u);
    EXPECT_EQ(map.cellGrid.cellAtTile(9, 9).number, 5u);
    // Reference tiles near the two parts' centroids.
    EXPECT_LT(c.refY, 12);
    EXPECT_GE(d.refY, 12);
    // The minefield went with its tiles: the new cell holds it now.
    EXPECT_EQ(mine.cellNumber, 16u);
    EXPECT_EQ(c.occupant, nullptr);
    EXPECT_EQ(d.occupant, &mine);
    EXPECT_GE(c.findLink(16), 0);
    // The new cell takes over the northern border, so it must reach cell 9, while the old one
    // keeps its link to cell 1 in the south.
    EXPECT_GE(d.findLink(9), 0);
    EXPECT_GE(c.findLink(1), 0);
    expectSymmetricLinks(map.cellGrid);
}

TEST(CellConstruction, SplitsThatCannotBeMadeAreRefused) {
    BattleMap map(1, 1, nullptr);
    layGrass(map);
    map.buildSquareCells(grassSquares(map), nullptr);
    CellSet a, b, empty;
    // The two parts need not cover the square. Three tiles out of 64 are enough for a valid split.
    a.cells = {{0, 0}, {1, 0}};
    b.cells = {{0, 5}};
    MapCell& c = map.cellGrid[0];
    // The refusal must leave the cell unsplit, since the very next call splits the same cell
    // successfully.
    EXPECT_EQ(map.splitCell(c, a, empty), BattleMap::SplitResult::EmptyPart);
    ASSERT_EQ(map.splitCell(c, a, b), BattleMap::SplitResult::Split);
    const uint32_t cells = map.cellGrid.size();
    // A second split of either cell of the square is refused and changes nothing.
    b.cells = {{0, 1}};
    // The square cell already has an alternate, so it reports AlreadySplit. The alternate cell,
    // last in the grid, is not a square cell at all and gets the other answer.
    EXPECT_EQ(map.splitCell(c, a, b), BattleMap::SplitResult::AlreadySplit);
    EXPECT_EQ(map.splitCell(map.cellGrid[cells - 1], a, b), BattleMap::SplitResult::NotSquareCell);
    EXPECT_EQ(map.cellGrid.size(), cells);
    EXPECT_FALSE(map.tile(0, 1).alternateCell());
    // Tiles of other squares never join the new cell.
    b.cells = {{9, 9}, {1, 7}};
    // Cell 3 covers tiles 8 to 15 in both directions. Of part b only (9, 9) lies inside; (1, 7)
    // belongs to square 0 and is dropped.
    EXPECT_EQ(map.splitCell(map.cellGrid[3], a, b), BattleMap::SplitResult::Split);
    EXPECT_FALSE(map.tile(1, 7).alternateCell());
    EXPECT_TRUE(map.tile(9, 9).alternateCell());
}

TEST(CellConstruction, HeldCellReferencesSurviveCellsAddedDuringABattle) {
    BattleMap map(8, 8, nullptr);  // 256 square cells
    layGrass(map);
    map.buildSquareCells(grassSquares(map), nullptr);
    map.updateReferenceTiles();
    map.linkSquareCells();
    // A route, a sight query and a target hold cells by reference or pointer.
    MapCell& held = map.cellGrid[17];
    // The address is taken before any split, so the comparison below catches storage that moved
    // its elements while growing.
    const MapCell* last = &map.cellGrid[map.cellGrid.size() - 1];
    ASSERT_GT(held.linkCount(), 0u);
    // Split every square: 256 new cells, well past the first storage block.
    for (uint32_t n = 0; n < 256; ++n) {
        MapCell& c = map.cellGrid[n];
        CellSet a, b;
        // One corner tile for each part is the least that avoids an EmptyPart refusal.
        a.cells = {{8 * c.cellX, 8 * c.cellY}};
        b.cells = {{8 * c.cellX + 7, 8 * c.cellY + 7}};
        ASSERT_EQ(map.splitCell(c, a, b), BattleMap::SplitResult::Split);
    }
    ASSERT_EQ(map.cellGrid.size(), 512u);
    EXPECT_EQ(&map.cellGrid[17], &held);
    EXPECT_EQ(&map.cellGrid[255], last);
    EXPECT_EQ(held.number, 17u);
    // The squares are split in number order, so the new cell of square n gets the number 256 + n.
    EXPECT_EQ(held.alternate, 256 + 17);
    EXPECT_GT(held.linkCount(), 0u);
    EXPECT_GE(held.findLink(256 + 17), 0);
    expectSymmetricLinks(map.cellGrid);
}

TEST(CellConstruction, EdgeCellTowardAnAngle) {
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    map.buildSquareCells(grassSquares(map), nullptr);
    const MapCell& c = map.cellGrid[5];  // reference tile (11, 11)
    // Angles are in radians, counted from east towards north. The result is the last cell on the
    // map in that direction, here column 3 in the same row, not the direct neighbour.
    const MapCell* east = map.edgeCellToward(c, 0.0f);
    ASSERT_NE(east, nullptr);
    EXPECT_EQ(east->cellX, 3);
    EXPECT_EQ(east->cellY, 1);
    const MapCell* north = map.edgeCellToward(c, 1.5707964f);
    ASSERT_NE(north, nullptr);
    EXPECT_EQ(north->cellX, 1);
    EXPECT_EQ(north->cellY, 3);
    // This is 225 degrees. From tile (11, 11) the line runs down the diagonal and leaves the map
    // at the corner in cell 0.
    const MapCell* southWest = map.edgeCellToward(c, 3.9269908f);
    ASSERT_NE(southWest, nullptr);
    EXPECT_EQ(southWest->number, 0u);
}

// ---------------------------------------------------------------------------
// Bridge tiles and building storeys

TEST(CellConstruction, BridgeTilesTakeTheirUnderBridgeTerrain) {
    Host host;
    HostScope scope(&host);
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    map.fillSquare(2, 1, kTerrainWater);
    map.buildSquareCells(grassSquares(map), nullptr);
    // The squares list says grass for every square, so the cell's terrain has to be set to water
    // by hand to match the tiles laid above.
    map.cellGrid[6].terrain = kTerrainWater;
    map.updateReferenceTiles();
    map.linkSquareCells();
    // Far on-foot links mark which cells are relinked: relinking drops them.
    map.linkCellsOnFoot(5, 15, 1000);
    // Cells 5 and 15, like 6 and 12, are not neighbours, so ordinary relinking cannot bring such a
    // link back. If it is still there afterwards, the cell was not relinked.
    map.linkCellsOnFoot(6, 12, 1000);
    // Sixteen tiles along row 12: x from 8 to 15 in grassy cell 5 and from 16 to 23 in the water
    // of cell 6.
    for (int32_t x = 8; x < 24; ++x) host.bridgeTiles.insert({x, 12});
    host.bridgeTiles.insert({-1, 12});  // outside the map: ignored
    map.applyBridgeTiles();
    const uint32_t under = terrainTypeTable[kTerrainGrass].underBridgeTerrain;
    // If grass stayed grass under a bridge, the terrain check below would prove nothing.
    ASSERT_NE(under, uint32_t(kTerrainGrass));
    EXPECT_EQ(map.terrainAt(9, 12), under);
    EXPECT_EQ(map.terrainAt(17, 12), uint32_t(kTerrainWater));
    // The sixteen tiles plus the one outside the map: it stays in the set even though no terrain
    // is changed for it.
    EXPECT_EQ(map.bridgeTiles.size(), 17u);
    EXPECT_EQ(map.cellGrid[5].findLink(15), -1);
    // Water keeps its terrain under the bridge, so none of cell 6's tiles changed and its far link
    // survives. Cell 5 had grass tiles changed and was relinked.
    EXPECT_GE(map.cellGrid[6].findLink(12), 0);
    expectSymmetricLinks(map.cellGrid);
}

TEST(CellConstruction, StoreyCellsFollowTheSquareAndAlternateCells) {
    Host host;
    HostScope scope(&host);
    std::vector<std::string> calls;
    TestBuilding a, b, far;
    a.index = 0;
    a.at = Vec3(20.0f, 9.0f, 0.0f);
    b.index = 1;
    b.levels = 1;
    b.at = Vec3(28.0f, 9.0f, 0.0f);
    far.index = 2;
    far.levels = 2;
    far.at = Vec3(4.0f, 28.0f, 0.0f);
    for (TestBuilding* t : {&a, &b, &far}) {
        t->calls = &calls;
        host.buildings.push_back(t);
    }
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    std::vector<MapSquare> squares = grassSquares(map);
    // One split square adds an alternate cell, so the storeys must start at 17 and not at 16.
    squares[0].overlayPiece = 83;
    map.buildSquareCells(squares, testPieces);
    map.addBuildingStoreyCells();
    const MapCellGrid& g = map.cellGrid;
    ASSERT_EQ(g.size(), 17u + 3u + 1u + 2u);
    EXPECT_EQ(a.first, 17u);
    EXPECT_EQ(b.first, 20u);
    EXPECT_EQ(far.first, 21u);
    for (uint32_t n = 17; n < 23; ++n) {
        EXPECT_EQ(g[n].number, n);
        EXPECT_EQ(g[n].terrain, uint32_t(kTerrainBuildingFootprint));
        EXPECT_TRUE(g[n].isStoreyCell());
        EXPECT_EQ(g[n].refX, 0);
    }
    EXPECT_EQ(g[17].building, &a);
    EXPECT_EQ(g[17].buildingStorey(), 0u);
    EXPECT_EQ(g[19].buildingStorey(), 2u);
    EXPECT_EQ(g[17].cellX, 2);  // trunc(20 + 0.5) div 8
    EXPECT_EQ(g[17].cellY, 1);
    EXPECT_EQ(g[21].cellY, 3);
    // Stairs: on-foot links between the storeys.
    EXPECT_GE(g[18].findLink(17), 0);
    EXPECT_GE(g[19].findLink(18), 0);
    // Only storeys directly above one another are joined; the way from the top to the ground goes
    // through cell 18.
    EXPECT_EQ(g[19].findLink(17), -1);
    // Links first, then touching pairs, then shared walls.
    const std::vector<std::string> expected{"stairs 0", "openings 0", "stairs 1", "openings 1", "stairs 2",
                                            "openings 2", "adjacent 0 1", "shared 0", "shared 1", "shared 2"};
    // The first two buildings touch along x = 24 and are reported once, from the lower index. The
    // third stands apart and appears in no pair.
    EXPECT_EQ(calls, expected);
    expectSymmetricLinks(g);
}

// ---------------------------------------------------------------------------
// Cells after map edits

namespace {

// Records nothing and only tells the map whether a turn is being replayed, so the same crater can
// be dug in both modes.
struct ReplayJournal : MapEditJournal {
    bool replay = false;
    bool recordsEdits() const override { return false; }
    bool writesRestores() const override { return false; }
    bool replayingToTurnEnd() const override { return replay; }
    void postTileTerrain(int32_t, int32_t, uint32_t) override {}
    void postTileRestore(const TileRestore&) override {}
    void postCrater(const Vec3&, float) override {}
};

// Works like HostScope: the journal must be declared first so that it outlives the scope that
// clears the global pointer.
struct JournalScope {
    explicit JournalScope(MapEditJournal* j) { setMapEditJournal(j); }
    ~JournalScope() { setMapEditJournal(nullptr); }
};

}  // namespace

TEST(CellEdits, CratersTurnTheirCellsIntoCraterGround) {
    for (bool replay : {false, true}) {
        ReplayJournal journal;
        journal.replay = replay;
        JournalScope scope(&journal);
        BattleMap map(2, 2, nullptr);
        layGrass(map);
        map.buildSquareCells(grassSquares(map), nullptr);
        // A 4 m crater in the middle of square (1, 1): a dozen of its 64 tiles.
        map.makeCrater(Vec3(12.0f, 12.0f, 0.0f), 4.0f);
        // The tiles change in both modes; only the cell's own terrain depends on the replay flag.
        EXPECT_EQ(map.terrainAt(12, 12), 8u);
        // Replaying to the turn's end leaves the cells' terrain alone.
        EXPECT_EQ(map.cellGrid[5].terrain == 8u, !replay) << replay;
        // The crater lies well inside square (1, 1), so cell 0 has no changed tiles and keeps its
        // terrain.
        EXPECT_NE(map.cellGrid[0].terrain, 8u);
    }
}

// The storey cells joined to the collapsed building's ground storey are linked
// again afterwards, whichever building they belong to: its neighbour's and its
// own upper storey alike.
TEST(CellEdits, ACollapseRelinksTheStoreysJoinedToItsGroundStorey) {
    Host host;
    HostScope scope(&host);
    std::vector<std::string> calls;
    TestBuilding a, b;
    a.index = 0;
    a.levels = 2;
    a.at = Vec3(12.0f, 12.0f, 0.0f);
    b.index = 1;
    b.levels = 1;
    b.at = Vec3(20.0f, 12.0f, 0.0f);
    for (TestBuilding* t : {&a, &b}) {
        t->calls = &calls;
        host.buildings.push_back(t);
    }
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    map.buildSquareCells(grassSquares(map), nullptr);
    map.addBuildingStoreyCells();
    ASSERT_EQ(b.first, a.first + 2);
    // This gives the ground storey of the first building a link into the second one. The collapse
    // finds what to relink through such links, so without it the second building would not be
    // expected in the list.
    map.linkCellsOnFoot(a.first, b.first, 1100);  // the two ground storeys share a door
    ASSERT_GE(map.cellGrid[a.first].findLink(a.first + 1), 0);
    // Drops the calls logged while the storeys were being added, so that only those caused by the
    // collapse are compared.
    calls.clear();
    map.collapseBuilding(a);
    // The order of relinking is not part of what is tested. Sorting still shows a missing or
    // repeated call, because the whole lists are compared.
    std::sort(calls.begin(), calls.end());
    const std::vector<std::string> expected{"openings 0", "openings 1", "stairs 0", "stairs 1"};
    EXPECT_EQ(calls, expected);
    expectSymmetricLinks(map.cellGrid);
}

TEST(CellEdits, RepaintedWallRelinksTheCellAtItsCentre) {
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    // The wall fills the easternmost tile column of cell 5 over the full height of the map, which
    // leaves no way around it to cell 6.
    for (int32_t y = 0; y < map.tileRows; ++y) map.setTerrain(15, y, kTerrainTallWall);
    ASSERT_TRUE(terrainTypeTable[kTerrainTallWall].obstacleGround);
    map.buildSquareCells(grassSquares(map), nullptr);
    map.updateReferenceTiles();
    map.linkSquareCells();
    ASSERT_EQ(map.cellGrid[5].findLink(6), -1);
    OrientedBox box;
    // The centre falls in tile (15, 12), which belongs to cell 5. The box is long in y and thin in
    // x, so it follows the wall, but it ends before row 2, where the wall must remain.
    box.set(Vec3(15.2f, 12.0f, 0.5f), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), 0.4f, 8.0f, 1.0f);
    map.repaintObstacleTiles(kTerrainGrass, box);
    EXPECT_EQ(map.terrainAt(15, 12), uint32_t(kTerrainGrass));
    EXPECT_EQ(map.terrainAt(15, 2), uint32_t(kTerrainTallWall));
    EXPECT_GE(map.cellGrid[5].findLink(6), 0);
    expectSymmetricLinks(map.cellGrid);
}

// The live run digs and re-evaluates; the replay to the turn's end restores the
// tiles from the restore records and digs again without re-evaluating. Both must
// end with the same cells: restores leave the cells' terrain alone.
TEST(CellEdits, AReplayedTurnEndsWithTheLiveRunsCellTerrain) {
    struct Journal : MapEditJournal {
        bool replay = false;
        std::vector<TileRestore> restores;
        std::vector<std::pair<Vec3, float>> craters;
        // Recording stops during the replay. The loops below walk these same vectors, and a
        // push_back in the middle of such a walk would invalidate their iterators.
        bool recordsEdits() const override { return !replay; }
        bool writesRestores() const override { return !replay; }
        bool replayingToTurnEnd() const override { return replay; }
        void postTileTerrain(int32_t, int32_t, uint32_t) override {}
        void postTileRestore(const TileRestore& r) override { restores.push_back(r); }
        void postCrater(const Vec3& p, float d) override { craters.push_back({p, d}); }
    } journal;
    JournalScope scope(&journal);
    BattleMap map(2, 2, nullptr);
    layGrass(map);
    map.buildSquareCells(grassSquares(map), nullptr);
    const uint32_t grass = map.cellGrid[5].terrain;
    ASSERT_NE(grass, 8u);
    map.makeCrater(Vec3(12.0f, 12.0f, 0.0f), 4.0f);
    map.makeCrater(Vec3(4.0f, 12.0f, 0.0f), 1.5f);  // a few tiles of cell 4: under 10 %
    // The bigger crater passes the 10 % mark, 6.4 of 64 tiles, and turns its cell. The smaller one
    // in cell 4 does not, so the replay has to reproduce both outcomes.
    ASSERT_EQ(map.cellGrid[5].terrain, 8u);
    ASSERT_EQ(map.cellGrid[4].terrain, grass);
    ASSERT_FALSE(journal.restores.empty());
    std::vector<uint32_t> live;
    for (uint32_t i = 0; i < map.cellGrid.size(); ++i) live.push_back(map.cellGrid[i].terrain);

    // Replay from the turn's start: every changed tile back, then the craters in order.
    journal.replay = true;
    // Puts the tiles back but leaves cell 5 marked as crater ground. That matters because digging
    // again in replay mode does not re-evaluate the cell, so a terrain reset here would never be
    // made good.
    for (const TileRestore& r : journal.restores) map.applyTileRestore(r);
    EXPECT_TRUE(map.sampleMarks.empty());
    EXPECT_EQ(map.terrainAt(12, 12), uint32_t(kTerrainGrass));
    for (const auto& [p, d] : journal.craters) map.makeCrater(p, d);
    EXPECT_EQ(map.terrainAt(12, 12), 8u);
    for (uint32_t i = 0; i < map.cellGrid.size(); ++i)
        EXPECT_EQ(map.cellGrid[i].terrain, live[i]) << "cell " << i;
}
