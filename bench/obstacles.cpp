// Obstacle pieces against a shot: 2,000 pieces of walls, hedges and fences
// tested against one flight segment (sphere first, then the fitted box).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"

namespace {

void PiecesAgainstAShot(benchmark::State& state) {
    MapRandom random(4);
    std::vector<std::unique_ptr<LinearObstacle>> pieces;
    const uint32_t kinds[] = {1, 3, 6, 7, 9, 10, 14};
    for (int i = 0; i < 2000; ++i) {
        const float x = float(i % 50) * 8.0f + 1.3f, y = float(i / 50) * 8.0f + 1.3f;
        pieces.push_back(std::make_unique<LinearObstacle>(1, 1, kinds[i % 7], 1 + uint32_t(i % 11),
                                                          (i & 1) != 0, uint32_t(i % 4), Vec3(x, y, 0.0f), 0,
                                                          random));
    }
    // A bullet's 50 ms of flight crossing a few rows of pieces.
    const Line shot = Line::fromPoints(Vec3(97.0f, 30.0f, 0.6f), Vec3(131.0f, 70.0f, 0.5f));
    HitList hits;
    for (auto _ : state) {
        hits.clear();
        for (auto& p : pieces) {
            const Vec3 c = p->position + p->localCentre;
            if (shot.segmentDistanceSquared(c) > p->bounds.radius * p->bounds.radius) continue;
            p->lineHits(shot, hits);
        }
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
}
BENCHMARK(PiecesAgainstAShot)->Unit(benchmark::kMicrosecond);

}  // namespace
