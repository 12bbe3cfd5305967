/*
 * Checks the tile and cell route searches against hand-computed costs and against two plain
 * Dijkstra searches kept here as references. The tile tests build parameters with openParams and
 * run them through tileSearch, which drives the map's own search object; the request tests go
 * through the map's findTileRoute, findCellRoute and straightTileRoute instead. Since the search
 * object belongs to the map, start, saved parameters and a paused search stay on it between calls.
 * Paused searches need a refilled budget for each continue call and must end with the same route
 * and cost as an unpaused run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "core/time/game_timer.h"
#include "map/battle_map.h"
#include "map/cells/route_search.h"
#include "map/terrain/terrain_types.h"
#include "map/route_fixture.h"

namespace {

// Opens the box to the whole map. The upper bounds are one past the last tile, so the last row and
// column stay usable. Move set 1 is the king moves, and weight 10 is the one the map's own
// requests use.
TileRouteParams openParams(const BattleMap& map, uint32_t goal) {
    TileRouteParams p;
    p.minX = 0;
    p.maxX = map.tileRowLength;
    p.minY = 0;
    p.maxY = map.tileRows;
    p.goalKey = goal;
    p.moveSet = 1;
    p.heuristicWeight = 10;
    return p;
}

// Runs one complete search on the map's search object. The request is a copy, so setting its goal
// does not touch the caller's, but the path, cost and budget pointers in it still write to the
// caller's variables. The default extra of 0xFFFF starts in mode 3, where turning is free, so
// costs depend on the tiles alone.
RouteResult tileSearch(BattleMap& map, uint32_t start, uint32_t goal, const TileRouteParams& p, RouteRequest r,
                       uint16_t extra = 0xFFFF) {
    // The start goes in before reset, because neither reset nor search takes it as an argument.
    map.tileSearch->startKey = start;
    map.tileSearch->startExtra = extra;
    map.tileSearch->reset(map, goal, p);
    r.goal = goal;
    return map.tileSearch->search(map, r, p);
}

// The class 0 tile cost, written out again for the reference searches.
int32_t referenceTileCost(const BattleMap& map, int32_t x, int32_t y) {
    // The bounds test has to come first: the Dijkstra below asks about neighbours beyond the map
    // edge, and the lookups that follow need a tile inside.
    if (!map.tileInside(x, y)) return kBlocking;
    const MapTile& t = map.tile(x, y);
    int32_t v = derivedCostTable[t.terrain].cost[0];
    // Ordinary costs are capped, so a terrain cost of 80 counts as 60. Values above 9998 are
    // markers rather than costs and must pass through unchanged for the test on the next line.
    if (v <= 9998) v = std::min(v, 60);
    // Blocking terrain is softened to kImpassable only if its type is route passable and the
    // terrain of the surrounding cell does not block as well. Otherwise the tile stays closed.
    if (v == kBlocking) {
        if (!terrainTypeTable[t.terrain].routePassable) return kBlocking;
        if (derivedCostTable[map.cellGrid.cellAtTile(x, y).terrain].cost[0] == kBlocking) return kBlocking;
        v = kImpassable;
    }
    // The obstacle's extra cost can push a tile up to kBlocking but not past it, so callers can
    // test against that one limit.
    return std::min(v + obstacleClassTable[t.obstacleClass()].extraCost[0], kBlocking);
}

// Plain Dijkstra over the king-move tile graph (turning costs off).
int64_t referenceTileRoute(const BattleMap& map, uint32_t start, uint32_t goal) {
    // Distances are kept in a flat row-by-row array, so tile (x, y) sits at y * w + x, and that
    // index is split again when a node is taken from the queue.
    const int32_t w = map.tileRowLength, h = map.tileRows;
    std::vector<int64_t> dist(size_t(w) * size_t(h), INT64_MAX);
    using Item = std::pair<int64_t, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    const int32_t s = tileKeyY(start) * w + tileKeyX(start);
    dist[size_t(s)] = 0;
    q.push({0, s});
    const int32_t moves[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    while (!q.empty()) {
        const auto [d, i] = q.top();
        q.pop();
        // Nodes are pushed again when a shorter way turns up, rather than updated in the queue. An
        // entry whose distance no longer matches is such a leftover and is dropped.
        if (d != dist[size_t(i)]) continue;
        const int32_t x = i % w, y = i / w;
        // The goal is tested when taken out, not when pushed: only then is its distance final,
        // since no step has a negative cost.
        if (tileKey(x, y) == goal) return d;
        for (const auto& m : moves) {
            const int32_t nx = x + m[0], ny = y + m[1];
            int32_t c = referenceTileCost(map, nx, ny);
            if (m[0] != 0 && m[1] != 0) {
                // A diagonal step is charged at the dearest of the target and the two tiles beside
                // the move, so one blocking side tile forbids it and routes can't cut corners. It
                // also keeps off-map targets out, because they count as blocking.
                c = std::max({c, referenceTileCost(map, x + m[0], y), referenceTileCost(map, x, y + m[1])});
            }
            if (c >= kBlocking) continue;
            // Straight steps weigh 5 and diagonals 7, close to the ratio of 1 to 1.41. Entering a
            // tile of cost 10 adds 50 straight, or 70 diagonally if neither side tile is dearer.
            // The start tile itself is never charged.
            const int64_t nd = d + int64_t(c) * ((m[0] != 0 && m[1] != 0) ? 7 : 5);
            const int32_t j = ny * w + nx;
            if (nd < dist[size_t(j)]) {
                dist[size_t(j)] = nd;
                q.push({nd, j});
            }
        }
    }
    return -1;
}

// Plain Dijkstra over the cell links.
int64_t referenceCellRoute(const MapCellGrid& g, uint32_t start, uint32_t goal, uint32_t cls) {
    std::vector<int64_t> dist(g.size(), INT64_MAX);
    using Item = std::pair<int64_t, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    dist[start] = 0;
    q.push({0, start});
    while (!q.empty()) {
        const auto [d, n] = q.top();
        q.pop();
        if (d != dist[n]) continue;
        if (n == goal) return d;
        for (uint32_t i = 0; i < g[n].linkCount(); ++i) {
            const MapCellLink& l = g[n].links[i];
            if (l.cost[cls] == kLinkImpassable) continue;
            const int64_t nd = d + int64_t(l.cost[cls]) * 16;
            if (nd < dist[l.neighbour]) {
                dist[l.neighbour] = nd;
                q.push({nd, l.neighbour});
            }
        }
    }
    return -1;
}

// Remembers just the kind of the last search started: 1 for a cell search, 2 for a tile search,
// and 0 while none has been reported. The high default frame rate keeps requests at their normal
// move set; the load test lowers it.
struct CountingHost : MapHost {
    uint32_t lastKind = 0;
    float fps = 1000.0f;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    void mapSearchStarted(uint32_t kind) override { lastKind = kind; }
    float framesPerSecond(uint32_t) const override { return fps; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Tile search

TEST(TileRoute, ThinningKeepsEndsAndCorners) {
    BattleMap map(2, 2, nullptr);
    std::vector<uint32_t> path;
    RouteRequest r;
    r.path = &path;
    r.includeStart = true;
    r.thin = true;
    const uint32_t start = tileKey(5, 5), goal = tileKey(14, 5);
    ASSERT_EQ(tileSearch(map, start, goal, openParams(map, goal), r), RouteResult::Found);
    EXPECT_EQ(path, (std::vector<uint32_t>{start, goal}));
    // An L around a wall keeps its corner.
    for (int32_t y = 0; y < 12; ++y) map.setTerrain(8, y, kTerrainTallWall);
    const uint32_t g2 = tileKey(14, 5);
    ASSERT_EQ(tileSearch(map, tileKey(5, 5), g2, openParams(map, g2), r), RouteResult::Found);
    EXPECT_GT(path.size(), 2u);
    EXPECT_EQ(path.front(), tileKey(5, 5));
    EXPECT_EQ(path.back(), g2);
}

TEST(TileRoute, CutFractionAndFinalKey) {
    BattleMap map(2, 2, nullptr);
    std::vector<uint32_t> path;
    RouteRequest r;
    r.path = &path;
    r.cutFraction = 0.5f;
    const uint32_t goal = tileKey(15, 5);
    ASSERT_EQ(tileSearch(map, tileKey(5, 5), goal, openParams(map, goal), r), RouteResult::Found);
    // 11 nodes, start left out: 10 x 0.5 = 5 dropped.
    ASSERT_EQ(path.size(), 5u);
    // The fraction is cut from the goal end: nodes x = 6 to 15 lose 11 to 15, and the route stops
    // at x = 10.
    EXPECT_EQ(path.back(), tileKey(10, 5));
    r.cutFraction = 0.0f;
    r.hasFinalKey = true;
    // The final key is stored as given. With replaceLast it overwrites the goal node and the
    // length stays 10; without it the key is appended, making 11.
    r.finalKey = 0xC0000005u;
    r.replaceLast = true;
    ASSERT_EQ(tileSearch(map, tileKey(5, 5), goal, openParams(map, goal), r), RouteResult::Found);
    EXPECT_EQ(path.size(), 10u);
    EXPECT_EQ(path.back(), 0xC0000005u);
    r.replaceLast = false;
    ASSERT_EQ(tileSearch(map, tileKey(5, 5), goal, openParams(map, goal), r), RouteResult::Found);
    EXPECT_EQ(path.size(), 11u);
    // Start equal to goal: only the start with include-start, else nothing.
    r.hasFinalKey = false;
    r.includeStart = true;
    ASSERT_EQ(tileSearch(map, goal, goal, openParams(map, goal), r), RouteResult::Found);
    EXPECT_EQ(path, std::vector<uint32_t>{goal});
    r.includeStart = false;
    ASSERT_EQ(tileSearch(map, goal, goal, openParams(map, goal), r), RouteResult::Found);
    EXPECT_TRUE(path.empty());
}

TEST(TileRoute, NoRouteGivesTheSentinelCost) {
    BattleMap map(2, 2, nullptr);
    // Checks the premise first: if the tables did not make this terrain blocking for class 0, the
    // column below would not divide the map and the test would prove nothing.
    ASSERT_EQ(derivedCostTable[kTerrainTallWall].cost[0], kBlocking);
    for (int32_t y = 0; y < map.tileRows; ++y) map.setTerrain(10, y, kTerrainTallWall);
    // Starts at a value other than the sentinel, so the check below shows that a failed search
    // really writes the cost.
    uint32_t cost = 5;
    RouteRequest r;
    r.cost = &cost;
    const uint32_t goal = tileKey(20, 5);
    EXPECT_EQ(tileSearch(map, tileKey(5, 5), goal, openParams(map, goal), r), RouteResult::NoRoute);
    EXPECT_EQ(cost, 0x7FFFFFFFu);
    EXPECT_FALSE(map.tileSearch->isPending());
}

TEST(TileRoute, ExcludedTilesCostTheSameWhateverTheirTerrain) {
    // A wall across the map with one excluded tile in it: the route goes through
    // that tile at the excluded cost, as it would over excluded open ground.
    const uint32_t kinds[] = {kTerrainTallWall, kTerrainDirt};
    std::vector<uint32_t> costs;
    for (uint32_t kind : kinds) {
        BattleMap map(2, 2, nullptr);
        for (int32_t y = 0; y < map.tileRows; ++y) map.setTerrain(10, y, kTerrainTallWall);
        map.setTerrain(10, 5, kind);
        const std::set<uint32_t> excluded{tileKey(10, 5)};
        const uint32_t goal = tileKey(20, 5);
        TileRouteParams p = openParams(map, goal);
        p.excludedTiles = &excluded;
        uint32_t cost = 0;
        std::vector<uint32_t> path;
        RouteRequest r;
        r.cost = &cost;
        r.path = &path;
        ASSERT_EQ(tileSearch(map, tileKey(5, 5), goal, p, r), RouteResult::Found) << kind;
        // The path is not thinned, so each tile crossed is a node of its own and the excluded tile
        // has to appear in it.
        EXPECT_NE(std::find(path.begin(), path.end(), tileKey(10, 5)), path.end()) << kind;
        costs.push_back(cost);
    }
    EXPECT_EQ(costs[0], costs[1]);
    // One straight step onto the excluded tile alone must cost more than 8999 * 5 = 44995, far
    // above any detour on open ground, yet it still counts as passable.
    EXPECT_GT(costs[0], 8999u * 5u);
}

TEST(TileRoute, ProximityPenaltiesByLimit) {
    BattleMap map(2, 2, nullptr);
    map.tile(6, 5).setProximity(4, kTerrainDirt);
    // Measures a single step from (5, 5). The lambda returns a value, so it has to use EXPECT, as
    // gtest's ASSERT macros only work in functions returning void.
    auto stepCost = [&](int32_t limit, uint32_t target) {
        TileRouteParams p = openParams(map, target);
        p.mobilityClass = 1;
        p.moveSet = 0;
        p.proximityLimit = limit;
        uint32_t cost = 0;
        RouteRequest r;
        r.cost = &cost;
        EXPECT_EQ(tileSearch(map, tileKey(5, 5), target, p, r), RouteResult::Found);
        return int32_t(cost);
    };
    // The tile to the west has the same terrain but no proximity mark. Turning is free here, so
    // subtracting this step from the one to the east leaves the penalty alone: 16 * 5 = 80 with
    // limit 3, and 32 * 5 = 160 with limit 4.
    const int32_t plain3 = stepCost(3, tileKey(4, 5));
    EXPECT_EQ(stepCost(3, tileKey(6, 5)) - plain3, 16 * 5);
    EXPECT_EQ(stepCost(4, tileKey(6, 5)) - stepCost(4, tileKey(4, 5)), 32 * 5);
    // Proximity class 2 (from a blocking obstacle) is impassable, or 12000 more when allowed.
    map.tile(6, 5).setProximity(2, kTerrainTallWall);
    // The crossing kind depends on the terrain tables, so this part runs only where they make the
    // tile kind 2 for class 1.
    if (tileCrossingKind(map.tile(6, 5), 1) == 2) {
        TileRouteParams p = openParams(map, tileKey(6, 5));
        p.mobilityClass = 1;
        p.moveSet = 0;
        p.proximityLimit = 3;
        uint32_t cost = 0;
        RouteRequest r;
        r.cost = &cost;
        EXPECT_EQ(tileSearch(map, tileKey(5, 5), tileKey(6, 5), p, r), RouteResult::NoRoute);
        p.allowNearObstacle = 1;
        EXPECT_EQ(tileSearch(map, tileKey(5, 5), tileKey(6, 5), p, r), RouteResult::Found);
        // The allowance is charged like tile cost, times 5 for a straight step: 60000 more than
        // the plain step to the west.
        EXPECT_EQ(int32_t(cost) - plain3, 12000 * 5);
    }
}

TEST(TileRoute, TurnCostsFollowTheStartState) {
    BattleMap map(2, 2, nullptr);
    // Headings come in 32 steps to the full circle, so the single step to y = 6 is heading 8, a
    // quarter turn from heading 0.
    const uint32_t goal = tileKey(5, 6);
    TileRouteParams p = openParams(map, goal);
    p.moveSet = 0;
    uint32_t cost = 0;
    RouteRequest r;
    r.cost = &cost;
    const int32_t tile = std::min(derivedCostTable[kTerrainDirt].cost[0], 60);
    // Heading 0 in mode 0 with counter 0, one move north (heading 8).
    ASSERT_EQ(tileSearch(map, tileKey(5, 5), goal, p, r, 0x0000), RouteResult::Found);
    // The turn of 8 steps is rated 50, and the short-run charge adds 25, both times 75: 3750 +
    // 1875 = 5625 on top of the tile. In the next case the short-run part falls to 6 * 75 = 450.
    EXPECT_EQ(int32_t(cost), tile * 5 + 50 * 75 + 25 * 75);
    // A left turn after a left turn adds 4 to the short-run counter.
    ASSERT_EQ(tileSearch(map, tileKey(5, 5), goal, p, r, 0x0040), RouteResult::Found);
    EXPECT_EQ(int32_t(cost), tile * 5 + 50 * 75 + 6 * 75);
    // Mode 3 turns for free.
    ASSERT_EQ(tileSearch(map, tileKey(5, 5), goal, p, r, 0xFFFF), RouteResult::Found);
    EXPECT_EQ(int32_t(cost), tile * 5);
    EXPECT_EQ(routeTurnCost(0, 8), 50);
    EXPECT_EQ(routeTurnCost(1, -20), 3200);  // |-20| folds to 12
}

TEST(TileRoute, BudgetPausesAndResumesToTheSameRoute) {
    auto map = routefix::makeObstacleMap(4, 7);
    const uint32_t start = tileKey(3, 3);
    // Clears the terrain and obstacles around the start, so the generated map can't shut it in at
    // (3, 3).
    map->fillSquare(0, 0, kTerrainDirt);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) map->tile(x, y).setObstacleClass(0);
    std::vector<uint32_t> straight, resumed;
    uint32_t costA = 0, costB = 0;
    RouteRequest r;
    r.path = &straight;
    r.cost = &costA;
    // The farthest goal on the diagonal that has a route.
    uint32_t goal = 0;
    TileRouteParams p;
    // Tries goals from (60, 58) inwards and keeps the first that works. Goal and parameters hold
    // on to that choice for the paused run below.
    for (int32_t d = 60; d > 20; --d) {
        goal = tileKey(d, d - 2);
        p = openParams(*map, goal);
        if (tileSearch(*map, start, goal, p, r) == RouteResult::Found) break;
    }
    // Guards the loop above as well: without a long route the search might finish within its first
    // budget and never pause.
    ASSERT_GT(straight.size(), 20u);
    {
        routefix::SteppingClock clock;
        uint32_t budget = 1;
        r.path = &resumed;
        r.cost = &costB;
        r.budget = &budget;
        EXPECT_EQ(tileSearch(*map, start, goal, p, r), RouteResult::Paused);
        // A paused search has used up its budget, and the next check makes sure it left no budget
        // frame on the stack.
        EXPECT_EQ(budget, 0u);
        EXPECT_TRUE(map->tileSearch->isPending());
        EXPECT_TRUE(budgetFrameStack.empty());
        uint32_t frames = 1;
        RouteResult res = RouteResult::Paused;
        while (res == RouteResult::Paused && frames < 100000) {
            budget = 1;
            // Start, goal and parameters come from the paused search itself; only the outputs and
            // a budget are passed. The budget is refilled before each call because the last one
            // ran it down to 0, and the frame limit ends the loop if the search never finishes.
            res = map->continueTileRoute(&resumed, &costB, &budget);
            ++frames;
        }
        EXPECT_EQ(res, RouteResult::Found);
        // More than two frames means that at least one continued search paused again, so resuming
        // is tested more than once.
        EXPECT_GT(frames, 2u);
        EXPECT_FALSE(map->tileSearch->isPending());
    }
    EXPECT_EQ(resumed, straight);
    EXPECT_EQ(costA, costB);
    // Once the search has finished nothing is pending, so continuing is refused rather than
    // repeating the last answer.
    EXPECT_EQ(map->continueTileRoute(&resumed, &costB, nullptr), RouteResult::NoRoute);
}

// ---------------------------------------------------------------------------
// Cell search

TEST(CellRoute, RequestsCheckNumbersAndResume) {
    auto map = routefix::makeObstacleMap(4, 3);
    CountingHost host;
    setMapHost(&host);
    std::vector<uint32_t> path;
    uint32_t cost = 0;
    const uint32_t n = map->cellGrid.size();
    // Valid cell numbers run from 0 to n - 1, so n is the first bad one. The request must be
    // refused before the host is told and before anything becomes pending.
    EXPECT_EQ(map->findCellRoute(0, n, &path, true, &cost, 0, 0, 0, false, nullptr, 0.0f), RouteResult::NoRoute);
    EXPECT_EQ(host.lastKind, 0u);  // nothing else changed
    EXPECT_EQ(map->continueCellRoute(&path, &cost, nullptr), RouteResult::NoRoute);

    const uint32_t goal = n - 1;
    std::vector<uint32_t> whole;
    uint32_t wholeCost = 0;
    const RouteResult full = map->findCellRoute(0, goal, &whole, true, &wholeCost, 0, 0, 0, false, nullptr, 0.0f);
    EXPECT_EQ(host.lastKind, 1u);
    {
        routefix::SteppingClock clock;
        uint32_t budget = 1;
        ASSERT_EQ(map->findCellRoute(0, goal, &path, true, &cost, 0, 0, 0, false, &budget, 0.0f), RouteResult::Paused);
        // A restart keeps it pending and starts over from the stored start.
        map->restartCellRoute();
        EXPECT_TRUE(map->cellSearch->isPending());
        RouteResult res = RouteResult::Paused;
        for (int i = 0; i < 100000 && res == RouteResult::Paused; ++i) {
            budget = 1;
            res = map->continueCellRoute(&path, &cost, &budget);
        }
        // Compared with the unpaused result instead of Found, so the test holds whether or not the
        // generated map links these two cells.
        EXPECT_EQ(res, full);
    }
    EXPECT_EQ(path, whole);
    EXPECT_EQ(cost, wholeCost);
    setMapHost(nullptr);
}

TEST(CellRoute, CautiousAndOccupiedCosts) {
    BattleMap map(2, 2, nullptr);
    routefix::linkSquareNeighbours(map);
    const std::set<uint32_t> occupied = {1};
    CellRouteParams p;
    p.occupiedCells = &occupied;
    uint32_t cost = 0;
    RouteRequest r;
    r.goal = 1;
    r.cost = &cost;
    map.cellSearch->startKey = 0;
    map.cellSearch->reset(map.cellGrid, 1, p);
    ASSERT_EQ(map.cellSearch->search(map.cellGrid, r, p), RouteResult::Found);
    // The link costs 4 * 16 = 64, and entering an occupied cell adds 4, even when it is the goal:
    // 68 in all.
    EXPECT_EQ(cost, 4u * 16u + 4u);
    p.cautious = 1;
    // The start key set above survives the reset, so only the parameters change. Cautious mode
    // takes a tenth of the link cost plus 30: 64 / 10 = 6 in whole numbers, and 6 + 30 + 4 = 40.
    map.cellSearch->reset(map.cellGrid, 1, p);
    ASSERT_EQ(map.cellSearch->search(map.cellGrid, r, p), RouteResult::Found);
    EXPECT_EQ(cost, 4u * 16u / 10u + 30u + 4u);
}

// ---------------------------------------------------------------------------
// Requests

TEST(TileRequests, BoxAndStartExtra) {
    auto map = routefix::makeObstacleMap(8, 11);
    CountingHost host;
    setMapHost(&host);
    routefix::SteppingClock clock;
    struct Case {
        uint32_t cls;
        float heading;
        int32_t margin;
        uint16_t extra;
    };
    // The start state packs the heading into the low bits and the mode from bit 6 up: 0x80 is mode
    // 2 with heading 0, and 1.57 radians adds heading 8. A negative heading means none is given,
    // which starts in mode 3.
    const Case cases[] = {{0, 0.0f, 12, 0x80}, {1, 0.0f, 52, 0x80}, {0, -1.0f, 12, 0xFFC0}, {2, 1.57f, 52, 0x80 | 8}};
    for (const Case& k : cases) {
        BattleMap::TileRouteAsk a;
        a.start = tileKey(60, 70);
        a.goal = tileKey(100, 20);
        a.mobilityClass = k.cls;
        a.startHeading = k.heading;
        uint32_t budget = 1;
        a.budget = &budget;
        const RouteResult res = map->findTileRoute(a);
        EXPECT_EQ(map->tileSearch->startExtra, k.extra) << k.cls;
        EXPECT_EQ(host.lastKind, 2u);
        // The saved box is looked at only while the search is pending.
        if (res != RouteResult::Paused) continue;
        const TileRouteParams& p = map->tileSearch->savedParams;
        // The box spans start and goal plus the margin, clipped to the map. Margin 12 gives x from
        // 48 to 112 and y from 8 to 82; with 52 the lower y would be 20 - 52 = -32 and becomes 0.
        EXPECT_EQ(p.minX, std::max(60 - k.margin, 0));
        EXPECT_EQ(p.maxX, std::min(100 + k.margin, map->tileRowLength - 1));
        EXPECT_EQ(p.minY, std::max(20 - k.margin, 0));
        EXPECT_EQ(p.maxY, std::min(70 + k.margin, map->tileRows - 1));
        EXPECT_EQ(p.heuristicWeight, 10u);
        EXPECT_EQ(p.moveSet, uint32_t(mobilityClassTable[k.cls].moveSet));
    }
    // 6.2 radians is about 31.6 of the 32 steps, which rounds to 32 and wraps to 0. Negative
    // angles are not wrapped but give -1 for no heading.
    EXPECT_EQ(routeHeadingIndex(6.2f), 0);
    EXPECT_EQ(routeHeadingIndex(-0.5f), -1);
    setMapHost(nullptr);
}

TEST(TileRequests, LoadLowersTheMoveSet) {
    auto map = routefix::makeObstacleMap(4, 5);
    CountingHost host;
    // A low frame rate together with the 15 queued cell updates below makes up the load. The queue
    // is not passed to the requests, but it has to stay alive while they run.
    host.fps = 5.0f;
    setMapHost(&host);
    TimerQueue queue;
    struct Job : CellUpdateJob {
        int i;
        explicit Job(int k) : i(k) {}
        // A made-up address that tells the jobs apart; adding 1 keeps job 0 from returning null.
        const void* cell() const override { return reinterpret_cast<const void*>(intptr_t(i + 1)); }
        bool isStoreyCell() const override { return false; }
        int32_t cellIndex() const override { return i; }
        int32_t pairedIndex() const override { return -1; }
        void apply() override {}
    };
    for (int i = 0; i < 15; ++i) queue.enqueueCellUpdate(std::make_unique<Job>(i * 2));
    routefix::SteppingClock clock;
    for (uint32_t cls : {0u, 1u}) {
        BattleMap::TileRouteAsk a;
        a.start = tileKey(3, 3);
        a.goal = tileKey(60, 60);
        a.mobilityClass = cls;
        a.startHeading = 0.0f;
        uint32_t budget = 1;
        a.budget = &budget;
        ASSERT_EQ(map->findTileRoute(a), RouteResult::Paused);
        EXPECT_EQ(map->tileSearch->savedParams.moveSet, cls == 0 ? 1u : 2u);
        // Heading 0 with move set 1 starts in mode 3 (turning free), above it in mode 2.
        EXPECT_EQ(map->tileSearch->startExtra, cls == 0 ? 0xC0u : 0x80u);
    }
    setMapHost(nullptr);
}

TEST(TileRequests, StraightRoute) {
    BattleMap map(2, 2, nullptr);
    std::vector<uint32_t> path;
    // Positions go to the nearest tile: y = 3.4 and y = 2.6 both become 3, so start and goal are
    // the same tile. A straight route lists just its goal tile, however long the line is.
    EXPECT_EQ(map.straightTileRoute(Vec3(3.2f, 3.4f, 0), Vec3(3.4f, 2.6f, 0), 0, 0, path), RouteResult::Found);
    EXPECT_EQ(path, std::vector<uint32_t>{tileKey(3, 3)});
    EXPECT_EQ(map.straightTileRoute(Vec3(3, 3, 0), Vec3(20, 9, 0), 1, 0, path), RouteResult::Found);
    EXPECT_EQ(path, std::vector<uint32_t>{tileKey(20, 9)});
    // Proximity 2 fails even with a limit below 2.
    map.tile(10, 6).setProximity(2, kTerrainTallWall);
    if (tileCrossingKind(map.tile(10, 6), 1) == 2) {
        EXPECT_EQ(map.straightTileRoute(Vec3(3, 6, 0), Vec3(20, 6, 0), 1, 0, path), RouteResult::NoRoute);
        // A failed request also clears the path left by the call before.
        EXPECT_TRUE(path.empty());
    }
    // The bridge tile lies on the vertical line from (5, 2) to (5, 9) and stops it, although its
    // terrain is unchanged.
    map.bridgeTiles.insert({5, 5});
    EXPECT_EQ(map.straightTileRoute(Vec3(5, 2, 0), Vec3(5, 9, 0), 0, 0, path), RouteResult::NoRoute);
    EXPECT_EQ(map.straightTileRoute(Vec3(-3, 2, 0), Vec3(5, 2, 0), 0, 0, path), RouteResult::NoRoute);
}

// ---------------------------------------------------------------------------
// Reference check: 200 random pairs on a generated map with obstacles

TEST(RouteReference, CellRoutesMatchDijkstra) {
    auto map = routefix::makeObstacleMap(8, 2024);
    const MapCellGrid& g = map->cellGrid;
    // The fixed seed gives the same pairs on each run, so a failure can be repeated. Odd rounds
    // use class 1 and even rounds class 0.
    std::mt19937 rng(99);
    uint32_t found = 0;
    for (int i = 0; i < 200; ++i) {
        const uint32_t a = rng() % g.size(), b = rng() % g.size();
        const uint32_t cls = (i & 1) ? 1u : 0u;
        std::vector<uint32_t> path;
        uint32_t cost = 0;
        const RouteResult res = map->findCellRoute(a, b, &path, true, &cost, cls, 0, 0, false, nullptr, 0.0f);
        const int64_t ref = referenceCellRoute(g, a, b, cls);
        if (ref < 0) {
            EXPECT_EQ(res, RouteResult::NoRoute) << a << " " << b;
            continue;
        }
        ASSERT_EQ(res, RouteResult::Found) << a << " " << b;
        EXPECT_EQ(int64_t(cost), ref) << a << " " << b << " class " << cls;
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front(), a);
        EXPECT_EQ(path.back(), b);
        // Adds up the returned path link by link, so a right cost with a wrong path is caught too.
        // Each pair of neighbours must share a link that is open to this class.
        int64_t sum = 0;
        for (size_t k = 1; k < path.size(); ++k) {
            const int32_t l = g[path[k - 1]].findLink(path[k]);
            ASSERT_GE(l, 0);
            const uint8_t c = g[path[k - 1]].links[uint32_t(l)].cost[cls];
            ASSERT_NE(c, kLinkImpassable);
            sum += int64_t(c) * 16;
        }
        EXPECT_EQ(sum, ref);
        ++found;
    }
    // Unreachable pairs skip the cost checks, so enough of them must have had a route.
    EXPECT_GT(found, 80u);
}

TEST(RouteReference, TileRoutesMatchDijkstra) {
    auto map = routefix::makeObstacleMap(4, 77);
    std::mt19937 rng(5);
    uint32_t found = 0;
    double worst = 1.0;
    for (int i = 0; i < 200; ++i) {
        const uint32_t a = tileKey(int32_t(rng() % 64), int32_t(rng() % 64));
        const uint32_t b = tileKey(int32_t(rng() % 64), int32_t(rng() % 64));
        const int64_t ref = referenceTileRoute(*map, a, b);
        // Weight 1 and king moves: the estimate never overestimates, so the cost is the optimum.
        TileRouteParams p = openParams(*map, b);
        p.heuristicWeight = 1;
        std::vector<uint32_t> path;
        uint32_t cost = 0;
        RouteRequest r;
        r.path = &path;
        r.cost = &cost;
        // With the start in the path, the loop below also checks the first step.
        r.includeStart = true;
        const RouteResult res = tileSearch(*map, a, b, p, r);
        if (ref < 0) {
            EXPECT_EQ(res, RouteResult::NoRoute);
            continue;
        }
        ASSERT_EQ(res, RouteResult::Found);
        EXPECT_EQ(int64_t(cost), ref) << i;
        // Every step is a king move over tiles passable for class 0.
        for (size_t k = 1; k < path.size(); ++k) {
            const int32_t x0 = tileKeyX(path[k - 1]), y0 = tileKeyY(path[k - 1]);
            const int32_t dx = tileKeyX(path[k]) - x0, dy = tileKeyY(path[k]) - y0;
            ASSERT_LE(std::abs(dx), 1);
            ASSERT_LE(std::abs(dy), 1);
            EXPECT_LT(referenceTileCost(*map, x0 + dx, y0 + dy), kBlocking);
            if (dx != 0 && dy != 0) {
                EXPECT_LT(referenceTileCost(*map, x0 + dx, y0), kBlocking);
                EXPECT_LT(referenceTileCost(*map, x0, y0 + dy), kBlocking);
            }
        }
        // The request's weight 10 trades optimality for speed: never below the optimum.
        p.heuristicWeight = 10;
        r.path = nullptr;
        ASSERT_EQ(tileSearch(*map, a, b, p, r), RouteResult::Found);
        EXPECT_GE(int64_t(cost), ref);
        // Start and goal can be the same tile, which gives a reference cost of 0 and must not be
        // divided by.
        if (ref > 0) worst = std::max(worst, double(cost) / double(ref));
        ++found;
    }
    EXPECT_GT(found, 100u);
    // The worst ratio is only written to the test report; no limit is set on it.
    RecordProperty("weight10_worst_ratio", std::to_string(worst));
}

// The flood over a box's passable tiles answers exactly whether a search finds a
// route: small boxes like those of the cell links (some reaching the map's last
// row and column, where a start may lie outside its box), every class, the
// king moves and the longer move set.
TEST(TileRoute, CanReachAgreesWithTheSearch) {
    auto map = routefix::makeObstacleMap(4, 31);
    std::mt19937 rng(12);
    const int32_t n = map->tileRowLength;
    uint32_t reached = 0, stopped = 0;
    std::vector<uint64_t> passable;
    for (int i = 0; i < 3000; ++i) {
        const bool edge = i % 4 == 0;
        // Every fourth round starts in one of the last three columns. The random value is made
        // signed before 8 is subtracted, so goals lie from 8 tiles before the start to 8 after it
        // on each axis.
        const int32_t xa = edge ? n - 1 - int32_t(rng() % 3) : int32_t(rng() % uint32_t(n));
        const int32_t ya = int32_t(rng() % uint32_t(n));
        const int32_t xb = std::clamp(xa + int32_t(rng() % 17) - 8, 0, n - 1);
        const int32_t yb = std::clamp(ya + int32_t(rng() % 17) - 8, 0, n - 1);
        const int32_t margin = 1 + int32_t(rng() % 3);
        TileRouteParams p;
        p.minX = std::clamp(std::min(xa, xb) - margin, 0, n - 1);
        p.maxX = std::clamp(std::max(xa, xb) + margin, 0, n - 1);
        p.minY = std::clamp(std::min(ya, yb) - margin, 0, n - 1);
        p.maxY = std::clamp(std::max(ya, yb) + margin, 0, n - 1);
        p.goalKey = tileKey(xb, yb);
        p.mobilityClass = uint32_t(i % 10);
        p.proximityLimit = mobilityClassTable[p.mobilityClass].proximityLimit;
        p.moveSet = i % 7 == 0 ? 2 : 1;
        // Only found or not found is compared here, so a weight this high does no harm: it changes
        // the order of the search and the quality of the route, not whether there is one.
        p.heuristicWeight = 900;
        // Fills the passable tiles for this box and class. The flood needs them built from the
        // same parameters, so they are made anew each round.
        TileRouteSearch::passableTiles(*map, p, passable);
        const bool flood = map->tileSearch->canReach(*map, p, tileKey(xa, ya), passable);
        uint32_t cost = 0;
        RouteRequest r;
        r.cost = &cost;
        const RouteResult res = tileSearch(*map, tileKey(xa, ya), p.goalKey, p, r);
        ASSERT_EQ(flood, res == RouteResult::Found) << i << ": (" << xa << ", " << ya << ") to (" << xb << ", " << yb
                                                    << ") class " << p.mobilityClass;
        (flood ? reached : stopped)++;
    }
    // Both answers come up often enough to mean something.
    EXPECT_GT(reached, 500u);
    // If nearly all pairs gave the same answer, a flood that always returned it would pass too.
    EXPECT_GT(stopped, 300u);
}
