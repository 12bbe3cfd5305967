// Building a 2 km x 2 km battle map's core: interpolating the square elevations
// into the 1 m height field, then laying and refining the tiles (dither, cliffs,
// edge copies, corners) and marking proximity and edge classes. The memory of the
// core per square metre is reported as a counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "map/battle_map.h"
#include "map/build/elevation.h"
#include "map/terrain/terrain_types.h"

namespace {

constexpr uint32_t kSquares = 250;  // 2000 m

struct Scenario {
    ElevationGrid grid;
    std::vector<MapSquare> squares;
    Scenario() : squares(kSquares * kSquares) {
        std::mt19937 rng(5);
        const uint32_t kinds[] = {0, 8, 9, 12, 17, 19, 20, 36, 38};
        for (uint32_t y = 0; y < kSquares; ++y)
            for (uint32_t x = 0; x < kSquares; ++x) {
                const float h = 200.0f + 120.0f * std::sin(static_cast<float>(x) * 0.05f) +
                                90.0f * std::cos(static_cast<float>(y) * 0.037f);
                grid.setHeight(static_cast<int32_t>(x + 10), static_cast<int32_t>(y + 10), static_cast<uint16_t>(h));
                squares[y * kSquares + x].kind = kinds[rng() % 9];
            }
        for (uint32_t k = 0; k < 400; ++k) {
            const uint32_t x = rng() % kSquares, y = rng() % kSquares;
            squares[y * kSquares + x].kind = 22;  // ponds
            grid.setStepFlag(static_cast<int32_t>(x + 10), static_cast<int32_t>(y + 10), (k % 3) == 0 ? 1 : 0);
        }
    }
};

Scenario& scenario() {
    static Scenario* s = new Scenario();
    return *s;
}

// Interpolation, the ground and the tile refinement of the construction.
std::unique_ptr<BattleMap> interpolateAndRefine(Scenario& s) {
    ElevationResult r;
    interpolateElevations(ElevationWindow{10, 10, kSquares, kSquares, &s.grid}, s.squares, r);
    auto map = std::make_unique<BattleMap>(static_cast<int32_t>(kSquares / 2), static_cast<int32_t>(kSquares / 2),
                                           r.heights.get());
    map->adoptWaterSquares(std::move(r.waterSquares));
    for (uint32_t y = 0; y < kSquares; ++y)
        for (uint32_t x = 0; x < kSquares; ++x)
            map->fillSquare(static_cast<int32_t>(x), static_cast<int32_t>(y), terrainOfSquareKind(s.squares[y * kSquares + x].kind, 0));
    map->ditherTerrainBorders(77);
    map->markSteepSquares(s.squares);
    map->copyEdgeTiles();
    map->fillDiagonalCorners();
    return map;
}

std::unique_ptr<BattleMap> buildCore(Scenario& s) {
    std::unique_ptr<BattleMap> map = interpolateAndRefine(s);
    map->markObstacleProximity();
    map->markSlopesAndSpread();
    return map;
}

void BM_InterpolateAndRefine2km(benchmark::State& state) {
    Scenario& s = scenario();
    for (auto _ : state) benchmark::DoNotOptimize(interpolateAndRefine(s));
}
BENCHMARK(BM_InterpolateAndRefine2km)->Unit(benchmark::kMillisecond);

// The same followed by the obstacle proximity and the edge classes; the fixture's
// marsh squares (a ninth of the map) make every one of their tiles a proximity source.
void BM_WithProximityAndEdges2km(benchmark::State& state) {
    Scenario& s = scenario();
    for (auto _ : state) benchmark::DoNotOptimize(buildCore(s));
}
BENCHMARK(BM_WithProximityAndEdges2km)->Unit(benchmark::kMillisecond);

void BM_InterpolateOnly2km(benchmark::State& state) {
    Scenario& s = scenario();
    for (auto _ : state) {
        ElevationResult r;
        interpolateElevations(ElevationWindow{10, 10, kSquares, kSquares, &s.grid}, s.squares, r);
        benchmark::DoNotOptimize(r.heights);
    }
}
BENCHMARK(BM_InterpolateOnly2km)->Unit(benchmark::kMillisecond);

void BM_CoreMemoryPerSquareMetre(benchmark::State& state) {
    Scenario& s = scenario();
    std::unique_ptr<BattleMap> map = buildCore(s);
    for (auto _ : state) benchmark::DoNotOptimize(map->heightAt(1000.0f, 1000.0f));
    const BattleMap& m = *map;
    const double bytes = static_cast<double>(m.tiles.capacity() * sizeof(MapTile) +
                                             m.edgeClasses.capacity() * sizeof(uint32_t) +
                                             m.heights.sampleCount() * sizeof(float) + m.normals.capacity() +
                                             m.shades.capacity() * sizeof(float) +
                                             m.cellGroundLevel.capacity() * sizeof(float) +
                                             m.coarseSampleCache->values.capacity() * sizeof(float) +
                                             m.squareClutter.capacity() + m.layerWeights.capacity());
    state.counters["bytes per m2"] = bytes / (static_cast<double>(m.mapWidth) * static_cast<double>(m.mapHeight));
    state.counters["MB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_CoreMemoryPerSquareMetre)->Iterations(10);

}  // namespace
