// Route search and map point queries: the hot paths of a battle with hundreds of
// units. Routes across 1 km of open ground and around a walled village with woods
// (time and nodes expanded), 500 route requests taking turns over frames within
// the 1 ms budget (the frame's share), and single point queries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <time.h>
#include <vector>

#include "core/time/clock.h"
#include "map/battle_map.h"
#include "map/route_fixture.h"
#include "map/terrain/terrain_types.h"

namespace {

constexpr int32_t kBlocks = 80;  // 1280 m

// Open ground: dirt and grass squares, cells linked to their eight neighbours.
BattleMap& openMap() {
    static BattleMap* map = [] {
        auto* m = new BattleMap(kBlocks, kBlocks, nullptr);
        std::mt19937 rng(3);
        for (int32_t cy = 0; cy < m->cellRows; ++cy)
            for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, (rng() & 1) ? kTerrainDirt : kTerrainGrass);
        m->cellGrid.createSquareCells();
        routefix::linkSquareNeighbours(*m);
        return m;
    }();
    return *map;
}

// The obstacle map of the tests with a walled village of houses and woods in the
// middle, on the straight line between the route's ends.
BattleMap& villageMap() {
    static BattleMap* map = [] {
        auto m = routefix::makeObstacleMap(kBlocks, 17);
        const int32_t c = m->tileRowLength / 2;
        std::mt19937 rng(8);
        for (int32_t y = c - 150; y <= c + 150; ++y)
            for (int32_t x = c - 150; x <= c + 150; ++x) {
                const bool ring = (x == c - 150 || x == c + 150 || y == c - 150 || y == c + 150) && std::abs(y - c) > 4;
                if (ring) m->setTerrain(x, y, kTerrainTallWall);
                else if (((x - c + 150) % 40 < 16) && ((y - c + 150) % 40 < 16) && (x - c + 150) % 40 > 4 && (y - c + 150) % 40 > 4)
                    m->setTerrain(x, y, kTerrainTallWall);  // house blocks
                else if (rng() % 100 < 8)
                    m->setTerrain(x, y, kTerrainTree);
            }
        m->markObstacleProximity();
        m->cellGrid.createSquareCells();
        routefix::linkSquareNeighbours(*m);
        return m.release();
    }();
    return *map;
}

// CPU time of this thread: the frame's share without the time other programs on
// a shared machine take from it.
uint64_t threadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

uint32_t cellOf(const BattleMap& m, int32_t x, int32_t y) { return m.cellGrid.cellAtTile(x, y).number; }

void cellRoute(benchmark::State& state, BattleMap& m, uint32_t cls) {
    const int32_t c = m.tileRowLength / 2;
    const uint32_t a = cellOf(m, c - 500, c - 40), b = cellOf(m, c + 500, c + 40);
    std::vector<uint32_t> path;
    uint32_t cost = 0;
    const uint64_t before = m.cellSearch->expandedTotal();
    for (auto _ : state) {
        const RouteResult r = m.findCellRoute(a, b, &path, true, &cost, cls, 0, 0, false, nullptr, 0.0f);
        benchmark::DoNotOptimize(r);
    }
    const double nodes = double(m.cellSearch->expandedTotal() - before);
    state.counters["nodes"] = nodes / double(state.iterations());
    state.counters["nodes_per_s"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    state.counters["path_cells"] = double(path.size());
}

void tileRoute(benchmark::State& state, BattleMap& m, uint32_t cls) {
    const int32_t c = m.tileRowLength / 2;
    BattleMap::TileRouteAsk ask;
    ask.start = tileKey(c - 500, c - 40);
    ask.goal = tileKey(c + 500, c + 40);
    ask.mobilityClass = cls;
    std::vector<uint32_t> path;
    uint32_t cost = 0;
    ask.path = &path;
    ask.cost = &cost;
    ask.thin = true;
    ask.proximityLimit = mobilityClassTable[cls].proximityLimit;
    const uint64_t before = m.tileSearch->expandedTotal();
    for (auto _ : state) {
        const RouteResult r = m.findTileRoute(ask);
        benchmark::DoNotOptimize(r);
    }
    const double nodes = double(m.tileSearch->expandedTotal() - before);
    state.counters["nodes"] = nodes / double(state.iterations());
    state.counters["nodes_per_s"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    state.counters["path_points"] = double(path.size());
}

void BM_CellRouteOpen1km(benchmark::State& s) { cellRoute(s, openMap(), 0); }
void BM_CellRouteVillage1km(benchmark::State& s) { cellRoute(s, villageMap(), 0); }
void BM_CellRouteVillage1kmVehicle(benchmark::State& s) { cellRoute(s, villageMap(), 1); }
void BM_TileRouteOpen1km(benchmark::State& s) { tileRoute(s, openMap(), 0); }
void BM_TileRouteVillage1km(benchmark::State& s) { tileRoute(s, villageMap(), 0); }
void BM_TileRouteVillage1kmVehicle(benchmark::State& s) { tileRoute(s, villageMap(), 1); }
BENCHMARK(BM_CellRouteOpen1km)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellRouteVillage1km)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellRouteVillage1kmVehicle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileRouteOpen1km)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileRouteVillage1km)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileRouteVillage1kmVehicle)->Unit(benchmark::kMillisecond);

// What a change of any cell costs the next cell route: the search reads the
// cells into its table again (the shared part and the class's links) before a
// route between two neighbouring cells.
void BM_CellRouteAfterACellChange(benchmark::State& state) {
    BattleMap& m = villageMap();
    const int32_t c = m.tileRowLength / 2;
    const uint32_t a = cellOf(m, c - 500, c - 40), b = cellOf(m, c - 492, c - 40);
    std::vector<uint32_t> path;
    uint32_t cost = 0;
    for (auto _ : state) {
        noteMapCellChange();
        benchmark::DoNotOptimize(m.findCellRoute(a, b, &path, true, &cost, 1, 0, 0, false, nullptr, 0.0f));
    }
    state.counters["cells"] = double(m.cellGrid.size());
}
BENCHMARK(BM_CellRouteAfterACellChange)->Unit(benchmark::kMicrosecond);

// 500 cell route requests in flight; each frame gives the searches 1 ms, the
// requests taking turns on the one cell search as the units' tasks do.
void BM_RouteRequestsOverFrames(benchmark::State& state) {
    BattleMap& m = villageMap();
    std::mt19937 rng(21);
    std::vector<std::pair<uint32_t, uint32_t>> requests(500);
    for (auto& r : requests) r = {rng() % m.cellGrid.size(), rng() % m.cellGrid.size()};
    std::vector<uint32_t> path;
    uint32_t cost = 0;
    double frames = 0, totalUs = 0;
    std::vector<double> frameUs, frameCpuUs;
    double worstCallCpuUs = 0;
    for (auto _ : state) {
        size_t next = 0;
        bool pending = false;
        while (next < requests.size() || pending) {
            const uint64_t frameStart = monotonicMicroseconds();
            const uint64_t cpuStart = threadCpuMicroseconds();
            while (monotonicMicroseconds() - frameStart < 1000 && (next < requests.size() || pending)) {
                uint32_t budget = std::max<uint32_t>(1, uint32_t((1000 - (monotonicMicroseconds() - frameStart)) / 1000));
                RouteResult r;
                const uint64_t callCpu = threadCpuMicroseconds();
                if (pending) {
                    r = m.continueCellRoute(&path, &cost, &budget);
                } else {
                    const auto [a, b] = requests[next++];
                    r = m.findCellRoute(a, b, &path, true, &cost, a & 1, 0, 0, false, &budget, 0.0f);
                }
                worstCallCpuUs = std::max(worstCallCpuUs, double(threadCpuMicroseconds() - callCpu));
                pending = r == RouteResult::Paused;
                if (pending) break;  // the budget is spent: the next frame resumes it
            }
            const double us = double(monotonicMicroseconds() - frameStart);
            frameUs.push_back(us);
            frameCpuUs.push_back(double(threadCpuMicroseconds() - cpuStart));
            totalUs += us;
            ++frames;
        }
    }
    state.counters["frames"] = frames / double(state.iterations());
    state.counters["frame_us_mean"] = totalUs / frames;
    std::sort(frameUs.begin(), frameUs.end());
    state.counters["frame_us_p50"] = frameUs[frameUs.size() / 2];
    state.counters["frame_us_p99"] = frameUs[frameUs.size() * 99 / 100];
    state.counters["frame_us_worst"] = frameUs.back();
    std::sort(frameCpuUs.begin(), frameCpuUs.end());
    state.counters["frame_cpu_us_p99"] = frameCpuUs[frameCpuUs.size() * 99 / 100];
    state.counters["frame_cpu_us_worst"] = frameCpuUs.back();
    state.counters["call_cpu_us_worst"] = worstCallCpuUs;
}
BENCHMARK(BM_RouteRequestsOverFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Point queries ----
std::vector<Vec3> queryPoints(const BattleMap& m) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(-5.0f, m.mapWidth + 5.0f);
    std::vector<Vec3> p(4096);
    for (Vec3& v : p) v = Vec3(d(rng), d(rng), 0.0f);
    return p;
}

void BM_GroundHeightAt(benchmark::State& state) {
    BattleMap& m = villageMap();
    const auto pts = queryPoints(m);
    size_t i = 0;
    for (auto _ : state) {
        const Vec3& p = pts[i++ & 4095];
        benchmark::DoNotOptimize(m.groundHeightAt(p.x, p.y));
    }
}
void BM_CellAt(benchmark::State& state) {
    BattleMap& m = villageMap();
    const auto pts = queryPoints(m);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(&m.cellAt(pts[i++ & 4095]));
}
void BM_TerrainCoverAt(benchmark::State& state) {
    BattleMap& m = villageMap();
    const auto pts = queryPoints(m);
    size_t i = 0;
    for (auto _ : state) {
        const Vec3& p = pts[i & 4095];
        benchmark::DoNotOptimize(m.terrainCoverAt(uint32_t(i++ & 7), 1, p.x, p.y));
    }
}
void BM_CellCoverFactor(benchmark::State& state) {
    BattleMap& m = villageMap();
    const auto pts = queryPoints(m);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(m.cellAt(pts[i++ & 4095]).coverFactor(m));
}
BENCHMARK(BM_GroundHeightAt);
BENCHMARK(BM_CellAt);
BENCHMARK(BM_TerrainCoverAt);
BENCHMARK(BM_CellCoverFactor);

}  // namespace
