/*
 * Carries casualty markers, loaded ammunition and the sync records of support objects through the
 * journal. Reading fills a record with plain identifiers, and apply passes it on: markers and sync
 * records through the functions in supportRecordLinks, ammunition straight to
 * applyWeaponAmmunitionRecord. The links start out null, and a marker applied without its link
 * does nothing.
 */
#include "journal/records/support/support_records.h"

#include <algorithm>
#include <cstdint>

#include "units/id_registry.h"
#include "weapons/ammunition_table.h"
#include "weapons/weapon/weapon.h"

SupportRecordLinks supportRecordLinks;

namespace {
// u32 length then the bytes, bounded before anything is copied.
int16_t roundsOnTheWire(int32_t rounds) { return int16_t(std::clamp<int32_t>(rounds, INT16_MIN, INT16_MAX)); }
}  // namespace

// ---- 79 ----

void CasualtyMarkerRecord::writeFields(Stream& s) const { writeValues(s, soldierId, uint8_t(cause)); }

bool CasualtyMarkerRecord::readFields(Stream& s) {
    uint8_t raw = 0;
    if (!readValues(s, soldierId, raw)) return false;
    // The cause travels as an unsigned byte, so the cast restores the sign: 255 is -1 again.
    cause = int8_t(raw);
    return true;
}

void CasualtyMarkerRecord::apply(uint32_t, uint32_t) {
    Soldier* soldier = soldierId ? soldierRegistry.find(idFromWire(soldierId)) : nullptr;
    if (soldier && supportRecordLinks.addCasualtyMarker) supportRecordLinks.addCasualtyMarker(*soldier, cause);
}

// ---- 81, 82, 83 ----

void SupportSyncRecord::apply(uint32_t, uint32_t) {
    // The three sync classes share this method and differ by type number: 83 takes the formation
    // reader, 81 and 82 the support reader.
    readInto(type() == FormationStateRecord::kType ? supportRecordLinks.readFormationState
                                                    : supportRecordLinks.readSupportState);
}

// ---- 85 ----

void WeaponAmmunitionJournalRecord::writeFields(Stream& s) const {
    writeU16(s, body.weaponId);
    // In memory the type is a table index; the stream holds the row's persistent id, which
    // readFields turns back into an index.
    writeU16(s, uint16_t(ammunitionIdByIndex(body.type)));
    // Rounds beyond 16 bits are clamped rather than wrapped, so 40000 is written as 32767.
    writeU16(s, uint16_t(roundsOnTheWire(body.rounds)));
}

bool WeaponAmmunitionJournalRecord::readFields(Stream& s) {
    uint16_t ammunitionId = 0;
    uint16_t rounds = 0;
    if (!readValues(s, body.weaponId, ammunitionId, rounds)) return false;
    // The time is not among the fields written, so the body takes it from the record, whose time
    // must be set before this runs.
    body.time = time;
    body.type = ammunitionIndexById(ammunitionId);
    body.rounds = int16_t(rounds);
    return true;
}

void WeaponAmmunitionJournalRecord::apply(uint32_t, uint32_t) {
    if (body.weaponId != 0) applyWeaponAmmunitionRecord(body);
}

void registerSupportRecords() {
    EventJournal::registerRecordType(CasualtyMarkerRecord::kType, readRecordOf<CasualtyMarkerRecord>);
    EventJournal::registerRecordType(BatteryStateRecord::kType, readRecordOf<BatteryStateRecord>);
    EventJournal::registerRecordType(AircraftStateRecord::kType, readRecordOf<AircraftStateRecord>);
    EventJournal::registerRecordType(FormationStateRecord::kType, readRecordOf<FormationStateRecord>);
    EventJournal::registerRecordType(WeaponAmmunitionJournalRecord::kType, readRecordOf<WeaponAmmunitionJournalRecord>);
}
