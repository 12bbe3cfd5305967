// A tank's route across the village scenario's own map, about 1 km from a
// road on one side of the village through it to a road on the other, planned
// as the battle's timer queue runs it in slices of 1 ms: the coarse route over
// the map cells, then the fine legs over the tiles and any bridge deck. The
// time is the whole route's; "slices" is how many frames it took.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "battle/links/vehicle_drive_links.h"
#include "core/time/game_timer.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/building.h"
#include "units/id_registry.h"
#include "units/team/team.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "route_check.h"
#include "village_bench.h"

namespace {

constexpr uint32_t kVillageRouteTankRow = 1;  // a medium tank
constexpr float kVillageRouteHalfLength = 500.0f;

struct VillageRouteBench : villagebench::VillageBench {
    std::unique_ptr<VehicleDriveLinks> links;
    bool ready = false;
    Vec3 from, to;

    VillageRouteBench() {
        if (!prepare() || !startVillage()) return;
        links = std::make_unique<VehicleDriveLinks>(*battle);
        ready = pickEnds();
    }

    Vec3 villageMiddle() const {
        Vec3 m;
        for (const Building* b : battle->buildings) m = m + b->WorldObject::position / float(battle->buildings.size());
        return m;
    }

    // Road a tank may stand on, with room all round.
    bool roadForTank(int32_t x, int32_t y, uint32_t mapClass) const {
        const BattleMap& map = *battle->map;
        for (int32_t dy = -3; dy <= 3; ++dy)
            for (int32_t dx = -3; dx <= 3; ++dx) {
                if (!map.tileInside(x + dx, y + dy)) return false;
                const MapTile& t = map.tile(x + dx, y + dy);
                if (tileMovementCost(t, mapClass) >= kImpassable || terrainTypeTable[t.terrain].water) return false;
            }
        return terrainTypeTable[map.terrainAt(x, y)].roadLike;
    }

    // The two road tiles about 500 m from the village's middle that lie
    // farthest apart: a route between them crosses the village.
    bool pickEnds() {
        const BattleMap& map = *battle->map;
        const uint32_t mapClass = vehicleMobilityRow(vehicleTypeRow(kVillageRouteTankRow).mobilityClass).mapClass;
        const Vec3 middle = villageMiddle();
        std::vector<Vec3> ring;
        for (int32_t y = 0; y < map.tileRows; y += 2)
            for (int32_t x = 0; x < map.tileRowLength; x += 2) {
                const float d = std::hypot(float(x) - middle.x, float(y) - middle.y);
                if (std::fabs(d - kVillageRouteHalfLength) < 60.0f && roadForTank(x, y, mapClass))
                    ring.push_back(Vec3(float(x), float(y), 0.0f));
            }
        return villagemap::farthestApart(ring, from, to) > 800.0f;
    }
};

VillageRouteBench& villageRouteBench() {
    static VillageRouteBench bench;
    return bench;
}

void BM_VehicleRouteVillage1km(benchmark::State& state) {
    VillageRouteBench& bench = villageRouteBench();
    if (!bench.ready) {
        state.SkipWithError("no village map, no OpenGL context or no road across the village");
        return;
    }
    Battle& battle = *bench.battle;
    BattleMap& map = *battle.map;
    currentMap = &map;
    VehicleRosterEntry entry;
    entry.identity.side = 1;
    auto tank = std::make_unique<Vehicle>(kVillageRouteTankRow, 0, 0, 3, 0, entry, nullptr, false);
    Team owner;
    tank->ownerUnit = &owner;
    const uint32_t goal =
        map.cellGrid.cellAtTile(BattleMap::roundToTile(bench.to.x), BattleMap::roundToTile(bench.to.y)).number;
    const float facing = std::atan2(bench.to.y - bench.from.y, bench.to.x - bench.from.x);
    double slices = 0.0, points = 0.0;
    double check = 0.0;
    const uint64_t tileNodesBefore = map.tileSearch->expandedTotal();
    const uint64_t cellNodesBefore = map.cellSearch->expandedTotal();
    const uint64_t tableReadsBefore = map.cellSearch->table().rebuilds();
    for (auto _ : state) {
        tank->clearRoute();
        tank->WorldObject::position = Vec3(bench.from.x, bench.from.y, map.groundHeightAt(bench.from.x, bench.from.y));
        tank->orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, facing);
        owner.waypoints.assign(1, Waypoint::toCell(3, goal));
        tank->requestRoute();
        while (!battle.timerQueue.queuedTasks().empty()) {
            battle.timerQueue.runFor(1);
            slices += 1.0;
        }
        if (tank->route.empty()) state.SkipWithError("no route was planned");
        points += double(tank->route.size());
        check = routebench::routeCheck(tank->route);
        benchmark::DoNotOptimize(tank->route.data());
    }
    const double n = double(state.iterations());
    state.counters["metres"] = std::hypot(bench.to.x - bench.from.x, bench.to.y - bench.from.y);
    state.counters["slices"] = slices / n;
    state.counters["route_check"] = check;
    state.counters["path_points"] = points / n;
    state.counters["tile_nodes"] = double(map.tileSearch->expandedTotal() - tileNodesBefore) / n;
    state.counters["cell_nodes"] = double(map.cellSearch->expandedTotal() - cellNodesBefore) / n;
    // How often the cell search read the cells into its table: once, unless
    // something changed a cell between routes.
    state.counters["cell_table_reads"] = double(map.cellSearch->table().rebuilds() - tableReadsBefore);
    tank->ownerUnit = nullptr;
}
BENCHMARK(BM_VehicleRouteVillage1km)->Unit(benchmark::kMillisecond);

}  // namespace
