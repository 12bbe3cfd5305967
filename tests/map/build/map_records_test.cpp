#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/io/stream.h"
#include "map/build/map_block.h"
#include "map/build/map_records.h"

namespace {

// A square's five bytes with the given fields, packed as the writer packs them.
MemoryStream squareBytes(uint32_t code, uint32_t piece, uint32_t foliage, uint32_t crater) {
    MemoryStream s(16);
    s.writeBits(0, 1);
    s.writeBits(0, 1);
    s.writeBits(code, 6);
    s.writeBits(piece, 8);
    s.writeBits(0, 3);
    s.writeBits(foliage, 7);
    s.writeBits(crater, 4);
    s.writeBits(0, 2);
    s.writeBits(0, 3);
    s.flushBits(5);
    s.seek(0, kSeekStart);
    return MemoryStream(s, 0);
}

MapSquare readSquare(uint32_t code, uint32_t piece, int32_t version, uint32_t foliage = 0, uint32_t crater = 0) {
    MemoryStream s = squareBytes(code, piece, foliage, crater);
    MapSquare q;
    EXPECT_TRUE(q.read(s, version));
    return q;
}

// The tiles (metres) that the pieces of a footprint placed at (x2, y2) cover;
// false when a tile is covered by two of its pieces.
bool footprintTiles(int32_t type, int32_t x2, int32_t y2, std::set<std::pair<int32_t, int32_t>>& out) {
    std::vector<FootprintEdge> edges;
    listFootprintEdges(type, x2, y2, edges);
    out.clear();
    bool once = true;
    for (const FootprintEdge& e : edges)
        for (int32_t b = 0; b < 8; ++b)
            for (int32_t a = 0; a < 8; ++a)
                if (footprintPieceCovers(e.kind, a, b)) once = out.insert({8 * e.x + a, 8 * e.y + b}).second && once;
    return once;
}

}  // namespace

TEST(BuildingFootprints, PieceMasksByHalvesQuartersAndDiagonals) {
    struct Case {
        int32_t kind, a, b;
        bool covered;
    };
    const Case cases[] = {
        {1, 0, 0, true},   {1, 7, 7, true},                       // whole square
        {2, 4, 0, true},   {2, 3, 7, false},                      // high-x half
        {3, 0, 4, true},   {3, 7, 3, false},                      // high-y half
        {4, 3, 7, true},   {4, 4, 0, false},                      // low-x half
        {5, 7, 3, true},   {5, 0, 4, false},                      // low-y half
        {14, 4, 4, true},  {14, 3, 7, false}, {14, 7, 3, false},  // high-x high-y quarter
        {15, 3, 4, true},  {15, 4, 7, false},                     // low-x high-y
        {16, 3, 3, true},  {16, 3, 4, false},                     // low-x low-y
        {17, 4, 3, true},  {17, 3, 3, false},                     // high-x low-y
        {6, 7, 0, true},   {6, 6, 0, false},  {6, 0, 7, true},    // north-east triangle
        {9, 0, 0, true},   {9, 7, 7, true},   {9, 0, 7, false},   // south-east triangle
        {0, 3, 3, false},  {18, 3, 3, false}, {-1, 3, 3, false},  // no piece
        {1, 8, 0, false},  {1, 0, -1, false},                     // outside the square
    };
    for (const Case& c : cases)
        EXPECT_EQ(footprintPieceCovers(c.kind, c.a, c.b), c.covered) << c.kind << " at " << c.a << "," << c.b;
}

TEST(BuildingFootprints, PiecesCoverExactlyAStraightFootprintsTiles) {
    std::set<std::pair<int32_t, int32_t>> tiles;
    for (int32_t type = 1; type <= 9; ++type)
        for (int32_t x2 : {10, 11})
            for (int32_t y2 : {6, 7}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " at " << x2 << "," << y2);
                EXPECT_TRUE(footprintTiles(type, x2, y2, tiles));
                const BuildingFootprint& f = footprintOf(type);
                std::set<std::pair<int32_t, int32_t>> box;
                for (int32_t y = 4 * y2; y < 4 * (y2 + int32_t(f.depth)); ++y)
                    for (int32_t x = 4 * x2; x < 4 * (x2 + int32_t(f.width)); ++x) box.insert({x, y});
                EXPECT_EQ(tiles, box);
            }
}

TEST(BuildingFootprints, TurnedFootprintsCoverDiamondsWithoutOverlap) {
    std::set<std::pair<int32_t, int32_t>> tiles, odd;
    const size_t counts[4] = {144, 212, 212, 312};
    for (int32_t type = 10; type <= 13; ++type) {
        EXPECT_TRUE(footprintTiles(type, 10, 6, tiles)) << type;
        EXPECT_EQ(tiles.size(), counts[type - 10]) << type;
    }
    // The square turned type: a diamond around (48, 24); placed one unit east it
    // is the same diamond four tiles further east and north.
    footprintTiles(10, 10, 6, tiles);
    for (int32_t y = 8; y < 40; ++y)
        for (int32_t x = 32; x < 64; ++x)
            EXPECT_EQ(tiles.count({x, y}) == 1, std::abs(2 * x + 1 - 96) + std::abs(2 * y + 1 - 48) <= 16) << x << "," << y;
    footprintTiles(10, 11, 6, odd);
    std::set<std::pair<int32_t, int32_t>> shifted;
    for (const auto& [x, y] : tiles) shifted.insert({x + 4, y + 4});
    EXPECT_EQ(odd, shifted);
}

TEST(MapSquareRecord, RoundTripAndSize) {
    MapSquare a;
    a.kind = 17;
    a.overlayPiece = 201;
    a.variant = 5;
    a.treeDensity = 44;
    a.craterDensity = 9;
    a.mirrored = 1;
    a.rotation = 3;
    a.zoneKey = 6;
    MemoryStream s(64);
    a.write(s);
    EXPECT_EQ(s.size(), 5u);  // an empty label is not written
    a.label = "church";
    a.write(s);
    EXPECT_EQ(s.size(), 5u + 5u + 2u + 6u);
    s.seek(0, kSeekStart);
    for (const char* label : {"", "church"}) {
        MapSquare b;
        b.label = "stale";
        ASSERT_TRUE(b.read(s, kMapDataVersion));
        EXPECT_EQ(b.kind, 17u);
        EXPECT_EQ(b.overlayPiece, 201u);
        EXPECT_EQ(b.variant, 5u);
        EXPECT_EQ(b.treeDensity, 44u);
        EXPECT_EQ(b.craterDensity, 9u);
        EXPECT_EQ(b.mirrored, 1);
        EXPECT_EQ(b.rotation, 3);
        EXPECT_EQ(b.zoneKey, 6);
        EXPECT_EQ(b.label, label);
    }
}

TEST(MapSquareRecord, VersionRules) {
    struct Case {
        uint32_t code, piece;
        int32_t version;
        uint32_t kind, overlay;
    };
    const Case cases[] = {
        {4, 0, 52, 8, 0},            // old code 4 is "grass"
        {10, 0, 155, 0, 0},          // "flowers" is not offered: dirt
        {63, 0, 155, 1, 0},          // a code no row carries
        {30, 0, 52, 1, 0},           // past the old code table
        {8, 70, 60, 9, 109},         // old overlay table, no rule after it
        {8, 50, 60, 9, 77},          // 50 + 9 + 9 + 9
        {8, 240, 155, 9, 0},         // past the overlay table: no piece
        {8, 30, 155, 9, 30},
    };
    for (const Case& c : cases) {
        const MapSquare q = readSquare(c.code, c.piece, c.version);
        EXPECT_EQ(q.kind, c.kind) << c.code << " v" << c.version;
        EXPECT_EQ(q.overlayPiece, c.overlay) << c.piece << " v" << c.version;
    }
    EXPECT_EQ(readSquare(8, 0, 128, 25).treeDensity, 33u);
    EXPECT_EQ(readSquare(8, 0, 155, 50).treeDensity, 0u);
    EXPECT_EQ(readSquare(8, 0, 155, 0, 12).craterDensity, 0u);
}

TEST(MapSquareRecord, ShortStreamsFail) {
    MemoryStream four(8);
    four.writeZeros(4);
    four.seek(0, kSeekStart);
    MapSquare q;
    EXPECT_FALSE(q.read(four, kMapDataVersion));
    // A label bit with no label after it.
    MemoryStream cut(8);
    cut.writeBits(1, 1);
    cut.flushBits(5);
    cut.seek(0, kSeekStart);
    EXPECT_FALSE(q.read(cut, kMapDataVersion));
}

TEST(MapSquareRecord, OverlayTransform) {
    MapSquare q;
    int32_t x = 0, y = 0;
    struct Case {
        uint8_t mirrored, turns;
        bool alternate;
        int32_t x, y;
    };
    const Case cases[] = {{0, 0, false, 1, 0}, {0, 1, false, 3, 1}, {0, 2, false, 2, 3},
                          {0, 3, false, 0, 2}, {1, 0, false, 2, 0}, {1, 0, true, 2, 3}};
    for (const Case& c : cases) {
        q.mirrored = c.mirrored;
        q.rotation = c.turns;
        q.transformOverlayTile(4, 1, 0, c.alternate, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(PlacedBuildingRecord, GenericRotationTakesTwinAndTurnsWalls) {
    MapRandom rng(7);
    PlacedBuilding b(10, 12, 1, false, 2, 2, rng);  // 3 by 2, narrow
    EXPECT_EQ(b.footprintType, 3);                   // its 2 by 3 twin
    ASSERT_EQ(b.levels.size(), 2u);
    EXPECT_EQ(b.levels[0].walls[1].facade, 5);  // the front lands on wall 1
    EXPECT_EQ(b.levels[1].walls[1].facade, 16);
    EXPECT_EQ(b.materialSet, -1);
    EXPECT_EQ(b.catalogueId, -1);
    EXPECT_FLOAT_EQ(b.box.centre.x, 40.0f + 4.0f);
    EXPECT_FLOAT_EQ(b.box.centre.y, 48.0f + 6.0f);
    BuildingMapRecord r;
    b.toMapRecord(r, 4, 6, 0);
    EXPECT_EQ(r.x, 6);
    EXPECT_EQ(r.y, 6);
    EXPECT_EQ(r.facing, 4);  // (2 - 0 + 2 x 1) mod 8
}

TEST(PlacedBuildingRecord, PartyWalls) {
    MapRandom rng(3);
    // 16 m by 16 m buildings, side by side along x.
    PlacedBuilding left(0, 0, 0, false, 9, 2, rng);
    PlacedBuilding right(4, 0, 0, false, 9, 2, rng);
    left.joinPartyWalls(right);
    for (const BuildingLevel& l : left.levels) EXPECT_EQ(l.walls[1].facade, 1);
    for (const BuildingLevel& l : right.levels) EXPECT_EQ(l.walls[3].facade, 1);
    EXPECT_NE(left.levels[0].walls[3].facade, 1);

    PlacedBuilding catalogue(4, 0, 0, 5);
    PlacedBuilding lone(0, 0, 0, false, 9, 1, rng);
    const int32_t before = lone.levels[0].walls[1].facade;
    const auto catalogueLevels = catalogue.levels.size();
    lone.joinPartyWalls(catalogue);
    EXPECT_EQ(lone.levels[0].walls[1].facade, before);
    EXPECT_EQ(catalogue.levels.size(), catalogueLevels);
    // Apart, nothing changes.
    PlacedBuilding far(20, 20, 0, false, 9, 1, rng);
    const int32_t farFront = far.levels[0].walls[3].facade;
    lone.joinPartyWalls(far);
    EXPECT_EQ(far.levels[0].walls[3].facade, farFront);
}

TEST(PlacedBuildingRecord, RoundTripAndOldVersions) {
    MapRandom rng(5);
    PlacedBuilding a(100, 200, 2, true, 7, 3, rng);
    MemoryStream s(256);
    a.write(s);
    s.seek(0, kSeekStart);
    PlacedBuilding b;
    ASSERT_TRUE(b.read(s, kMapDataVersion));
    EXPECT_EQ(b.x, 100);
    EXPECT_EQ(b.y, 200);
    EXPECT_EQ(b.rotation, 2);
    EXPECT_EQ(b.damageState, 4);
    EXPECT_EQ(b.materialSet, -1);
    EXPECT_EQ(b.variant, -1);
    EXPECT_EQ(b.catalogueId, -1);
    ASSERT_EQ(b.levels.size(), 3u);
    for (size_t l = 0; l < 3; ++l)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(b.levels[l].walls[k].facade, a.levels[l].walls[k].facade);

    // Version 58: an 8-bit catalogue id, no upper facades; version 52: no id.
    auto oldBytes = [](bool withId, bool wideId) {
        MemoryStream m(64);
        const uint8_t head[11] = {1, 4, 0, 6, 0, 0, 2, 0, 3, 0xFF, 0xFF};
        m.write(head, 11);
        if (withId) {
            const uint8_t id[2] = {3, 0};
            m.write(id, wideId ? 2 : 1);
        }
        const uint8_t count[4] = {1, 0, 0, 0};
        m.write(count, 4);
        // Before version 59 a wall is its facade and facade value only.
        const uint8_t walls[8] = {22, 0, 16, 0, 12, 0, 16, 0};
        m.write(walls, 8);
        m.seek(0, kSeekStart);
        return MemoryStream(m, 0);
    };
    MemoryStream v58 = oldBytes(true, false);
    ASSERT_TRUE(b.read(v58, 58));
    EXPECT_EQ(b.catalogueId, 3);
    EXPECT_EQ(b.levels[0].walls[0].facade, 22);
    EXPECT_EQ(b.levels[0].walls[2].facade, 12);
    EXPECT_EQ(b.levels[0].walls[0].upperFacade, 1);
    EXPECT_FALSE(b.levels[0].walls[0].damaged);
    MemoryStream v52 = oldBytes(false, false);
    ASSERT_TRUE(b.read(v52, 52));
    EXPECT_EQ(b.catalogueId, -1);
    EXPECT_EQ(b.levels[0].walls[3].facade, 16);
    EXPECT_EQ(b.roofStyle, 0);  // before 77 a roof style below 7 is none
}

TEST(PlacedBuildingRecord, BadRecordsAreRefused) {
    struct Case {
        const char* what;
        int32_t x, rotation, footprint, catalogueId;
        uint32_t levels;
    };
    const Case cases[] = {{"x outside", 2000, 0, 1, -1, 1}, {"negative x", -3, 0, 1, -1, 1},
                          {"rotation", 0, 4, 1, -1, 1},     {"footprint", 0, 0, 16, -1, 1},
                          {"catalogue id", 0, 0, 1, 500, 1}, {"13 levels", 0, 0, 1, -1, 13}};
    for (const Case& c : cases) {
        PlacedBuilding a;
        a.x = c.x;
        a.rotation = c.rotation;
        a.footprintType = c.footprint;
        a.catalogueId = c.catalogueId;
        a.levels.resize(c.levels);
        MemoryStream s(512);
        a.write(s);
        s.seek(0, kSeekStart);
        PlacedBuilding b;
        EXPECT_FALSE(b.read(s, kMapDataVersion)) << c.what;
    }
    // A level count whose walls the stream does not hold.
    PlacedBuilding a;
    a.levels.resize(2);
    MemoryStream s(512);
    a.write(s);
    MemoryStream cut(s, 0);
    MemoryStream shortened(64);
    cut.copyTo(shortened, cut.size() - 1);
    shortened.seek(0, kSeekStart);
    PlacedBuilding b;
    EXPECT_FALSE(b.read(shortened, kMapDataVersion));
}

TEST(MapRecords, BridgesAndFlavorObjects) {
    BridgeRecord a{3, 500, 999, 6, true};
    MemoryStream s(64);
    a.write(s);
    EXPECT_EQ(s.size(), 7u);
    FlavorObjectRecord f{3, 2, 7000, 12, 5, false};  // "barrier", map code 54
    f.write(s);
    EXPECT_EQ(s.size(), 15u);
    s.seek(0, kSeekStart);
    BridgeRecord b;
    ASSERT_TRUE(b.read(s));
    EXPECT_EQ(b.type, 3);
    EXPECT_EQ(b.y, 999);
    EXPECT_EQ(b.direction, 6);
    EXPECT_TRUE(b.flag);
    FlavorObjectRecord g;
    ASSERT_TRUE(g.read(s, kMapDataVersion));
    EXPECT_EQ(g.type, 3);
    EXPECT_EQ(g.x, 7000);
    EXPECT_EQ(g.rotation, 5);
    EXPECT_EQ(flavorTypeOfMapCode(99), 1u);

    BridgeRecord bad{1, 1000, 0, 0, false};
    MemoryStream t(16);
    bad.write(t);
    t.seek(0, kSeekStart);
    EXPECT_FALSE(b.read(t));
    // A bridge of one segment's length keeps its offset; of two, it is centred.
    const BridgeRecord east{1, 10, 10, 0, false};
    EXPECT_NEAR(bridgeAnchorOffset(east, 8.0f, 6.0f).second, -4.0f, 1e-5f);
    EXPECT_NEAR(bridgeAnchorOffset(east, 16.0f, 6.0f).second, 0.0f, 1e-5f);
    std::set<std::pair<int32_t, int32_t>> covered;
    coveredSquares(BridgeRecord{1, 10, 10, 2, false}, 24.0f, 6.0f, covered);
    EXPECT_TRUE(covered.count({9, 10}) || covered.count({10, 10}));
    EXPECT_GE(covered.size(), 3u);
}

namespace {

ElevationGrid& blockGrid() {
    static ElevationGrid* grid = new ElevationGrid();
    return *grid;
}

}  // namespace

TEST(MapBlockFormat, EmptyBlockSizeAndRoundTrip) {
    MapBlock a;
    a.x = 100;
    a.y = 40;
    a.width = 40;
    a.height = 40;
    a.squares.resize(1600);
    a.squares[41].kind = 22;  // (1, 1)
    a.squares[40].kind = 8;   // (0, 1)
    a.cameraViews[11] = 3.5f;
    ElevationGrid& grid = blockGrid();
    grid.setHeight(101, 40, 777);
    grid.setPin(101, 40, true, true);
    MemoryStream s(1 << 16);
    writeMapBlock(s, a, grid);
    EXPECT_EQ(s.size(), 14468u);

    s.seek(0, kSeekStart);
    grid.setHeight(101, 40, 200);
    MapBlock b;
    ASSERT_EQ(readMapBlock(s, kMapDataVersion, b, grid), MapBlockError::None);
    EXPECT_EQ(b.x, 100);
    EXPECT_EQ(b.squares.size(), 1600u);
    EXPECT_EQ(b.squares[41].kind, 22u);
    EXPECT_EQ(b.squares[40].kind, 8u);
    EXPECT_EQ(grid.heightAt(101, 40), 777);
    EXPECT_TRUE(grid.pinValue(101, 40));
    EXPECT_FALSE(grid.isPinned(100, 41));
    EXPECT_EQ(b.cameraViews[11], 3.5f);
    grid.setPin(101, 40, false, false);
}

TEST(MapBlockFormat, Version47HasNoBridgeCount) {
    MapBlock a;
    a.x = 2;
    a.y = 2;
    a.width = 2;
    a.height = 2;
    a.squares.resize(4);
    a.flavorObjects.push_back(FlavorObjectRecord{0, 0, 20, 20, 0, false});
    MemoryStream full(256);
    writeMapBlock(full, a, blockGrid());
    // Take out the bridge count (the 4 bytes after the building count).
    MemoryStream old(256);
    full.seek(0, kSeekStart);
    full.copyTo(old, 12);
    full.seek(4, kSeekCurrent);
    full.copyTo(old, full.remaining());
    old.seek(0, kSeekStart);
    MapBlock b;
    ASSERT_EQ(readMapBlock(old, 47, b, blockGrid()), MapBlockError::None);
    ASSERT_EQ(b.flavorObjects.size(), 1u);
    EXPECT_EQ(b.flavorObjects[0].x, 20);
}

TEST(MapBlockFormat, BadInputIsRefused) {
    struct Case {
        const char* what;
        int32_t x, y, w, h;
        MapBlockError expected;
    };
    const Case cases[] = {
        {"negative x", -1, 0, 4, 4, MapBlockError::BadWindow},
        {"zero width", 0, 0, 0, 4, MapBlockError::BadWindow},
        {"past the grid", 996, 0, 5, 4, MapBlockError::BadWindow},  // 6 wide once even
        {"last squares", 996, 996, 4, 4, MapBlockError::None},
    };
    for (const Case& c : cases) {
        MapBlock a;
        a.x = c.x;
        a.y = c.y;
        a.width = c.w;
        a.height = c.h;
        a.squares.resize(size_t(std::max(c.w * c.h, 0)));
        MemoryStream s(4096);
        writeMapBlock(s, a, blockGrid());
        s.seek(0, kSeekStart);
        MapBlock b;
        EXPECT_EQ(readMapBlock(s, kMapDataVersion, b, blockGrid()), c.expected) << c.what;
    }
    // The largest battlefield, counted once the sides are raised to even: a window
    // at the bound reads on (to the end of these few bytes), one past it is
    // refused before anything of it is made.
    const Case sizes[] = {
        {"500 x 600", 0, 0, 500, 600, MapBlockError::ShortStream},
        {"1000 x 300", 0, 0, 1000, 300, MapBlockError::ShortStream},
        {"1000 x 299, raised to 300", 0, 0, 1000, 299, MapBlockError::ShortStream},
        {"1000 x 301, raised to 302", 0, 0, 1000, 301, MapBlockError::TooLarge},
        {"548 x 548", 0, 0, 548, 548, MapBlockError::TooLarge},
        {"547 x 547, raised to 548 x 548", 0, 0, 547, 547, MapBlockError::TooLarge},
        {"the whole world", 0, 0, 1000, 1000, MapBlockError::TooLarge},
    };
    for (const Case& c : sizes) {
        MemoryStream s(64);
        const uint8_t head[20] = {uint8_t(c.x), uint8_t(c.x >> 8), uint8_t(c.y), uint8_t(c.y >> 8),
                                  uint8_t(c.w), uint8_t(c.w >> 8), uint8_t(c.h), uint8_t(c.h >> 8)};
        s.write(head, 20);  // no buildings, bridges or flavor objects
        s.seek(0, kSeekStart);
        MapBlock b;
        EXPECT_EQ(readMapBlock(s, kMapDataVersion, b, blockGrid()), c.expected) << c.what;
        EXPECT_TRUE(b.squares.empty()) << c.what;
    }
    EXPECT_NE(std::string(mapBlockErrorText(MapBlockError::TooLarge)).find("300,000 squares"), std::string::npos);
    static_assert(kMaxBattlefieldSquares == 300000);

    // A building count far beyond the bytes left, and a block cut short.
    MemoryStream s(64);
    const uint8_t head[12] = {0, 0, 0, 0, 2, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    s.write(head, 12);
    s.seek(0, kSeekStart);
    MapBlock b;
    EXPECT_EQ(readMapBlock(s, kMapDataVersion, b, blockGrid()), MapBlockError::BadCount);
    // More buildings or bridges than route keys can name: refused, however many
    // bytes follow.
    for (const auto& [buildings, bridges] : {std::pair<uint32_t, uint32_t>{4097, 0}, {0, 1025}}) {
        MemoryStream many(200000);
        const uint8_t window[8] = {0, 0, 0, 0, 2, 0, 2, 0};
        many.write(window, 8);
        writeU32(many, buildings);
        many.writeZeros(buildings * 18);
        writeU32(many, bridges);
        many.writeZeros(bridges * 7 + 64);
        many.seek(0, kSeekStart);
        EXPECT_EQ(readMapBlock(many, kMapDataVersion, b, blockGrid()), MapBlockError::TooManyStructures);
    }
    MapBlock a;
    a.width = a.height = 2;
    a.squares.resize(4);
    MemoryStream whole(256);
    writeMapBlock(whole, a, blockGrid());
    for (uint32_t keep : {3u, 10u, 30u, whole.size() - 1}) {
        whole.seek(0, kSeekStart);
        MemoryStream cut(whole, keep);
        EXPECT_NE(readMapBlock(cut, kMapDataVersion, b, blockGrid()), MapBlockError::None) << keep;
    }
}

TEST(ElevationJob, Relaxation) {
    auto grid = std::make_unique<ElevationGrid>();
    const ElevationRegion region{10, 10, 20, 20};
    grid->start(region);
    EXPECT_EQ(grid->heightAt(15, 15), 200);
    EXPECT_FALSE(grid->run(false));

    grid->setHeight(12, 12, 350);
    grid->setPin(12, 12, true, false);
    grid->start(region);
    EXPECT_TRUE(grid->run(false));
    for (int32_t x = 10; x < 30; ++x)
        for (int32_t y = 10; y < 30; ++y) ASSERT_EQ(grid->heightAt(x, y), 350) << x << "," << y;

    // Between pins of 10 m and 30 m.
    auto pair = std::make_unique<ElevationGrid>();
    pair->setHeight(50, 50, 100);
    pair->setHeight(52, 50, 300);
    pair->setPin(50, 50, true, false);
    pair->setPin(52, 50, true, false);
    pair->start(ElevationRegion{50, 50, 3, 1});
    EXPECT_TRUE(pair->run(false));
    EXPECT_EQ(pair->heightAt(51, 50), 200);
}

TEST(ElevationJob, EditsRoundAndClamp) {
    auto grid = std::make_unique<ElevationGrid>();
    const ElevationRegion region{0, 0, 8, 8};
    grid->setHeight(3, 3, 123);
    editElevation(*grid, region, ElevationEdit{2, 5, 0, false, true}, 3, 3);
    EXPECT_EQ(grid->heightAt(3, 3), 170);
    EXPECT_TRUE(grid->isPinned(3, 3));
    EXPECT_TRUE(grid->pinValue(3, 3));
    grid->setHeight(4, 4, 80);
    editElevation(*grid, region, ElevationEdit{2, 10, 0, true, false}, 4, 4);
    EXPECT_EQ(grid->heightAt(4, 4), 50);
    editElevation(*grid, region, ElevationEdit{3, 1, 1200, false, false}, 5, 5);
    EXPECT_EQ(grid->heightAt(5, 5), 9990);
    editElevation(*grid, region, ElevationEdit{0, 1, 0, false, false}, 5, 5);
    EXPECT_FALSE(grid->isPinned(5, 5));
}

// The job's clock for a test: every read moves it on by one millisecond per
// `readsPerMs` reads, so a sliced run is cut into slices by the work it does,
// never by how fast the machine runs.
struct SteppingJobClock {
    uint64_t reads = 0;
    uint64_t readsPerMs = 1;
    uint64_t operator()() { return reads++ / readsPerMs; }
};

void pinThreeHeights(ElevationGrid& g) {
    g.setHeight(110, 120, 900);
    g.setHeight(160, 150, 150);
    g.setHeight(140, 105, 420);
    g.setPin(110, 120, true, false);
    g.setPin(160, 150, true, true);
    g.setPin(140, 105, true, false);
}

TEST(ElevationJob, SlicedRunEqualsUnsliced) {
    auto a = std::make_unique<ElevationGrid>();
    auto b = std::make_unique<ElevationGrid>();
    const ElevationRegion region{100, 100, 64, 64};
    // The unsliced run reads its clock once a pass; the sliced one once a square.
    // A millisecond per 10,000 reads keeps both far from the 15 s that ends a
    // job still moving by a few metres, so only the slicing differs.
    auto clockA = std::make_shared<SteppingJobClock>(SteppingJobClock{0, 10000});
    auto clockB = std::make_shared<SteppingJobClock>(SteppingJobClock{0, 1});
    for (ElevationGrid* g : {a.get(), b.get()}) pinThreeHeights(*g);
    a->jobClock = [clockA] { return (*clockA)(); };
    // The sliced run's slices end every 13 reads; its whole run stays below 15 s of
    // that clock only when the job settles first, so it gets a slower clock too.
    b->jobClock = [clockB] { return (*clockB)() / 1000; };
    a->start(region);
    b->start(region);
    EXPECT_TRUE(a->run(false));
    int32_t calls = 1;
    while (!b->run(true)) ++calls;
    EXPECT_GT(calls, 1) << "the sliced run was never cut";
    EXPECT_FALSE(b->run(true));
    EXPECT_LT(clockB->reads / 1000, 15000u) << "the sliced run gave up instead of settling";
    for (int32_t x = 100; x < 164; ++x)
        for (int32_t y = 100; y < 164; ++y) ASSERT_EQ(a->heightAt(x, y), b->heightAt(x, y)) << x << "," << y;
}

TEST(ElevationJob, AJobStillMovingAFewMetresEndsAfterFifteenSecondsOfItsClock) {
    // The same job, once on a clock that never reaches 15 s and once on one that
    // passes it after a few passes: the second ends early, with heights that have
    // not settled as far.
    auto settled = std::make_unique<ElevationGrid>();
    auto cut = std::make_unique<ElevationGrid>();
    const ElevationRegion region{100, 100, 64, 64};
    for (ElevationGrid* g : {settled.get(), cut.get()}) pinThreeHeights(*g);
    settled->jobClock = [] { return uint64_t(0); };
    uint64_t passes = 0;
    cut->jobClock = [&passes] { return 4000 * passes++; };
    settled->start(region);
    cut->start(region);
    EXPECT_TRUE(settled->run(false));
    EXPECT_TRUE(cut->run(false));
    int32_t differing = 0;
    for (int32_t x = 100; x < 164; ++x)
        for (int32_t y = 100; y < 164; ++y) differing += settled->heightAt(x, y) != cut->heightAt(x, y);
    EXPECT_GT(differing, 0);
    EXPECT_LT(passes, 20u);
}

TEST(ElevationJob, LegacySectionsAndBadCoordinates) {
    auto grid = std::make_unique<ElevationGrid>();
    // Version 34: a sparse list; an entry with a 12-bit coordinate past the grid is refused.
    MemoryStream s(64);
    const uint8_t count[2] = {1, 0};
    s.write(count, 2);
    s.writeBits(5, 12);
    s.writeBits(7, 12);
    s.flushBits(3);
    const uint8_t h[2] = {0x2C, 0x01};
    s.write(h, 2);
    s.seek(0, kSeekStart);
    ASSERT_TRUE(grid->read(s, 0, 0, 2, 2, 34));
    EXPECT_EQ(grid->heightAt(5, 7), 300);
    EXPECT_TRUE(grid->isPinned(5, 7));
    EXPECT_FALSE(grid->pinValue(5, 7));
    MemoryStream bad(64);
    bad.write(count, 2);
    bad.writeBits(1000, 12);
    bad.writeBits(7, 12);
    bad.flushBits(3);
    bad.write(h, 2);
    bad.seek(0, kSeekStart);
    EXPECT_FALSE(grid->read(bad, 0, 0, 2, 2, 34));
    // Version 100: three bytes an entry, no pin value.
    MemoryStream mid(64);
    const uint8_t entries[6] = {0x64, 0, 1, 0x65, 0, 0};
    mid.write(entries, 6);
    mid.seek(0, kSeekStart);
    ASSERT_TRUE(grid->read(mid, 20, 20, 1, 2, 100));
    EXPECT_EQ(grid->heightAt(20, 20), 100);
    EXPECT_TRUE(grid->isPinned(20, 20));
    EXPECT_EQ(grid->heightAt(20, 21), 101);
    EXPECT_FALSE(grid->isPinned(20, 21));
    EXPECT_FALSE(grid->isPinned(5, 7));  // reading empties the pins
}
