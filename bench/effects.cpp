// The battle's effects per frame: 3,000 live smoke, dust and exhaust puffs
// advanced (drift, growth, fade, wander), and the wind asked at 3,000 points.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/effect_test_host.h"
#include "engine/effects/particles.h"
#include "engine/world/view_state.h"
#include "map/sky/wind_model.h"

namespace {

// Globals because the clock is made of lambdas without captures, which can read only such
// variables. Changing benchTime is what moves the clock.
uint32_t benchTime = 1000;
uint32_t benchDelta = 50;

void ParticlesAdvance(benchmark::State& state) {
    // The clock is shared by the whole program, so the old one is put back after the loop.
    const EngineClock saved = engineClock;
    engineClock = {[] { return benchTime; }, [] { return benchDelta; }, [] { return benchTime; },
                   [] { return benchDelta; }};
    enginetest::TestEffectHost host;
    host.recording = false;
    host.windStrength = 8.0f;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        // Rows of 60 puffs, 3 m apart: puff 125 stands at (15, 6).
        const Vec3 p(float(i % 60) * 3.0f, float(i / 60) * 3.0f, 1.0f);
        switch (i % 3) {
            case 0: makeBlackSmoke(host, p, nullptr, 0.9f); break;
            case 1: makeGraySmoke(host, p, nullptr, 0.4f); break;
            default: makeMovingPuff(host, p, 13, 1u << 30, 1, nullptr, nullptr, true, false, 0, 4.5f, 1.0f); break;
        }
    }
    // Keep every puff inside its life window: time runs on in a 20 s loop.
    uint32_t t = 0;
    for (auto _ : state) {
        // Wraps after 400 steps, so benchTime runs between 1000 and 20950.
        t = (t + 50) % 20000;
        benchTime = 1000 + t;
        for (auto& p : host.puffs) p->advance(50);
    }
    engineClock = saved;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ParticlesAdvance)->Arg(3000)->Unit(benchmark::kMicrosecond);

void WindAtPoints(benchmark::State& state) {
    auto wind = std::make_unique<WindModel>(WindModel::directionForCode(3), 20.0f, 5);
    float sum = 0.0f;
    for (auto _ : state) {
        wind->advance(50);
        // Points lie in rows of 97: point 200 is at (43.8, 10.2).
        for (int i = 0; i < 3000; ++i) {
            float x, y;
            sum += wind->windAt(x, y, 1.0f, float(i % 97) * 7.3f, float(i / 97) * 5.1f, 1.0f);
        }
    }
    // Using the sum keeps the compiler from dropping the wind calls as dead work.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(WindAtPoints)->Unit(benchmark::kMicrosecond);

}  // namespace
