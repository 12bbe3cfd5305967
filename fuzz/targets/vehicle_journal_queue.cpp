// A journal queue of vehicle records as saves, turn files and a network host
// send it. The first byte picks the reading: bit 0 the compact form of a
// network host, bit 1 an old data version (identifiers in two bytes). What
// reads is applied twice onto a registered vehicle, then written in the same
// form and read again: it must come back as many records, each of its type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal_fuzz_queue.h"
#include "journal/records/vehicle/vehicle_records.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"

namespace {

class VehicleQueueFuzzEnvironment : public BattleEnvironment {
public:
    uint32_t mode = 1;
    uint32_t playMode() const override { return mode; }
};

// One tank registered for the whole run; the records of its identifier reach it.
Vehicle& vehicleQueueFuzzTank() {
    static std::unique_ptr<Vehicle> tank = [] {
        VehicleRosterEntry entry;
        entry.identity.side = 1;
        entry.ammunitionColumn = 4;
        return std::make_unique<Vehicle>(1, 0, 0, 3, 0, entry, nullptr, false);
    }();
    return *tank;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static VehicleQueueFuzzEnvironment env;
    installBattleEnvironment(&env);
    vehicleQueueFuzzTank();
    env.mode = (data[0] & 1) ? 4 : 1;
    env.setLoadedDataVersion((data[0] & 2) ? 16 : kNewestDataVersion);
    replayClock = 0;
    journalfuzz::readQueue(data + 1, size - 1);
    for (int pass = 0; pass < 2; ++pass)
        for (const RecordPtr& r : currentEventQueue) r->apply(r->time, kLargestRecordTime);
    const size_t count = currentEventQueue.size();
    env.setLoadedDataVersion(kNewestDataVersion);
    MemoryStream out(1024);
    if (EventJournal::writeCurrent(out)) {
        out.rewind();
        if (!EventJournal::readCarried(out, true) || carriedEventQueue.size() != count) std::abort();
        for (size_t i = 0; i < count; ++i)
            if (carriedEventQueue[i]->type() != currentEventQueue[i]->type()) std::abort();
    }
    EventJournal::reset();
    return 0;
}
