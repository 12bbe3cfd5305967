/*
 * Searches for paths over the floor cells of small houses and checks the waypoints, the result and
 * the leftover budget. SearchFixture owns a house and a search that looks the house up by index; a
 * test walls off or marks cells in the storey's floor grid, turns cells into node ids and passes a
 * start and a goal to find. The path comes back without the start and with straight runs reduced
 * to their ends. When a budget runs out, the search keeps its state, and resume has to be called
 * with a fresh budget until it returns something other than Pending.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "structures/building.h"
#include "structures/buildings/interior_path_search.h"

namespace {

// The walls are of one kind throughout, so the tests differ only in footprint, storeys and the
// cells they change themselves.
BuildingPlacement searchHouse(uint32_t footprint, uint32_t storeys) {
    BuildingPlacement p;
    p.footprintType = footprint;
    p.storeyCount = storeys;
    p.facade = 1;
    p.variant = 1;
    p.walls.resize(storeys);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{5, 0, false, 5};
    return p;
}

// The lookup given to the search captures this fixture, so the fixture must stay where it was
// made. Index 0 is the house; another index finds nothing.
struct SearchFixture {
    Building house;
    InteriorPathSearch search;
    explicit SearchFixture(const BuildingPlacement& p)
        : house(0, p), search([this](uint32_t i) { return i == 0 ? &house : nullptr; }) {}
    uint32_t node(int32_t storey, int32_t x, int32_t y) const { return house.interiorNode(storey, x, y); }
};

// A node id holds x in bits 12 to 17 and y in bits 6 to 11, each from 0 to 63. For example 0x4200
// gives x = 4 and y = 8.
int32_t cellX(uint32_t id) { return int32_t((id >> 12) & 0x3F); }
int32_t cellY(uint32_t id) { return int32_t((id >> 6) & 0x3F); }

}  // namespace

TEST(InteriorPathSearch, StartAtTheGoal) {
    SearchFixture f(searchHouse(1, 1));
    // Old contents show that a successful search clears the path even when there is nothing to
    // walk.
    std::vector<uint32_t> path{7, 7};
    const uint32_t at = f.node(0, 4, 4);
    EXPECT_EQ(f.search.find(at, at, nullptr, false, &path, nullptr, nullptr), InteriorSearchResult::Found);
    EXPECT_TRUE(path.empty());
    // The end id is copied into the path as it is and need not be a node of the house. The flag
    // after it chooses between replacing the last waypoint and adding behind it.
    const uint32_t end = 0x12345;
    // With nothing to replace the end id is appended.
    EXPECT_EQ(f.search.find(at, at, &end, true, &path, nullptr, nullptr), InteriorSearchResult::Found);
    EXPECT_EQ(path, std::vector<uint32_t>{end});
}

TEST(InteriorPathSearch, StraightCorridorHoldsOnlyTheGoal) {
    SearchFixture f(searchHouse(4, 1));  // 16 m x 8 m
    // A corridor one cell wide along y = 5.
    FloorGrid& g = f.house.storeys[0].floorGrid;
    // Walls off the other rows, leaving fourteen open cells in one line. With no turn on the way
    // the goal is the sole waypoint.
    for (int32_t x = 3; x <= 16; ++x)
        for (int32_t y = 3; y <= 8; ++y)
            if (y != 5) g.at(x, y) = kFloorCellWall;
    std::vector<uint32_t> path;
    const uint32_t goal = f.node(0, 16, 5), end = 77;
    ASSERT_EQ(f.search.find(f.node(0, 3, 5), goal, nullptr, false, &path, nullptr, nullptr),
              InteriorSearchResult::Found);
    EXPECT_EQ(path, std::vector<uint32_t>{goal});
    ASSERT_EQ(f.search.find(f.node(0, 3, 5), goal, &end, true, &path, nullptr, nullptr), InteriorSearchResult::Found);
    EXPECT_EQ(path, std::vector<uint32_t>{end});
    // Without the replace flag the goal stays and the end id follows it, giving two entries where
    // the call before gave one.
    ASSERT_EQ(f.search.find(f.node(0, 3, 5), goal, &end, false, &path, nullptr, nullptr), InteriorSearchResult::Found);
    EXPECT_EQ(path, (std::vector<uint32_t>{goal, end}));
}

TEST(InteriorPathSearch, AroundABlockedCellAndThroughAWall) {
    SearchFixture f(searchHouse(1, 1));
    std::vector<uint32_t> path;
    // An inner wall with a gap at y = 8: the path turns through it.
    FloorGrid& g = f.house.storeys[0].floorGrid;
    // The wall at x = 5 covers y from 3 to 7, so the way from x = 3 to x = 8 needs at least one
    // turn before the goal.
    for (int32_t y = 3; y <= 7; ++y) g.at(5, y) = kFloorCellWall;
    const uint32_t goal = f.node(0, 8, 4);
    ASSERT_EQ(f.search.find(f.node(0, 3, 4), goal, nullptr, false, &path, nullptr, nullptr),
              InteriorSearchResult::Found);
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.back(), goal);
    bool passedGap = false;
    for (uint32_t id : path) {
        // Cell values below kFloorCellWall can be walked, so no waypoint may lie in the wall.
        EXPECT_LT(g.at(cellX(id), cellY(id)), kFloorCellWall);
        passedGap = passedGap || cellY(id) == 8;
    }
    EXPECT_TRUE(passedGap);
    // Out through the wall to the grid's outside: allowed, at a price.
    const uint32_t outside = f.node(0, 0, 0);
    ASSERT_EQ(f.search.find(f.node(0, 4, 4), outside, nullptr, false, &path, nullptr, nullptr),
              InteriorSearchResult::Found);
    EXPECT_EQ(path.back(), outside);
}

TEST(InteriorPathSearch, AGoalOnAnotherStoreyIsNeverReached) {
    SearchFixture f(searchHouse(1, 2));
    // The old entry has to go on failure too, or a caller could walk a stale path.
    std::vector<uint32_t> path{1};
    EXPECT_EQ(f.search.find(f.node(0, 4, 4), f.node(1, 4, 4), nullptr, false, &path, nullptr, nullptr),
              InteriorSearchResult::NoPath);
    EXPECT_TRUE(path.empty());
    // A failed search leaves nothing to continue, so resume reports NoPath instead of starting
    // again.
    EXPECT_FALSE(f.search.pending());
    EXPECT_EQ(f.search.resume(&path, nullptr), InteriorSearchResult::NoPath);
}

TEST(InteriorPathSearch, BalconiesOfDifferentSidesAreNotJoined) {
    // The values are written into two neighbouring cells. Stepping from 2 to 3 is refused, while 2
    // to 2 and 1 to 3 are allowed, so the rule looks at the pair and not at the goal's value
    // alone.
    struct Case {
        uint8_t from, to;
        InteriorSearchResult expected;
    };
    const Case cases[] = {{2, 3, InteriorSearchResult::NoPath},
                          {2, 2, InteriorSearchResult::Found},
                          {1, 3, InteriorSearchResult::Found}};
    for (const Case& c : cases) {
        SearchFixture f(searchHouse(1, 1));
        FloorGrid& g = f.house.storeys[0].floorGrid;
        g.at(4, 4) = c.from;
        g.at(5, 4) = c.to;
        // Every other neighbour of the start is blocked: the only way is the step east.
        std::set<uint32_t> blocked;
        // Blocks seven of the eight neighbours. Without this the search could go round through
        // ordinary cells and hide a refused step.
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy)
                if (!(dx == 1 && dy == 0) && !(dx == 0 && dy == 0)) blocked.insert(f.node(0, 4 + dx, 4 + dy));
        std::vector<uint32_t> path;
        EXPECT_EQ(f.search.find(f.node(0, 4, 4), f.node(0, 5, 4), nullptr, false, &path, &blocked, nullptr),
                  c.expected)
            << int(c.from) << "->" << int(c.to);
    }
}

TEST(InteriorPathSearch, ABudgetSuspendsAndContinuesTheSearch) {
    SearchFixture f(searchHouse(9, 3));  // 16 m x 16 m, three storeys
    uint32_t fakeNow = 1000;
    // Every read of the clock moves it on by 1 ms.
    f.search.clockMs = [&fakeNow] { return fakeNow++; };
    std::vector<uint32_t> path;
    uint32_t budget = 1;
    const uint32_t goal = f.node(2, 17, 17);
    // With a clock that moves on at each read, a budget of 1 ms is used up before the far corner
    // is reached. The spent budget is written back as 0.
    ASSERT_EQ(f.search.find(f.node(2, 3, 3), goal, nullptr, false, &path, nullptr, &budget),
              InteriorSearchResult::Pending);
    EXPECT_EQ(budget, 0u);
    EXPECT_TRUE(f.search.pending());
    // Restarting does not drop the search: it stays pending and can still be resumed to the goal.
    f.search.restart();
    EXPECT_TRUE(f.search.pending());
    InteriorSearchResult r = InteriorSearchResult::Pending;
    int rounds = 0;
    // The budget is used up by each call and must be refilled. The limit on rounds turns a search
    // that makes no progress into a failure instead of an endless loop.
    while (r == InteriorSearchResult::Pending && rounds < 10000) {
        budget = 1;
        r = f.search.resume(&path, &budget);
        ++rounds;
    }
    ASSERT_EQ(r, InteriorSearchResult::Found);
    EXPECT_GT(rounds, 1);
    // A finished search leaves at least 1 in the budget, so a caller can tell it from one that ran
    // out.
    EXPECT_GE(budget, 1u);
    EXPECT_EQ(path.back(), goal);
    EXPECT_FALSE(f.search.pending());
    // A clock that wraps mid-search still measures its budget.
    fakeNow = 0xFFFFFFF0u;
    budget = 100000;
    ASSERT_EQ(f.search.find(f.node(2, 3, 3), goal, nullptr, false, &path, nullptr, &budget),
              InteriorSearchResult::Found);
    EXPECT_GE(budget, 1u);
}

TEST(InteriorPathSearch, NodePositionsAreFloorCellsInTheWorld) {
    SearchFixture f(searchHouse(1, 2));
    Vec3 p;
    // Cell (2, 2) is the grid's cell at the house's own origin, here x = 0 and y = 0. Storey 1
    // adds one storey height of 2.5 m.
    const Building* b = interiorNodePosition(f.node(1, 2, 2), &p, [&f](uint32_t i) { return i == 0 ? &f.house : nullptr; });
    ASSERT_EQ(b, &f.house);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    EXPECT_NEAR(p.z, 2.5f, 1e-4f);
    // The lookup would return a house for any index, so the null comes from the key itself being
    // refused.
    EXPECT_EQ(interiorNodePosition(0x1234u, &p, [&f](uint32_t) { return &f.house; }), nullptr);  // a tile key
}
