// Line of sight: the battle's largest cost (every soldier checks every enemy every
// few steps). Uncached point-to-point sight over 300 m of rolling ground with
// woods, cached cell-to-cell checks, and a 600 x 600 sweep with the cache as the
// battle uses it (kept between sweeps).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "map/sight_fixture.h"

namespace {

sightfix::SightMap& rollingMap() {
    static sightfix::SightMap map = sightfix::makeSightMap(48, 5);  // 768 m
    return map;
}

// Pairs of ground points 300 m apart, eyes at standing height, the first
// within span metres from 50 m in on both axes.
std::vector<std::pair<Vec3, Vec3>> pairs300(const BattleMap& m, uint32_t count, uint32_t seed = 11,
                                            float span = 650.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<std::pair<Vec3, Vec3>> out;
    while (out.size() < count) {
        const float ax = 50.0f + span * u(rng), ay = 50.0f + span * u(rng), h = 6.2832f * u(rng);
        const float bx = ax + 300.0f * std::cos(h), by = ay + 300.0f * std::sin(h);
        if (bx < 10.0f || by < 10.0f || bx > m.mapWidth - 10.0f || by > m.mapHeight - 10.0f) continue;
        out.push_back({Vec3(ax, ay, m.heightAt(ax, ay) + 1.6f), Vec3(bx, by, m.heightAt(bx, by) + 1.6f)});
    }
    return out;
}

void BM_SightUncached300m(benchmark::State& state) {
    const BattleMap& m = *rollingMap().map;
    const auto pairs = pairs300(m, 1024);
    size_t i = 0, visible = 0;
    for (auto _ : state) {
        const auto& p = pairs[i++ & 1023];
        const bool v = lineOfSightUncached(m, nullptr, p.first, p.second, true, false, true, 2);
        visible += v;
        benchmark::DoNotOptimize(v);
    }
    state.counters["visible_share"] = double(visible) / double(state.iterations());
}
BENCHMARK(BM_SightUncached300m)->Unit(benchmark::kNanosecond);

// The same lines on a battalion's 2 km map, whose cells outgrow the caches:
// the vegetation walk reading each cell's record (0: the summary forgotten)
// against reading the cells' vegetation summary (1).
void BM_SightUncached300mWideMap(benchmark::State& state) {
    static sightfix::SightMap wide = sightfix::makeSightMap(126, 5);  // 2016 m
    BattleMap& m = *wide.map;
    if (state.range(0) == 0)
        m.cellVegetation.forget();
    else
        m.cellVegetation.refresh(m);
    const auto pairs = pairs300(m, 4096, 13, m.mapWidth - 100.0f);
    size_t i = 0, visible = 0;
    for (auto _ : state) {
        const auto& p = pairs[i++ & 4095];
        const bool v = lineOfSightUncached(m, nullptr, p.first, p.second, true, false, true, 2);
        visible += v;
        benchmark::DoNotOptimize(v);
    }
    state.counters["visible_share"] = double(visible) / double(state.iterations());
}
BENCHMARK(BM_SightUncached300mWideMap)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// Cells of soldiers spread over the middle of the map.
std::vector<const MapCell*> someCells(const BattleMap& m, uint32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<const MapCell*> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(&m.cellGrid.cellAtTile(int32_t(100 + rng() % 560), int32_t(100 + rng() % 560)));
    return out;
}

void BM_SightCachedCellToCell(benchmark::State& state) {
    BattleMap& m = *rollingMap().map;
    LineOfSight los(m, nullptr);
    const auto a = someCells(m, 64, 1), b = someCells(m, 64, 2);
    for (const MapCell* x : a)
        for (const MapCell* y : b) los.checkCells(*x, 2, *y, 2, 0, 0);
    size_t i = 0;
    for (auto _ : state) {
        const bool v = los.checkCells(*a[i & 63], 2, *b[(i >> 6) & 63], 2, 0, 0);
        ++i;
        benchmark::DoNotOptimize(v);
    }
    state.counters["checks_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SightCachedCellToCell)->Unit(benchmark::kNanosecond);

void BM_SightSweep600x600(benchmark::State& state) {
    BattleMap& m = *rollingMap().map;
    LineOfSight los(m, nullptr);
    const auto soldiers = someCells(m, 600, 3), enemies = someCells(m, 600, 4);
    uint64_t visible = 0;
    // The battle has asked these pairs before: the cache is warm.
    for (const MapCell* s : soldiers)
        for (const MapCell* e : enemies) los.checkCells(*s, 2, *e, 1, 0, 0);
    for (auto _ : state) {
        for (const MapCell* s : soldiers)
            for (const MapCell* e : enemies) visible += los.checkCells(*s, 2, *e, 1, 0, 0);
    }
    state.counters["entries"] = double(los.entryCount());
    state.counters["stage_tests"] = double(los.stageTests());
    state.counters["visible_per_sweep"] = double(visible) / double(state.iterations());
}
BENCHMARK(BM_SightSweep600x600)->Unit(benchmark::kMillisecond);

// The same sweep asked one soldier against all enemies at a time, as the battle's
// sweep asks it.
void BM_SightSweep600x600Batched(benchmark::State& state) {
    BattleMap& m = *rollingMap().map;
    LineOfSight los(m, nullptr);
    const auto soldiers = someCells(m, 600, 3), enemies = someCells(m, 600, 4);
    std::vector<uint8_t> answers(enemies.size());
    bool* visible = reinterpret_cast<bool*>(answers.data());
    for (const MapCell* s : soldiers) los.checkCellsAgainst(*s, 2, enemies.data(), 600, 1, 0, 0, visible);
    uint64_t seen = 0;
    for (auto _ : state) {
        for (const MapCell* s : soldiers) {
            los.checkCellsAgainst(*s, 2, enemies.data(), 600, 1, 0, 0, visible);
            for (uint8_t v : answers) seen += v;
        }
    }
    state.counters["visible_per_sweep"] = double(seen) / double(state.iterations());
}
BENCHMARK(BM_SightSweep600x600Batched)->Unit(benchmark::kMillisecond);

// The same sweep from an empty cache: the first sweep after a clearing.
void BM_SightSweep600x600Cold(benchmark::State& state) {
    BattleMap& m = *rollingMap().map;
    LineOfSight los(m, nullptr);
    const auto soldiers = someCells(m, 600, 3), enemies = someCells(m, 600, 4);
    for (auto _ : state) {
        los.clearCache();
        for (const MapCell* s : soldiers)
            for (const MapCell* e : enemies) benchmark::DoNotOptimize(los.checkCells(*s, 2, *e, 1, 0, 0));
    }
}
BENCHMARK(BM_SightSweep600x600Cold)->Unit(benchmark::kMillisecond);

// A newly made cache's first sweep, the memory it first touches included: a
// village battle's few pairs (150 x 150) and a battalion's (600 x 600). The
// table grows as pairs come, so the small battle touches only what it fills.
void BM_SightFirstSweepNewCache(benchmark::State& state) {
    BattleMap& m = *rollingMap().map;
    const uint32_t n = uint32_t(state.range(0));
    const auto soldiers = someCells(m, n, 5), enemies = someCells(m, n, 6);
    uint32_t entries = 0;
    for (auto _ : state) {
        LineOfSight los(m, nullptr);
        for (const MapCell* s : soldiers)
            for (const MapCell* e : enemies) benchmark::DoNotOptimize(los.checkCells(*s, 2, *e, 1, 0, 0));
        entries = los.entryCount();
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_SightFirstSweepNewCache)->Arg(150)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace
