/*
 * Tallies losses one at a time through the add functions, merges whole tallies with add, and
 * carries the result through a stream with write and read. The two directions must keep the same
 * field order and widths, because the stream holds no tags to tell one field from another.
 * Counters are held in 32 bits but travel in 16, so a count above 65535 comes back as 65535.
 */
#include "battle/end/battle_statistics.h"

#include <algorithm>

#include "core/io/stream.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"

bool isRoutedOrSurrendered(const Soldier& soldier) { return soldier.fallenFlag != 0; }

void BattleStatistics::addSoldier(const Soldier& soldier) {
    // The order of the tests decides who counts where: a grave wound is a hit even when the
    // soldier's flag is set, while a serious wound with the flag set counts as broken. One soldier
    // therefore never adds to both counters.
    if (soldier.woundLevel == kWoundGrave)
        ++soldiersHit;
    else if (isRoutedOrSurrendered(soldier))
        ++soldiersBroken;
    else if (soldier.woundLevel == kWoundSerious)
        ++soldiersHit;
}

void BattleStatistics::addVehicle(const Vehicle& vehicle) {
    // The null test has to come first, since the row tests read through the type.
    if (!vehicle.type || vehicle.type->row == kAmmoDumpRow || vehicle.type->row == 0) return;
    ++vehicles[int32_t(vehicle.type->identifier)];
}

void BattleStatistics::addWeapon(int32_t kind, int32_t type) { ++weapons[{kind, type}]; }

void BattleStatistics::addAircraft(int32_t type) { ++aircraft[type]; }

void BattleStatistics::add(const BattleStatistics& other) {
    soldiersHit += other.soldiersHit;
    soldiersBroken += other.soldiersBroken;
    for (const auto& [key, count] : other.vehicles) vehicles[key] += count;
    for (const auto& [key, count] : other.weapons) weapons[key] += count;
    for (const auto& [key, count] : other.aircraft) aircraft[key] += count;
}

namespace {

// Clamping in 64 bits takes both the unsigned counters and the signed map counts without wrapping:
// 70000 becomes 65535 and -1 becomes 0.
uint16_t statisticsField16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }

void writeStatisticsCounts(Stream& s, const std::map<int32_t, int32_t>& m) {
    const size_t n = std::min<size_t>(m.size(), 65535);
    writeU16(s, uint16_t(n));
    size_t written = 0;
    for (const auto& [key, count] : m) {
        // Compares before it increments, so exactly n entries follow the count already written.
        if (written++ == n) break;
        writeU16(s, uint16_t(key));
        writeU16(s, statisticsField16(count));
    }
}

bool readStatisticsCounts(Stream& s, std::map<int32_t, int32_t>& m) {
    uint16_t n = 0;
    if (!readU16(s, n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t key = 0, count = 0;
        if (!readU16(s, key) || !readU16(s, count)) return false;
        // A key repeated in the stream keeps its first count, because insert does not overwrite.
        m.insert({int32_t(key), int32_t(count)});
    }
    return true;
}

}  // namespace

void BattleStatistics::write(Stream& s) const {
    writeU16(s, statisticsField16(soldiersHit));
    writeU16(s, statisticsField16(soldiersBroken));
    writeStatisticsCounts(s, vehicles);
    const size_t n = std::min<size_t>(weapons.size(), 65535);
    writeU16(s, uint16_t(n));
    size_t written = 0;
    for (const auto& [key, count] : weapons) {
        if (written++ == n) break;
        writeU8(s, uint8_t(key.first));
        writeU16(s, uint16_t(key.second));
        writeU16(s, statisticsField16(count));
    }
    writeStatisticsCounts(s, aircraft);
}

bool BattleStatistics::read(Stream& s, uint32_t version) {
    // Every entry is read into a fresh record (no count allocates ahead of its
    // bytes), so a block cut short leaves nothing half read.
    BattleStatistics r;
    uint16_t hit = 0, broken = 0;
    bool ok = readU16(s, hit) && readU16(s, broken) && readStatisticsCounts(s, r.vehicles);
    uint16_t n = 0;
    ok = ok && readU16(s, n);
    for (uint32_t i = 0; ok && i < n; ++i) {
        uint8_t kind = 0;
        uint16_t type = 0, count = 0;
        ok = readU8(s, kind) && readU16(s, type) && readU16(s, count);
        if (ok) r.weapons.insert({{int32_t(kind), int32_t(type)}, int32_t(count)});
    }
    // An older block ends after the weapons, so no more bytes are taken and the aircraft map stays
    // empty.
    if (ok && version >= kAircraftSectionVersion) ok = readStatisticsCounts(s, r.aircraft);
    // A failed read also discards what the object held before the call.
    if (!ok) {
        *this = BattleStatistics();
        return false;
    }
    r.soldiersHit = hit;
    r.soldiersBroken = broken;
    *this = std::move(r);
    return true;
}
