// Replays battery and aircraft sync records (types 81 and 82) from arbitrary
// bytes through the journal's reader into the support units they name: every
// record either applies whole or changes nothing, and the units keep their
// rules (a known fire phase, a load in 0..1, no negative rounds).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/io/stream.h"
#include "journal/records/support/support_records.h"
#include "units/id_registry.h"
#include "weapons/support/artillery_battery.h"

namespace {

bool readSupportStateForFuzz(Stream& s) { return readSupportStateById(s); }

void checkBatteryRules(const ArtilleryBattery& b) {
    if (b.firePhase > kHighestFirePhase) __builtin_trap();
    if (!(b.loadFactor() >= 0.0f && b.loadFactor() <= 1.0f)) __builtin_trap();
    if (b.roundsLeft < 0 || b.adjustingRoundsLeft < 0) __builtin_trap();
    for (const StockEntry& e : *b.stock())
        if (e.rounds < 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    clearAllIdRegistries();
    supportRecordLinks.readSupportState = readSupportStateForFuzz;
    BatterySetup mortars;
    mortars.batteryRow = 1;
    BatterySetup rockets;
    rockets.batteryRow = 64;
    rockets.side = 1;
    auto first = std::make_unique<ArtilleryBattery>(mortars);
    auto second = std::make_unique<ArtilleryBattery>(rockets);

    MemoryStream s(static_cast<uint32_t>(size + 1));
    if (size) s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    for (int i = 0; i < 32 && s.remaining() > 0; ++i) {
        uint8_t type = 0;
        if (!readU8(s, type)) break;
        EventRecord* raw = (type & 1) ? readRecordOf<AircraftStateRecord>(s) : readRecordOf<BatteryStateRecord>(s);
        std::unique_ptr<EventRecord> record(raw);
        if (!record) break;
        record->apply(record->time, record->time);
        // A rewound replay reads the same record again.
        record->apply(record->time, record->time);
        checkBatteryRules(*first);
        checkBatteryRules(*second);
    }
    supportRecordLinks.readSupportState = nullptr;
    second.reset();
    first.reset();
    clearAllIdRegistries();
    return 0;
}
