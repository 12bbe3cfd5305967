// The support block of the saved battle (see support_state.h). Layout:
//   the support registry's next identifier;
//   four lists (batteries in play, batteries waiting, aircraft in play,
//   aircraft waiting), each a u32 count and its units:
//     the unit's make-up (side, force, crew and its kind's own part);
//     its replicated state record (u16 support id, then the state) behind its
//     u32 length;
//     the asset's saved extras;
//     its fire, start and sync timers;
//     for a waiting unit, its reinforcement mark (a flag, side and group).
// A battery list entry that is no artillery battery (nothing the battle's
// makers make) is left out: it could not be made again.
#include "battle/save/support_state.h"

#include <memory>
#include <vector>

#include "battle/battle.h"
#include "battle/save/battle_forces_state.h"
#include "core/io/stream.h"
#include "units/id_registry.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/artillery_battery.h"

namespace {

// Fewest bytes of one saved unit: its make-up, the replicated record's
// length and id, the extras and three timers.
constexpr uint32_t kSavedSupportUnitMinBytes = 1 + 4 + 1 + 4 + 2 + 1 + 4 * 7 + 12 + 3 * kSavedRunningTimerBytes;
// Longest replicated record a unit's state may take: the state sync's bound.
constexpr uint32_t kSavedSupportRecordLimit = 1u << 16;

enum class SavedSupportList : uint8_t { BatteriesInPlay, BatteriesWaiting, AircraftInPlay, AircraftWaiting };
constexpr SavedSupportList kSavedSupportLists[] = {SavedSupportList::BatteriesInPlay,
                                                   SavedSupportList::BatteriesWaiting,
                                                   SavedSupportList::AircraftInPlay, SavedSupportList::AircraftWaiting};

bool isWaitingList(SavedSupportList list) {
    return list == SavedSupportList::BatteriesWaiting || list == SavedSupportList::AircraftWaiting;
}

// The units of a list that can be saved, in the list's order.
std::vector<SupportUnit*> savedUnitsOf(Battle& b, SavedSupportList list) {
    std::vector<SupportUnit*> units;
    switch (list) {
        case SavedSupportList::BatteriesInPlay:
        case SavedSupportList::BatteriesWaiting:
            for (SupportUnit* u : list == SavedSupportList::BatteriesInPlay ? b.primaryBatteries : b.waitingBatteries)
                if (dynamic_cast<ArtilleryBattery*>(u)) units.push_back(u);
            break;
        case SavedSupportList::AircraftInPlay:
        case SavedSupportList::AircraftWaiting:
            for (Aircraft* a : list == SavedSupportList::AircraftInPlay ? b.primaryAircraft : b.waitingAircraft)
                if (a) units.push_back(a);
            break;
    }
    return units;
}

std::vector<PeriodicTimer*> supportRunningTimers(SupportUnit& u) { return {&u.fireTimer, &u.startTimer, &u.syncTimer}; }

void writeSavedUnit(Battle& b, Stream& s, SupportUnit& unit, bool waiting) {
    unit.writeSavedMakeUp(s);
    MemoryStream record(256);
    unit.writeStateRecord(record);
    s.writeSubStream(record);
    unit.writeSavedExtras(s);
    for (const PeriodicTimer* t : supportRunningTimers(unit)) writeRunningTimer(s, *t);
    if (!waiting) return;
    const auto mark = b.reinforcementMarks.find(&unit);
    writeU8(s, mark != b.reinforcementMarks.end() ? 1 : 0);
    writeU32(s, mark != b.reinforcementMarks.end() ? mark->second.side : 0);
    writeI32(s, mark != b.reinforcementMarks.end() ? mark->second.group : 0);
}

BattleStateResult refusal(SupportStateResult r) {
    return r == SupportStateResult::Truncated ? BattleStateResult::Truncated : BattleStateResult::BadSupport;
}

// Reads one unit into `unit` (made for loading, owned by the battle's list already).
BattleStateResult readSavedUnit(Battle& b, Stream& s, SupportUnit& unit, bool waiting) {
    using enum BattleStateResult;
    if (SupportStateResult r = unit.readSavedMakeUp(s); r != SupportStateResult::Ok) return refusal(r);
    uint32_t length = 0;
    if (!readU32(s, length)) return Truncated;
    if (length > kSavedSupportRecordLimit) return BadSupport;
    if (length > s.remaining()) return Truncated;
    MemoryStream record(length + 1);
    if (s.copyTo(record, length) != length) return Truncated;
    record.seek(0, kSeekStart);
    // The record names the unit by its support id; the unit takes it (none may
    // hold it yet: every unit of a saved battle has its own).
    uint16_t wire = 0;
    if (!readU16(record, wire)) return Truncated;
    const uint64_t id = idFromWire(wire);
    if (wire == 0 || int64_t(id) < 0 || supportRegistry.find(id) != nullptr) return BadSupport;
    unit.adoptId(id);
    if (SupportStateResult r = unit.readUnitState(record); r != SupportStateResult::Ok) return refusal(r);
    if (record.remaining() != 0) return BadSupport;
    if (SupportStateResult r = unit.readSavedExtras(s); r != SupportStateResult::Ok) return refusal(r);
    for (PeriodicTimer* t : supportRunningTimers(unit)) {
        if (s.remaining() < kSavedRunningTimerBytes) return Truncated;
        if (!readRunningTimer(s, *t)) return BadSupport;  // a rate no period can be divided by
    }
    if (!waiting) return Ok;
    uint8_t marked = 0;
    uint32_t side = 0;
    int32_t group = 0;
    if (!readU8(s, marked) || !readU32(s, side) || !readI32(s, group)) return Truncated;
    if (marked > 1 || side > 1) return BadSupport;
    if (marked) b.reinforcementMarks[&unit] = {side, group};
    return Ok;
}

}  // namespace

void writeBattleSupport(Battle& b, Stream& s) {
    writeU32(s, uint32_t(supportRegistry.peekNextId()));
    for (SavedSupportList list : kSavedSupportLists) {
        const std::vector<SupportUnit*> units = savedUnitsOf(b, list);
        writeU32(s, uint32_t(units.size()));
        for (SupportUnit* u : units) writeSavedUnit(b, s, *u, isWaitingList(list));
    }
}

BattleStateResult readBattleSupport(Battle& b, Stream& s) {
    using enum BattleStateResult;
    if (!b.primaryBatteries.empty() || !b.waitingBatteries.empty() || !b.primaryAircraft.empty() ||
        !b.waitingAircraft.empty())
        return NotEmpty;
    uint32_t nextId = 0;
    if (!readU32(s, nextId)) return Truncated;
    for (SavedSupportList list : kSavedSupportLists) {
        uint32_t count = 0;
        if (!readBoundedCount(s, kSavedSupportUnitMinBytes, count)) return BadCount;
        const bool waiting = isWaitingList(list);
        for (uint32_t i = 0; i < count; ++i) {
            // Listed before it is read, so that a refused unit is freed with the battle.
            SupportUnit* unit = nullptr;
            switch (list) {
                case SavedSupportList::BatteriesInPlay:
                case SavedSupportList::BatteriesWaiting:
                    unit = new ArtilleryBattery(SupportUnit::Loading{});
                    (waiting ? b.waitingBatteries : b.primaryBatteries).push_back(unit);
                    break;
                case SavedSupportList::AircraftInPlay:
                case SavedSupportList::AircraftWaiting: {
                    auto* aircraft = new Aircraft(SupportUnit::Loading{});
                    (waiting ? b.waitingAircraft : b.primaryAircraft).push_back(aircraft);
                    unit = aircraft;
                    break;
                }
            }
            if (BattleStateResult r = readSavedUnit(b, s, *unit, waiting); r != Ok) return r;
        }
    }
    if (nextId > 0) supportRegistry.noteLoadedId(uint64_t(nextId) - 1);
    return Ok;
}
