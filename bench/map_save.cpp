// Saving the 1 km x 1 km village map into a saved game and reading it back: the
// default data's village as a battle builds it (cells and links, walls and
// hedges, trees, zones, water), with forty craters. The section's size is reported.
// The section is nearly all of a saved battle, so packing and unpacking it are
// measured here too, as the save and the load do them.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/io/codec.h"
#include "core/io/stream.h"
#include "map/battle_map.h"
#include "support/village_map.h"

namespace {

std::unique_ptr<BattleMap> buildVillage() {
    std::unique_ptr<BattleMap> map = villagemap::buildMap(villagemap::fileBytes(BROV_BINARY_DIR));
    if (!map) return nullptr;
    BattleMap& m = *map;
    for (int k = 0; k < 40; ++k) {
        const float x = 30.0f + 23.0f * float(k), y = 40.0f + 19.0f * float(k);
        m.makeCrater(Vec3(x, y, m.heightAt(x, y)), 4.0f);
    }
    return map;
}

// The village map, or null with the benchmark skipped when the data lacks it.
BattleMap* village(benchmark::State& state) {
    static std::unique_ptr<BattleMap> map = buildVillage();
    if (!map) state.SkipWithError("the default data has no village map");
    return map.get();
}

// The map's saved section, written once (null as for village()).
MemoryStream* savedSection(benchmark::State& state) {
    BattleMap* m = village(state);
    if (!m) return nullptr;
    static std::unique_ptr<MemoryStream> section = [m] {
        auto s = std::make_unique<MemoryStream>(64u << 20);
        m->save(*s);
        return s;
    }();
    return section.get();
}

void BM_SaveVillageMap(benchmark::State& state) {
    BattleMap* m = village(state);
    if (!m) return;
    MemoryStream s(64u << 20);
    for (auto _ : state) {
        s.clear();
        m->save(s);
        benchmark::DoNotOptimize(s.data());
    }
    state.counters["sectionKB"] = double(s.size()) / 1024.0;
    state.counters["cells"] = double(m->cellGrid.size());
    state.counters["trees"] = double(m->trees.size());
    state.counters["pieces"] = double(m->obstacles.size());
}
BENCHMARK(BM_SaveVillageMap)->Unit(benchmark::kMillisecond);

void BM_ReloadVillageMap(benchmark::State& state) {
    MemoryStream* section = savedSection(state);
    if (!section) return;
    MemoryStream s(*section, 0);
    bool ok = true;
    for (auto _ : state) {
        s.seek(0, kSeekStart);
        std::unique_ptr<BattleMap> copy = BattleMap::readSaved(s, 157);
        ok = ok && copy != nullptr;
        benchmark::DoNotOptimize(copy);
    }
    if (!ok) state.SkipWithError("the saved village map was refused");
    state.counters["sectionKB"] = double(s.size()) / 1024.0;
}
BENCHMARK(BM_ReloadVillageMap)->Unit(benchmark::kMillisecond);

void BM_PackVillageMap(benchmark::State& state) {
    MemoryStream* section = savedSection(state);
    if (!section) return;
    MemoryStream src(*section, 0);
    MemoryStream packed(8u << 20);
    for (auto _ : state) {
        packed.clear();
        compressStream(packed, src);
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    state.counters["packedKB"] = double(packed.size()) / 1024.0;
}
BENCHMARK(BM_PackVillageMap)->Unit(benchmark::kMillisecond);

void BM_UnpackVillageMap(benchmark::State& state) {
    MemoryStream* section = savedSection(state);
    if (!section) return;
    MemoryStream src(*section, 0);
    MemoryStream packed(8u << 20);
    compressStream(packed, src);
    // As a load does: a fresh stream to unpack into each time.
    bool ok = true;
    for (auto _ : state) {
        packed.seek(0, kSeekStart);
        MemoryStream out(1u << 20);
        ok = ok && decompressStream(out, packed) && out.size() == src.size();
        benchmark::DoNotOptimize(out.data());
    }
    if (!ok) state.SkipWithError("the packed section did not unpack");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_UnpackVillageMap)->Unit(benchmark::kMillisecond);

}  // namespace
