// Block pools: taking and giving back projectiles-sized elements once the pool
// has grown (no allocation in the loop).
#include <benchmark/benchmark.h>

#include "core/block_pool.h"

namespace {

struct ProjectileSized {
    virtual ~ProjectileSized() = default;
    float data[60];
};

// One million take/give-back pairs with up to 500 elements live at a time.
void BM_PoolTakeGiveMillion(benchmark::State& state) {
    OwningFreeListPool<ProjectileSized> pool(131, 4);
    std::vector<ProjectileSized*> live;
    live.reserve(512);
    for (auto _ : state) {
        for (int i = 0; i < 1000000; ++i) {
            live.push_back(pool.create());
            if (live.size() >= 500) {
                for (ProjectileSized* p : live) pool.destroy(p);
                live.clear();
            }
        }
        for (ProjectileSized* p : live) pool.destroy(p);
        live.clear();
        benchmark::DoNotOptimize(pool.blockCount());
    }
}
BENCHMARK(BM_PoolTakeGiveMillion)->Unit(benchmark::kMillisecond);

}  // namespace
