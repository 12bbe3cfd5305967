// Building the default 1 km x 1 km village map from its scenario file: splitting
// the file, reading the map block with its records, interpolating the heights and
// laying and refining the tiles with proximity and edge classes. The memory of
// the built core is reported as a counter.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "map/battle_map.h"
#include "map/map_block_loader.h"
#include "map/terrain_types.h"
#include "scenario/scenario_file.h"

namespace {

const std::vector<char>& villageFile() {
    static const std::vector<char> bytes = [] {
        std::ifstream in(std::string(BROV_BINARY_DIR) + "/Data/maps/village farmland.btt", std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

std::unique_ptr<BattleMap> buildVillage() {
    const std::vector<char>& bytes = villageFile();
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();
    ScenarioFileParts parts;
    MapBuildInput in;
    if (!splitScenarioFile(file, parts) || loadMapBlock(*parts.map, parts.bodyVersion, 1, in) != MapBlockError::None)
        return nullptr;
    auto map = std::make_unique<BattleMap>(in.blocksX, in.blocksY, in.elevation.heights.get());
    map->adoptWaterSquares(std::move(in.elevation.waterSquares));
    for (const MapSquare& q : in.squares) map->fillSquare(q.x, q.y, q.terrainType());
    map->ditherTerrainBorders(77);
    map->markSteepSquares(in.squares);
    map->copyEdgeTiles();
    map->fillDiagonalCorners();
    map->markObstacleProximity();
    map->markSlopesAndSpread();
    return map;
}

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
