// The fire rule base for one target, and unit records written and read by the
// thousand, as a saved game of a large battle does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "units/fire/fire_rules.h"
#include "units/id_registry.h"
#include "units/unit.h"

namespace {

// One candidate: its range into the distance sets, the threat set from the
// range record, and the rule base over volume, hit chance, threat and effect.
void BM_FireRuleBaseOneTarget(benchmark::State& state) {
    const int32_t levels[7] = {3, 3, 2, 2, 1, 0, 0};
    float range = 10.0f;
    for (auto _ : state) {
        float m[7];
        fuzzyRangeMembership(m, range);
        FireRuleInputs in;
        buildThreatSet(m, levels, in.threat);
        in.volume = 0.6f;
        in.hitChance = 0.4f;
        in.effect = 1.2f;
        benchmark::DoNotOptimize(evaluateFireRules(in));
        range = range > 3000.0f ? 10.0f : range + 37.0f;
    }
}
BENCHMARK(BM_FireRuleBaseOneTarget);

class BenchUnit : public MemberlessUnit {
public:
    BenchUnit() : MemberlessUnit(0, 0, 1, 1, false, 0, "Able", 1, 1) {}
    BenchUnit(Stream& s, uint32_t v) : MemberlessUnit(s, v) {}
};

constexpr int kRecordUnits = 1000;

std::vector<std::unique_ptr<BenchUnit>> benchUnits() {
    clearAllIdRegistries();
    std::vector<std::unique_ptr<BenchUnit>> units;
    for (int i = 0; i < kRecordUnits; ++i) {
        auto u = std::make_unique<BenchUnit>();
        // A short route with a command at its end, as ordered units carry.
        for (uint32_t w = 0; w < 3; ++w) u->pushWaypoint(Waypoint::toCell(1 + w, 100 + w * 7, 1.0f));
        u->command = UnitCommand::face(0.5f);
        units.push_back(std::move(u));
    }
    return units;
}

void BM_UnitRecordsWrite1000(benchmark::State& state) {
    auto units = benchUnits();
    MemoryStream s(1u << 20);
    for (auto _ : state) {
        s.clear();
        for (const auto& u : units) u->write(s);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.size());
}
BENCHMARK(BM_UnitRecordsWrite1000)->Unit(benchmark::kMicrosecond);

void BM_UnitRecordsRead1000(benchmark::State& state) {
    auto units = benchUnits();
    MemoryStream s(1u << 20);
    for (const auto& u : units) u->write(s);
    while (!units.empty()) units.pop_back();
    std::vector<std::unique_ptr<BenchUnit>> read;
    read.reserve(kRecordUnits);
    for (auto _ : state) {
        s.rewind();
        // Only the reading is timed: letting go of a thousand units (their
        // timers leave the battle's timer list one by one) is not part of it.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecordUnits; ++i) read.push_back(std::make_unique<BenchUnit>(s, kUnitRecordVersion));
        benchmark::DoNotOptimize(read.data());
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        while (!read.empty()) read.pop_back();
        clearAllIdRegistries();
    }
}
BENCHMARK(BM_UnitRecordsRead1000)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
