/*
 * Turns the field works' reports on flavor objects and trenches into journal records and applies
 * those records again. Each post function copies the report's body into a new record stamped with
 * the report's time and hands it to the journal. Applying a record looks the object up afresh by
 * the point in its body, through objectRecordLinks, and passes the change on. Fields must be read
 * in the order they were written.
 */
#include "journal/records/map/object_records.h"

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "structures/fieldworks/trench.h"
#include "structures/flavor_object.h"

ObjectRecordLinks objectRecordLinks;

namespace {
void writeObjectPoint(Stream& s, const Vec3& v) { writeValues(s, v.x, v.y, v.z); }
bool readObjectPoint(Stream& s, Vec3& v) { return readValues(s, v.x, v.y, v.z); }

FlavorObject* recordFlavorObject(const Vec3& at) {
    return objectRecordLinks.flavorObjectAt ? objectRecordLinks.flavorObjectAt(at) : nullptr;
}
}  // namespace

void FlavorObjectPoseRecord::writeFields(Stream& s) const {
    writeObjectPoint(s, body.position);
    writeValues(s, body.orientation.w, body.orientation.x, body.orientation.y, body.orientation.z);
}

bool FlavorObjectPoseRecord::readFields(Stream& s) {
    // The time is not among the written fields, so the record's own time must be set before this
    // runs.
    body.time = time;
    return readObjectPoint(s, body.position) &&
           readValues(s, body.orientation.w, body.orientation.x, body.orientation.y, body.orientation.z);
}

void FlavorObjectPoseRecord::apply(uint32_t, uint32_t) {
    if (FlavorObject* object = recordFlavorObject(body.position)) object->applyPose(body);
}

void TrenchRevealRecord::writeFields(Stream& s) const {
    writeObjectPoint(s, body.position);
    writeI32(s, body.spottedTime);
}

bool TrenchRevealRecord::readFields(Stream& s) {
    body.time = time;
    return readObjectPoint(s, body.position) && readI32(s, body.spottedTime);
}

void TrenchRevealRecord::apply(uint32_t, uint32_t) {
    Trench* trench = objectRecordLinks.trenchAt ? objectRecordLinks.trenchAt(body.position) : nullptr;
    if (trench) trench->applySpotted(body.spottedTime);
}

void FlavorObjectRevealRecord::writeFields(Stream& s) const {
    writeObjectPoint(s, body.position);
    writeI32(s, body.revealedAt);
    writeU16(s, twin);
}

bool FlavorObjectRevealRecord::readFields(Stream& s) {
    body.time = time;
    if (!readObjectPoint(s, body.position) || !readI32(s, body.revealedAt)) return false;
    // Data before version 166 ends after the reveal time: at 165 the twin stays kNoTwinIndex, at
    // 166 two more bytes are read.
    twin = kNoTwinIndex;
    return battleEnv().loadedDataVersion() < kFlavorRevealTwinVersion || readU16(s, twin);
}

void FlavorObjectRevealRecord::apply(uint32_t, uint32_t) {
    // Once the twin lookup is installed its answer is final: a null from it is not retried by
    // point alone.
    FlavorObject* object = objectRecordLinks.revealedFlavorObjectAt
                               ? objectRecordLinks.revealedFlavorObjectAt(body.position, body.revealedAt, twin)
                               : recordFlavorObject(body.position);
    if (object) object->applyRevealed(body);
}

namespace {
template <class Record, class Body>
void postObjectRecord(const Body& body) {
    // The record is filled completely before it is posted and not touched afterwards.
    auto* record = new Record;
    record->time = body.time;
    record->body = body;
    EventJournal::post(record);
}
}  // namespace

void postFlavorPoseRecord(const FlavorPoseRecord& body) { postObjectRecord<FlavorObjectPoseRecord>(body); }
void postTrenchSpottedRecord(const TrenchSpottedRecord& body) { postObjectRecord<TrenchRevealRecord>(body); }
// Does not use postObjectRecord because the twin has to be worked out as well. It is found at
// posting time, from the poster's own lists; without the link it stays kNoTwinIndex.
void postFlavorRevealedRecord(const FlavorRevealedRecord& body, const FlavorObject* revealed) {
    auto* record = new FlavorObjectRevealRecord;
    record->time = body.time;
    record->body = body;
    if (objectRecordLinks.flavorTwinIndexOf)
        record->twin = objectRecordLinks.flavorTwinIndexOf(revealed, body.position, body.revealedAt);
    EventJournal::post(record);
}

void registerObjectRecords() {
    EventJournal::registerRecordType(FlavorObjectPoseRecord::kType, readRecordOf<FlavorObjectPoseRecord>);
    EventJournal::registerRecordType(TrenchRevealRecord::kType, readRecordOf<TrenchRevealRecord>);
    EventJournal::registerRecordType(FlavorObjectRevealRecord::kType, readRecordOf<FlavorObjectRevealRecord>);
}
