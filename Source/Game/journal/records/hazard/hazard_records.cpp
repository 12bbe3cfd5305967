/*
 * Carries rubble, revealed explosives, falling debris and minefield states through the journal.
 * Rubble and debris are handed to the functions in hazardRecordLinks, and a link that is not set
 * makes the record do nothing. A revealed explosive is looked up in its registry and changed
 * directly, and a minefield state goes to the minefield code's own apply function. Debris has two
 * record types, a plain one and a packed one, that end in the same launch function; both are
 * dropped once stale, while the other records apply however late they come.
 */
#include "journal/records/hazard/hazard_records.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "units/id_registry.h"

HazardRecordLinks hazardRecordLinks;

namespace {
constexpr float kDebrisFullTurn = 2.0f * std::numbers::pi_v<float>;
constexpr uint32_t kPackedDebrisVersion = 92;
constexpr uint32_t kDebrisKindVersion = 100;

void writeHazardVec3(Stream& s, const Vec3& v) { writeValues(s, v.x, v.y, v.z); }
bool readHazardVec3(Stream& s, Vec3& v) { return readValues(s, v.x, v.y, v.z); }

// Added in 64 bits, so a late record time cannot wrap round and make fresh debris look old.
bool debrisIsStale(uint32_t time) { return uint64_t(replayClock) >= uint64_t(time) + kDebrisStaleAfterMs; }

// A heading vector as an angle in [0, 2 pi); 0 for the zero vector.
float debrisHeadingOf(float x, float y) {
    if (x == 0.0f && y == 0.0f) return 0.0f;
    float h = std::atan2(y, x);
    // atan2 gives -pi to pi, so the lower half is moved up by a turn: the vector (0, -1) gives
    // about -1.57 and becomes about 4.71.
    if (h < 0.0f) h += kDebrisFullTurn;
    // A tiny negative angle plus a full turn can round to the full turn itself in float, which
    // would fall outside the half-open range; it is the same heading as 0.
    return h >= kDebrisFullTurn ? 0.0f : h;
}
}  // namespace

// ---- 71, 72 ----

void RubbleCreatedRecord::writeFields(Stream& s) const {
    writeValues(s, settle, rubbleId, yaw);
    writeHazardVec3(s, position);
}

bool RubbleCreatedRecord::readFields(Stream& s) {
    if (!readValues(s, settle, rubbleId, yaw) || !readHazardVec3(s, position)) return false;
    // Any nonzero byte counts as true and is brought to 1, so a record written again carries 0 or
    // 1.
    settle = settle ? 1 : 0;
    // NaN or infinite values fail the read, so such a place or yaw does not reach createRubble.
    return std::isfinite(yaw) && std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

void RubbleCreatedRecord::apply(uint32_t, uint32_t) {
    if (hazardRecordLinks.createRubble) hazardRecordLinks.createRubble(rubbleId, position, yaw, settle != 0);
}

void RubbleRemovedRecord::writeFields(Stream& s) const { writeU16(s, rubbleId); }
bool RubbleRemovedRecord::readFields(Stream& s) { return readU16(s, rubbleId); }

void RubbleRemovedRecord::apply(uint32_t, uint32_t) {
    // Id 0 stands for no rubble and is skipped, as it is for the explosive's id below.
    if (rubbleId != 0 && hazardRecordLinks.removeRubble) hazardRecordLinks.removeRubble(rubbleId);
}

// ---- 74 ----

void IedRevealedRecord::writeFields(Stream& s) const { writeU16(s, iedId); }
bool IedRevealedRecord::readFields(Stream& s) { return readU16(s, iedId); }

void IedRevealedRecord::apply(uint32_t, uint32_t) {
    if (iedId == 0) return;
    // The id goes from its stored form to a registry id first; when the registry no longer has the
    // explosive, nothing happens.
    if (Ied* ied = iedRegistry.find(idFromWire(iedId))) ied->detected = 1;
}

// ---- 77 ----

void FallingDebrisRecord::writeFields(Stream& s) const {
    writeU32(s, value);
    writeHazardVec3(s, start);
    writeHazardVec3(s, velocity);
    writeHazardVec3(s, heading);
}

bool FallingDebrisRecord::readFields(Stream& s) {
    return readU32(s, value) && readHazardVec3(s, start) && readHazardVec3(s, velocity) && readHazardVec3(s, heading);
}

void FallingDebrisRecord::apply(uint32_t, uint32_t) {
    if (!hazardRecordLinks.launchDebris || debrisIsStale(time)) return;
    // This form has neither kind nor side, so the default kind is launched for both sides. The
    // heading is already a vector and goes on unchanged; value is kept for writing but plays no
    // part here.
    hazardRecordLinks.launchDebris(kDefaultDebrisKind, kDebrisBothSides, start, velocity, heading);
}

// ---- 78 ----

void MinefieldStateJournalRecord::writeFields(Stream& s) const { writeValues(s, body.known, body.state, body.id); }

bool MinefieldStateJournalRecord::readFields(Stream& s) {
    if (!readValues(s, body.known, body.state, body.id)) return false;
    // The minefield body has its own time, which the stream does not repeat, so it is filled from
    // the record.
    body.time = time;
    return true;
}

void MinefieldStateJournalRecord::apply(uint32_t, uint32_t) { applyMinefieldStateRecord(body); }

// ---- 99 ----

void FallingDebrisLaunchRecord::writeFields(Stream& s) const {
    s.writeBits(std::min<uint32_t>(side, 3), 2);
    // Values too large for their bits are capped, so they cannot spill into the neighbouring
    // fields. 2+5+7+3*6 = 32 bits fill the four bytes flushed below.
    s.writeBits(std::min<uint32_t>(kind, 31), 5);
    // Seven bits over a full turn give steps of a little under 3 degrees.
    s.writeQuantized(7, heading, 0.0f, kDebrisFullTurn);
    s.writeQuantized(6, velocity.x, -kLargestSpeed, kLargestSpeed);
    s.writeQuantized(6, velocity.y, -kLargestSpeed, kLargestSpeed);
    s.writeQuantized(6, velocity.z, -kLargestSpeed, kLargestSpeed);
    s.flushBits(4);
    writeHazardVec3(s, start);
}

bool FallingDebrisLaunchRecord::readFields(Stream& s) {
    const uint32_t version = battleEnv().loadedDataVersion();
    if (version < kPackedDebrisVersion) {
        uint8_t rawSide = 0;
        uint32_t skipped = 0;
        float hx = 0.0f, hy = 0.0f;
        // The plain form puts the start before the velocity and ends with two parts of a heading
        // vector, which are turned into the angle this record keeps. The skipped word must still
        // be read to reach the fields behind it.
        if (!readValues(s, rawSide, skipped) || !readHazardVec3(s, start) || !readHazardVec3(s, velocity) ||
            !readValues(s, hx, hy))
            return false;
        side = uint8_t(int8_t(rawSide));
        kind = kDefaultDebrisKind;
        heading = debrisHeadingOf(hx, hy);
        return true;
    }
    if (!s.loadBits(4)) return false;
    side = uint8_t(s.readBits(2));
    kind = uint8_t(s.readBits(5));
    // The five bits are read for versions 92 to 99 too, so that the heading starts at the right
    // bit, but their value is replaced by the default kind.
    if (version < kDebrisKindVersion) kind = kDefaultDebrisKind;
    heading = s.readQuantized(7, 0.0f, kDebrisFullTurn);
    velocity.x = s.readQuantized(6, -kLargestSpeed, kLargestSpeed);
    velocity.y = s.readQuantized(6, -kLargestSpeed, kLargestSpeed);
    velocity.z = s.readQuantized(6, -kLargestSpeed, kLargestSpeed);
    // The start lies behind the packed bytes as plain floats, so it is read last.
    return readHazardVec3(s, start);
}

void FallingDebrisLaunchRecord::apply(uint32_t, uint32_t) {
    if (!hazardRecordLinks.launchDebris || debrisIsStale(time)) return;
    // The launch function takes a vector, so the angle becomes a level unit vector: heading 0
    // gives (1, 0, 0).
    hazardRecordLinks.launchDebris(kind, side, start, velocity, Vec3(std::cos(heading), std::sin(heading), 0.0f));
}

void postMinefieldStateRecord(const MinefieldStateRecord& body) {
    auto* record = new MinefieldStateJournalRecord;
    // The record takes the body's time, so that on playing it the journal and the minefield agree
    // on the moment. Nothing here touches or deletes the record after it is posted.
    record->time = body.time;
    record->body = body;
    EventJournal::post(record);
}

void registerHazardRecords() {
    EventJournal::registerRecordType(RubbleCreatedRecord::kType, readRecordOf<RubbleCreatedRecord>);
    EventJournal::registerRecordType(RubbleRemovedRecord::kType, readRecordOf<RubbleRemovedRecord>);
    EventJournal::registerRecordType(IedRevealedRecord::kType, readRecordOf<IedRevealedRecord>);
    EventJournal::registerRecordType(FallingDebrisRecord::kType, readRecordOf<FallingDebrisRecord>);
    EventJournal::registerRecordType(MinefieldStateJournalRecord::kType, readRecordOf<MinefieldStateJournalRecord>);
    EventJournal::registerRecordType(FallingDebrisLaunchRecord::kType, readRecordOf<FallingDebrisLaunchRecord>);
}
