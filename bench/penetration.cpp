// The armour penetration model: a mix of rifle balls, heavy machine-gun rounds,
// armour-piercing shot and shaped charges against plate, walls and hedges, with
// the random spread drawn from a seeded generator.
#include <benchmark/benchmark.h>

#include "core/uniform_source.h"
#include "map/map_random.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"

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

}  // namespace
