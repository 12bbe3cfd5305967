// A state sync from the other player of a network game, through the battle's
// receiving path. The first byte picks the form: bit 0 set, the rest is a sync
// body that is packed here as the sender packs it (so the sections themselves
// are explored); clear, the rest is the payload as it came off the wire. The
// battle waits in a row of the network start, so every message moves it on.
// Each side has a battery and an aircraft (support ids 1 to 4, in the order
// made below): the sender's keep their rules whatever arrives, and this side's
// are never touched.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "battle/battle.h"
#include "core/io/codec.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "units/id_registry.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/artillery_battery.h"

namespace {

class SyncFuzzEnvironment : public BattleEnvironment {
public:
    uint32_t playMode() const override { return 4; }
    bool hasHostConnection() const override { return true; }
};

constexpr uint32_t kSyncFuzzBatteryRow = 1;   // three mortars
constexpr uint32_t kSyncFuzzAircraftRow = 41;  // cannon, guns and a bomb

struct SideSupport {
    ArtilleryBattery* battery = nullptr;
    Aircraft* aircraft = nullptr;
};

std::vector<uint8_t> stateBytes(const SupportUnit& unit) {
    MemoryStream s(256);
    unit.writeStateRecord(s);
    std::vector<uint8_t> out(s.size());
    s.seek(0, kSeekStart);
    if (!out.empty()) s.read(out.data(), uint32_t(out.size()));
    return out;
}

void checkSupportRules(const SideSupport& u) {
    const ArtilleryBattery& b = *u.battery;
    if (b.firePhase > kHighestFirePhase || u.aircraft->firePhase > kHighestFirePhase) __builtin_trap();
    if (!(b.loadFactor() >= 0.0f && b.loadFactor() <= 1.0f)) __builtin_trap();
    if (b.roundsLeft < 0 || b.adjustingRoundsLeft < 0) __builtin_trap();
    for (const StockEntry& e : *b.stock())
        if (e.rounds < 0) __builtin_trap();
    const AircraftTypeRow& type = aircraftTypeRow(u.aircraft->typeRow);
    for (size_t i = 0; i < u.aircraft->rounds.size(); ++i)
        if (u.aircraft->rounds[i] < 0 || uint32_t(u.aircraft->rounds[i]) > type.loads[i].rounds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 22)) return 0;
    static SyncFuzzEnvironment env;
    installBattleEnvironment(&env);
    EventJournal::reset();
    clearAllIdRegistries();
    auto* battle = new Battle(40);
    SideSupport sides[2];
    for (uint32_t side = 0; side < 2; ++side) {
        BatterySetup setup;
        setup.batteryRow = kSyncFuzzBatteryRow;
        setup.side = side;
        sides[side].battery = new ArtilleryBattery(setup);
        battle->registerSupportAsset(sides[side].battery);
        sides[side].aircraft = new Aircraft(kSyncFuzzAircraftRow, side, 0, 2);
        battle->registerAircraft(sides[side].aircraft);
    }
    const uint32_t local = env.localSide();
    const std::vector<uint8_t> localBattery = stateBytes(*sides[local].battery);
    const std::vector<uint8_t> localAircraft = stateBytes(*sides[local].aircraft);
    MemoryStream payload(uint32_t(size + 64));
    if (data[0] & 1) {
        MemoryStream body{uint32_t(size)};
        body.write(data + 1, uint32_t(size - 1));
        compressStream(payload, body);
    } else {
        payload.write(data + 1, uint32_t(size - 1));
    }
    payload.seek(0, kSeekStart);
    battle->receiveStateSync(&payload);
    checkSupportRules(sides[0]);
    checkSupportRules(sides[1]);
    if (stateBytes(*sides[local].battery) != localBattery || stateBytes(*sides[local].aircraft) != localAircraft)
        __builtin_trap();
    battle->destroy();
    delete battle;
    battleInstance = nullptr;
    EventJournal::reset();
    installBattleEnvironment(nullptr);
    return 0;
}
