// Saving the 1 km x 1 km village map into a saved game and reading it back: the
// ground of the default data's village with its cells linked to their eight
// neighbours, a few craters and zones. The section's size is reported.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/stream.h"
#include "map/battle_map.h"
#include "support/village_map.h"

namespace {

std::unique_ptr<BattleMap> buildVillage() {
    std::unique_ptr<BattleMap> map = villagemap::buildGround(villagemap::fileBytes(BROV_BINARY_DIR));
    if (!map) return nullptr;
    BattleMap& m = *map;
    m.cellGrid.createSquareCells();
    MapCellGrid& g = m.cellGrid;
    for (int32_t cy = 0; cy < m.cellRows; ++cy)
        for (int32_t cx = 0; cx < m.cellsPerRow; ++cx) {
            MapCell& c = g[uint32_t(cy * m.cellsPerRow + cx)];
            for (int32_t dy = 0; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if (dy == 0 && dx <= 0) continue;
                    const int32_t nx = cx + dx, ny = cy + dy;
                    if (nx < 0 || nx >= m.cellsPerRow || ny >= m.cellRows) continue;
                    g.linkIfReachable(c, g[uint32_t(ny * m.cellsPerRow + nx)]);
                }
        }
    m.computeCellGroundLevels();
    for (int k = 0; k < 40; ++k) {
        const float x = 30.0f + 23.0f * float(k), y = 40.0f + 19.0f * float(k);
        m.makeCrater(Vec3(x, y, m.heightAt(x, y)), 4.0f);
    }
    m.zones[1] = CellSet{1, {{0, 0}, {1, 0}, {2, 0}}};
    m.zones[4] = CellSet{4, {{100, 100}, {101, 100}}};
    return map;
}

BattleMap* village() {
    static std::unique_ptr<BattleMap> map = buildVillage();
    return map.get();
}

void BM_SaveVillageMap(benchmark::State& state) {
    BattleMap* m = village();
    if (!m) {
        state.SkipWithError("the default data has no village map");
        return;
    }
    MemoryStream s(64u << 20);
    for (auto _ : state) {
        s.clear();
        m->save(s);
        benchmark::DoNotOptimize(s.data());
    }
    state.counters["sectionKB"] = double(s.size()) / 1024.0;
    state.counters["cells"] = double(m->cellGrid.size());
}
BENCHMARK(BM_SaveVillageMap)->Unit(benchmark::kMillisecond);

void BM_ReloadVillageMap(benchmark::State& state) {
    BattleMap* m = village();
    if (!m) {
        state.SkipWithError("the default data has no village map");
        return;
    }
    MemoryStream s(64u << 20);
    m->save(s);
    const uint32_t size = s.size();
    bool ok = true;
    for (auto _ : state) {
        s.seek(0, kSeekStart);
        std::unique_ptr<BattleMap> copy = BattleMap::readSaved(s, 157);
        ok = ok && copy != nullptr;
        benchmark::DoNotOptimize(copy);
    }
    if (!ok) state.SkipWithError("the saved village map was refused");
    state.counters["sectionKB"] = double(size) / 1024.0;
}
BENCHMARK(BM_ReloadVillageMap)->Unit(benchmark::kMillisecond);

}  // namespace
