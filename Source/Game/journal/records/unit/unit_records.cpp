/*
 * Writes, reads and applies the journal records that change units, squads and teams. Where a
 * record has its own writeFields and readFields, both start with the base class's fields and then
 * take its values in the same order, so the two must change together. On apply a record looks its
 * unit up afresh by subjectId and does nothing if there is none; sync and queue records pass their
 * data on through unitRecordLinks. unitRecordFromPayload sends live reports through the same
 * readers that registerUnitRecords hands to the journal.
 */
#include "journal/records/unit/unit_records.h"

#include <cmath>
#include <memory>

#include "journal/battle_environment.h"
#include "journal/records/unit/team_records.h"
#include "units/formation.h"
#include "units/id_registry.h"
#include "units/tables/unit_condition.h"
#include "units/unit.h"

UnitRecordLinks unitRecordLinks;

// A record keeps the identifier and not the pointer, so it can outlive its unit.
Unit* unitOfRecord(uint16_t id) { return id ? unitRegistry.find(idFromWire(id)) : nullptr; }

void TeamEventQueue::write(Stream& s) const {
    writeValues(s, first, second, uint16_t(entries.size()));
    for (const auto& [value, time] : entries) writeValues(s, value, time);
}

bool TeamEventQueue::read(Stream& s) {
    uint16_t count = 0;
    // The count is checked before any pair is read. A pair takes 8 bytes, a float and a 32-bit
    // time, so a count of 100 needs 800 bytes left in the stream. A refusal here leaves the old
    // entries in place, though first and second may already be overwritten.
    if (!readValues(s, first, second, count) || count > kLargestQueue || uint64_t(count) * 8 > s.remaining())
        return false;
    entries.clear();
    for (uint16_t i = 0; i < count; ++i) {
        float value = 0.0f;
        uint32_t time = 0;
        // Failing here leaves the pairs read so far in entries, so a caller must not use the queue
        // after false.
        if (!readValues(s, value, time)) return false;
        entries.emplace_back(value, time);
    }
    // The interval is not in the stream. Setting it here keeps values from an earlier use of the
    // object from surviving the read.
    intervalMs = kPostInterval;
    intervalTime = 0;
    return true;
}

// ---- 1 to 6 ----

void UnitActiveRecord::writeFields(Stream& s) const {
    UnitEventRecord::writeFields(s);
    writeU8(s, active);
}

bool UnitActiveRecord::readFields(Stream& s) {
    if (!UnitEventRecord::readFields(s) || !readU8(s, active)) return false;
    // Any nonzero byte becomes 1, so a 255 in the stream is applied and written again as 1.
    active = active ? 1 : 0;
    return true;
}

void UnitActiveRecord::apply(uint32_t, uint32_t) {
    Unit* unit = unitOfRecord(subjectId);
    if (!unit) return;
    // The field is set first, so setActive runs with the new value already in place.
    unit->active = active;
    unit->setActive(active != 0);
}

void UnitTypeRecord::writeFields(Stream& s) const {
    UnitEventRecord::writeFields(s);
    writeU8(s, row);
}

// The range check comes last, once row has been read; it lets apply store the row without checking
// it again.
bool UnitTypeRecord::readFields(Stream& s) { return UnitEventRecord::readFields(s) && readU8(s, row) && row < kUnitConditionCount; }

void UnitTypeRecord::apply(uint32_t, uint32_t) {
    if (Unit* unit = unitOfRecord(subjectId)) unit->ownConditionLevel = row;
}

void UnitCommandRecord::writeFields(Stream& s) const {
    UnitEventRecord::writeFields(s);
    command.write(s);
}

bool UnitCommandRecord::readFields(Stream& s) {
    // The command's layout depends on the loaded data version, which must therefore be set before
    // the record is read.
    if (!UnitEventRecord::readFields(s)) return false;
    // A command of a kind the table does not know reads whole and becomes none.
    if (command.read(s, battleEnv().loadedDataVersion()) == OrderReadResult::Truncated) return false;
    // apply copies the command without resolving it again, so the unit gets whatever was found at
    // this point.
    command.resolveIds();
    return true;
}

void UnitCommandRecord::apply(uint32_t, uint32_t) {
    if (Unit* unit = unitOfRecord(subjectId)) unit->command = command;
}

void UnitStatusRecord::writeFields(Stream& s) const {
    UnitEventRecord::writeFields(s);
    writeU8(s, packed);
}

bool UnitStatusRecord::readFields(Stream& s) { return UnitEventRecord::readFields(s) && readU8(s, packed); }

void UnitStatusRecord::apply(uint32_t, uint32_t) {
    // The record holds the raw byte and unpacks it just here, so writing it again gives the same
    // bits.
    if (Unit* unit = unitOfRecord(subjectId)) unit->situation = UnitSituation::unpacked(packed);
}

void UnitFormationRecord::writeFields(Stream& s) const {
    UnitEventRecord::writeFields(s);
    writeU16(s, formationId);
}

bool UnitFormationRecord::readFields(Stream& s) { return UnitEventRecord::readFields(s) && readU16(s, formationId); }

void UnitFormationRecord::apply(uint32_t, uint32_t) {
    // An identifier of 0 clears the unit's formation without a lookup.
    if (Unit* unit = unitOfRecord(subjectId))
        unit->formation = formationId ? formationRegistry.find(idFromWire(formationId)) : nullptr;
}

void UnitStartDelayRecord::writeFields(Stream& s) const {
    UnitEventRecord::writeFields(s);
    writeI32(s, delayMs);
}

bool UnitStartDelayRecord::readFields(Stream& s) { return UnitEventRecord::readFields(s) && readI32(s, delayMs); }

void UnitStartDelayRecord::apply(uint32_t, uint32_t) {
    // Only the field, as the unit's own change set it: what setting it through
    // the order operation does besides (a delay of 0 clears the waypoints, a
    // squad goes back to its first state and stops its teams) happened where
    // the record was posted and comes with its own records. Done again here it
    // would take a waiting vehicle crew's route away in a replay.
    if (Unit* unit = unitOfRecord(subjectId)) unit->ownStartDelay = delayMs;
}

// ---- 8, 13 ----

void UnitSyncRecord::apply(uint32_t, uint32_t) {
    if (!unitOfRecord(subjectId)) return;
    // Type 8 goes to the squad link and anything else to the team link, so a third sync type would
    // need its own case here.
    readInto(type() == SquadStateRecord::kType ? unitRecordLinks.readSquadRecord : unitRecordLinks.readTeamRecord);
}

// ---- 9, 93 ----

void TeamParentRecord::writeFields(Stream& s) const {
    TeamEventRecord::writeFields(s);
    writeU16(s, squadId);
}

bool TeamParentRecord::readFields(Stream& s) { return TeamEventRecord::readFields(s) && readU16(s, squadId); }

// A squadId of 0, of an unregistered unit or of a unit that is no squad leaves the team without a
// parent. Only the team's pointer changes here, not anything the squad keeps about its teams.
void TeamParentRecord::apply(uint32_t, uint32_t) {
    Unit* unit = unitOfRecord(subjectId);
    Team* team = unit ? unit->asTeam() : nullptr;
    if (!team) return;
    Unit* parent = unitOfRecord(squadId);
    team->parentSquad = parent ? parent->asSquad() : nullptr;
}

void TeamEventQueueRecord::writeFields(Stream& s) const {
    TeamEventRecord::writeFields(s);
    queue.write(s);
}

bool TeamEventQueueRecord::readFields(Stream& s) { return TeamEventRecord::readFields(s) && queue.read(s); }

void TeamEventQueueRecord::apply(uint32_t, uint32_t) {
    Unit* unit = unitOfRecord(subjectId);
    Team* team = unit ? unit->asTeam() : nullptr;
    // The link gets the queue by const reference, so the record keeps its own for being written or
    // applied again.
    if (team && unitRecordLinks.setTeamEventQueue) unitRecordLinks.setTeamEventQueue(*team, queue);
}

// ---- Made from the units' reports ----

EventRecord* unitRecordFromPayload(uint8_t type, uint16_t unitId, Stream& payload) {
    MemoryStream s(64);
    // Puts the head a reader expects in front of the payload. For type 6 and unit 300 the values
    // are 6, 0, 0 and 300, six bytes in all.
    writeValues(s, type, uint8_t(0), uint16_t(0), unitId);
    payload.rewind();
    s.appendRest(payload);
    s.rewind();
    uint8_t readType = 0;
    // createRecord is given the type separately, so the type byte is taken off the stream first.
    readU8(s, readType);
    // The payload is in the newest layout, whatever was loaded last.
    BattleEnvironment& env = battleEnv();
    // Both settings are shared with the rest of the journal, so they are saved and changed just
    // for the one createRecord call.
    const uint32_t fixedBefore = journalFixedTime, versionBefore = env.loadedDataVersion();
    journalFixedTime = kNoFixedTime;
    env.setLoadedDataVersion(kNewestDataVersion);
    std::unique_ptr<EventRecord> record(EventJournal::createRecord(s, type));
    // Restored before the result is checked, so a refused payload leaves them as they were too.
    journalFixedTime = fixedBefore;
    env.setLoadedDataVersion(versionBefore);
    // Leftover bytes refuse the payload as well: a start delay takes 4 bytes, so 5 would leave one
    // over and give null. On success the caller owns the record.
    if (!record || s.remaining() != 0) return nullptr;
    return record.release();
}

void registerUnitRecords() {
    EventJournal::registerRecordType(UnitActiveRecord::kType, readRecordOf<UnitActiveRecord>);
    EventJournal::registerRecordType(UnitTypeRecord::kType, readRecordOf<UnitTypeRecord>);
    EventJournal::registerRecordType(UnitCommandRecord::kType, readRecordOf<UnitCommandRecord>);
    EventJournal::registerRecordType(UnitStatusRecord::kType, readRecordOf<UnitStatusRecord>);
    EventJournal::registerRecordType(UnitFormationRecord::kType, readRecordOf<UnitFormationRecord>);
    EventJournal::registerRecordType(UnitStartDelayRecord::kType, readRecordOf<UnitStartDelayRecord>);
    EventJournal::registerRecordType(SquadStateRecord::kType, readRecordOf<SquadStateRecord>);
    EventJournal::registerRecordType(TeamParentRecord::kType, readRecordOf<TeamParentRecord>);
    EventJournal::registerRecordType(TeamStateRecord::kType, readRecordOf<TeamStateRecord>);
    EventJournal::registerRecordType(TeamEventQueueRecord::kType, readRecordOf<TeamEventQueueRecord>);
    // Included here so that one call registers both sets.
    registerTeamRecords();
}
