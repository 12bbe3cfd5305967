// Soldiers: building a team of ten (figure, uniform textures, kit, equipment
// models, animation set) and a frame of 200 soldiers standing idle, their idle
// requests applied and their figures posed, over our soldier types and the
// default data's figures and clips. Weapons are the weapons floor's and are
// not made here.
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
#include "soldiers/figure/default_figure_tables.h"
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
        installSoldierFigureTables(&defaultSoldierFigureTables());
        installSoldierWorld(&world);
        periodicTimerClock = soldierBenchNow;
    }
    bool hasFigure() const { return resources.hasSkinnedModel(figureBaseModelOfLook(0)); }
    ResourceManager resources;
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
    unit.nation = 0;
    unit.leaderName = "Sgt Miller";
    // Warm: the model and the animation set are loaded once per battle.
    { auto warm = Soldier::create(kFirstOurSoldierType, 5, 0, unit, nullptr); }
    for (auto _ : state) {
        std::vector<std::unique_ptr<Soldier>> team;
        for (uint32_t slot = 0; slot < 10; ++slot) team.push_back(Soldier::create(kFirstOurSoldierType + slot % 5, 3, slot, unit, nullptr));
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
        soldiers.push_back(Soldier::create(kFirstOurSoldierType + i % 5, 3, i % 7, unit, nullptr));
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
