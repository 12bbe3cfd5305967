// Buildings: making the village map's buildings from its map records (the
// storeys, walls, openings, floor grids and firing spots of each), an
// interior route search across the top storey of a three-storey 16 m house,
// and drawing the village's houses and the catalogue's model buildings.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "map/build/map_block_loader.h"
#include "scenario/scenario_file.h"
#include "structures/building.h"
#include "structures/buildings/interior_path_search.h"
#include "structures/buildings/model_buildings.h"
#include "support/gl_counting_table.h"
#include "support/village_map.h"

namespace {

const std::vector<BuildingMapRecord>& villageBuildingRecords() {
    static const std::vector<BuildingMapRecord> records = [] {
        const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
        MemoryStream file(uint32_t(bytes.size() + 1));
        file.write(bytes.data(), uint32_t(bytes.size()));
        file.rewind();
        ScenarioFileParts parts;
        MapBuildInput in;
        if (bytes.empty() || !splitScenarioFile(file, parts) ||
            loadMapBlock(*parts.map, parts.bodyVersion, 1, in) != MapBlockError::None)
            return std::vector<BuildingMapRecord>{};
        return in.buildings;
    }();
    return records;
}

// Draws the houses through a table that records the calls and sends none to
// a driver, each pass of the benchmark all of them.
void drawThroughRecorder(benchmark::State& state, std::vector<std::unique_ptr<Building>>& buildings) {
    const GlCalls saved = glCalls;
    glCalls = gltest::countingCalls();
    size_t triangles = 0;
    for (auto& b : buildings) {
        b->draw(1.0f);
        triangles += b->mesh().triangles.size() / 3;
    }
    for (auto _ : state)
        for (auto& b : buildings) b->draw(1.0f);
    glCalls = saved;
    state.counters["triangles"] = double(triangles);
}

void BM_BuildVillageBuildings(benchmark::State& state) {
    const std::vector<BuildingMapRecord>& records = villageBuildingRecords();
    if (records.empty()) {
        state.SkipWithError("the default data has no village map");
        return;
    }
    size_t cells = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Building>> buildings;
        buildings.reserve(records.size());
        for (const BuildingMapRecord& r : records)
            buildings.push_back(std::make_unique<Building>(r, uint32_t(buildings.size())));
        cells = 0;
        for (const auto& b : buildings) cells += b->storeys.size();
        benchmark::DoNotOptimize(buildings);
    }
    state.counters["buildings"] = double(records.size());
    state.counters["levels"] = double(cells);
}
BENCHMARK(BM_BuildVillageBuildings)->Unit(benchmark::kMillisecond);

void BM_InteriorSearchAcrossAThreeStoreyHouse(benchmark::State& state) {
    BuildingPlacement p;
    p.footprintType = 9;  // 16 m x 16 m
    p.storeyCount = 3;
    p.facade = 1;
    p.variant = 1;
    p.walls.resize(3);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{29, 0, false, 29};
    Building house(0, p);
    InteriorPathSearch search([&house](uint32_t i) { return i == 0 ? &house : nullptr; });
    std::vector<uint32_t> path;
    const uint32_t from = house.interiorNode(2, 3, 3), to = house.interiorNode(2, 16, 16);
    for (auto _ : state) {
        const InteriorSearchResult r = search.find(from, to, nullptr, false, &path, nullptr, nullptr);
        benchmark::DoNotOptimize(r);
    }
    state.counters["path"] = double(path.size());
}
BENCHMARK(BM_InteriorSearchAcrossAThreeStoreyHouse)->Unit(benchmark::kMicrosecond);

// The engine's side of drawing the village's buildings once their meshes are
// made, through a table that records the calls and sends none to a driver; and
// making the meshes, as after a change of look.
void BM_DrawVillageBuildings(benchmark::State& state) {
    const std::vector<BuildingMapRecord>& records = villageBuildingRecords();
    if (records.empty()) {
        state.SkipWithError("the default data has no village map");
        return;
    }
    std::vector<std::unique_ptr<Building>> buildings;
    for (const BuildingMapRecord& r : records)
        buildings.push_back(std::make_unique<Building>(r, uint32_t(buildings.size())));
    drawThroughRecorder(state, buildings);
}
BENCHMARK(BM_DrawVillageBuildings)->Unit(benchmark::kMicrosecond);

// Every catalogue model building, each of the 36 models once, drawn near
// (its whole model) through the recording table.
void BM_DrawCatalogueModelBuildings(benchmark::State& state) {
    std::vector<std::unique_ptr<Building>> buildings;
    for (int32_t id : catalogueModelIds()) {
        PlacedBuilding placed(int32_t(buildings.size() % 6) * 6, int32_t(buildings.size() / 6) * 6, 0, id);
        BuildingMapRecord record;
        placed.toMapRecord(record, 0, 0, int32_t(buildings.size()));
        buildings.push_back(std::make_unique<Building>(record, uint32_t(buildings.size())));
    }
    drawThroughRecorder(state, buildings);
}
BENCHMARK(BM_DrawCatalogueModelBuildings)->Unit(benchmark::kMicrosecond);

void BM_MakeVillageBuildingMeshes(benchmark::State& state) {
    const std::vector<BuildingMapRecord>& records = villageBuildingRecords();
    if (records.empty()) {
        state.SkipWithError("the default data has no village map");
        return;
    }
    std::vector<std::unique_ptr<Building>> buildings;
    for (const BuildingMapRecord& r : records)
        buildings.push_back(std::make_unique<Building>(r, uint32_t(buildings.size())));
    BuildingMesh mesh;
    for (auto _ : state)
        for (auto& b : buildings) {
            buildBuildingMesh(*b, mesh);
            benchmark::DoNotOptimize(mesh.triangles.data());
        }
}
BENCHMARK(BM_MakeVillageBuildingMeshes)->Unit(benchmark::kMicrosecond);

}  // namespace
