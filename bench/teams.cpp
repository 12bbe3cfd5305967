// Team records written and read by the hundred, as a saved game of a large
// battle does: each team with a route, its soldiers' spots, pressure events
// and a served crew-served weapon's timer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/team/team.h"

namespace {

constexpr int kRecordTeams = 500;

std::vector<std::unique_ptr<Team>> benchTeams() {
    clearAllIdRegistries();
    std::vector<std::unique_ptr<Team>> teams;
    for (int i = 0; i < kRecordTeams; ++i) {
        auto t = std::make_unique<Team>(1, 1 + uint32_t(i % 3), UnitSpec{}, 0.0f);
        for (uint32_t c = 0; c < 6; ++c) t->route.push_back(1000 + c * 17);
        for (int32_t k = 0; k < 4; ++k) {
            CellSpot spot;
            spot.x = 100 + k;
            spot.y = 200 - k;
            spot.score = 50 + k;
            t->spots.push_back(spot);
        }
        t->pressureEvents.events = {{0.5f, 1000}, {1.5f, 2000}, {0.25f, 3000}};
        t->timers[6].periodMs = 8000;
        teams.push_back(std::move(t));
    }
    return teams;
}

void BM_TeamRecordsWrite500(benchmark::State& state) {
    auto teams = benchTeams();
    MemoryStream s(1u << 20);
    for (auto _ : state) {
        s.clear();
        for (const auto& t : teams) t->writeState(s);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.size());
}
BENCHMARK(BM_TeamRecordsWrite500)->Unit(benchmark::kMicrosecond);

void BM_TeamRecordsRead500(benchmark::State& state) {
    auto teams = benchTeams();
    MemoryStream s(1u << 20);
    for (const auto& t : teams) t->writeState(s);
    while (!teams.empty()) teams.pop_back();
    std::vector<std::unique_ptr<Team>> read;
    read.reserve(kRecordTeams);
    for (auto _ : state) {
        s.rewind();
        // Only the reading is timed, not letting go of the teams (their timers
        // leave the timer list one by one).
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecordTeams; ++i) read.push_back(std::make_unique<Team>(s, kUnitRecordVersion));
        benchmark::DoNotOptimize(read.data());
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        while (!read.empty()) read.pop_back();
        clearAllIdRegistries();
    }
}
BENCHMARK(BM_TeamRecordsRead500)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
