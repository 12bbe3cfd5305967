/*
 * Carries a grenade's life through the journal: a make function copies what the weapons post into
 * a record, the record writes its fields, and a replay reads them back and applies them. The base
 * class's fields come first in the stream and a record's own fields follow, so each reader must
 * take them in the writer's order. Applying a throw or an end goes through the hooks in
 * grenadeReplayLinks, while a flight step goes straight to applyGrenadeImageRecord.
 */
#include "journal/records/weapon/grenade_records.h"

#include <cmath>

#include "core/io/stream.h"
#include "weapons/items/grenade.h"
#include "weapons/replay/projectile_image.h"

GrenadeReplayLinks grenadeReplayLinks;

namespace {
bool finiteGrenadePoint(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool finiteGrenadeTurn(const Quaternion& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// Position and velocity go out as x, y, z and the orientation with w first. readGrenadeMotion
// relies on this order, so the two must change together.
void writeGrenadeMotion(Stream& s, const Vec3& position, const Vec3& velocity, const Quaternion& orientation) {
    writeValues(s, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z);
    writeValues(s, orientation.w, orientation.x, orientation.y, orientation.z);
}

// A replay image must never stand on a value that is no number.
bool readGrenadeMotion(Stream& s, Vec3& position, Vec3& velocity, Quaternion& orientation) {
    // The finite tests run only after all ten values have been read. On false the output arguments
    // may already hold new values, so a record that failed to read must not be applied.
    return readValues(s, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z) &&
           readValues(s, orientation.w, orientation.x, orientation.y, orientation.z) &&
           finiteGrenadePoint(position) && finiteGrenadePoint(velocity) && finiteGrenadeTurn(orientation);
}
}  // namespace

// ---- 55 ----

void GrenadeThrowJournalRecord::writeFields(Stream& s) const {
    GrenadeEventRecord::writeFields(s);
    // The type is cut to one byte here, and readFields takes back only rows from 1 to 127 that lie
    // below kGrenadeRows.
    writeU8(s, uint8_t(grenadeType));
    writeU16(s, throwerId);
    writeGrenadeMotion(s, position, velocity, orientation);
}

bool GrenadeThrowJournalRecord::readFields(Stream& s) {
    uint8_t row = 0;
    if (!GrenadeEventRecord::readFields(s) || !readU8(s, row) || !readU16(s, throwerId)) return false;
    // The type is signed on the wire: a byte above 127 is no row either.
    if (row < 1 || row >= kGrenadeRows || row > 127) return false;
    // Stored only after the range check, so a refused row leaves the former type in place.
    grenadeType = row;
    return readGrenadeMotion(s, position, velocity, orientation);
}

GrenadeThrowRecord GrenadeThrowJournalRecord::posted() const {
    GrenadeThrowRecord r;
    r.time = time;
    r.grenadeId = subjectId;
    r.throwerId = throwerId;
    r.grenadeType = grenadeType;
    r.position = position;
    r.velocity = velocity;
    r.orientation = orientation;
    return r;
}

void GrenadeThrowJournalRecord::apply(uint32_t, uint32_t) {
    // The launch hook is null until one is installed; without it the throw is passed over and
    // makes no image.
    if (subjectId != 0 && grenadeReplayLinks.launch) grenadeReplayLinks.launch(posted());
}

// ---- 56 ----

void GrenadeFlightJournalRecord::writeFields(Stream& s) const {
    GrenadeEventRecord::writeFields(s);
    writeGrenadeMotion(s, position, velocity, orientation);
}

bool GrenadeFlightJournalRecord::readFields(Stream& s) {
    return GrenadeEventRecord::readFields(s) && readGrenadeMotion(s, position, velocity, orientation);
}

GrenadeFlightRecord GrenadeFlightJournalRecord::posted() const {
    GrenadeFlightRecord r;
    r.time = time;
    r.grenadeId = subjectId;
    r.position = position;
    r.velocity = velocity;
    r.orientation = orientation;
    return r;
}

void GrenadeFlightJournalRecord::apply(uint32_t, uint32_t) {
    if (subjectId != 0) applyGrenadeImageRecord(posted());
}

// ---- 57 ----

void GrenadeEndJournalRecord::apply(uint32_t, uint32_t) {
    if (subjectId != 0 && grenadeReplayLinks.remove) grenadeReplayLinks.remove(subjectId);
}

// The record comes from new and is not kept here, so the caller has to take it over. These
// assignments mirror posted(): a field added to the throw needs a line in both, and in writeFields
// and readFields, to survive the round trip.
GrenadeThrowJournalRecord* makeGrenadeThrowJournalRecord(const GrenadeThrowRecord& r) {
    auto* record = new GrenadeThrowJournalRecord;
    record->time = r.time;
    record->subjectId = r.grenadeId;
    record->throwerId = r.throwerId;
    record->grenadeType = r.grenadeType;
    record->position = r.position;
    record->velocity = r.velocity;
    record->orientation = r.orientation;
    return record;
}

GrenadeFlightJournalRecord* makeGrenadeFlightJournalRecord(const GrenadeFlightRecord& r) {
    auto* record = new GrenadeFlightJournalRecord;
    record->time = r.time;
    record->subjectId = r.grenadeId;
    record->position = r.position;
    record->velocity = r.velocity;
    record->orientation = r.orientation;
    return record;
}

GrenadeEndJournalRecord* makeGrenadeEndJournalRecord(const GrenadeEndRecord& r) {
    auto* record = new GrenadeEndJournalRecord;
    record->time = r.time;
    record->subjectId = r.grenadeId;
    return record;
}

void registerGrenadeRecords() {
    // Each reader is registered under the kType of its own class, the number type() also returns,
    // so the stored type leads back to the class that wrote the record.
    EventJournal::registerRecordType(GrenadeThrowJournalRecord::kType, readRecordOf<GrenadeThrowJournalRecord>);
    EventJournal::registerRecordType(GrenadeFlightJournalRecord::kType, readRecordOf<GrenadeFlightJournalRecord>);
    EventJournal::registerRecordType(GrenadeEndJournalRecord::kType, readRecordOf<GrenadeEndJournalRecord>);
}
