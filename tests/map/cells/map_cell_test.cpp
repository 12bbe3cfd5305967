/*
 * Tests map cells from several sides: lookup by tile, passability and cover, links and their
 * costs, the saved record in its data versions, and the map's queries for a point. Most tests
 * build a small map, set single tiles or fields and check one answer against the terrain tables,
 * picking a table row with the needed property where they can. Buildings, bridges, trenches and
 * fire missions come from fake hosts. The host is set globally, so each test that installs one
 * takes it out again before its local objects are destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "map/route_fixture.h"

namespace {


struct FixedCover : CellCoverObject {
    float p;
    explicit FixedCover(float v) : p(v) {}
    float protection() const override { return p; }
};

// The defaults fit BuildingHost, which knows a building only under index 6. The storeys stand 3 m
// above one another.
struct Storeys : CellBuilding {
    uint32_t first = 0, count = 2, index = 6;
    uint32_t firstCellNumber() const override { return first; }
    uint32_t storeyCount() const override { return count; }
    void storeyCellPosition(uint32_t s, const Vec3*, Vec3& out) const override { out = Vec3(1.0f, 2.0f, 3.0f * float(s)); }
    float coverValue() const override { return 0.9f; }
    uint32_t listIndex() const override { return index; }
};

struct BuildingHost : MapHost {
    Storeys* building = nullptr;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    const CellBuilding* buildingAt(uint32_t i) const override { return i == 6 ? building : nullptr; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Cells

TEST(MapCells, CellAtTileClampsAndFollowsAlternates) {
    BattleMap map(2, 2, nullptr);
    MapCellGrid& g = map.cellGrid;
    ASSERT_EQ(g.size(), 16u);
    EXPECT_EQ(g.cellAtTile(-5, -5).number, 0u);
    // The last tile row and column answer the cell of the tile one before them.
    EXPECT_EQ(g.cellAtTile(32, 32).number, g.cellAtTile(31, 31).number);
    // Tile 31 is in column and row 31 / 8 = 3, and 3 * 4 + 3 = 15.
    EXPECT_EQ(g.cellAtTile(31, 31).number, 15u);
    EXPECT_EQ(g.cellAtTile(9, 17).number, 2u * 4u + 1u);
    // A split square: flagged tiles belong to the alternate cell.
    MapCell alt = g[5];
    // The copy becomes cell 16. Both cells must name each other, because the lookup goes from the
    // square's cell to its alternate when the tile is flagged.
    alt.number = g.size();
    g[5].alternate = int32_t(alt.number);
    alt.alternate = 5;
    g.cells.push_back(alt);
    map.tile(10, 10).setAlternateCell(true);
    EXPECT_EQ(g.cellAtTile(10, 10).number, 16u);
    EXPECT_EQ(g.cellAtTile(11, 10).number, 5u);
}

TEST(MapCells, PassabilityUsesReferenceTileThenOwnTerrain) {
    BattleMap map(1, 1, nullptr);
    MapCell& c = map.cellGrid[0];
    // Water refuses vehicles; reference tile water refuses whatever the cell's terrain says.
    map.setTerrain(c.refX, c.refY, kTerrainWater);
    // With passable terrain in the cell itself, a refusal can only come from the reference tile.
    c.terrain = kTerrainDirt;
    // A base cost up to 9998 lets the class through, and anything above refuses it.
    for (uint32_t k = 0; k < 10; ++k)
        EXPECT_EQ(c.isPassable(map, k), terrainTypeTable[kTerrainWater].baseCost[k] <= 9998) << k;
    // Own terrain refuses but carries the building-floor flag: passable where the reference tile allows.
    map.setTerrain(c.refX, c.refY, kTerrainDirt);
    // kTerrainTypeCount stands for no row found. The loop looks for a floor that refuses class 0
    // by its cost, and the check is left out if the table has none.
    uint32_t floorRow = kTerrainTypeCount;
    for (uint32_t t = 0; t < kTerrainTypeCount; ++t)
        if (terrainTypeTable[t].buildingFloor && terrainTypeTable[t].baseCost[0] >= kImpassable) floorRow = t;
    if (floorRow < kTerrainTypeCount) {
        c.terrain = floorRow;
        EXPECT_TRUE(c.isPassable(map, 0));
    }
    // The flag wins over everything else: the reference tile is dirt again here, and class 0 is
    // still refused.
    c.blocked = 1;
    EXPECT_FALSE(c.isPassable(map, 0));
}

TEST(MapCells, CoverFactorCombinesClassesObjectsAndMinimum) {
    BattleMap map(1, 1, nullptr);
    MapCell& c = map.cellGrid[0];
    // Find a terrain whose second class outweighs its first: the cover is their mean.
    auto value = [](int32_t row) {
        const TerrainClass& k = terrainClassTable[uint32_t(row)];
        // The value of a class is the larger of its ground cover and its cover at posture index 1.
        return std::max(k.groundCover, k.postureCover[1]);
    };
    uint32_t row = kTerrainTypeCount;
    // Stops at the first row that fits. The order of the two classes matters, since the mean is
    // expected where the second is the larger.
    for (uint32_t t = 0; t < kTerrainTypeCount && row == kTerrainTypeCount; ++t)
        if (value(terrainTypeTable[t].coverClass) < value(terrainTypeTable[t].spreadClass)) row = t;
    ASSERT_LT(row, kTerrainTypeCount);
    map.setTerrain(c.refX, c.refY, row);
    const float a = value(terrainTypeTable[row].coverClass), b = value(terrainTypeTable[row].spreadClass);
    EXPECT_FLOAT_EQ(c.coverFactor(map), (a + b) / 2.0f);
    // 0.4 with one object of 0.5 gives 0.7.
    map.setTerrain(c.refX, c.refY, kTerrainDirt);
    // Dirt's own cover is read first, so the object's share can be worked out from whatever the
    // table holds.
    const float base = c.coverFactor(map);
    FixedCover half(0.5f);
    c.coverObjects[0] = &half;
    c.coverObjectCount = 1;
    // The object covers its share of what the ground leaves open, so cover grows toward 1 and
    // cannot pass it.
    EXPECT_NEAR(c.coverFactor(map), 0.5f * (1.0f - base) + base, 1e-6f);
    // The count alone decides which objects apply; the pointer stays in its slot and is no longer
    // used.
    c.coverObjectCount = 0;
    // The flag lifts cover to 0.4, which can be seen only where the ground gives less.
    if (base < 0.4f) {
        c.minimumCover = 1;
        EXPECT_FLOAT_EQ(c.coverFactor(map), 0.4f);
    }
}

TEST(MapCells, CoverMixOfTwoClassesAndAnObject) {
    // The mix rule itself: 0.2 and 0.6 give 0.4; an object of 0.5 raises it to 0.7.
    const double c = (0.2 + 0.6) / 2.0;
    EXPECT_NEAR(0.5 * (1.0 - c) + c, 0.7, 1e-9);
}

TEST(MapCells, EdgeCoverNeedsThreeTiles) {
    BattleMap map(1, 1, nullptr);
    MapCell& c = map.cellGrid[0];
    // The search starts at class 1, so 0 can stand for none found. If several classes have the
    // flag, the last is used.
    uint32_t coverClass = 0;
    for (uint32_t k = 1; k < terrainClassTable.size(); ++k)
        if (terrainClassTable[k].flags[2]) coverClass = k;
    ASSERT_NE(coverClass, 0u);
    // The edges are set on the opposite octant of the heading that the query is given, so the
    // lookup has to turn the heading round in the same way.
    const uint32_t toward = directionTable[octantOfAngle(0.0f)].opposite;
    map.setEdgeClass(1, 1, toward, coverClass);
    map.setEdgeClass(2, 1, toward, coverClass);
    EXPECT_FALSE(c.hasEdgeCoverToward(map, 0.0f));
    // The third tile is not next to the other two: the cell's tiles are counted wherever they lie.
    map.setEdgeClass(3, 5, toward, coverClass);
    EXPECT_TRUE(c.hasEdgeCoverToward(map, 0.0f));
}

TEST(MapCells, WeaponUseInStoreys) {
    BattleMap map(1, 1, nullptr);
    Storeys b;
    // With first 10 and 2 storeys, cell 12 = 10 + 2 counts as the roof and cell 11 as lying under
    // it.
    b.first = 10;
    b.count = 2;
    MapCell roof, below;
    // Terrain 17 together with a building makes these storey cells; the building alone is not the
    // whole condition tested here.
    roof.terrain = below.terrain = 17;
    roof.building = below.building = &b;
    roof.number = 12;
    below.number = 11;
    // The last two weapons differ only in their first flag, and under the roof that alone
    // separates an answer of 2 from 0.
    const CellWeapon mortar{true, 2, false}, mg{true, 0, true}, rifle{false, 0, true};
    EXPECT_EQ(roof.canUseWeapon(mortar), 1u);
    EXPECT_EQ(below.canUseWeapon(mortar), 0u);
    EXPECT_EQ(below.canUseWeapon(mg), 2u);
    EXPECT_EQ(below.canUseWeapon(rifle), 0u);
    // A plain outdoor cell gives the mortar the same answer as the roof.
    EXPECT_EQ(map.cellGrid[0].canUseWeapon(mortar), 1u);
}

TEST(MapCells, UnlinkAllButBelowKeepsOnlyTheStoreyBelow) {
    BattleMap map(1, 1, nullptr);
    MapCellGrid& g = map.cellGrid;
    const uint32_t base = g.size();
    // The three cells get consecutive numbers, so the one below the middle cell is the one
    // numbered one less.
    for (uint32_t i = 0; i < 3; ++i) {
        MapCell s;
        s.number = base + i;
        g.cells.push_back(s);
    }
    std::array<int32_t, 10> costs{};
    costs.fill(100);
    // The middle cell gets three links, and each is also entered at its other end, so the call has
    // to clean up both sides.
    g.setLinkCosts(g[base + 1], g[base], costs);      // below
    g.setLinkCosts(g[base + 1], g[base + 2], costs);  // above
    g.setLinkCosts(g[base + 1], g[0], costs);         // outdoors
    g.unlinkAllButBelow(g[base + 1]);
    ASSERT_EQ(g[base + 1].linkCount(), 1u);
    EXPECT_EQ(g[base + 1].links[0].neighbour, base);
    EXPECT_EQ(g[0].findLink(base + 1), -1);
    EXPECT_EQ(g[base + 2].findLink(base + 1), -1);
    // The link that is kept must still work from below as well.
    EXPECT_GE(g[base].findLink(base + 1), 0);
}

TEST(MapCells, TileCostsAndCrossingKinds) {
    // These functions need only the tile, so no map is built.
    MapTile t;
    t.terrain = kTerrainDirt;
    EXPECT_LT(tileMovementCost(t, 0), kImpassable);
    t.setObstacleClass(3);  // refuses every class
    EXPECT_EQ(tileMovementCost(t, 0), kBlocking);
    EXPECT_TRUE(tileImpassableForAll(t));
    // The obstacle has to go before the crossing kinds are read, so that only the proximity entry
    // is left to decide them.
    t.setObstacleClass(0);
    t.setProximity(2, kTerrainDirt);
    EXPECT_EQ(tileCrossingKind(t, 0), 0u);
    EXPECT_EQ(tileCrossingKind(t, 1), 3u);  // the source does not block vehicles
    t.setProximity(2, kTerrainTallWall);
    // The wanted answer follows the table: 3 if a tall wall lets class 1 through, 2 if it blocks
    // it.
    EXPECT_EQ(tileCrossingKind(t, 1), terrainTypeTable[kTerrainTallWall].baseCost[1] < kBlocking ? 3u : 2u);
    // A tile key holds no height, so the 7 set here must still be there after unpacking.
    Vec3 p(0, 0, 7);
    EXPECT_EQ(unpackRouteKey(tileKey(300, 21), p), RouteKeyKind::Tile);
    EXPECT_EQ(p.x, 300.0f);
    EXPECT_EQ(p.y, 21.0f);
    EXPECT_EQ(p.z, 7.0f);
    // The two top bits tell the kinds apart: 10 is a building interior and 11 a bridge.
    EXPECT_EQ(unpackRouteKey(0x80000001u, p), RouteKeyKind::BuildingInterior);
    EXPECT_EQ(unpackRouteKey(0xC0000001u, p), RouteKeyKind::Bridge);
}

// ---------------------------------------------------------------------------
// Link costs

TEST(CellLinks, StraightDiagonalAndSameTileCosts) {
    BattleMap map(2, 2, nullptr);
    MapCellGrid& g = map.cellGrid;
    std::array<int32_t, 10> costs{};
    EXPECT_EQ(g.computeLinkCosts(g[0], g[1], costs), 2u);
    for (int32_t c : costs) EXPECT_EQ(c, 163);
    // Turns the costs into bytes and stores the same set in both cells, so g[1] has its link back
    // to 0 without a call of its own.
    g.setLinkCosts(g[0], g[1], costs);
    const MapCellLink& l = g[0].links[0];
    // Class 0 counts in units of 54, rounded up: (163 + 53) / 54 = 4.
    EXPECT_EQ(l.cost[0], 4u);
    for (uint32_t c = 1; c < 10; ++c) EXPECT_EQ(l.cost[c], 1u) << c;
    EXPECT_EQ(g[1].links[0].cost, l.cost);
    EXPECT_EQ(g[1].links[0].neighbour, 0u);

    EXPECT_EQ(g.computeLinkCosts(g[0], g[0], costs), 2u);
    EXPECT_EQ(costs[0], 19);
    EXPECT_EQ(g.computeLinkCosts(g[0], g[5], costs), 2u);  // (4,4) to (12,12)
    EXPECT_EQ(costs[0], 226);
    // Reused classes: 3 from 1, 4, 5, 8 from 2, 6 from 8, 7 from 4.
    EXPECT_EQ(costs[6], costs[8]);
    EXPECT_EQ(costs[8], costs[2]);
}

TEST(CellLinks, SlopeScalingAndZeroDistance) {
    // At the steepest slope below, 5400 / 0.5016 is cut to 10765, and (10765 + 53) / 54 gives 200.
    // Ordinary costs stop at 254, because 255 is kept for blocked.
    EXPECT_EQ(linkCostByte(163, 0, 0.0f), 4u);
    EXPECT_EQ(linkCostByte(163, 1, 0.0f), 1u);
    EXPECT_EQ(linkCostByte(kBlocking, 0, 0.0f), 255u);
    // At the steepest slope a class 0 cost is divided by 0.5016.
    EXPECT_EQ(linkCostByte(5400, 0, 0.577f), uint8_t(std::min<int64_t>((int64_t(5400 / 0.50160f) + 53) / 54, 254)));
    // The points lie above one another, so there is no distance to divide the rise by, and the
    // slope is taken as 0.
    EXPECT_EQ(linkSlope(Vec3(3, 3, 0), Vec3(3, 3, 12)), 0.0f);
    EXPECT_FLOAT_EQ(linkSlope(Vec3(0, 0, 0), Vec3(10, 0, 1)), 0.1f);
    // A rise of 10 over 1 would be a slope of 10; it is held at 0.577, the tangent of about 30
    // degrees.
    EXPECT_FLOAT_EQ(linkSlope(Vec3(0, 0, 0), Vec3(1, 0, 10)), 0.577f);
}

TEST(CellLinks, WallOnTheLineForcesTheSearch) {
    BattleMap map(2, 2, nullptr);
    MapCellGrid& g = map.cellGrid;
    // The tile is on the straight line between the reference points (4, 4) and (12, 4), so the
    // plain walk that costs 163 is closed.
    map.tile(8, 4).setObstacleClass(4);  // kind 1: blocks the walk, cheap to go round
    std::array<int32_t, 10> costs{};
    EXPECT_NE(g.computeLinkCosts(g[0], g[1], costs), 0u);
    EXPECT_NE(costs[0], 163);
    // A way round must still be found, so the cost stays below the blocking value.
    EXPECT_LT(costs[0], kBlocking);
}

TEST(CellLinks, FullListReplacesItsLastLinkBothWays) {
    // A map of 64 cells, so that cell 30 exists and is not among the first 20 neighbours.
    BattleMap map(4, 4, nullptr);
    MapCellGrid& g = map.cellGrid;
    std::array<int32_t, 10> costs{};
    costs.fill(163);
    // Fills the list exactly to its limit with cells 1 to 20; the next new link has to push one
    // out.
    for (uint32_t n = 1; n <= kMaxCellLinks; ++n) g.setLinkCosts(g[0], g[n], costs);
    ASSERT_EQ(g[0].linkCount(), kMaxCellLinks);
    const uint32_t dropped = g[0].links[kMaxCellLinks - 1].neighbour;
    g.setLinkCosts(g[0], g[30], costs);
    EXPECT_EQ(g[0].linkCount(), kMaxCellLinks);
    EXPECT_EQ(g[0].links[kMaxCellLinks - 1].neighbour, 30u);
    EXPECT_EQ(g[0].findLink(dropped), -1);
    EXPECT_EQ(g[dropped].findLink(0), -1);  // no one-way link left behind
    EXPECT_GE(g[30].findLink(0), 0);
}

TEST(CellLinks, ImpassableReferenceTileGetsNoLink) {
    BattleMap map(2, 2, nullptr);
    MapCellGrid& g = map.cellGrid;
    // Obstacle class 3 refuses every class, so no class could use the link and neither end gets
    // one.
    map.tile(g[1].refX, g[1].refY).setObstacleClass(3);
    g.linkIfReachable(g[0], g[1]);
    EXPECT_EQ(g[0].linkCount(), 0u);
    EXPECT_EQ(g[1].linkCount(), 0u);
}

// ---------------------------------------------------------------------------
// Saved form

namespace {

// A record in the layout of an older data version.
std::vector<uint8_t> encodeRecord(uint32_t version, const MapCell& c, bool wide, const std::vector<std::array<uint8_t, 10>>& costs) {
    // The header comes to 32 bits with a 5 bit link count and 31 with the older 4 bit one; the
    // flush brings both to four bytes.
    MemoryStream s(256);
    const bool hasAlt = c.alternate >= 0;
    s.writeBits(hasAlt, 1);
    s.writeBits(0, 1);
    s.writeBits(c.bridgeIndex > 0, 1);
    s.writeBits(c.blocked, 1);
    s.writeBits(c.cellX, 11);
    s.writeBits(c.minimumCover, 1);
    s.writeBits(c.cellY, 11);
    s.writeBits(c.linkCount(), version <= 9 ? 4 : 5);
    s.flushBits(4);
    // Cell numbers take three bytes in a wide grid and two otherwise. The same rule holds for the
    // cell, its alternate and its neighbours.
    auto number = [&](uint32_t n) {
        if (wide) {
            s.writeBits(n, 24);
            s.flushBits(3);
        } else {
            writeU16(s, uint16_t(n));
        }
    };
    number(c.number);
    writeU8(s, uint8_t(c.terrain));
    if (hasAlt) number(uint32_t(c.alternate));
    // A bridge cell may have its reference tile outside its own square, so the tile is saved
    // whole, in one byte per axis before version 126 and in four from then on.
    if (c.bridgeIndex > 0 && version >= 49) {
        writeU8(s, c.bridgeIndex);
        if (version >= 126) {
            writeU32(s, uint32_t(c.refX));
            writeU32(s, uint32_t(c.refY));
        } else {
            writeU8(s, uint8_t(c.refX));
            writeU8(s, uint8_t(c.refY));
        }
    } else {
        // Other cells save the reference tile as an offset from the square's corner: for
        // sampleCell that is 75 - 72 = 3 and 38 - 32 = 6, packed into one byte.
        s.writeBits(uint32_t(c.refX - 8 * c.cellX), 4);
        s.writeBits(uint32_t(c.refY - 8 * c.cellY), 4);
        s.flushBits(1);
    }
    for (uint32_t i = 0; i < c.linkCount(); ++i) {
        number(c.links[i].neighbour);
        const auto& k = costs[i];
        // The old records hold seven classes. The reader fills 3 and 9 from class 1, and 5 from
        // class 2.
        if (version < 133) {
            const uint8_t b[7] = {k[0], k[1], k[2], k[4], k[6], k[7], k[8]};
            s.write(b, 7);
        } else {
            // Class 9 is stored only from version 143 on, so the nine byte form simply ends before
            // it.
            s.write(k.data(), version < 143 ? 9 : 10);
        }
    }
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

// Each field gets its own value so that a mix-up shows. Cost byte k of link i is 10 * i + k + 1,
// which for 12 links runs from 1 to 120 without a repeat.
MapCell sampleCell(uint32_t links) {
    MapCell c;
    c.number = 77;
    c.cellX = 9;
    c.cellY = 4;
    c.refX = 8 * 9 + 3;
    c.refY = 8 * 4 + 6;
    c.terrain = kTerrainGrass;
    c.alternate = 200;
    c.blocked = 1;
    c.minimumCover = 1;
    for (uint32_t i = 0; i < links; ++i) {
        MapCellLink l;
        l.neighbour = 100 + i;
        for (uint32_t k = 0; k < 10; ++k) l.cost[k] = uint8_t(10 * i + k + 1);
        c.links.append(l);
    }
    return c;
}

CellReadResult readBytes(const std::vector<uint8_t>& bytes, uint32_t version, uint32_t count, MapCell& out) {
    // One byte more than the data keeps the buffer from having size 0 when the record is empty.
    MemoryStream s(uint32_t(bytes.size() + 1));
    if (!bytes.empty()) s.write(bytes.data(), uint32_t(bytes.size()));
    s.rewind();
    return out.read(s, version, count);
}

}  // namespace

TEST(MapCellRecord, RoundTripsNarrowAndWide) {
    // One grid size on each side of 65535, the largest that still uses two byte numbers.
    for (uint32_t count : {1000u, 70000u}) {
        const MapCell c = sampleCell(12);
        MemoryStream s(512);
        c.write(s, count);
        const uint32_t numberBytes = count > 65535 ? 3u : 2u;
        // Four header bytes, the number, the terrain, the alternate, the packed reference tile and
        // the links: 154 bytes for 1000 cells and 168 for 70000.
        EXPECT_EQ(s.size(), 4 + numberBytes + 1 + numberBytes + 1 + 12 * (numberBytes + 10)) << count;
        s.rewind();
        MapCell r;
        // 155 is passed because write takes no version and its output has the layout read at 155.
        ASSERT_EQ(r.read(s, 155, count), CellReadResult::Ok);
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.cellX, c.cellX);
        EXPECT_EQ(r.cellY, c.cellY);
        EXPECT_EQ(r.refX, c.refX);
        EXPECT_EQ(r.refY, c.refY);
        EXPECT_EQ(r.terrain, c.terrain);
        EXPECT_EQ(r.alternate, c.alternate);
        EXPECT_EQ(r.blocked, 1u);
        EXPECT_EQ(r.minimumCover, 1u);
        ASSERT_EQ(r.linkCount(), 12u);
        for (uint32_t i = 0; i < 12; ++i) {
            EXPECT_EQ(r.links[i].neighbour, c.links[i].neighbour);
            EXPECT_EQ(r.links[i].cost, c.links[i].cost);
        }
    }
}

TEST(MapCellRecord, EveryVersionGate) {
    struct Case {
        uint32_t version;
        bool bridge;
    };
    // The versions stand on both sides of each change in the layout: 9 and 10, 48 and 49, 125 and
    // 126, 130 and 133, 142 and 143.
    const Case cases[] = {{9, false}, {10, false}, {48, true}, {49, true}, {125, true}, {126, true},
                          {130, false}, {133, false}, {142, false}, {143, false}, {155, true}};
    for (const Case& k : cases) {
        MapCell c = sampleCell(k.version <= 9 ? 3 : 5);
        if (k.bridge) {
            c.bridgeIndex = 2;
            // x = 120 is far outside the cell's own tiles 72 to 79, yet both values fit the single
            // bytes used before version 126.
            c.refX = 120;
            c.refY = 33;
        }
        std::vector<std::array<uint8_t, 10>> costs;
        for (uint32_t i = 0; i < c.linkCount(); ++i) costs.push_back(c.links[i].cost);
        const auto bytes = encodeRecord(k.version, c, false, costs);
        MapCell r;
        ASSERT_EQ(readBytes(bytes, k.version, 1000, r), CellReadResult::Ok) << k.version;
        EXPECT_EQ(r.linkCount(), c.linkCount()) << k.version;
        const bool bridgeRead = k.bridge && k.version >= 49;
        EXPECT_EQ(r.bridgeIndex, bridgeRead ? 2u : 0u) << k.version;
        // A bridge cell at version 48 is left out: its offset of 120 - 72 = 48 does not fit the
        // four bits of the plain form.
        if (bridgeRead || !k.bridge) {
            EXPECT_EQ(r.refX, c.refX) << k.version;
        }
        for (uint32_t i = 0; i < r.linkCount(); ++i) {
            const auto& in = c.links[i].cost;
            const auto& out = r.links[i].cost;
            // These seven classes are stored in every version, so they must come back unchanged.
            for (uint32_t cls : {0u, 1u, 2u, 4u, 6u, 7u, 8u}) EXPECT_EQ(out[cls], in[cls]) << k.version;
            if (k.version < 133) {
                // For link 0, whose costs are 1 to 10, class 3 reads 2 and class 5 reads 3.
                EXPECT_EQ(out[3], in[1]);
                EXPECT_EQ(out[5], in[2]);
            } else {
                EXPECT_EQ(out[3], in[3]);
                EXPECT_EQ(out[5], in[5]);
            }
            EXPECT_EQ(out[9], k.version < 143 ? in[1] : in[9]) << k.version;
        }
    }
}

TEST(MapCellRecord, StoreyCellsResolveTheirBuilding) {
    BuildingHost host;
    Storeys b;
    host.building = &b;
    setMapHost(&host);
    MapCell c;
    c.number = 5;
    c.terrain = 17;
    c.building = &b;
    MemoryStream s(64);
    c.write(s, 100);
    s.rewind();
    MapCell r;
    ASSERT_EQ(r.read(s, 155, 100), CellReadResult::Ok);
    EXPECT_EQ(r.building, nullptr);
    // The record holds the list index plus one, here 6 + 1, so 0 can stand for no building.
    EXPECT_EQ(r.buildingRef, 7u);
    EXPECT_FALSE(r.isStoreyCell());  // answers like a plain cell until resolved
    // Reading does not look the building up. That takes a second step through the host, which must
    // be set by then.
    r.resolveBuilding();
    EXPECT_EQ(r.building, &b);
    EXPECT_TRUE(r.isStoreyCell());
    EXPECT_EQ(r.alternate, -1);
    setMapHost(nullptr);
}

TEST(MapCellRecord, BadInputIsRejected) {
    const MapCell c = sampleCell(2);
    std::vector<std::array<uint8_t, 10>> costs(2);
    auto good = encodeRecord(155, c, false, costs);
    MapCell r;
    ASSERT_EQ(readBytes(good, 155, 1000, r), CellReadResult::Ok);

    // A link count above 20 (the field holds up to 31).
    auto bad = good;
    // The low five bits of the fourth byte are the link count; the mask keeps the other three as
    // they are.
    bad[3] = uint8_t((bad[3] & 0xE0) | 21);
    EXPECT_EQ(readBytes(bad, 155, 1000, r), CellReadResult::BadLinkCount);
    // Cell, alternate and neighbour numbers outside the grid.
    EXPECT_EQ(readBytes(good, 155, 77, r), CellReadResult::BadCellNumber);
    // 77 and the neighbours 100 and 101 are within 150 cells, so only the alternate can be at
    // fault.
    EXPECT_EQ(readBytes(good, 155, 150, r), CellReadResult::BadCellNumber);  // alternate 200
    // 201 is the smallest grid that holds cell 200, so the limit itself is not a valid number.
    EXPECT_EQ(readBytes(good, 155, 201, r), CellReadResult::Ok);
    MapCell far = sampleCell(1);
    // The link is copied, altered and put back with set, since the list is changed through its own
    // calls.
    MapCellLink farLink = far.links[0];
    farLink.neighbour = 5000;
    far.links.set(0, farLink);
    std::vector<std::array<uint8_t, 10>> one(1);
    EXPECT_EQ(readBytes(encodeRecord(155, far, false, one), 155, 1000, r), CellReadResult::BadCellNumber);
    // A negative terrain byte.
    bad = good;
    // Byte 6 follows the four header bytes and the two byte cell number. 0x90 read as a signed
    // byte is -112.
    bad[6] = 0x90;
    EXPECT_EQ(readBytes(bad, 155, 1000, r), CellReadResult::BadTerrain);
    // Every cut of the record is truncated, never a partial cell.
    for (size_t n = 0; n < good.size(); ++n) {
        // Even the empty record is tried, and each cut gets a cell of its own.
        MapCell t = sampleCell(0);
        const std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        EXPECT_EQ(readBytes(cut, 155, 1000, t), CellReadResult::Truncated) << n;
        EXPECT_EQ(t.number, 77u);
    }
}

// ---------------------------------------------------------------------------
// Point queries

TEST(MapPointQueries, ClampInsideAndPathLength) {
    BattleMap map(4, 4, nullptr);  // 64 m
    float x = 70.0f, y = -3.0f;
    map.clampInside(x, y);
    // A point is kept 4 m inside the border: 64 - 4 = 60 on the far side and 4 on the near one.
    EXPECT_EQ(x, 60.0f);
    EXPECT_EQ(y, 4.0f);
    const std::vector<uint32_t> path = {1, 2, 10};
    // The step from the start cell to the first path cell counts too: 0 to 1, 1 to 2 and 2 to 10
    // are 8 m each, the last one going up a row.
    EXPECT_FLOAT_EQ(map.pathLength(map.cellGrid[0], path), 24.0f);
    EXPECT_EQ(map.pathLength(map.cellGrid[0], {}), 0.0f);
}

TEST(MapPointQueries, CellAtClampsIntoTheMap) {
    BattleMap map(2, 2, nullptr);
    EXPECT_EQ(map.cellAt(Vec3(-10, -10, 0)).number, 0u);
    EXPECT_EQ(map.cellAt(Vec3(1e9f, 1e9f, 0)).number, 15u);
    EXPECT_EQ(map.cellAt(Vec3(8.6f, 0, 0)).number, 1u);  // rounds to tile 9
    // 7.4 rounds to tile 7, the last one of cell 0.
    EXPECT_EQ(map.cellAt(Vec3(7.4f, 0, 0)).number, 0u);
}

TEST(MapPointQueries, TerrainCoverRoundingAndDirections) {
    BattleMap map(2, 2, nullptr);
    uint32_t coverRow = 0;
    // Keeps the last terrain whose cover is above 0.3, so the value cannot be confused with the 0
    // expected outside the map. Row 0 stands for none found.
    for (uint32_t t = 0; t < kTerrainTypeCount; ++t)
        if (terrainClassTable[uint32_t(terrainTypeTable[t].coverClass)].postureCover[1] > 0.3f) coverRow = t;
    ASSERT_NE(coverRow, 0u);
    map.setTerrain(0, 3, coverRow);
    const float v = terrainClassTable[uint32_t(terrainTypeTable[coverRow].coverClass)].postureCover[1];
    BattleMap::TerrainCover out;
    // Half a tile is added before the cut, so -0.6 becomes -0.1 and still counts as tile 0, while
    // -1.6 becomes -1.1 and falls outside.
    EXPECT_FLOAT_EQ(map.terrainCoverAt(0, 1, -0.6f, 3.0f, &out), v);  // -0.1 truncates to tile 0
    EXPECT_TRUE(out.terrainWins);
    EXPECT_FLOAT_EQ(map.terrainCoverAt(0, 1, -1.6f, 3.0f, &out), 0.0f);  // outside: classes 0/0
    EXPECT_EQ(out.coverClass, 0u);
    // (0.9, 5, 0) reads octant 2; the edge class toward it wins when larger.
    map.setEdgeClass(0, 3, 2, 15);
    map.terrainCoverToward(Vec3(0.9f, 5.0f, 0.0f), Vec3(0.0f, 3.0f, 0.0f), 1, &out);
    EXPECT_EQ(out.edgeClass, 15u);
    map.terrainCoverToward(Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 3.0f, 0.0f), 1, &out);
    EXPECT_EQ(out.edgeClass, 0u);  // octant 6
    // The tile's terrain has cover, but a direction straight down gets none of it. The call also
    // shows that the last argument may be left out.
    EXPECT_NEAR(map.terrainCoverToward(Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 3.0f, 0.0f), 1), 0.0f, 1e-6f);
}

TEST(MapPointQueries, ZonesBySide) {
    BattleMap map(2, 2, nullptr);
    map.zones[1].cells.insert({1, 0});
    map.zones[5].cells.insert({1, 0});
    // The same cell is in two zones, and the side asked for selects which one is answered.
    EXPECT_EQ(map.zoneOfCell(map.cellGrid[1], 0), 1);
    EXPECT_EQ(map.zoneOfCell(map.cellGrid[1], 1), 5);
    map.zones.erase(5);
    // 0 is the answer for no zone, so it cannot also be used as a zone's key.
    EXPECT_EQ(map.zoneOfCell(map.cellGrid[1], 1), 0);  // key 1 belongs to side 0
    EXPECT_NE(map.zoneCells(1), nullptr);
    EXPECT_EQ(map.zoneCells(2), nullptr);
}

namespace {
struct Trench : MapTrench {
    Vec3 at;
    float surface;
    Trench(Vec3 p, float s) : at(p), surface(s) {}
    Vec3 worldPosition() const override { return at; }
    // Answers at any point with the same height, so it is the map's own distance check that
    // decides whether a trench counts.
    bool surfaceHeightAt(float, float, float& h) const override {
        h = surface;
        return true;
    }
};
struct TrenchHost : MapHost {
    std::vector<const MapTrench*> list;
    bool deck = false;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    const std::vector<const MapTrench*>& trenches() const override { return list; }
    bool bridgeDeckAt(const Vec3&, float& z) const override {
        // The height is written even when the answer is false, so a caller that ignored the result
        // would put a point at -7.
        z = -7.0f;
        return deck;
    }
};
}  // namespace

TEST(MapPointQueries, GroundHeightTrenchesAndBridges) {
    BattleMap map(2, 2, nullptr);
    TrenchHost host;
    const Trench low(Vec3(10, 10, 0), -3.0f), high(Vec3(11, 10, 0), 2.0f);
    host.list = {&low, &high};
    setMapHost(&host);
    // The first trench that answers decides, even below the ground.
    EXPECT_EQ(map.groundHeightAt(10.0f, 10.0f), 0.0f);
    // The first trench is out of reach here and the second is not, so its height of 2 is used. At
    // (10, 10) the first one answers with -3, and the ground at 0 is kept.
    EXPECT_EQ(map.groundHeightAt(15.5f, 10.0f), 2.0f);  // 5.5 from the first, 4.5 from the second
    EXPECT_EQ(map.groundHeightAt(16.0f, 10.0f), 0.0f);  // 5.0 from the second: outside the window
    Vec3 p(3, 3, 50);
    EXPECT_FALSE(map.placeOnSurface(p));
    // The starting height of 50 has no influence: the point is set down on the ground.
    EXPECT_EQ(p.z, 0.0f);
    host.deck = true;
    EXPECT_TRUE(map.placeOnSurface(p));
    // A deck is taken as it is, even where it lies below the ground.
    EXPECT_EQ(p.z, -7.0f);
    EXPECT_NEAR(map.slopeToward(3, 3, 0.0f, 2.0f), 0.0f, 1e-6f);
    setMapHost(nullptr);
}

namespace {
struct MissionHost : MapHost {
    std::vector<SupportFireMission> missions;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    // Hands over the whole list, so choosing the missions that count is left to incomingFire.
    void supportFireMissions(std::vector<SupportFireMission>& out) const override { out = missions; }
};
}  // namespace

TEST(MapCells, IncomingFireCountsLandingMissions) {
    BattleMap map(2, 2, nullptr);
    const MapCell& c = map.cellGrid[0];  // stands at (4, 4), ground 0
    MissionHost host;
    SupportFireMission point;
    point.queuedKind = 4;
    point.targetKind = 87;
    point.a = Vec3(4.0f, 4.0f + 15.0f, 0.0f);  // 15 m off: inside r + 10 = 20
    point.radius = 10.0f;
    point.lethality = 100.0f;
    point.activeKind = 3;
    // Each mission starts as a copy of an earlier one, so only the lines that follow make it
    // different; line keeps the lethality of 100 and both kinds of point.
    SupportFireMission line = point;
    line.targetKind = 88;
    line.a = Vec3(0.0f, 30.0f, 0.0f);
    line.b = Vec3(10.0f, 30.0f, 0.0f);  // 26 m off: outside 20
    line.radius = 10.0f;
    SupportFireMission spread = line;
    spread.targetKind = 86;
    spread.a = Vec3(4.0f, 30.0f, 0.0f);  // 26 m off: inside r + 20 = 30
    spread.activeKind = 11;
    // Lies as near as the first mission and differs only in its queued kind, which must be enough
    // to leave it out.
    SupportFireMission notLanding = point;
    notLanding.queuedKind = 3;
    host.missions = {point, line, spread, notLanding};
    setMapHost(&host);
    float intensity = 0.0f;
    EXPECT_EQ(c.incomingFire(map, &intensity), 2);
    const double pi = 3.14159265358979323846;
    // Lethality is spread over the area of the widened circle: 40 over 400 pi and 100 over 900 pi,
    // about 0.0318 + 0.0354 = 0.0672. The two missions that do not count add nothing.
    EXPECT_NEAR(intensity, 100.0 * 0.4 / (pi * 400.0) + 100.0 / (pi * 900.0), 1e-6);
    // A storey below the top is under a roof.
    Storeys b;
    b.first = 10;
    b.count = 3;
    MapCell storey;
    storey.terrain = 17;
    storey.building = &b;
    storey.number = 11;
    EXPECT_EQ(storey.incomingFire(map, &intensity), 0);
    // The variable still held the first result, so this shows that 0 is written even when nothing
    // counts.
    EXPECT_EQ(intensity, 0.0f);
    setMapHost(nullptr);
}

TEST(MapCells, VegetationHitNeedsVegetationAboveTheShot) {
    BattleMap map(1, 1, nullptr);
    MapCell& c = map.cellGrid[0];
    // Picks a terrain that has vegetation and stops more than one shot in ten, so hits are sure to
    // show up in the sample.
    uint32_t tall = kTerrainTypeCount;
    for (uint32_t t = 0; t < kTerrainTypeCount; ++t)
        if (terrainTypeTable[t].vegetationHeight > 0.0f && terrainTypeTable[t].passChance < 0.9f) tall = t;
    ASSERT_LT(tall, kTerrainTypeCount);
    uint32_t id = 0;
    c.terrain = kTerrainDirt;
    if (terrainTypeTable[kTerrainDirt].vegetationHeight == 0.0f) {
        EXPECT_FALSE(c.vegetationHit(map, false, id, 0.0f));
    }
    c.terrain = tall;
    // A shot half a metre above the plants can never hit, whatever the random draw.
    EXPECT_FALSE(c.vegetationHit(map, false, id, terrainTypeTable[tall].vegetationHeight + 0.5f));
    std::srand(1);
    int hits = 0;
    for (int i = 0; i < 400; ++i)
        if (c.vegetationHit(map, false, id, 0.1f)) {
            ++hits;
            // The reported effect has to be one of the terrain's own impact effects.
            const auto& ids = terrainTypeTable[tall].impactEffects;
            EXPECT_NE(std::find(std::begin(ids), std::end(ids), id), std::end(ids));
        }
    const double expected = 400.0 * (1.0 - terrainTypeTable[tall].passChance);
    // For 400 independent draws the standard deviation is at most 10, so 70 leaves wide room for a
    // different random sequence.
    EXPECT_NEAR(hits, expected, 70.0);
}

TEST(MapCells, NeighboursAndUnlinking) {
    BattleMap map(2, 2, nullptr);
    routefix::linkSquareNeighbours(map);
    MapCellGrid& g = map.cellGrid;
    std::vector<const MapCell*> n;
    g.collectNeighbours(g[5], n, false);
    // Cell 5 is at column 1, row 1 of the 4 by 4 cells, so it has a neighbour on all eight sides.
    EXPECT_EQ(n.size(), 8u);
    EXPECT_EQ(n.front()->number, g[5].links[g[5].linkCount() - 1].neighbour);  // last link first
    g[5].links.setCost(0, 0, kLinkImpassable);
    // With true, links that are impassable for class 0 are passed over. The size of 7 also shows
    // that the list is emptied first and not added to.
    g.collectNeighbours(g[5], n, true);
    EXPECT_EQ(n.size(), 7u);
    // Unlinking a split square's cell unlinks its alternate too.
    g[6].alternate = 9;
    g.unlinkAll(g[6]);
    EXPECT_EQ(g[6].linkCount(), 0u);
    EXPECT_EQ(g[9].linkCount(), 0u);
    // The other cells must have lost their links as well, or a route could still lead into an
    // unlinked cell.
    for (const MapCell& c : g.cells) {
        EXPECT_EQ(c.findLink(6), -1);
        EXPECT_EQ(c.findLink(9), -1);
    }
}

namespace {
struct Tree : MapTree {
    Tree(Vec3 p, float trunk, float crown) {
        position = p;
        trunkHeight = trunk;
        crownHeight = crown;
    }
};
}  // namespace

TEST(MapPointQueries, TallestTreeAndRaising) {
    BattleMap map(4, 4, nullptr);
    Vec3 p(30, 30, 2);
    // The quadtree has not been built yet, so both queries have to cope with a map without trees.
    EXPECT_EQ(map.tallestTreeNear(p, 10.0f), nullptr);
    EXPECT_FALSE(map.raiseAboveObjects(p, 10.0f));
    // a is 1 m from the point and b 3 m, so a radius of 5 reaches both, while far is more than 40
    // m away.
    Tree a(Vec3(31, 30, 0), 4, 6), b(Vec3(33, 30, 0), 8, 2), far(Vec3(60, 60, 0), 20, 20);
    std::vector<MapTree*> trees = {&a, &b, &far};
    map.treeQuadtree.build(trees, 8.0f, 2.0f);
    const MapTree* t = map.tallestTreeNear(p, 5.0f);
    ASSERT_NE(t, nullptr);
    // The second query reaches only a, so the tallest tree within 5 m must be exactly as high as
    // a.
    EXPECT_EQ(t->heightAboveGround(), map.tallestTreeNear(Vec3(31, 30, 0), 1.0f)->heightAboveGround());
    EXPECT_TRUE(map.raiseAboveObjects(p, 5.0f));
    // The point ends 1.5 m above the tree top, not at the top itself.
    EXPECT_FLOAT_EQ(p.z, t->heightAboveGround() + 1.5f);
    // Already above the tree top + 1.5 m: found, left as it is.
    p.z = t->heightAboveGround() + 1.75f;
    // The return value tells that a tree was found, not that the point was moved.
    EXPECT_TRUE(map.raiseAboveObjects(p, 15.0f));
    EXPECT_EQ(p.z, t->heightAboveGround() + 1.75f);
}

// A kneeling man on grass at tile (8, 8) with a low wall 3 m west of him, its
// cover spread into his western edge, as the map's edge pass leaves it.
TEST(MapPointQueries, BodyCoverByTheRoundsDirectionAndFall) {
    BattleMap map(2, 2, nullptr);
    for (int32_t x = 0; x < 16; ++x)
        for (int32_t y = 0; y < 16; ++y) map.setTerrain(x, y, kTerrainGrass);
    map.setTerrain(5, 8, kTerrainLowWall);
    // The wall protects the man through the class it spreads to tiles around it, so that class is
    // put on his edge, not the wall's own cover class.
    const uint32_t wallClass = uint32_t(terrainTypeTable[kTerrainLowWall].spreadClass);
    // Octant 4 is west, the side the wall is on; it counts for rounds from there and not for those
    // from the east.
    map.setEdgeClass(8, 8, 4, wallClass);
    const Vec3 man(8.0f, 8.0f, 0.0f);
    const float wallCover = terrainClassTable[wallClass].postureCover[1];
    ASSERT_GT(wallCover, 0.0f);
    // The wall is named as the cover only within this reach, so the cases depend on the table
    // agreeing with the class.
    ASSERT_EQ(coverKindTable[kTerrainLowWall].size, float(terrainClassTable[wallClass].spreadRadius));
    EXPECT_EQ(coverKindTable[kTerrainLowWall].sound, terrainTypeTable[kTerrainLowWall].impactEffects[0]);
    EXPECT_EQ(coverKindTable[kTerrainGrass].size, 0.0f) << "grass spreads no cover";

    struct Case {
        const char* what;
        Vec3 from, to;
        uint32_t posture;
        float value;
        bool ownGround;
        uint32_t coverKind;
    };
    // The angle of fall is doubled before the cosine is taken: twice 5.71 degrees is 11.42, which
    // leaves about 0.98 of the cover.
    const float steep = std::cos(2.0f * std::atan2(10.0f, 100.0f));  // the cover left by a 5.7 degree fall
    // Only the direction from the first point to the second matters for the fall: 10 m forward and
    // 1 m down is the 10 in 100 used above. Posture 1 is kneeling and 0 standing. Where no cover
    // is found, the man's own grass is named.
    const Case cases[] = {
        {"level from the west, over the wall", man + Vec3(-100, 0, 1), man + Vec3(-99, 0, 1), 1, wallCover, false,
         kTerrainLowWall},
        {"from the east: his open grass", man + Vec3(100, 0, 1), man + Vec3(99, 0, 1), 1, 0.0f, true, kTerrainGrass},
        {"standing, the low wall covers nothing", man + Vec3(-100, 0, 1), man + Vec3(-99, 0, 1), 0, 0.0f, true,
         kTerrainGrass},
        {"coming down gets over part of it", man + Vec3(-100, 0, 10), man + Vec3(-90, 0, 9), 1, wallCover * steep,
         false, kTerrainLowWall},
        {"straight down: none", man + Vec3(0, 0, 100), man + Vec3(0, 0, 99), 1, 0.0f, true, kTerrainGrass},
        {"no flight at all", man, man, 1, 0.0f, true, kTerrainGrass},
    };
    for (const Case& c : cases) {
        BattleMap::BodyCover cover;
        EXPECT_NEAR(map.coverValue(c.from, c.to, man, c.posture, &cover), c.value, 1e-5f) << c.what;
        EXPECT_EQ(cover.ownGround, c.ownGround) << c.what;
        EXPECT_EQ(cover.coverKind, c.coverKind) << c.what;
        EXPECT_EQ(cover.terrainKind, uint32_t(kTerrainGrass)) << c.what;
    }
    // A wall beyond its class's reach does not name itself: the edge's cover
    // stays, but as his own ground's.
    map.setTerrain(5, 8, kTerrainGrass);
    // The wall is now 6 m away, but the edge class set earlier is still in place, so the value
    // stays the same and only its source changes.
    map.setTerrain(2, 8, kTerrainLowWall);
    BattleMap::BodyCover cover;
    EXPECT_NEAR(map.coverValue(man + Vec3(-100, 0, 1), man + Vec3(-99, 0, 1), man, 1, &cover), wallCover, 1e-6f);
    EXPECT_TRUE(cover.ownGround);
    // Off the map the man has no ground to hide in.
    EXPECT_EQ(map.coverValue(Vec3(-50, 8, 1), Vec3(-40, 8, 1), Vec3(-30, 8, 0), 1, &cover), 0.0f);
    // The result is written afresh here too: the grass from the call before must not remain.
    EXPECT_EQ(cover.terrainKind, 0u);
}
