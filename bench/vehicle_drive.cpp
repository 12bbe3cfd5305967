// Vehicles on the move: a tank's route across 1 km planned as the battle's
// timer queue runs it, in slices of 1 ms, over open ground and over walled
// farmland with woods; and one 50 ms drive step of 40 tanks following their
// paths, looking out for each other.
#include <benchmark/benchmark.h>

#include <memory>
#include <time.h>
#include <vector>

#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "map/battle_map.h"
#include "map/route_fixture.h"
#include "map/terrain/terrain_types.h"
#include "units/id_registry.h"
#include "units/team/team.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "route_check.h"

namespace {

constexpr int32_t kVehicleBenchBlocks = 80;  // 1280 m
constexpr uint32_t kVehicleBenchTankRow = 1;

// Time the thread spends waiting does not count. Seconds and nanoseconds are joined in whole
// microseconds: 2 s and 5,500 ns give 2,000,005.
uint64_t vehicleBenchCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

// Makes each of the two maps on first use and keeps it to the program's end, so the cost of
// building falls on the first call and later runs share the map with its search counters.
BattleMap& vehicleBenchMap(bool farmland) {
    static BattleMap* open = nullptr;
    static BattleMap* walled = nullptr;
    // A reference to the static pointer itself, so that filling the slot below is remembered by
    // the next call.
    BattleMap*& slot = farmland ? walled : open;
    if (!slot) {
        std::unique_ptr<BattleMap> m;
        if (farmland) {
            m = routefix::makeObstacleMap(kVehicleBenchBlocks, 17);
        } else {
            m = std::make_unique<BattleMap>(kVehicleBenchBlocks, kVehicleBenchBlocks, nullptr);
            for (int32_t cy = 0; cy < m->cellRows; ++cy)
                for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, kTerrainDirt);
            m->markObstacleProximity();
            m->cellGrid.createSquareCells();
            // Linking comes last because it joins the cells that the line before creates.
            routefix::linkSquareNeighbours(*m);
        }
        slot = m.release();
    }
    // Set on every call, not just when the map is made, since another benchmark may have left a
    // different map current.
    currentMap = slot;
    return *slot;
}

// Moved on by the drive step benchmark and left standing by the route benchmarks. It is not set
// back between runs, so game time does not jump backwards.
uint32_t vehicleBenchClockMs = 10000;
uint32_t vehicleBenchClock() { return vehicleBenchClockMs; }

struct DrivingBenchWorld : VehicleWorld {
    bool executionPhase() const override { return true; }
};

// Hands out the whole fleet, the asking tank included. The pointers are borrowed; the benchmark's
// own vector owns the tanks.
struct FleetBenchWorld : VehicleMoveWorld {
    std::vector<Vehicle*> fleet;
    void collectVehicles(std::vector<Vehicle*>& out) const override { out = fleet; }
};

std::unique_ptr<Vehicle> benchTank() {
    VehicleRosterEntry entry;
    entry.identity.side = 1;
    return std::make_unique<Vehicle>(kVehicleBenchTankRow, 0, 0, 3, 0, entry, nullptr, false);
}

// Each iteration puts the tank back at its start, asks for a route and then runs the timer queue
// in 1 ms slices until no task is left. The number of slices is the number of frames a battle
// would spend on the plan.
void vehicleRoute1km(benchmark::State& state, bool farmland) {
    BattleMap& map = vehicleBenchMap(farmland);
    periodicTimerClock = vehicleBenchClock;
    TimerQueue queue;
    std::unique_ptr<Vehicle> tank = benchTank();
    Team owner;
    tank->ownerUnit = &owner;
    // Start and goal lie 500 tiles either side of the middle and 40 off it, so the route is 1000
    // tiles long and 80 across.
    const int32_t c = map.tileRowLength / 2;
    const uint32_t goal = map.cellGrid.cellAtTile(c + 500, c + 40).number;
    double frames = 0.0, points = 0.0;
    double check = 0.0;
    // The searches count over the map's whole life, and the map outlives this run, so the totals
    // are noted here and subtracted at the end.
    const uint64_t tileNodesBefore = map.tileSearch->expandedTotal();
    const uint64_t cellNodesBefore = map.cellSearch->expandedTotal();
    for (auto _ : state) {
        tank->clearRoute();
        tank->WorldObject::position = Vec3(float(c - 500), float(c - 40), 0.0f);
        tank->orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, 0.0f);
        // Replaces the whole list, so that the goal is the single waypoint whatever the last
        // iteration left.
        owner.waypoints.assign(1, Waypoint::toCell(3, goal));
        tank->requestRoute();
        while (!queue.queuedTasks().empty()) {
            queue.runFor(1);
            frames += 1.0;
        }
        if (tank->route.empty()) state.SkipWithError("no route was planned");
        points += double(tank->route.size());
        // Holds the value of the last route, while the points are summed for an average.
        check = routebench::routeCheck(tank->route);
        benchmark::DoNotOptimize(tank->route.data());
    }
    state.counters["frames"] = frames / double(state.iterations());
    state.counters["route_check"] = check;
    state.counters["path_points"] = points / double(state.iterations());
    state.counters["tile_nodes"] = double(map.tileSearch->expandedTotal() - tileNodesBefore) / double(state.iterations());
    state.counters["cell_nodes"] = double(map.cellSearch->expandedTotal() - cellNodesBefore) / double(state.iterations());
    // The team is declared after the tank and so destroyed before it; the tank must not be left
    // pointing at it.
    tank->ownerUnit = nullptr;
    periodicTimerClock = nullptr;
    clearAllIdRegistries();
}

void BM_VehicleRouteOpen1km(benchmark::State& s) { vehicleRoute1km(s, false); }
void BM_VehicleRouteFarmland1km(benchmark::State& s) { vehicleRoute1km(s, true); }
BENCHMARK(BM_VehicleRouteOpen1km)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VehicleRouteFarmland1km)->Unit(benchmark::kMicrosecond);

// Forty tanks in eight columns of five, each driving a straight path across
// the open map; every 400 steps they go back to their start.
void BM_FortyTanksDriveStep(benchmark::State& state) {
    BattleMap& map = vehicleBenchMap(false);
    periodicTimerClock = vehicleBenchClock;
    DrivingBenchWorld world;
    FleetBenchWorld fleetWorld;
    installVehicleWorld(&world);
    installVehicleMoveWorld(&fleetWorld);
    std::vector<std::unique_ptr<Vehicle>> tanks;
    std::vector<std::unique_ptr<Team>> owners;
    char driverToken = 0;
    Soldier* driver = reinterpret_cast<Soldier*>(&driverToken);  // only asked whether there is one
    const int32_t c = map.tileRowLength / 2;
    // Needs tanks and owners filled in step, as it uses one index for both. Tank 7 is the third of
    // the second column: x = c - 400 + 20 and y = c - 300 + 60.
    const auto reset = [&] {
        for (size_t i = 0; i < tanks.size(); ++i) {
            Vehicle& v = *tanks[i];
            const float x = float(c - 400 + int32_t(i / 5) * 20), y = float(c - 300 + int32_t(i % 5) * 30);
            v.WorldObject::position = Vec3(x, y, 0.0f);
            v.WorldObject::velocity = Vec3();
            v.orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, 1.5707964f);
            v.route.clear();
            // Twelve points 50 apart, swinging 6 to the side at odd ones: (x + 6, y + 50), then
            // (x, y + 100). The last, k = 12, is at (x, y + 600), in the cell named as the goal
            // below.
            for (int k = 1; k <= 12; ++k) v.route.push_back(Vec3(x + float(k % 2) * 6.0f, y + float(k) * 50.0f, 0.0f));
            owners[i]->waypoints.assign(1, Waypoint::toCell(3, map.cellGrid.cellAtTile(int32_t(x), int32_t(y) + 600).number));
        }
    };
    for (int i = 0; i < 40; ++i) {
        tanks.push_back(benchTank());
        owners.push_back(std::make_unique<Team>());
        tanks.back()->ownerUnit = owners.back().get();
        fleetWorld.fleet.push_back(tanks.back().get());
    }
    reset();
    uint32_t steps = 0;
    double stepUs = 0.0;
    for (auto _ : state) {
        const uint64_t before = vehicleBenchCpuMicroseconds();
        for (auto& v : tanks) v->driveStep(driver, 50);
        stepUs += double(vehicleBenchCpuMicroseconds() - before);
        // Keeps the clock in step with the 50 ms each tank was driven. This and the reset lie
        // outside step_us, though the library's own time includes them.
        vehicleBenchClockMs += 50;
        // 400 steps are 20 s of driving.
        if (++steps % 400 == 0) reset();
    }
    state.counters["step_us"] = stepUs / double(state.iterations());
    // The owners are destroyed before the tanks, being declared later, so the links are cut first.
    for (auto& v : tanks) v->ownerUnit = nullptr;
    // Both worlds are locals of this function and must not stay installed after it returns.
    installVehicleMoveWorld(nullptr);
    installVehicleWorld(nullptr);
    periodicTimerClock = nullptr;
    clearAllIdRegistries();
}
BENCHMARK(BM_FortyTanksDriveStep)->Unit(benchmark::kMicrosecond);

}  // namespace
