// Building the default 1 km x 1 km village map from its scenario file: splitting
// the file, reading the map block with its records, interpolating the heights and
// laying and refining the tiles with proximity and edge classes. The memory of
// the built core is reported as a counter.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "map/battle_map.h"
#include "support/village_map.h"

namespace {

const std::vector<char>& villageFile() { return villagemap::fileBytes(BROV_BINARY_DIR); }

std::unique_ptr<BattleMap> buildVillage() { return villagemap::buildGround(villageFile()); }

void BM_BuildVillageMapFromScenarioFile(benchmark::State& state) {
    if (villageFile().empty()) {
        state.SkipWithError("the default data has no village map");
        return;
    }
    std::unique_ptr<BattleMap> last;
    for (auto _ : state) {
        last = buildVillage();
        benchmark::DoNotOptimize(last);
    }
    if (!last) return;
    const BattleMap& m = *last;
    const double bytes = double(m.tiles.capacity() * sizeof(MapTile) + m.edgeClasses.capacity() * sizeof(uint32_t) +
                                m.heights.sampleCount() * sizeof(float) + m.normals.capacity() +
                                m.shades.capacity() * sizeof(float) + m.cellGroundLevel.capacity() * sizeof(float) +
                                m.squareClutter.capacity() + m.layerWeights.capacity());
    state.counters["MB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_BuildVillageMapFromScenarioFile)->Unit(benchmark::kMillisecond);

}  // namespace
