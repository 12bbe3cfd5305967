// Projectile flight: one rifle ball flying 1 s (200 drag sub-steps in frames of
// 1/65 s), 2,000 projectiles in flight through one 50 ms step of a computed
// turn, and building the range tables of every weapon row at start.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "engine/world/view_state.h"
#include "units/id_registry.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/projectile.h"

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) * 1e-6;
}

uint32_t flightBenchTime = 0;
uint32_t flightBenchDelta = 0;

struct FlightBenchClock {
    EngineClock saved = engineClock;
    FlightBenchClock() {
        engineClock = {[] { return flightBenchTime; }, [] { return flightBenchDelta; }, [] { return flightBenchTime; },
                       [] { return flightBenchDelta; }};
    }
    ~FlightBenchClock() { engineClock = saved; }
};

void flyFrame(Projectile& p, uint32_t dt) {
    flightBenchTime += dt;
    flightBenchDelta = dt;
    p.previousPosition = p.position;
    if (p.beginMove(dt)) p.position += p.velocity * float(dt * 0.001);
}

void OneRoundFlyingOneSecond(benchmark::State& state) {
    FlightBenchClock clock;
    clearAllIdRegistries();
    Projectile p;
    flightBenchTime = 1000;
    p.launch(2, Vec3(0, 0, 1), Vec3(850, 0, 20), nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    for (auto _ : state) {
        // Back to the muzzle as launched (the launch itself is not flight).
        flightBenchTime = 1000;
        p.timeStamp = 1000;
        p.position = Vec3(0, 0, 1);
        p.velocity = Vec3(850, 0, 20);
        // 65 frames of 15 or 16 ms: 1000 ms, 200 sub-steps.
        for (int frame = 0; frame < 65; ++frame) flyFrame(p, frame % 3 == 0 ? 16u : 15u);
        benchmark::DoNotOptimize(p.position);
    }
    clearAllIdRegistries();
}
BENCHMARK(OneRoundFlyingOneSecond)->Unit(benchmark::kMicrosecond);

void TwoThousandRoundsInOneFiftyMillisecondStep(benchmark::State& state) {
    FlightBenchClock clock;
    clearAllIdRegistries();
    const uint32_t types[] = {2, 3, 5, 7, 21, 22, 40, 46};
    std::vector<std::unique_ptr<Projectile>> rounds;
    for (int i = 0; i < 2000; ++i) {
        rounds.push_back(std::make_unique<Projectile>());
        rounds.back()->launch(types[i % 8], Vec3(float(i), 0, 2), Vec3(300.0f + float(i % 500), 0, 30), nullptr, 1,
                              nullptr, 13, 0.0f, 0.0f);
    }
    for (auto _ : state) {
        flightBenchTime += 50;
        flightBenchDelta = 50;
        for (auto& p : rounds) {
            p->previousPosition = p->position;
            p->beginMove(50);
        }
        benchmark::DoNotOptimize(rounds.front()->position);
        // Keep them in the air: the same rounds fly the same 50 ms again.
        state.PauseTiming();
        for (int i = 0; i < 2000; ++i) {
            rounds[size_t(i)]->position = Vec3(float(i), 0, 2);
            rounds[size_t(i)]->velocity = Vec3(300.0f + float(i % 500), 0, 30);
        }
        state.ResumeTiming();
    }
    rounds.clear();
    clearAllIdRegistries();
}
BENCHMARK(TwoThousandRoundsInOneFiftyMillisecondStep)->Unit(benchmark::kMicrosecond);

// Every weapon row's tables built slice by slice as idle frames do; the counter
// gives the longest slice, what one idle frame spends on them.
void AllWeaponRangeTables(benchmark::State& state) {
    double longest = 0.0;
    for (auto _ : state) {
        resetWeaponRangeTables();
        uint32_t now = 0;
        while (!weaponRangeTablesComplete()) {
            // Thread CPU time: a loaded machine's preemption is not the slice's cost.
            const double start = threadCpuMs();
            precomputeRangeTablesAt(false, now);
            const double ms = threadCpuMs() - start;
            if (ms > longest) longest = ms;
            now += 60;
        }
    }
    state.counters["longest slice ms"] = longest;
    resetWeaponRangeTables();
}
BENCHMARK(AllWeaponRangeTables)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {
// The forced build a battle's start makes.
void AllWeaponRangeTablesForced(benchmark::State& state) {
    for (auto _ : state) {
        resetWeaponRangeTables();
        precomputeRangeTablesAt(true, 0);
    }
    resetWeaponRangeTables();
}
BENCHMARK(AllWeaponRangeTablesForced)->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace
