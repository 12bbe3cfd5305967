#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <set>
#include <vector>

#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/cells/route_search.h"
#include "map/route_fixture.h"
#include "map/terrain/terrain_types.h"

namespace {

// FNV-1a over the numbers a search hands back.
struct RouteDigest {
    uint64_t value = 1469598103934665603ull;
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            value ^= (v >> (8 * i)) & 0xFFu;
            value *= 1099511628211ull;
        }
    }
};

// The obstacle map with every terrain type scattered over it, cells of other
// terrains than their tiles (what a blocking tile of a passable type falls back
// on), tiles that name their square's alternate cell, and obstacle classes of
// every kind, proximity marked after all of it.
std::unique_ptr<BattleMap> mixedMap(uint32_t seed) {
    auto map = routefix::makeObstacleMap(5, seed);
    std::mt19937 rng(seed + 1);
    const int32_t n = map->tileRowLength;
    for (int32_t i = 0; i < n * 6; ++i)
        map->setTerrain(int32_t(rng() % uint32_t(n)), int32_t(rng() % uint32_t(n)), rng() % kTerrainTypeCount);
    MapCellGrid& g = map->cellGrid;
    const uint32_t squares = uint32_t(map->cellsPerRow * map->cellRows);
    for (uint32_t c = 0; c < squares; ++c) {
        if (rng() % 3 == 0) g[c].terrain = rng() % kTerrainTypeCount;
        if (rng() % 5 == 0) g[c].alternate = int32_t(rng() % squares);
    }
    for (int32_t i = 0; i < n * 4; ++i) {
        MapTile& t = map->tile(int32_t(rng() % uint32_t(n)), int32_t(rng() % uint32_t(n)));
        if (rng() & 1)
            t.setAlternateCell(true);
        else
            t.setObstacleClass(rng() % 8);
    }
    map->markObstacleProximity();
    return map;
}

// Searches of every class, move set, proximity rule, start and goal heading,
// with and without excluded tiles, over boxes of all sizes, some against the
// map's edges: the path, the cost and the number of nodes expanded of each.
uint64_t searchDigest(BattleMap& map, uint32_t seed, uint32_t& found) {
    std::mt19937 rng(seed);
    const int32_t n = map.tileRowLength;
    RouteDigest digest;
    std::set<uint32_t> excluded;
    std::vector<uint32_t> path;
    for (int i = 0; i < 400; ++i) {
        const int32_t xa = int32_t(rng() % uint32_t(n)), ya = int32_t(rng() % uint32_t(n));
        const int32_t reach = 4 + int32_t(rng() % 40);
        const int32_t xb = std::clamp(xa + int32_t(rng() % uint32_t(2 * reach + 1)) - reach, 0, n - 1);
        const int32_t yb = std::clamp(ya + int32_t(rng() % uint32_t(2 * reach + 1)) - reach, 0, n - 1);
        const int32_t margin = 2 + int32_t(rng() % 30);
        TileRouteParams p;
        p.minX = std::max(std::min(xa, xb) - margin, 0);
        p.maxX = std::min(std::max(xa, xb) + margin, n - 1);
        p.minY = std::max(std::min(ya, yb) - margin, 0);
        p.maxY = std::min(std::max(ya, yb) + margin, n - 1);
        p.goalKey = tileKey(xb, yb);
        p.mobilityClass = rng() % 10;
        p.moveSet = rng() % 4;
        p.proximityLimit = int32_t(rng() % 5);
        p.allowNearObstacle = uint8_t(rng() % 2);
        p.goalHeading = int32_t(rng() % 33) - 1;
        p.heuristicWeight = rng() % 4 == 0 ? 1 : 10;
        excluded.clear();
        if (rng() % 3 == 0)
            for (int k = 0; k < 30; ++k)
                excluded.insert(tileKey(std::clamp(xa + int32_t(rng() % 21) - 10, 0, n - 1),
                                        std::clamp(ya + int32_t(rng() % 21) - 10, 0, n - 1)));
        p.excludedTiles = excluded.empty() ? nullptr : &excluded;
        const uint32_t heading = rng() % 33;
        const uint16_t extra = heading == 32 ? uint16_t(0xFFC0)
                                             : uint16_t(heading | ((rng() & 1) ? 0x80u : 0xC0u) | ((rng() % 12) << 8));
        map.tileSearch->startKey = tileKey(xa, ya);
        map.tileSearch->startExtra = extra;
        map.tileSearch->reset(map, p.goalKey, p);
        RouteRequest r;
        r.goal = p.goalKey;
        r.path = &path;
        uint32_t cost = 0;
        r.cost = &cost;
        r.thin = (rng() & 1) != 0;
        const uint64_t before = map.tileSearch->expandedTotal();
        const RouteResult res = map.tileSearch->search(map, r, p);
        digest.add(uint64_t(res));
        digest.add(cost);
        digest.add(map.tileSearch->expandedTotal() - before);
        if (res == RouteResult::Found) {
            ++found;
            digest.add(path.size());
            for (uint32_t key : path) digest.add(key);
        }
    }
    return digest.value;
}

struct SearchOutcome {
    RouteResult result = RouteResult::NoRoute;
    uint32_t cost = 0;
    uint64_t nodes = 0;
    std::vector<uint32_t> path;
    bool operator==(const SearchOutcome&) const = default;
};

SearchOutcome runSearch(TileRouteSearch& search, const BattleMap& map, uint32_t start, const TileRouteParams& p) {
    SearchOutcome out;
    search.startKey = start;
    search.startExtra = 0x0080 | (5u << 8);
    search.reset(map, p.goalKey, p);
    RouteRequest r;
    r.goal = p.goalKey;
    r.path = &out.path;
    r.cost = &out.cost;
    const uint64_t before = search.expandedTotal();
    out.result = search.search(map, r, p);
    out.nodes = search.expandedTotal() - before;
    return out;
}

}  // namespace

// A search that keeps what it worked out for earlier ones finds what a new
// search finds after every change of what its tile costs read: the tiles'
// terrain, obstacles and proximity, the cells behind blocking tiles, the tiles
// excluded, and the class and proximity rule of the search.
TEST(TileSearchRecord, AKeptSearchFollowsEveryChangeOfWhatItReads) {
    auto map = mixedMap(41);
    const int32_t c = map->tileRowLength / 2;
    const uint32_t start = tileKey(c - 20, c - 6), goal = tileKey(c + 20, c + 6);
    TileRouteParams p;
    p.minX = c - 40;
    p.maxX = c + 40;
    p.minY = c - 40;
    p.maxY = c + 40;
    p.goalKey = goal;
    p.mobilityClass = 3;
    p.moveSet = 3;
    p.proximityLimit = 3;
    p.heuristicWeight = 10;
    std::set<uint32_t> excluded;
    // A wall across the straight line, then changes on and around it.
    for (int32_t y = c - 12; y <= c + 12; ++y) map->setTerrain(c, y, kTerrainTallWall);
    map->markObstacleProximity();
    std::mt19937 rng(6);
    const auto anyTile = [&]() -> MapTile& {
        return map->tile(c - 25 + int32_t(rng() % 51), c - 12 + int32_t(rng() % 25));
    };
    const auto exclude = [&](int32_t spanX, int32_t spanY) {
        for (int k = 0; k < 60; ++k)
            excluded.insert(tileKey(c - spanX + int32_t(rng() % uint32_t(2 * spanX + 1)),
                                    c - spanY + int32_t(rng() % uint32_t(2 * spanY + 1))));
        p.excludedTiles = &excluded;
    };
    const auto everyTile = [&](int count, const std::function<void(MapTile&)>& change) {
        for (int k = 0; k < count; ++k) change(anyTile());
    };
    struct Change {
        std::string what;
        std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"a gap in the wall", [&] { map->setTerrain(c, c, kTerrainDirt), map->setTerrain(c, c + 1, kTerrainDirt); }},
        {"the wall closed again", [&] { map->setTerrain(c, c, kTerrainTallWall); }},
        {"woods", [&] { everyTile(200, [](MapTile& t) { t.terrain = uint8_t(kTerrainTree); }); }},
        {"proximity marked", [&] { map->markObstacleProximity(); }},
        {"obstacle classes", [&] { everyTile(200, [&](MapTile& t) { t.setObstacleClass(1 + rng() % 7); }); }},
        {"proximity by hand",
         [&] { everyTile(200, [&](MapTile& t) { t.setProximity(rng() % 8, rng() % kTerrainTypeCount); }); }},
        {"cells behind the tiles",
         [&] {
             for (uint32_t n = 0; n < map->cellGrid.size(); n += 3)
                 map->cellGrid[n].terrain = rng() % kTerrainTypeCount;
         }},
        {"alternate cells",
         [&] {
             everyTile(200, [](MapTile& t) { t.setAlternateCell(true); });
             for (uint32_t n = 0; n < map->cellGrid.size(); n += 2) map->cellGrid[n].alternate = int32_t(n / 2);
         }},
        {"any terrain", [&] { everyTile(300, [&](MapTile& t) { t.terrain = uint8_t(rng() % kTerrainTypeCount); }); }},
        {"tiles excluded", [&] { exclude(10, 8); }},
        {"more tiles excluded", [&] { exclude(25, 12); }},
        {"no tiles excluded", [&] { p.excludedTiles = nullptr; }},
        {"another class", [&] { p.mobilityClass = 6; }},
        {"foot", [&] { p.mobilityClass = 0; }},
        {"back to the first class", [&] { p.mobilityClass = 3; }},
        {"another proximity limit", [&] { p.proximityLimit = 1; }},
        {"no proximity limit", [&] { p.proximityLimit = 0; }},
        {"near obstacles allowed", [&] { p.proximityLimit = 3, p.allowNearObstacle = 1; }},
    };
    uint32_t found = 0;
    for (const Change& k : changes) {
        k.make();
        const SearchOutcome kept = runSearch(*map->tileSearch, *map, start, p);
        TileRouteSearch fresh;
        const SearchOutcome anew = runSearch(fresh, *map, start, p);
        EXPECT_TRUE(kept == anew) << "after " << k.what << ": cost " << kept.cost << " against " << anew.cost
                                  << ", nodes " << kept.nodes << " against " << anew.nodes;
        found += kept.result == RouteResult::Found;
    }
    EXPECT_GT(found, 10u) << "too few routes found to mean much";
}

// What the tile search finds, node for node, recorded from a search known to be
// right: a change in how it works out tile costs, keeps its nodes or orders its
// open list must leave every path, cost and node count as it was.
TEST(TileSearchRecord, PathsCostsAndNodeCountsStayAsRecorded) {
    struct Case {
        uint32_t mapSeed, searchSeed;
        uint64_t digest;
    };
    const Case cases[] = {
        {17, 3, 0xd69fc642a33d635bull},
        {29, 8, 0xb613c16850a7c6a1ull},
    };
    for (const Case& k : cases) {
        auto map = mixedMap(k.mapSeed);
        uint32_t found = 0;
        const uint64_t digest = searchDigest(*map, k.searchSeed, found);
        EXPECT_GT(found, 150u) << "too few routes found to mean much";
        EXPECT_EQ(digest, k.digest) << "map " << k.mapSeed << ", searches " << k.searchSeed << ": 0x" << std::hex
                                    << digest;
    }
}
