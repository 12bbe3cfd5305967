// The armour penetration model: a mix of rifle balls, heavy machine-gun rounds,
// armour-piercing shot and shaped charges against plate, walls and hedges, with
// the random spread drawn from a seeded generator.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/math/uniform_source.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

void ComputePenetration(benchmark::State& state) {
    MapRandom generator(7);
    UniformFrom<MapRandom> draws(generator);
    const uint32_t rounds[] = {2, 3, 7, 20, 21, 23, 30, 31};
    const uint32_t materials[] = {10, 4, 0, 11, 16};
    uint32_t i = 0;
    for (auto _ : state) {
        const AmmunitionRow& ammo = ammunitionTableRow(rounds[i % 8]);
        const float p = computePenetration(true, materials[i % 5], 200 + int32_t(i % 300), ammo, false,
                                           float(i % 70) * 0.01f, 40.0f, 300.0f + float(i % 600), 150.0f, &draws);
        benchmark::DoNotOptimize(p);
        ++i;
    }
}
BENCHMARK(ComputePenetration)->Unit(benchmark::kNanosecond);

// A rifle ball's 50 ms of flight against 2,000 pieces of walls, hedges and
// fences: the sphere test, then each piece's full hit (gap draw, box,
// deflection, penetration) for those it may meet.
void RifleBallThroughObstaclePieces(benchmark::State& state) {
    MapRandom layout(4), generator(11);
    UniformFrom<MapRandom> draws(generator);
    std::vector<std::unique_ptr<LinearObstacle>> pieces;
    const uint32_t kinds[] = {1, 3, 6, 7, 9, 10, 14};
    for (int i = 0; i < 2000; ++i) {
        const float x = float(i % 50) * 8.0f + 1.3f, y = float(i / 50) * 8.0f + 1.3f;
        pieces.push_back(std::make_unique<LinearObstacle>(1, 1, kinds[i % 7], 1 + uint32_t(i % 11), (i & 1) != 0,
                                                          uint32_t(i % 4), Vec3(x, y, 0.0f), 0, layout));
    }
    const Vec3 from(97.0f, 30.0f, 0.6f), to(131.0f, 70.0f, 0.5f);
    Projectile ball;
    ball.launch(3, from - (to - from), (to - from) * 20.0f, nullptr, 0, nullptr, 0, 0, 0);
    ball.position = from;
    const Line shot = Line::fromPoints(from, to);
    uint32_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (auto& p : pieces) {
            const Vec3 c = p->position + p->localCentre;
            if (shot.segmentDistanceSquared(c) > p->bounds.radius * p->bounds.radius) continue;
            ObstacleHit hit;
            if (p->projectileHit(shot, ball, draws, hit)) ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK(RifleBallThroughObstaclePieces)->Unit(benchmark::kMicrosecond);

}  // namespace
