// Skeletal animation over the default soldier clips (58 bones): one pose
// sampled and blended from four channels, and a frame of 200 walking figures
// each blending the six clips of its elevation set.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/animation/animation_channels.h"
#include "engine/animation/blend_sets.h"
#include "engine/animation/skinned_figure.h"
#include "engine/world/view_state.h"

namespace {

// Times skeleton posing on one walk set that is loaded once and shared by the three benchmarks,
// each of which stops with an error if the set's first slot holds no clip. The first two drive
// AnimatedSkeleton directly and pass it a time they count up themselves. The third steps whole
// figures, so it replaces the global engineClock with a driven one and puts the old clock back
// when its loop is done.
struct SoldierData {
    SoldierData() {
        installAnimationClipHooks();
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        walk.load("walk", nullptr, nullptr, nullptr, nullptr, true);
    }
    ResourceManager resources;
    ElevationBlendSet walk;
};

// The first call scans the folder and loads the clips. Every benchmark calls this before its loop,
// so that cost stays out of the measured time.
SoldierData& soldier() {
    static SoldierData data;
    return data;
}

void BM_PoseFourChannels(benchmark::State& state) {
    SoldierData& d = soldier();
    if (!d.walk.slots[0].clip || d.walk.slots[0].clip->tracks.size() != 58) {
        state.SkipWithError("no soldier walk clips in the data");
        return;
    }
    AnimatedSkeleton sk;
    sk.primary.play(d.walk.slots[0], 0, 0);
    sk.primary.setWeight(d.walk.slots[1], 0, 0.4f, 0);
    sk.primary.setWeight(d.walk.slots[2], 0, 0.3f, 0);
    sk.primary.setWeight(d.walk.slots[3], 0, 0.2f, 0);
    uint32_t now = 0;
    for (auto _ : state) {
        // Time must move on in each iteration, or the same instant would be posed again and again.
        now += 17;
        sk.updatePose(now);
        benchmark::DoNotOptimize(sk.pose.data());
    }
    state.counters["bones"] = static_cast<double>(sk.pose.size());
    state.counters["channels"] = static_cast<double>(sk.primary.size());
}
BENCHMARK(BM_PoseFourChannels);

void BM_TwoHundredFigures(benchmark::State& state) {
    SoldierData& d = soldier();
    if (!d.walk.slots[0].clip) {
        state.SkipWithError("no soldier walk clips in the data");
        return;
    }
    std::vector<std::unique_ptr<AnimatedSkeleton>> figures;
    for (int i = 0; i < 200; ++i) {
        auto sk = std::make_unique<AnimatedSkeleton>();
        // Spreads the figures out: the third argument runs from 0.5 to 0.9975, the fourth from
        // -0.6 to 0.6 in five steps, and the last from 0 to 2587, which is still before the first
        // pose time of 10050.
        d.walk.apply(*sk, true, 0.5f + 0.0025f * float(i), float(i % 5 - 2) * 0.3f, uint32_t(i * 13));
        figures.push_back(std::move(sk));
    }
    uint32_t now = 10000;
    for (auto _ : state) {
        now += 50;
        for (auto& f : figures) f->updatePose(now);
        benchmark::DoNotOptimize(figures.back()->pose.data());
    }
    state.counters["channels/figure"] = static_cast<double>(figures[0]->primary.size());
}
BENCHMARK(BM_TwoHundredFigures)->Unit(benchmark::kMicrosecond);

// At namespace scope because the clock's lambdas capture nothing. The value is not reset, so a
// repeated run carries on from the time the last one reached.
uint32_t figureClock = 1000;
uint32_t figureDelta = 50;

// 200 walking figures as the battle steps them: each advances its walk (and
// starts a new one when it arrives), then poses its skeleton through the
// soldier model's instance.
void BM_TwoHundredWalkingFigures(benchmark::State& state) {
    SoldierData& d = soldier();
    if (!d.walk.slots[0].clip) {
        state.SkipWithError("no soldier walk clips in the data");
        return;
    }
    const EngineClock saved = engineClock;
    engineClock = {[] { return figureClock; }, [] { return figureDelta; }, [] { return figureClock; },
                   [] { return figureDelta; }};
    std::vector<std::unique_ptr<SkinnedFigure>> figures;
    // A grid of 20 columns and 10 rows, 5 apart, shifted by the leg. Figure 21 on leg 1 gets x = 5
    // + 20 = 25 and y = 5 + 7 = 12; the shifts repeat every six legs.
    auto targetOf = [](int i, int leg) {
        return Vec3(float(i % 20) * 5.0f + float(leg % 2) * 20.0f, float(i / 20) * 5.0f + float(leg % 3) * 7.0f, 0.0f);
    };
    for (int i = 0; i < 200; ++i) {
        auto f = std::make_unique<SkinnedFigure>(nullptr, "soldier");
        f->position = targetOf(i, 0);
        f->startWalk(targetOf(i, 1), false, d.walk, nullptr, true, 0.0f);
        figures.push_back(std::move(f));
    }
    int leg = 1;
    for (auto _ : state) {
        figureClock += figureDelta;
        for (size_t i = 0; i < figures.size(); ++i) {
            SkinnedFigure& f = *figures[i];
            uint32_t dt = figureDelta;
            // The leg counter is shared, so a figure's next target depends on how many walks were
            // started before it.
            if (f.updateWalk(dt)) f.startWalk(targetOf(int(i), ++leg), false, d.walk, nullptr, false, 0.0f);
            f.mesh.refreshPose();
        }
        benchmark::DoNotOptimize(figures.back()->mesh.pose.data());
    }
    engineClock = saved;
}
BENCHMARK(BM_TwoHundredWalkingFigures)->Unit(benchmark::kMicrosecond);

}  // namespace
