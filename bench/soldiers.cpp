// Soldiers: building a team of ten (figure, uniform, kit, weapons, animation
// set) and a frame of 200 soldiers standing idle, their idle requests applied
// and their figures posed, over the default data's soldier model and clips.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/time/periodic_timer.h"
#include "engine/animation/animation_clip.h"
#include "engine/world/view_state.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"

namespace {

uint32_t soldierBenchClock = 1000;
uint32_t soldierBenchNow() { return soldierBenchClock; }

class BenchSoldierWorld : public SoldierWorld {
public:
    AnimationSet* resolveAnimationSet(uint32_t row) override { return ::resolveAnimationSet(cache, row); }
    AnimationSetCache cache;
};

struct SoldierBenchData {
    SoldierBenchData() {
        installAnimationClipHooks();
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        tables.soldierTypes = {{}, {2, 0, 1, 1, 1, 0}};
        tables.loadouts.resize(2);
        tables.loadouts[1].defaultLoads = 4;
        tables.loadouts[1].grenadeCountA = 2;
        tables.kits.resize(2);
        tables.kits[1].ammoType = {5, 6, 0};
        tables.kits[1].ammoCount = {60, 20, 0};
        tables.uniformChoices = {{{1, kNationAny, kBranchAny, 0, 0}}};
        tables.uniforms.resize(2);
        tables.uniforms[1].id = 1;
        tables.figureVariants = {{"soldier", ""}};
        installSoldierFigureTables(&tables);
        installSoldierWorld(&world);
        periodicTimerClock = soldierBenchNow;
    }
    bool hasFigure() const { return resources.hasSkinnedModel("soldier"); }
    ResourceManager resources;
    SoldierFigureTables tables;
    BenchSoldierWorld world;
};

SoldierBenchData& soldierBenchData() {
    static SoldierBenchData data;
    return data;
}

void BM_TeamOfTenBuilt(benchmark::State& state) {
    SoldierBenchData& d = soldierBenchData();
    if (!d.hasFigure()) {
        state.SkipWithError("no soldier model in the data");
        return;
    }
    SoldierUnitData unit;
    unit.side = 0;
    unit.nation = 1;
    unit.leaderName = "Sgt Miller";
    // Warm: the model and the animation set are loaded once per battle.
    { auto warm = Soldier::create(1, 5, 0, unit, nullptr); }
    for (auto _ : state) {
        std::vector<std::unique_ptr<Soldier>> team;
        for (uint32_t slot = 0; slot < 10; ++slot) team.push_back(Soldier::create(1, 3, slot, unit, nullptr));
        benchmark::DoNotOptimize(team.back().get());
        state.PauseTiming();
        team.clear();
        clearAllIdRegistries();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TeamOfTenBuilt)->Unit(benchmark::kMicrosecond);

void BM_TwoHundredSoldiersPosed(benchmark::State& state) {
    SoldierBenchData& d = soldierBenchData();
    if (!d.hasFigure()) {
        state.SkipWithError("no soldier model in the data");
        return;
    }
    const EngineClock saved = engineClock;
    engineClock = {[] { return soldierBenchClock; }, [] { return uint32_t(50); }, [] { return soldierBenchClock; },
                   [] { return uint32_t(50); }};
    SoldierUnitData unit;
    std::vector<std::unique_ptr<Soldier>> soldiers;
    for (uint32_t i = 0; i < 200; ++i) {
        soldiers.push_back(Soldier::create(1, 3, i % 7, unit, nullptr));
        soldiers.back()->posture = i % 3;
        soldiers.back()->requestAction(0, Soldier::kKeepPosture, 0);
    }
    uint32_t frame = 0;
    for (auto _ : state) {
        soldierBenchClock += 50;
        ++frame;
        for (size_t i = 0; i < soldiers.size(); ++i) {
            Soldier& s = *soldiers[i];
            // Each soldier renews his idle request every two seconds, spread over the frames.
            if ((frame + i) % 40 == 0) s.requestAction(0, Soldier::kKeepPosture, 250);
            s.mesh.refreshPose();
        }
        benchmark::DoNotOptimize(soldiers.back()->mesh.pose.data());
    }
    state.counters["bones"] = double(soldiers[0]->skeleton().pose.size());
    soldiers.clear();
    clearAllIdRegistries();
    engineClock = saved;
}
BENCHMARK(BM_TwoHundredSoldiersPosed)->Unit(benchmark::kMicrosecond);

}  // namespace
