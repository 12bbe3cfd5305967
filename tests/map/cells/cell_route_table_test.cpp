/*
 * Tests that the route search works from a table of the map's cells and renews it only when it has
 * to. Changes to a cell's fields and links raise one shared revision counter, which the first test
 * drives case by case. The other tests run a route, alter the grid and run the route again, then
 * compare path, cost, result and the table's count of rebuilds. The first route has to come before
 * the alteration, or there would be no table to fall out of date.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/cells/route_search.h"
#include "map/route_fixture.h"

namespace {

// The revision test needs only its address, as a value for a cell's building field that differs
// from null.
struct TableTestBuilding : CellBuilding {
    uint32_t firstCellNumber() const override { return 0; }
    uint32_t storeyCount() const override { return 1; }
    void storeyCellPosition(uint32_t, const Vec3*, Vec3& out) const override { out = Vec3(); }
    float coverValue() const override { return 0.0f; }
    uint32_t listIndex() const override { return 0; }
};

// Serves twice: its address is a new value for the occupant field, and its answers describe a
// revealed, active minefield that a search in occupant mode 2 charges for.
struct TableTestMines : CellOccupant {
    bool revealed() const override { return true; }
    uint32_t side() const override { return 0; }
    uint32_t state() const override { return 0; }  // active
    Vec3 occupantPosition() const override { return Vec3(); }
    void setCellNumber(uint32_t) override {}
};

// The cases below rely on this shape: links 0 and 1 exist, 9 is a neighbour and each cost is 6, so
// writing 0 or impassable is a real change. The other fields keep their defaults, which the
// no-change cases write again.
MapCell cellWithTwoLinks() {
    MapCell c;
    MapCellLink l;
    l.neighbour = 4;
    l.cost.fill(6);
    c.links.append(l);
    l.neighbour = 9;
    c.links.append(l);
    return c;
}

// The cheapest route from cell 0 to the far corner of a linked square map.
RouteResult tableTestRoute(BattleMap& map, std::vector<uint32_t>& path, uint32_t& cost, uint32_t occupantMode = 0) {
    // Cells are numbered row by row from 0, so the 4 by 4 cells of a BattleMap(2, 2) give 4 * 4 -
    // 1 = 15.
    const uint32_t goal = uint32_t(map.cellsPerRow * map.cellRows - 1);
    return map.findCellRoute(0, goal, &path, true, &cost, 0, 0, occupantMode, false, nullptr, 0.0f);
}

}  // namespace

// Every change of what the route search reads of a cell raises the revision; an
// assignment of the value already there does not, so that writing a field over
// again leaves a table of the cells in date.
TEST(CellRevision, EveryChangeRaisesItAndNoOtherWriteDoes) {
    TableTestBuilding building;
    TableTestMines mines;
    MapCellLink other;
    other.neighbour = 11;
    other.cost.fill(3);
    std::array<MapCellLink, kMaxCellLinks> list{};
    list[0] = other;
    const MapCell twin = cellWithTwoLinks();  // made before any revision is read
    struct Case {
        std::string what;
        std::function<void(MapCell&)> change;
        bool raises;
    };
    // Copying from an empty MapCell() counts as a change because it drops the two links. Copying
    // its refY into refX does not, since both defaults are equal and only the value is compared.
    const std::vector<Case> cases = {
        {"append a link", [&](MapCell& c) { c.links.append(other); }, true},
        {"replace a link", [&](MapCell& c) { c.links.set(1, other); }, true},
        {"one cost byte", [](MapCell& c) { c.links.setCost(0, 3, kLinkImpassable); }, true},
        {"all cost bytes", [](MapCell& c) { c.links.setCosts(0, std::array<uint8_t, 10>{}); }, true},
        {"remove a link", [](MapCell& c) { c.removeLinkAt(0); }, true},
        {"remove the link to a cell", [](MapCell& c) { c.removeLinkTo(9); }, true},
        {"clear the links", [](MapCell& c) { c.links.clear(); }, true},
        {"assign the links", [&](MapCell& c) { c.links.assign(list, 1); }, true},
        {"copy another cell's links", [](MapCell& c) { c.links = MapCell().links; }, true},
        {"copy a whole other cell", [](MapCell& c) { c = MapCell(); }, true},
        {"number", [](MapCell& c) { c.number = 5; }, true},
        {"cell x", [](MapCell& c) { c.cellX = 5; }, true},
        {"cell y", [](MapCell& c) { c.cellY = 5; }, true},
        {"reference x", [](MapCell& c) { c.refX = 5; }, true},
        {"reference y", [](MapCell& c) { c.refY = 5; }, true},
        {"terrain", [](MapCell& c) { c.terrain = 17; }, true},
        {"alternate", [](MapCell& c) { c.alternate = 3; }, true},
        {"occupant", [&](MapCell& c) { c.occupant = &mines; }, true},
        {"building", [&](MapCell& c) { c.building = &building; }, true},
        {"another cell's field", [](MapCell& c) { c.refX = MapCell().refY; }, false},
        {"the same number", [](MapCell& c) { c.number = 0; }, false},
        {"the same terrain", [](MapCell& c) { c.terrain = 20; }, false},
        {"the same alternate", [](MapCell& c) { c.alternate = -1; }, false},
        {"no occupant again", [](MapCell& c) { c.occupant = nullptr; }, false},
        {"the same links", [&](MapCell& c) { c.links = twin.links; }, false},
        {"a copy of itself", [&](MapCell& c) { c = twin; }, false},
        {"fields it does not read", [](MapCell& c) { c.blocked = 1, c.minimumCover = 1, c.bridgeIndex = 2; }, false},
    };
    for (const Case& k : cases) {
        // A new cell for each case keeps the changes apart; a link removed by one case would
        // otherwise be missing when a later one indexes it.
        MapCell cell = cellWithTwoLinks();
        // The counter is shared by all cells and building this one has just moved it, so it is
        // read only now.
        const uint64_t before = mapCellRevision();
        k.change(cell);
        EXPECT_EQ(mapCellRevision() != before, k.raises) << k.what;
    }
}

// The search reads its table until a cell changes, then the changed cells.
TEST(CellRouteTable, SearchFollowsALinkChangeAndReusesAnUnchangedTable) {
    BattleMap map(2, 2, nullptr);
    routefix::linkSquareNeighbours(map);
    std::vector<uint32_t> path, again;
    uint32_t cost = 0, againCost = 0;
    ASSERT_EQ(tableTestRoute(map, path, cost), RouteResult::Found);
    // Taken as a baseline, so that the checks below count rebuilds from here and not from an
    // assumed number.
    const uint64_t built = map.cellSearch->table().rebuilds();
    ASSERT_EQ(tableTestRoute(map, again, againCost), RouteResult::Found);
    EXPECT_EQ(map.cellSearch->table().rebuilds(), built) << "nothing changed: the table is kept";
    EXPECT_EQ(again, path);
    // With three cells or more the second cell is not the goal, so closing the first link still
    // leaves the goal's own links open.
    ASSERT_GE(path.size(), 3u);

    // Close the route's first link both ways: the next search goes round it.
    MapCell& from = map.cellGrid[path[0]];
    MapCell& to = map.cellGrid[path[1]];
    for (uint32_t k = 0; k < 10; ++k) {
        // Each end holds its own record of the link, so both are closed. The index from findLink
        // is used unchecked, which relies on the two cells being linked both ways.
        from.links.setCost(uint32_t(from.findLink(to.number)), k, kLinkImpassable);
        to.links.setCost(uint32_t(to.findLink(from.number)), k, kLinkImpassable);
    }
    ASSERT_EQ(tableTestRoute(map, again, againCost), RouteResult::Found);
    // The loop made 20 cost writes, yet the count goes up by one: the table is renewed at the next
    // search, not at each write.
    EXPECT_EQ(map.cellSearch->table().rebuilds(), built + 1);
    EXPECT_NE(again[1], path[1]);
    EXPECT_GT(againCost, cost);

    // Cutting the goal off altogether leaves no route.
    const uint32_t goal = path.back();
    map.cellGrid.unlinkAll(map.cellGrid[goal]);
    EXPECT_EQ(tableTestRoute(map, again, againCost), RouteResult::NoRoute);
}

// A minefield laid in a cell after a search is seen by the next one.
TEST(CellRouteTable, AMinefieldLaidAfterASearchCounts) {
    BattleMap map(2, 2, nullptr);
    routefix::linkSquareNeighbours(map);
    std::vector<uint32_t> path;
    uint32_t clear = 0, mined = 0;
    // Both searches use occupant mode 2, so the minefield is the only difference between the two
    // costs.
    ASSERT_EQ(tableTestRoute(map, path, clear, 2), RouteResult::Found);
    TableTestMines mines;
    // The start cell cannot be avoided by another route, which is why the extra cost can be
    // checked exactly.
    map.cellGrid[0].occupant = &mines;
    ASSERT_EQ(tableTestRoute(map, path, mined, 2), RouteResult::Found);
    EXPECT_EQ(mined, clear + 10000u) << "leaving the mined start cell costs 10000";
    // The minefield is destroyed before the map, as it was declared later, so the cell must let go
    // of it first.
    map.cellGrid[0].occupant = nullptr;
}

// A grid grown by a cell is read again, even with no field written since.
TEST(CellRouteTable, AGrownGridIsReadAgain) {
    BattleMap map(2, 2, nullptr);
    routefix::linkSquareNeighbours(map);
    std::vector<uint32_t> path;
    uint32_t cost = 0;
    ASSERT_EQ(tableTestRoute(map, path, cost), RouteResult::Found);
    const uint32_t added = map.cellGrid.size();
    MapCell extra = map.cellGrid[1];
    // The copied links would be one-way, as no neighbour of cell 1 links back to the new number.
    extra.links.clear();
    // A cell's number has to equal its index in the grid, here 16 after cells 0 to 15.
    extra.number = added;
    map.cellGrid.cells.push_back(extra);
    std::array<int32_t, 10> costs{};
    costs.fill(1);
    // Both cells are looked up after the push_back, which may move the whole array. This is the
    // new cell's only link, so the route must be 0 and then 16.
    map.cellGrid.setLinkCosts(map.cellGrid[0], map.cellGrid[added], costs);
    ASSERT_EQ(map.findCellRoute(0, added, &path, true, &cost, 0, 0, 0, false, nullptr, 0.0f), RouteResult::Found);
    EXPECT_EQ(path, (std::vector<uint32_t>{0, added}));
    EXPECT_EQ(map.cellSearch->table().size(), added + 1);
}
