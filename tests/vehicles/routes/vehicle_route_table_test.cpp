// The routes vehicles and soldiers are given over walled farmland with woods,
// for a table of starts, goals, classes and headings: each route's tiles and
// cost are folded into one number. The numbers were taken from the plain
// search before it was made fast; a faster search must find the very same
// routes, tile for tile, and pausing it every millisecond must not change them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "map/battle_map.h"
#include "map/cells/route_search.h"
#include "map/route_fixture.h"
#include "units/id_registry.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

namespace {

uint64_t foldRoute(uint64_t h, uint32_t v) {
    h ^= v;
    return h * 1099511628211ull;
}

struct TileCase {
    int32_t sx, sy, gx, gy;
    uint32_t mobilityClass;
    float startHeading, goalHeading;
    int32_t proximity;
    float cut;
    bool thin;
};

// Fold of every case's result, path and cost.
uint64_t tileTableFold(BattleMap& map, bool sliced) {
    // clang-format off
    const TileCase cases[] = {
        {140, 600, 188, 596, 3, 0.0f, -1.0f, 2, 0.25f, false},
        {497, 589, 556, 604, 3, 0.3f, -1.0f, 2, 0.25f, false},
        {955, 671, 1012, 676, 3, 3.1f, 1.0f, 2, 0.0f, false},
        {300, 300, 360, 350, 0, -1.0f, -1.0f, 0, 0.0f, true},
        {300, 300, 340, 260, 1, 1.5f, 4.0f, 2, 0.0f, true},
        {620, 620, 700, 640, 6, 0.0f, -1.0f, 2, 0.0f, false},
        {100, 900, 160, 960, 9, 5.0f, 2.0f, 0, 0.25f, false},
        {800, 200, 740, 230, 2, 4.7f, -1.0f, 3, 0.0f, false},
        {2, 2, 40, 30, 3, 0.0f, -1.0f, 2, 0.0f, false},
        {1270, 1270, 1230, 1240, 3, 3.9f, -1.0f, 2, 0.0f, false},
        {500, 500, 560, 500, 0, 0.0f, 0.0f, 0, 0.0f, false},
        {450, 800, 520, 760, 4, 0.7f, -1.0f, 2, 0.25f, true},
    };
    // clang-format on
    routefix::SteppingClock clock;
    uint64_t h = 1469598103934665603ull;
    for (const TileCase& c : cases) {
        std::vector<uint32_t> path;
        uint32_t cost = 0;
        BattleMap::TileRouteAsk a;
        a.start = tileKey(c.sx, c.sy);
        a.goal = tileKey(c.gx, c.gy);
        a.mobilityClass = c.mobilityClass;
        a.startHeading = c.startHeading;
        a.goalHeading = c.goalHeading;
        a.proximityLimit = c.proximity;
        a.cutFraction = c.cut;
        a.thin = c.thin;
        a.path = &path;
        a.cost = &cost;
        uint32_t budget = 1;
        a.budget = sliced ? &budget : nullptr;
        RouteResult r = map.findTileRoute(a);
        for (int frames = 0; r == RouteResult::Paused && frames < 1000000; ++frames) {
            budget = 1;
            r = map.continueTileRoute(&path, &cost, &budget);
        }
        h = foldRoute(h, uint32_t(r));
        h = foldRoute(h, cost);
        for (uint32_t k : path) h = foldRoute(h, k);
    }
    return h;
}

// A tank's whole route across the farmland, planned as the battle's timer
// queue runs it.
uint32_t routeTableClock() { return 10000; }

uint64_t vehicleRouteFold(BattleMap& map, int32_t sx, int32_t sy, int32_t gx, int32_t gy, float facing) {
    currentMap = &map;
    periodicTimerClock = routeTableClock;
    TimerQueue queue;
    VehicleRosterEntry entry;
    entry.identity.side = 1;
    auto tank = std::make_unique<Vehicle>(1, 0, 0, 3, 0, entry, nullptr, false);
    Team owner;
    tank->ownerUnit = &owner;
    tank->WorldObject::position = Vec3(float(sx), float(sy), 0.0f);
    tank->orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, facing);
    owner.waypoints.assign(1, Waypoint::toCell(3, map.cellGrid.cellAtTile(gx, gy).number));
    tank->requestRoute();
    {
        routefix::SteppingClock clock;
        for (int frames = 0; !queue.queuedTasks().empty() && frames < 1000000; ++frames) queue.runFor(0);
    }
    uint64_t h = 1469598103934665603ull;
    h = foldRoute(h, uint32_t(tank->route.size()));
    for (const Vec3& p : tank->route) h = foldRoute(h, tileKey(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y)));
    tank->ownerUnit = nullptr;
    periodicTimerClock = nullptr;
    currentMap = nullptr;
    clearAllIdRegistries();
    return h;
}

class VehicleRouteTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { farmland = routefix::makeObstacleMap(80, 17).release(); }
    static void TearDownTestSuite() {
        delete farmland;
        farmland = nullptr;
    }
    static inline BattleMap* farmland = nullptr;
};

TEST_F(VehicleRouteTable, TileRoutesAreTheOnesThePlainSearchFound) {
    const uint64_t whole = tileTableFold(*farmland, false);
    const uint64_t sliced = tileTableFold(*farmland, true);
    std::printf("tile table %016llx\n", (unsigned long long)whole);
    EXPECT_EQ(whole, sliced) << "pausing changes no route";
    EXPECT_EQ(whole, 0xefb4b41f4eba4934ull);
}

TEST_F(VehicleRouteTable, VehicleRoutesAcrossTheFarmlandAreTheOnesThePlainSearchFound) {
    struct Drive {
        int32_t sx, sy, gx, gy;
        float facing;
        uint64_t fold;
    };
    // (Taken again when the coarse route came to start at the vehicle's own
    // cell, which the thinning then drops.)
    // clang-format off
    const Drive drives[] = {
        {140, 600, 1140, 680, 0.0f, 0x66a13e0a458a8133ull},
        {1100, 300, 200, 500, 3.1f, 0x1083283655a68799ull},
        {640, 100, 600, 1100, 1.6f, 0x67f900e46266073dull},
        {300, 1000, 900, 250, 5.5f, 0x8452ea2b5c520db4ull},
    };
    // clang-format on
    for (const Drive& d : drives) {
        const uint64_t fold = vehicleRouteFold(*farmland, d.sx, d.sy, d.gx, d.gy, d.facing);
        std::printf("drive %d,%d -> %d,%d: %016llx\n", d.sx, d.sy, d.gx, d.gy, (unsigned long long)fold);
        EXPECT_NE(fold, vehicleRouteFold(*farmland, d.sx, d.sy, d.sx, d.sy, d.facing)) << "a route was planned";
        EXPECT_EQ(fold, d.fold) << d.sx << "," << d.sy << " -> " << d.gx << "," << d.gy;
    }
}

}  // namespace

namespace {

// The planning task as a whole on the farmland: what one run of it does to a
// tank's drive path and its owner's waypoints.
class VehicleRouteTask : public VehicleRouteTable {
protected:
    void SetUp() override {
        currentMap = farmland;
        periodicTimerClock = routeTableClock;
        VehicleRosterEntry entry;
        entry.identity.side = 1;
        tank = std::make_unique<Vehicle>(1, 0, 0, 3, 0, entry, nullptr, false);
        tank->WorldObject::position = Vec3(300.0f, 300.0f, 0.0f);
    }
    void TearDown() override {
        tank->ownerUnit = nullptr;
        tank.reset();
        periodicTimerClock = nullptr;
        currentMap = nullptr;
        clearAllIdRegistries();
    }
    std::unique_ptr<Vehicle> tank;
    Team owner;
};

TEST_F(VehicleRouteTask, WithoutAnOwnerOrWaypointsTheTaskEndsAtOnceLeavingThePathAlone) {
    const std::vector<Vec3> path{Vec3(310.0f, 300.0f, 0.0f), Vec3(320.0f, 300.0f, 0.0f)};
    tank->route = path;
    EXPECT_TRUE(tank->run(5, false)) << "no owner";
    EXPECT_EQ(tank->route, path);
    tank->ownerUnit = &owner;
    EXPECT_TRUE(tank->run(5, false)) << "an owner without waypoints";
    EXPECT_EQ(tank->route, path);
    EXPECT_TRUE(tank->routeCells.empty());
}

}  // namespace
