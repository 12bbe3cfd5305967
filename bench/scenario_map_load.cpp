// Building the default 1 km x 1 km village map from its scenario file as a battle
// does: splitting the file, reading the map block, interpolating the heights and
// every stage of the construction (tiles and their refinement, overlay pieces and
// decals, smoothing, cells and their links, trees, obstacle pieces, proximity and
// edge classes). The memory of the built map is reported as counters; the ground
// alone (tiles laid and refined, no cells, pieces or trees) is measured beside it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "map/battle_map.h"
#include "support/village_map.h"

namespace {

const std::vector<char>& villageFile() { return villagemap::fileBytes(BROV_BINARY_DIR); }

double groundBytes(const BattleMap& m) {
    return double(m.tiles.capacity() * sizeof(MapTile) + m.edgeClasses.capacity() * sizeof(uint32_t) +
                  m.heights.sampleCount() * sizeof(float) + m.normals.capacity() + m.shades.capacity() * sizeof(float) +
                  m.cellGroundLevel.capacity() * sizeof(float) + m.squareClutter.capacity() + m.layerWeights.capacity());
}

void BM_BuildVillageMapFromScenarioFile(benchmark::State& state) {
    if (villageFile().empty()) {
        state.SkipWithError("the default data has no village map");
        return;
    }
    std::unique_ptr<BattleMap> last;
    for (auto _ : state) {
        last.reset();
        last = villagemap::buildMap(villageFile());
        benchmark::DoNotOptimize(last);
    }
    if (!last) return;
    const BattleMap& m = *last;
    double decals = 0;
    for (const TerrainPatchRecord& r : m.patchRecords) decals += double(r.decals.capacity() * sizeof(TerrainDecal));
    const double cells = double(m.cellGrid.size()) * double(sizeof(MapCell));
    const double objects = double(m.obstacles.size() * sizeof(LinearObstacle) + m.trees.size() * sizeof(MapTree) +
                                  m.squares.capacity() * sizeof(MapSquare));
    state.counters["MB"] = (groundBytes(m) + decals + cells + objects) / (1024.0 * 1024.0);
    state.counters["cell MB"] = cells / (1024.0 * 1024.0);
    state.counters["cells"] = double(m.cellGrid.size());
    state.counters["pieces"] = double(m.obstacles.size());
    state.counters["trees"] = double(m.trees.size());
}
BENCHMARK(BM_BuildVillageMapFromScenarioFile)->Unit(benchmark::kMillisecond);

void BM_BuildVillageGroundOnly(benchmark::State& state) {
    if (villageFile().empty()) {
        state.SkipWithError("the default data has no village map");
        return;
    }
    std::unique_ptr<BattleMap> last;
    for (auto _ : state) {
        last.reset();
        last = villagemap::buildGround(villageFile());
        benchmark::DoNotOptimize(last);
    }
    if (last) state.counters["MB"] = groundBytes(*last) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BuildVillageGroundOnly)->Unit(benchmark::kMillisecond);

}  // namespace
