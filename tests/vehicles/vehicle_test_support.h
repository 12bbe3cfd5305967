// What the vehicle tests share: a game clock the test drives, a world that
// records, and a journal that keeps what was posted.
#pragma once

#include <vector>

#include "core/time/periodic_timer.h"
#include "units/id_registry.h"
#include "vehicles/journal/vehicle_journal.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace vehicle_test {

inline uint32_t clockMs = 10000;
inline uint32_t drivenClock() { return clockMs; }

struct RecordingWorld : VehicleWorld {
    bool records = true;
    uint32_t mode = 0;
    bool paused = false;
    bool replays = false;
    uint32_t playMode() const override { return mode; }
    bool journalRecords() const override { return records; }
    bool clockPaused() const override { return paused; }
    bool phaseReplays() const override { return replays; }
};

struct KeptJournal : VehicleJournal {
    std::vector<VehicleRecord> posted;
    void post(const VehicleRecord& r) override { posted.push_back(r); }
    std::vector<VehicleRecordKind> kinds() const {
        std::vector<VehicleRecordKind> out;
        for (const VehicleRecord& r : posted) out.push_back(r.kind);
        return out;
    }
};

// Installs the driven clock, the world and the journal for one test.
struct VehicleScene {
    RecordingWorld world;
    KeptJournal journal;
    VehicleScene() {
        clockMs = 10000;
        periodicTimerClock = drivenClock;
        clearAllIdRegistries();
        installVehicleWorld(&world);
        installVehicleJournal(&journal);
        world.records = false;
    }
    ~VehicleScene() {
        installVehicleJournal(nullptr);
        installVehicleWorld(nullptr);
        periodicTimerClock = nullptr;
    }
};

inline std::unique_ptr<Vehicle> makeVehicle(uint32_t row, uint32_t creationState = 3, uint32_t ammunitionColumn = 4) {
    VehicleRosterEntry entry;
    entry.identity.side = 1;
    entry.ammunitionColumn = ammunitionColumn;
    return std::make_unique<Vehicle>(row, 0, 0, creationState, 0, entry, nullptr, false);
}

// Rows the tests build on.
constexpr uint32_t kMediumTankRow = 1;     // m4-75-early
constexpr uint32_t kHalftrackRow = 49;     // m2-halftrack-50cal-30cal
constexpr uint32_t kTruckRow = 85;         // gmc-cckw
constexpr uint32_t kArmouredCarRow = 104;  // staghound
constexpr uint32_t kJeepRow = 70;          // jeep-unarmed
constexpr uint32_t kBunkerRow = 246;

}  // namespace vehicle_test
