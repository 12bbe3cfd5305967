#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "core/math/random.h"
#include "map/battle_map.h"
#include "map/map_random.h"
#include "map/terrain/terrain_types.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "../map/square_grid.h"
#include "structures/buildings/village_host.h"

namespace {

// The battle's side of the map as these tests need it: real buildings and
// bridges, made from records like the battle makes them.
struct StructureHost : villagetest::VillageHost {
    std::vector<std::unique_ptr<Bridge>> bridges;
    BattleMap* map = nullptr;
    void mapRegistered(BattleMap& m) override { map = &m; }
    void createBridges(const std::vector<BridgeRecord>& records) override {
        for (const BridgeRecord& r : records) {
            bridges.push_back(std::make_unique<Bridge>(r, uint32_t(bridges.size())));
            bridges.back()->settle(*map);
        }
    }
    uint32_t bridgeCount() const override { return uint32_t(bridges.size()); }
    MapBridge* mapBridge(uint32_t i) override { return i < bridges.size() ? bridges[i].get() : nullptr; }
    const CellBridge* bridgeAt(uint32_t i) const override { return i < bridges.size() ? bridges[i].get() : nullptr; }
    void collectBridgeCells(std::set<std::pair<int32_t, int32_t>>& tiles) override {
        tiles.clear();
        for (const auto& b : bridges) b->collectCoveredTiles(tiles, true);
    }
};

struct HostScope {
    explicit HostScope(MapHost* h) { setMapHost(h); }
    ~HostScope() { setMapHost(nullptr); }
};

void expectSymmetricLinks(const MapCellGrid& g) {
    for (const MapCell& c : g.cells)
        for (uint32_t i = 0; i < c.linkCount(); ++i) {
            const MapCellLink& l = c.links[i];
            ASSERT_LT(l.neighbour, g.size());
            const int32_t back = g[l.neighbour].findLink(c.number);
            ASSERT_GE(back, 0) << c.number << " -> " << l.neighbour;
            EXPECT_EQ(g[l.neighbour].links[uint32_t(back)].cost, l.cost);
        }
}

const MapCellLink* linkBetween(const MapCellGrid& g, uint32_t a, uint32_t b) {
    const int32_t i = g[a].findLink(b);
    return i < 0 ? nullptr : &g[a].links[uint32_t(i)];
}

// Grass squares with linked square cells, ready for storeys and decks.
void buildGroundCells(BattleMap& map) {
    map.buildSquareCells(squaresOfKind(map.cellsPerRow / 2, map.cellRows / 2, 8), nullptr);
    map.updateReferenceTiles();
    map.linkSquareCells();
}

void layTerrain(BattleMap& map, uint32_t t) {
    for (int32_t y = 0; y < map.tileRows; ++y)
        for (int32_t x = 0; x < map.tileRowLength; ++x) map.setTerrain(x, y, t);
}

}  // namespace

// ---------------------------------------------------------------------------
// Bridges

TEST(BridgeCells, DeckLayoutFollowsTheKind) {
    struct Case {
        uint32_t kind, lanes, cells;
    };
    const Case cases[] = {{0, 1, 2}, {4, 1, 8}, {6, 1, 3}, {14, 1, 2}, {22, 2, 150}, {23, 2, 222},
                          {27, 1, 15}, {28, 1, 6}, {29, 2, 146}, {46, 1, 3}, {52, 2, 102}};
    for (const Case& c : cases) {
        BridgeRecord r;
        r.type = int32_t(c.kind);
        Bridge b(r, 0);
        EXPECT_EQ(b.laneCount(), c.lanes) << c.kind;
        EXPECT_EQ(b.deckCellCount(), c.cells) << c.kind;
    }
    BridgeRecord bad;
    bad.type = 99;  // not in the table
    EXPECT_EQ(Bridge(bad, 0).kind, 0u);
}

TEST(BridgeCells, DeckCellsJoinTheRoadAtBothEnds) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);  // 64 m square, flat
    layTerrain(map, kTerrainGrass);
    // A road along the middle row of squares, the bridge on it running east.
    for (int32_t y = 28; y < 36; ++y)
        for (int32_t x = 0; x < map.tileRowLength; ++x) map.setTerrain(x, y, 4);
    BridgeRecord r;
    r.type = 1;  // 16 m steel, medium load
    r.x = 4;
    r.y = 3;
    r.direction = 2;  // along +x
    host.createBridges({r});
    buildGroundCells(map);
    const uint32_t squares = map.cellGrid.size();
    map.addBridgeCells();
    map.updateReferenceTiles();
    Bridge& b = *host.bridges[0];
    ASSERT_EQ(b.firstCell, int32_t(squares));
    ASSERT_EQ(map.cellGrid.size(), squares + 2);
    const MapCellGrid& g = map.cellGrid;
    const MapCell& far = g[squares];       // segment 0: the far (east) end
    const MapCell& near = g[squares + 1];  // the last segment: the start (west) end
    EXPECT_TRUE(far.isBridgeCell());
    EXPECT_EQ(far.bridgeIndex, 1);
    EXPECT_EQ(far.terrain, 30u);
    EXPECT_EQ(far.bridge(), &b);
    // The bank cells under the two deck ends.
    const Vec3 east = b.localToWorld(16.0f, 1.8f), west = b.localToWorld(0.0f, 1.8f);
    const uint32_t eastCell = g.cellAtTile(int32_t(east.x + 0.5f), int32_t(east.y + 0.5f)).number;
    const uint32_t westCell = g.cellAtTile(int32_t(west.x + 0.5f), int32_t(west.y + 0.5f)).number;
    ASSERT_NE(eastCell, westCell);
    ASSERT_NE(linkBetween(g, far.number, eastCell), nullptr);
    ASSERT_NE(linkBetween(g, near.number, westCell), nullptr);
    ASSERT_NE(linkBetween(g, far.number, near.number), nullptr);
    // Medium load: infantry and the light and medium classes cross, heavy (8) not.
    const MapCellLink& deck = *linkBetween(g, far.number, near.number);
    EXPECT_LT(deck.cost[0], 255);
    EXPECT_LT(deck.cost[6], 255);
    EXPECT_EQ(deck.cost[8], 255);
    // Its cells stand on the deck.
    Vec3 p;
    far.position(map, p);
    EXPECT_NEAR(p.z, b.deckLevel, 1e-4f);
    // The tiles under the deck took the under-bridge ground.
    ASSERT_FALSE(b.lowTiles.empty());
    for (const auto& [x, y] : b.lowTiles) {
        const uint32_t t = map.terrainAt(x, y);
        EXPECT_TRUE(t == terrainTypeTable[4].underBridgeTerrain || t == terrainTypeTable[kTerrainGrass].underBridgeTerrain)
            << x << "," << y << ": " << t;
    }
    expectSymmetricLinks(g);
}

TEST(BridgeCells, FootBridgesAndDestroyedBridges) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);
    layTerrain(map, kTerrainGrass);
    BridgeRecord foot;
    foot.type = 0;
    foot.x = 3;
    foot.y = 3;
    foot.direction = 2;
    BridgeRecord broken = foot;
    broken.type = 7;
    broken.y = 5;
    broken.flag = true;
    host.createBridges({foot, broken});
    buildGroundCells(map);
    map.addBridgeCells();
    const MapCellGrid& g = map.cellGrid;
    const Bridge& f = *host.bridges[0];
    const Bridge& d = *host.bridges[1];
    EXPECT_FLOAT_EQ(d.damage, d.row().strength * 1.1f);
    // A foot bridge carries classes 0 and 9 only.
    const MapCell& c = g[uint32_t(f.firstCell)];
    ASSERT_GT(c.linkCount(), 0u);
    for (uint32_t i = 0; i < c.linkCount(); ++i)
        for (uint32_t k = 1; k < 9; ++k) EXPECT_EQ(c.links[i].cost[k], 255) << k;
    EXPECT_LT(c.links[0].cost[9], 255);
    // The destroyed bridge's cells exist but are linked with nothing.
    ASSERT_EQ(d.firstCell, f.firstCell + 2);
    for (int32_t n = d.firstCell; n < d.firstCell + d.cellCount; ++n) EXPECT_EQ(g[uint32_t(n)].linkCount(), 0u);
}

// ---------------------------------------------------------------------------
// Buildings

namespace {

BuildingMapRecord house(int32_t x, int32_t y, int32_t levels) {
    BuildingMapRecord r;
    r.footprintType = 1;  // 8 m x 8 m
    r.x = x;
    r.y = y;
    r.levelCount = levels;
    r.constructionType = 1;
    // A door in the middle of every wall; upstairs, without balconies, the doors
    // are left out.
    r.levels.resize(size_t(levels));
    for (BuildingLevel& l : r.levels)
        for (WallSection& w : l.walls) w = WallSection{2, 0, false, 2};
    return r;
}

// Places the buildings like the map does: ground tiles become building ground,
// then the storey cells are made and linked.
void placeAndLink(BattleMap& map, StructureHost& host) {
    std::vector<std::pair<int32_t, int32_t>> tiles;
    for (auto& b : host.buildings) {
        b->groundTiles(tiles);
        for (const auto& [x, y] : tiles)
            if (map.tileInside(x, y)) map.setTerrain(x, y, kTerrainBuildingGround);
    }
    buildGroundCells(map);
    map.addBuildingStoreyCells();
}

}  // namespace

TEST(BuildingCells, StoreysAreLinkedByStairsAndDoorsToTheGround) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);
    layTerrain(map, kTerrainGrass);
    host.createBuildings({house(6, 6, 3)});  // tiles 24..31
    placeAndLink(map, host);
    Building& b = *host.buildings[0];
    const MapCellGrid& g = map.cellGrid;
    ASSERT_EQ(b.levelCount, 3);
    ASSERT_EQ(b.firstCell, 64u);
    ASSERT_EQ(g.size(), 67u);
    EXPECT_EQ(g[64].building, &b);
    EXPECT_EQ(g[66].buildingStorey(), 2u);
    // Two stair links of cost 1400: on foot only.
    for (auto [upper, lower] : {std::pair{65u, 64u}, std::pair{66u, 65u}}) {
        const MapCellLink* l = linkBetween(g, upper, lower);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->cost[0], linkCostByte(1400, 0, 0.0f));
        for (uint32_t k = 1; k < 10; ++k) EXPECT_EQ(l->cost[k], 255);
    }
    EXPECT_EQ(linkBetween(g, 66, 64), nullptr);
    // Four ground doors, each linked to the ground cell outside its wall.
    uint32_t doors = 0;
    for (const Building::Wall& w : b.storeys[0].walls)
        for (const Building::WallOpening& o : w.openings) {
            ++doors;
            ASSERT_GE(o.link, 0);
            EXPECT_FALSE(g[uint32_t(o.link)].isStoreyCell());
            EXPECT_NE(linkBetween(g, 64, uint32_t(o.link)), nullptr);
        }
    EXPECT_EQ(doors, 4u);
    EXPECT_NE(linkBetween(g, 64, 3 * 8 + 2), nullptr);  // west of the house
    EXPECT_NE(linkBetween(g, 64, 3 * 8 + 4), nullptr);  // east
    // Upper storeys have no doors to the ground.
    EXPECT_TRUE(b.storeys[1].walls[0].openings.empty());
    EXPECT_FLOAT_EQ(b.coverValue(), 0.85f);
    expectSymmetricLinks(g);
}

TEST(BuildingCells, ADoorOntoWaterIsDropped) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);
    layTerrain(map, kTerrainGrass);
    for (int32_t y = 0; y < map.tileRows; ++y)
        for (int32_t x = 32; x < map.tileRowLength; ++x) map.setTerrain(x, y, kTerrainWater);
    host.createBuildings({house(6, 6, 1)});  // east wall on the water's edge
    placeAndLink(map, host);
    const Building& b = *host.buildings[0];
    EXPECT_TRUE(b.storeys[0].walls[1].openings.empty());
    EXPECT_EQ(b.storeys[0].walls[3].openings.size(), 1u);
}

TEST(BuildingCells, TouchingBuildingsShareADoorPerCommonStorey) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);
    layTerrain(map, kTerrainGrass);
    host.createBuildings({house(4, 6, 2), house(6, 6, 3), house(12, 12, 1)});
    placeAndLink(map, host);
    Building& a = *host.buildings[0];
    Building& b = *host.buildings[1];
    const MapCellGrid& g = map.cellGrid;
    ASSERT_EQ(a.firstCell, 64u);
    ASSERT_EQ(b.firstCell, 66u);
    for (uint32_t s = 0; s < 2; ++s) {
        const MapCellLink* l = linkBetween(g, a.firstCell + s, b.firstCell + s);
        ASSERT_NE(l, nullptr) << s;
        EXPECT_EQ(l->cost[0], linkCostByte(1100, 0, 0.0f));
    }
    EXPECT_EQ(linkBetween(g, a.firstCell + 1, b.firstCell + 2), nullptr);
    // The shared wall has only the door into the neighbour; the others lead out.
    EXPECT_EQ(a.storeys[0].walls[1].sharedWall, 1);
    EXPECT_EQ(b.storeys[0].walls[3].sharedWall, 1);
    EXPECT_EQ(a.storeys[0].walls[3].sharedWall, 0);
    // The lone house touches nobody.
    EXPECT_EQ(host.buildings[2]->storeys[0].walls[1].sharedWall, 0);
    expectSymmetricLinks(g);
}

TEST(BuildingCells, BlockedPartyWallsReopenAfterABlast) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);
    layTerrain(map, kTerrainGrass);
    BuildingMapRecord west = house(4, 6, 2), east = house(6, 6, 2);
    // Plain party walls: no door between the houses.
    for (BuildingLevel& l : west.levels) l.walls[1] = WallSection{1, 0, false, 1};
    for (BuildingLevel& l : east.levels) l.walls[3] = WallSection{1, 0, false, 1};
    host.createBuildings({west, east});
    placeAndLink(map, host);
    Building& a = *host.buildings[0];
    Building& b = *host.buildings[1];
    const MapCellGrid& g = map.cellGrid;
    for (uint32_t s = 0; s < 2; ++s) {
        EXPECT_EQ(linkBetween(g, a.firstCell + s, b.firstCell + s), nullptr) << s;
        ASSERT_EQ(a.storeys[s].walls[1].openings.size(), 1u);
        const Building::WallOpening& o = a.storeys[s].walls[1].openings[0];
        EXPECT_EQ(o.kind, OpeningKind::Blocked);
        // Blocked at the middle of the shared wall.
        EXPECT_EQ(o.x, 9);
        EXPECT_EQ(o.y, 6);
    }
    // Upstairs: one side blown open is not enough; both make a link of 1100.
    a.reopenWall(1, 1);
    EXPECT_EQ(linkBetween(g, a.firstCell + 1, b.firstCell + 1), nullptr);
    b.reopenWall(1, 3);
    const MapCellLink* upper = linkBetween(g, a.firstCell + 1, b.firstCell + 1);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->cost[0], linkCostByte(1100, 0, 0.0f));
    EXPECT_EQ(a.storeys[1].walls[1].openings[0].kind, OpeningKind::Hole);
    // On the ground the reopened holes join at 4000 (the neighbour's ground made
    // plain first, so that the hole's own probe leads elsewhere).
    b.reopenWall(0, 3);
    std::vector<std::pair<int32_t, int32_t>> tiles;
    b.groundTiles(tiles);
    for (const auto& [x, y] : tiles) map.setTerrain(x, y, kTerrainGrass);
    a.reopenWall(0, 1);
    const MapCellLink* ground = linkBetween(g, a.firstCell, b.firstCell);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->cost[0], linkCostByte(4000, 0, 0.0f));
    expectSymmetricLinks(g);
}

TEST(BuildingCells, TransitionNodesUseStairsAndDoors) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);
    layTerrain(map, kTerrainGrass);
    BuildingMapRecord deep = house(2, 2, 3);
    deep.footprintType = 3;  // 8 m x 12 m: deeper than wide
    host.createBuildings({deep});
    placeAndLink(map, host);
    Building& b = *host.buildings[0];
    ASSERT_EQ(b.stairsLow, (GridSpot{6, 6}));
    ASSERT_EQ(b.stairsHigh, (GridSpot{6, 10}));
    uint32_t from = 0, to = 0;
    uint8_t stairs = 0;
    // Down from level 2 to 1 at the third attempt: the anchors moved by -1 in x.
    ASSERT_TRUE(b.transitionNodes(from, b.firstCell + 2, b.firstCell + 1, &to, &stairs, 2));
    EXPECT_EQ(stairs, 1);
    EXPECT_EQ(from, b.interiorNode(2, 5, 10));
    EXPECT_EQ(to, b.interiorNode(1, 5, 6));
    ASSERT_TRUE(b.transitionNodes(from, b.firstCell, b.firstCell + 1, &to, &stairs, 1));
    EXPECT_EQ(from, b.interiorNode(0, 7, 6));
    EXPECT_EQ(to, b.interiorNode(1, 7, 10));
    // Out of the west door onto the ground: the node at the door, the tile outside.
    const Building::WallOpening& door = b.storeys[0].walls[3].openings.at(0);
    ASSERT_TRUE(b.transitionNodes(from, b.firstCell, uint32_t(door.link), &to, &stairs, 0));
    EXPECT_EQ(stairs, 0);
    EXPECT_EQ(from, b.interiorNode(0, door.x, door.y));
    const Vec3 p = b.gridTransform(float(door.x), float(door.y), 0.0f);
    EXPECT_EQ(to, (uint32_t(p.x + 0.5f) << 15) | uint32_t(p.y + 0.5f));
    // No opening leads from the upper storey to that ground cell.
    EXPECT_FALSE(b.transitionNodes(from, b.firstCell + 1, uint32_t(door.link), &to, &stairs, 0));
    EXPECT_EQ(from, 0x80000000u);
    // Without a map host the door is drawn from the battle's draws; the system
    // generator neither answers nor moves.
    MapRandom random(3);
    BattleDrawsFrom<MapRandom> draws(random);
    installBattleDrawSource(&draws);
    setMapHost(nullptr);
    std::srand(21);
    const int systemNext = std::rand();
    std::srand(21);
    const uint32_t before = random.state();
    ASSERT_TRUE(b.transitionNodes(from, b.firstCell, uint32_t(door.link), &to, &stairs, 0));
    EXPECT_EQ(from, b.interiorNode(0, door.x, door.y));
    EXPECT_NE(random.state(), before) << "the battle's draws chose the opening";
    EXPECT_EQ(std::rand(), systemNext) << "the system generator moved";
    installBattleDrawSource(nullptr);
}

namespace {

struct CollapseWatch : BuildingDamageEvents {
    std::vector<Building*> collapsed;
    void buildingCollapsed(Building& b) override { collapsed.push_back(&b); }
};

}  // namespace

TEST(BuildingCells, ShellHitsCrackBlowOutAndCollapseAHouse) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);
    layTerrain(map, kTerrainGrass);
    BuildingMapRecord r = house(6, 6, 2);
    // Windows only on the south wall: no door there to begin with.
    for (BuildingLevel& l : r.levels) l.walls[0] = WallSection{18, 0, false, 18};
    host.createBuildings({r});
    placeAndLink(map, host);
    Building& b = *host.buildings[0];
    const MapCellGrid& g = map.cellGrid;
    ASSERT_TRUE(b.storeys[0].walls[0].openings.empty());
    const uint32_t south = g.cellAtTile(28, 22).number;  // the ground cell outside the south wall
    ASSERT_EQ(linkBetween(g, b.firstCell, south), nullptr);
    CollapseWatch watch;
    BuildingBlast hit;
    hit.point = Vec3(27.5f, 22.5f, 1.2f);  // a shell bursting 1 m in front of the south wall
    hit.chargeKg = 2.2f;
    const float perHit = 0.15f * b.strength;  // the blast's damage at the wall, as the weapons compute it
    b.applyBlastDamage(hit, 1.0f, perHit, watch);
    EXPECT_GE(b.storeys[0].walls[0].damage, b.crackThreshold());
    EXPECT_EQ(b.storeys[0].walls[0].kind, 18u);
    b.applyBlastDamage(hit, 1.0f, perHit, watch);
    // Blown out: three holes, the ground outside reached through them.
    EXPECT_EQ(b.storeys[0].walls[0].kind, kWallKindBlownOut);
    EXPECT_EQ(b.storeys[0].walls[0].openings.size(), 3u);
    EXPECT_NE(linkBetween(g, b.firstCell, south), nullptr);
    int hits = 2;
    while (!b.isRubble() && hits < 20) {
        b.applyBlastDamage(hit, 1.0f, perHit, watch);
        ++hits;
    }
    ASSERT_TRUE(b.isRubble());
    EXPECT_EQ(hits, 7);
    ASSERT_EQ(watch.collapsed.size(), 1u);  // the battle hurts the occupants
    // The storeys' cells lead nowhere; the footprint is rubble ground.
    EXPECT_EQ(g[b.firstCell + 1].linkCount(), 0u);
    EXPECT_EQ(map.terrainAt(27, 27), 15u);
    expectSymmetricLinks(g);
}

TEST(BuildingCells, RubbleKeepsOneLevel) {
    BuildingMapRecord r = house(2, 2, 3);
    r.damageState = 4;
    const Building b(r, 0);
    EXPECT_TRUE(b.isRubble());
    EXPECT_EQ(b.storeyCellCount(), 1u);
    r.damageState = 0;
    r.catalogueId = 100;  // a model building keeps its roof style
    r.roofStyle = 27;     // a roof level of its own
    EXPECT_EQ(Building(r, 0).storeyCellCount(), 4u);
    EXPECT_EQ(Building(r, 0).storeyCount(), 3u);
}

// ---------------------------------------------------------------------------
// Collapses and destroyed bridges

TEST(BuildingCells, ACollapseLeavesRubbleGroundAndRelinksTheStoreysJoinedToIt) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);
    layTerrain(map, kTerrainGrass);
    host.createBuildings({house(4, 6, 2), house(6, 6, 2)});
    placeAndLink(map, host);
    Building& a = *host.buildings[0];
    Building& b = *host.buildings[1];
    const MapCellGrid& g = map.cellGrid;
    ASSERT_NE(linkBetween(g, a.firstCell, b.firstCell), nullptr);
    ASSERT_NE(linkBetween(g, a.firstCell + 1, a.firstCell), nullptr);
    a.collapseToRubble();
    // The footprint is rubble ground, and so are the cells it mostly covers.
    EXPECT_EQ(map.terrainAt(18, 28), 15u);
    EXPECT_EQ(map.terrainAt(25, 28), uint32_t(kTerrainBuildingGround));  // the neighbour's
    EXPECT_EQ(g[3 * 8 + 2].terrain, 15u);
    // Every storey cell joined to the collapsed ground storey was linked again by
    // its building (without a battle, at once): the neighbour's storeys with
    // their stairs and doors. The collapsed building's upper storey is gone: its
    // building, now rubble, links nothing to it again.
    EXPECT_TRUE(a.isRubble());
    EXPECT_EQ(g[a.firstCell + 1].linkCount(), 0u);
    EXPECT_EQ(linkBetween(g, b.firstCell, a.firstCell), nullptr);
    EXPECT_NE(linkBetween(g, b.firstCell + 1, b.firstCell), nullptr);
    EXPECT_GT(g[b.firstCell].linkCount(), 1u);
    expectSymmetricLinks(g);
}

TEST(BridgeCells, ADestroyedBridgeLeavesTheRouteGraph) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);
    layTerrain(map, kTerrainGrass);
    BridgeRecord r;
    r.type = 14;  // two-lane stone
    r.x = 3;
    r.y = 3;
    r.direction = 2;
    host.createBridges({r});
    buildGroundCells(map);
    map.addBridgeCells();
    const Bridge& b = *host.bridges[0];
    const MapCellGrid& g = map.cellGrid;
    ASSERT_GT(g[uint32_t(b.firstCell)].linkCount(), 0u);
    map.unlinkBridgeCells(b);
    for (int32_t n = b.firstCell; n < b.firstCell + b.cellCount; ++n) EXPECT_EQ(g[uint32_t(n)].linkCount(), 0u);
    for (const MapCell& c : g.cells)
        for (uint32_t i = 0; i < c.linkCount(); ++i) EXPECT_FALSE(g[c.links[i].neighbour].isBridgeCell());
    expectSymmetricLinks(g);
}

TEST(BridgeCells, ABlastThatDemolishesABridgeCutsItsCellsOut) {
    StructureHost host;
    HostScope scope(&host);
    BattleMap map(4, 4, nullptr);
    layTerrain(map, kTerrainGrass);
    BridgeRecord r;
    r.type = 41;  // 16 m wooden road bridge, strength 10
    r.x = 3;
    r.y = 3;
    r.direction = 2;
    host.createBridges({r});
    buildGroundCells(map);
    map.addBridgeCells();
    Bridge& b = *host.bridges[0];
    const MapCellGrid& g = map.cellGrid;
    ASSERT_GT(g[uint32_t(b.firstCell)].linkCount(), 0u);
    Vec3 deck = b.localToWorld(8.0f, 1.8f);
    ASSERT_TRUE(b.deckHeightAt(deck, true));
    BridgeEvents quiet;
    b.applyBlastDamage(deck, 6.0f, quiet);
    EXPECT_EQ(b.destroyed, 0);
    EXPECT_GT(g[uint32_t(b.firstCell)].linkCount(), 0u);
    b.applyBlastDamage(deck, 6.0f, quiet);
    ASSERT_EQ(b.destroyed, 1);
    // The deck is gone and so are the links of its cells.
    EXPECT_FALSE(b.deckHeightAt(deck, true));
    for (int32_t n = b.firstCell; n < b.firstCell + b.cellCount; ++n) EXPECT_EQ(g[uint32_t(n)].linkCount(), 0u);
    expectSymmetricLinks(g);
}
