/*
 * Drives the route search across one bridge deck and checks the paths, budgets and keys it hands
 * back. A position on the deck travels as a 32-bit key that Bridge::routeKey packs, and the search
 * finds its bridge again through a lookup callback that knows index 3 alone. A search starts with
 * find; when that reports Pending, resume is called until a result comes. The expected coordinates
 * are read straight out of the returned keys.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "structures/bridge.h"
#include "structures/routes/bridge_route_search.h"

namespace {

// The search keeps a lookup that captures this, so a fixture has to stay where it was built: a
// copy's search would still look into the first one's bridge.
struct DeckFixture {
    Bridge bridge;
    BridgeRouteSearch search;
    explicit DeckFixture(int32_t kind, BridgeRouteSearch::ObstacleKeys obstacles = nullptr)
        : bridge(record(kind), 3),
          search([this](uint32_t i) { return i == 3 ? &bridge : nullptr; }, std::move(obstacles)) {}
    static BridgeRecord record(int32_t kind) {
        BridgeRecord r;
        r.type = kind;
        r.x = 4;
        r.y = 4;
        r.direction = 2;
        return r;
    }
    // Goes through the bridge, so the clamping to the deck applies to the tests' keys too.
    uint32_t key(int32_t x, int32_t y) const { return bridge.routeKey(float(x), float(y)); }
};

// A key holds x in bits 10 to 19 and y in bits 0 to 9, both in whole metres along and across the
// deck.
int32_t keyX(uint32_t k) { return int32_t((k >> 10) & 0x3FF); }
int32_t keyY(uint32_t k) { return int32_t(k & 0x3FF); }
const int kVehicle = 1;

}  // namespace

TEST(BridgeRouteSearch, KeysPackIndexAndDeckPosition) {
    DeckFixture f(1);  // 16 m x 3.6 m
    // Worked out, this is 0xC0301402: the two top bits, index 3 at bit 20, 5 << 10 = 0x1400, and y
    // = 2.
    EXPECT_EQ(f.key(5, 2), 0xC0000000u | (3u << 20) | (5u << 10) | 2u);
    // Positions off the deck are clamped into it, never spilling into other fields.
    EXPECT_EQ(f.key(900, -4), f.key(16, 0));
}

TEST(BridgeRouteSearch, StartAtTheGoal) {
    DeckFixture f(1);
    // The leftover 9 shows that find empties the caller's path instead of appending to it.
    std::vector<uint32_t> path{9};
    const uint32_t at = f.key(4, 1), extra = 0x1234;
    EXPECT_EQ(f.search.find(at, at, nullptr, false, &path, nullptr, nullptr, nullptr), RouteSearchResult::Found);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(f.search.find(at, at, &extra, true, &path, nullptr, nullptr, nullptr), RouteSearchResult::Found);
    EXPECT_EQ(path, std::vector<uint32_t>{extra});
}

TEST(BridgeRouteSearch, AFootBridgeAllowsMovesAlongItOnly) {
    DeckFixture f(0);  // 16 m x 2.05 m: one row of positions, y = 1
    std::vector<uint32_t> path;
    const uint32_t goal = f.key(16, 1);
    ASSERT_EQ(f.search.find(f.key(0, 1), goal, nullptr, false, &path, nullptr, nullptr, nullptr),
              RouteSearchResult::Found);
    ASSERT_EQ(path.size(), 16u);  // one metre a step: no double moves
    // The start is not part of the path: element 0 is x = 1 and element 15 is the goal at x = 16.
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_EQ(keyY(path[i]), 1);
        EXPECT_EQ(keyX(path[i]), int32_t(i) + 1);
    }
    // Blocked positions cost more but stay passable where there is no way round.
    const std::set<uint32_t> blocked{f.key(8, 1)};
    // Position 8 lies on the only row, so a route has to cross it; refusing blocked positions
    // outright would give no path here.
    ASSERT_EQ(f.search.find(f.key(0, 1), goal, nullptr, false, &path, &blocked, nullptr, &kVehicle),
              RouteSearchResult::Found);
    EXPECT_EQ(path.back(), goal);
}

TEST(BridgeRouteSearch, StandingVehiclesAreAvoidedWhereTheDeckIsWide) {
    // The battle reports a vehicle standing across the middle of lane y = 3.
    auto standing = [](std::set<uint32_t>& out, const Bridge& b, const void*) {
        for (int32_t x = 20; x <= 24; ++x) out.insert(b.routeKey(float(x), 3.0f));
    };
    // The obstacles come only from the callback here, as find gets no blocked set. Start and goal
    // share lane 3, so the path has to leave that lane and return to it.
    DeckFixture f(16, standing);  // 40 m x 7 m
    std::vector<uint32_t> path, again;
    const uint32_t goal = f.key(40, 3);
    ASSERT_EQ(f.search.find(f.key(0, 3), goal, nullptr, false, &path, nullptr, nullptr, &kVehicle),
              RouteSearchResult::Found);
    EXPECT_EQ(path.back(), goal);
    for (uint32_t k : path) EXPECT_FALSE(keyY(k) == 3 && keyX(k) >= 20 && keyX(k) <= 24) << keyX(k);
    // A vehicle's searches carry no jitter: the same path twice.
    ASSERT_EQ(f.search.find(f.key(0, 3), goal, nullptr, false, &again, nullptr, nullptr, &kVehicle),
              RouteSearchResult::Found);
    EXPECT_EQ(path, again);
}

TEST(BridgeRouteSearch, ABudgetSuspendsAndTheSearchCarriesOn) {
    DeckFixture f(45);  // 600 m
    uint32_t fakeNow = 50;
    // Each reading moves the clock on by one millisecond, which makes the budget run out after a
    // fixed number of readings, however fast the machine is.
    f.search.clockMs = [&fakeNow] { return fakeNow++; };
    std::vector<uint32_t> path;
    uint32_t budget = 1;
    const uint32_t goal = f.key(590, 6);
    ASSERT_EQ(f.search.find(f.key(2, 2), goal, nullptr, false, &path, nullptr, &budget, &kVehicle),
              RouteSearchResult::Pending);
    // The budget is passed in and out: a suspended search has used it up, and a finished one
    // leaves what remains.
    EXPECT_EQ(budget, 0u);
    RouteSearchResult r = RouteSearchResult::Pending;
    int rounds = 0;
    // The cap on rounds turns a search that never ends into a failed test instead of a hang.
    while (r == RouteSearchResult::Pending && rounds < 100000) {
        budget = 3;
        r = f.search.resume(&path, &budget);
        ++rounds;
    }
    ASSERT_EQ(r, RouteSearchResult::Found);
    EXPECT_GE(budget, 1u);
    EXPECT_EQ(path.back(), goal);
    // The finished search has been handed over, so there is nothing left to resume and the answer
    // is NoPath, not a second Found.
    EXPECT_EQ(f.search.resume(&path, &budget), RouteSearchResult::NoPath);
}

TEST(BridgeRouteSearch, DeckEndKeysAndPositions) {
    DeckFixture f(1);
    MapCell nearStart, farEnd;
    nearStart.refX = 4;
    nearStart.refY = 2;
    farEnd.refX = 12;
    farEnd.refY = 2;
    uint32_t bridgeKey = 0, tileKey = 0;
    // At the near end the deck key starts at x = 0, and the ground tile lies one metre before it,
    // at local x = -1.
    f.bridge.routeKeysAt(false, nearStart, bridgeKey, tileKey);
    EXPECT_EQ(keyX(bridgeKey), 0);
    EXPECT_EQ(keyY(bridgeKey), 2);
    const Vec3 beyond = f.bridge.localToWorld(-1.0f, 2.0f);
    // A tile key packs x above bit 15 and y below it, each rounded to the nearest metre by adding
    // 0.5 before the cut to an integer.
    EXPECT_EQ(tileKey, (uint32_t(int32_t(beyond.x + 0.5f)) << 15) | uint32_t(int32_t(beyond.y + 0.5f)));
    f.bridge.routeKeysAt(true, farEnd, bridgeKey, tileKey);
    // At the far end the deck key stops at 15, and the tile belongs to local x = 16.
    EXPECT_EQ(keyX(bridgeKey), 15);
    const Vec3 end = f.bridge.localToWorld(16.0f, 2.0f);
    EXPECT_EQ(tileKey, (uint32_t(int32_t(end.x + 0.5f)) << 15) | uint32_t(int32_t(end.y + 0.5f)));
    Vec3 p;
    ASSERT_EQ(bridgeRouteKeyPosition(f.key(6, 1), &p, [&f](uint32_t i) { return i == 3 ? &f.bridge : nullptr; }),
              &f.bridge);
    const Vec3 q = f.bridge.localToWorld(6.0f, 1.0f);
    EXPECT_NEAR(p.x, q.x, 1e-4f);
    EXPECT_NEAR(p.y, q.y, 1e-4f);
}
