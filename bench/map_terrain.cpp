// Ground queries of the battle map's terrain: the height at a random point and a
// 500 m segment against the surface, on a rolling 2 km x 2 km height field.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "map/terrain/terrain.h"

namespace {

struct BenchTerrain : Terrain {
    using Terrain::Terrain;
    void buildMinimap() override {}
};

// 125 x 125 blocks (2000 m a side) of gentle hills up to about 30 m.
const BenchTerrain& rollingTerrain() {
    static const BenchTerrain* terrain = [] {
        FloatGrid g(2001, 2001, true);
        for (int32_t j = 0; j < 2001; ++j)
            for (int32_t i = 0; i < 2001; ++i)
                g.ref(i, j) = 15.0f + 8.0f * std::sin(static_cast<float>(i) * 0.013f) +
                              7.0f * std::cos(static_cast<float>(j) * 0.009f + 0.5f);
        return new BenchTerrain(125, 125, 0, &g, 1.0f);
    }();
    return *terrain;
}

void BM_HeightAtRandomPoint(benchmark::State& state) {
    const BenchTerrain& t = rollingTerrain();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(0.0f, 2000.0f);
    std::vector<float> pts(4096);
    for (float& p : pts) p = coord(rng);
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.heightAt(pts[k], pts[k + 1]));
        k = (k + 2) & 4095;
    }
}
BENCHMARK(BM_HeightAtRandomPoint);

// Sight lines 500 m long, 2 m above the ground at both ends: most pass, some
// meet a crest.
void BM_Segment500m(benchmark::State& state) {
    const BenchTerrain& t = rollingTerrain();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(300.0f, 1700.0f), angle(0.0f, 6.2831855f);
    std::vector<Line> lines;
    for (int k = 0; k < 1024; ++k) {
        const float x = coord(rng), y = coord(rng), a = angle(rng);
        const Vec3 from(x, y, t.heightAt(x, y) + 2.0f);
        const float ex = x + 500.0f * std::cos(a), ey = y + 500.0f * std::sin(a);
        const Vec3 to(ex, ey, t.heightAt(ex, ey) + 2.0f);
        lines.push_back(Line::fromPoints(from, to));
    }
    std::size_t k = 0, hits = 0;
    Vec3 p;
    for (auto _ : state) {
        hits += t.intersectSegment(lines[k], p, false) ? 1 : 0;
        k = (k + 1) & 1023;
    }
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Segment500m);

// The same lines 40 m above the ground: nothing is hit, the block bounds cull.
void BM_Segment500mClear(benchmark::State& state) {
    const BenchTerrain& t = rollingTerrain();
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> coord(300.0f, 1700.0f), angle(0.0f, 6.2831855f);
    std::vector<Line> lines;
    for (int k = 0; k < 1024; ++k) {
        const float x = coord(rng), y = coord(rng), a = angle(rng);
        lines.push_back(Line(Vec3(x, y, 70.0f), Vec3(500.0f * std::cos(a), 500.0f * std::sin(a), -10.0f)));
    }
    std::size_t k = 0;
    Vec3 p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.intersectSegment(lines[k], p, false));
        k = (k + 1) & 1023;
    }
}
BENCHMARK(BM_Segment500mClear);

}  // namespace
