#include "journal/records/support/support_records.h"

#include <algorithm>
#include <cstdint>

#include "units/id_registry.h"
#include "weapons/ammunition_table.h"
#include "weapons/weapon/weapon.h"

SupportRecordLinks supportRecordLinks;

namespace {
// u32 length then the bytes, bounded before anything is copied.
bool readSupportSubStream(Stream& s, MemoryStream& into, uint32_t largest) {
    const uint32_t at = s.seek(0, kSeekCurrent);
    uint32_t length = 0;
    if (!readU32(s, length) || length > largest || length > s.remaining()) return false;
    s.seek(int32_t(at), kSeekStart);
    into.clear();
    if (!into.readSubStream(s, false)) return false;
    into.rewind();
    return true;
}

int16_t roundsOnTheWire(int32_t rounds) { return int16_t(std::clamp<int32_t>(rounds, INT16_MIN, INT16_MAX)); }
}  // namespace

// ---- 79 ----

void CasualtyMarkerRecord::writeFields(Stream& s) const { writeValues(s, soldierId, uint8_t(cause)); }

bool CasualtyMarkerRecord::readFields(Stream& s) {
    uint8_t raw = 0;
    if (!readValues(s, soldierId, raw)) return false;
    cause = int8_t(raw);
    return true;
}

void CasualtyMarkerRecord::apply(uint32_t, uint32_t) {
    Soldier* soldier = soldierId ? soldierRegistry.find(idFromWire(soldierId)) : nullptr;
    if (soldier && supportRecordLinks.addCasualtyMarker) supportRecordLinks.addCasualtyMarker(*soldier, cause);
}

// ---- 81, 82, 83 ----

void SupportSyncRecord::writeFields(Stream& s) const {
    IdentifiedEventRecord::writeFields(s);
    MemoryStream& own = const_cast<MemoryStream&>(record);
    s.writeSubStream(own);
    own.rewind();
}

bool SupportSyncRecord::readFields(Stream& s) {
    return IdentifiedEventRecord::readFields(s) && readSupportSubStream(s, record, kLargestRecord);
}

void SupportSyncRecord::apply(uint32_t, uint32_t) {
    bool (*reader)(Stream&) =
        type() == FormationStateRecord::kType ? supportRecordLinks.readFormationState : supportRecordLinks.readSupportState;
    if (!reader) return;
    record.rewind();
    reader(record);
    record.rewind();
}

// ---- 85 ----

void WeaponAmmunitionJournalRecord::writeFields(Stream& s) const {
    writeU16(s, body.weaponId);
    writeU16(s, uint16_t(ammunitionIdByIndex(body.type)));
    writeU16(s, uint16_t(roundsOnTheWire(body.rounds)));
}

bool WeaponAmmunitionJournalRecord::readFields(Stream& s) {
    uint16_t ammunitionId = 0;
    uint16_t rounds = 0;
    if (!readValues(s, body.weaponId, ammunitionId, rounds)) return false;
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
