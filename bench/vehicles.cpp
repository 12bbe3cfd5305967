// Vehicles: forty vehicles' step of 50 ms with their turrets and guns turning
// and the journal recording, and the engine's side of drawing forty vehicles
// through a table that records the calls and sends none to a driver.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "core/time/periodic_timer.h"
#include "engine/models/model_instance.h"
#include "support/gl_counting_table.h"
#include "units/id_registry.h"
#include "vehicles/journal/vehicle_journal.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// Two benchmarks share one builder of forty vehicles. The step benchmark installs a world that
// asks for journal records and a journal that counts them, then moves the clock and ticks the
// vehicles. The drawing benchmark swaps the global OpenGL table for a counting one and restores it
// at the end. Both clear the id registries before building and again after the vehicles are gone.
uint32_t benchClockMs = 10000;
uint32_t benchClock() { return benchClockMs; }

struct RecordingBenchWorld : VehicleWorld {
    bool journalRecords() const override { return true; }
};
struct CountingBenchJournal : VehicleJournal {
    uint64_t posted = 0;
    // Only counts, so the step's time holds the making of a record but not its storage.
    void post(const VehicleRecord&) override { ++posted; }
};

constexpr uint32_t kBenchRows[4] = {1, 49, 104, 134};  // tank, halftrack, armoured car, tank

std::vector<std::unique_ptr<Vehicle>> fortyVehicles() {
    std::vector<std::unique_ptr<Vehicle>> out;
    for (int i = 0; i < 40; ++i) {
        VehicleRosterEntry entry;
        entry.identity.side = uint32_t(i % 2);
        auto v = std::make_unique<Vehicle>(kBenchRows[i % 4], 0, 0, 3, 0, entry, nullptr, false);
        // A grid of eight columns and five rows, 10 m by 12 m apart: vehicle 13 stands at x = 50,
        // y = 12.
        v->WorldObject::position = Vec3(10.0f * float(i % 8), 12.0f * float(i / 8), 0.0f);
        out.push_back(std::move(v));
    }
    return out;
}

void BM_TickFortyVehicles(benchmark::State& state) {
    clearAllIdRegistries();
    periodicTimerClock = benchClock;
    RecordingBenchWorld world;
    CountingBenchJournal journal;
    installVehicleWorld(&world);
    installVehicleJournal(&journal);
    auto vehicles = fortyVehicles();
    uint32_t step = 0;
    for (auto _ : state) {
        // Moved by the same 50 ms that tick() is given, so timers reading the clock keep pace with
        // the step.
        benchClockMs += 50;
        ++step;
        for (auto& v : vehicles) {
            // Keep the turrets and guns busy: a new goal whenever one is reached.
            for (size_t l = 1; l < v->locations.size(); ++l) {
                // A turn still under way is left to finish. The sign follows the step's parity,
                // odd for +1 and even for -1.
                if (v->locations[l].traverseLeft == 0.0f) {
                    uint8_t done = 0;
                    v->orderTraverse(0, int32_t(l), 2000, done, (step % 2 ? 1.0f : -1.0f));
                }
                if (v->locations[l].elevationLeft == 0.0f) v->orderElevation(int32_t(l), step % 2 ? 0.2f : -0.05f);
            }
            v->WorldObject::position.x += 0.4f;
            v->tick(50);
        }
    }
    state.counters["records/step"] = benchmark::Counter(double(journal.posted) / double(step));
    installVehicleJournal(nullptr);
    installVehicleWorld(nullptr);
    periodicTimerClock = nullptr;
    // Emptied by hand, since at the end of the scope the vehicles would outlive the clearing of
    // the registries below.
    vehicles.clear();
    clearAllIdRegistries();
}
BENCHMARK(BM_TickFortyVehicles)->Unit(benchmark::kMicrosecond);

void BM_DrawFortyVehicles(benchmark::State& state) {
    clearAllIdRegistries();
    ResourceManager resources;
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    const GlCalls saved = glCalls;
    glCalls = gltest::countingCalls();
    auto vehicles = fortyVehicles();
    if (vehicles.front()->models.empty()) {
        glCalls = saved;
        state.SkipWithError("the default data has no vehicle models");
        return;
    }
    for (size_t i = 0; i < vehicles.size(); ++i) {
        vehicles[i]->currentModel = int32_t(i % 3);
        if (vehicles[i]->locations.size() > 1) vehicles[i]->locations[1].traverse = 0.7f;
    }
    // Taken after the vehicles are built, so calls made while building them stay out of the figure
    // per frame.
    const uint64_t callsBefore = gltest::callCount;
    uint64_t frames = 0;
    for (auto _ : state) {
        for (auto& v : vehicles) v->draw(1.0f);
        // Part of the frame: what the draws have batched is sent here, inside the timing and the
        // count.
        flushBatchedNodes();
        ++frames;
    }
    state.counters["calls/frame"] = double(gltest::callCount - callsBefore) / double(frames ? frames : 1);
    // Destroyed while the counting table is still in place, so OpenGL calls made through it on the
    // way out do not reach the driver.
    vehicles.clear();
    glCalls = saved;
    clearAllIdRegistries();
}
BENCHMARK(BM_DrawFortyVehicles)->Unit(benchmark::kMicrosecond);

}  // namespace
