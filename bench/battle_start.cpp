// The village battle: started from its scenario file up to its first phase
// (the map, the mission's sky and weather, the timers, the views), and the
// battle state section of a saved game written and read back after two turns.
// The section's size is reported, raw and packed as a saved game's body is.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/io/codec.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "support/gl_test_context.h"
#include "support/village_map.h"

namespace {

// Turns against the computer, side 0 at the controls.
class BenchBattleEnvironment : public BattleEnvironment {
public:
    uint32_t playMode() const override { return 1; }
    uint32_t frameDeltaMs() const override { return 16; }
};

void discardBenchBattle() {
    if (Battle* b = battleInstance) {
        b->destroy();
        delete b;
        battleInstance = nullptr;
    }
}

// The village scenario set up in a new battle and started; null without the data.
Battle* startVillageBattle() {
    const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
    if (bytes.empty()) return nullptr;
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();
    auto* battle = new Battle(kStartPlaceholderRow);
    MissionData mission;
    if (setUpBattleFromScenario(*battle, file, 5, mission) != ScenarioBattleResult::Ok) {
        discardBenchBattle();
        return nullptr;
    }
    battle->startFromScenario(false);
    return battle;
}

struct VillageBenchSetting {
    BenchBattleEnvironment env;
    std::unique_ptr<ResourceManager> resources;
    bool ready = false;
    VillageBenchSetting() {
        if (!gltest::glTestContext().context) return;
        installBattleEnvironment(&env);
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        ready = true;
    }
};
VillageBenchSetting& villageSetting() {
    static VillageBenchSetting setting;
    return setting;
}

void BM_StartVillageBattleFromScenario(benchmark::State& state) {
    if (!villageSetting().ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state) {
        Battle* b = startVillageBattle();
        if (!b) {
            state.SkipWithError("the default data has no village scenario");
            return;
        }
        benchmark::DoNotOptimize(b->phase);
        state.PauseTiming();
        discardBenchBattle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartVillageBattleFromScenario)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two turns of the village battle: deployment and two orders phases ended.
Battle* villageAfterTwoTurns() {
    Battle* b = startVillageBattle();
    if (!b) return nullptr;
    for (int end = 0; end < 4; ++end) b->endPhase(false);
    return b;
}

void BM_SaveVillageBattleAfterTwoTurns(benchmark::State& state) {
    if (!villageSetting().ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Battle* b = villageAfterTwoTurns();
    if (!b) {
        state.SkipWithError("the default data has no village scenario");
        return;
    }
    MemoryStream s(32u << 20);
    MemoryStream packed(8u << 20);
    for (auto _ : state) {
        s.clear();
        packed.clear();
        b->writeState(s);
        s.rewind();
        compressStream(packed, s, PackEffort::Quick);  // as a saved game's body is packed
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["sectionKB"] = double(s.size()) / 1024.0;
    state.counters["packedKB"] = double(packed.size()) / 1024.0;
    discardBenchBattle();
}
BENCHMARK(BM_SaveVillageBattleAfterTwoTurns)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadVillageBattleAfterTwoTurns(benchmark::State& state) {
    if (!villageSetting().ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Battle* b = villageAfterTwoTurns();
    if (!b) {
        state.SkipWithError("the default data has no village scenario");
        return;
    }
    MemoryStream s(32u << 20);
    b->writeState(s);
    s.rewind();
    MemoryStream packed(8u << 20);
    compressStream(packed, s, PackEffort::Quick);
    discardBenchBattle();
    MemoryStream section(32u << 20);
    for (auto _ : state) {
        packed.seek(0, kSeekStart);
        section.clear();
        decompressStream(section, packed);
        section.seek(0, kSeekStart);
        auto* loaded = new Battle(kStartPlaceholderRow);
        if (const BattleStateResult r = loaded->readState(section, kBattleStateVersion); r != BattleStateResult::Ok) {
            static std::string reason;
            reason = std::string("the section did not read back: ") + battleStateResultText(r);
            state.SkipWithError(reason.c_str());
            discardBenchBattle();
            return;
        }
        loaded->finishLoading(false, false);
        state.PauseTiming();
        discardBenchBattle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadVillageBattleAfterTwoTurns)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
