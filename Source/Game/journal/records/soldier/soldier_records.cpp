/*
 * Serialises the soldier records and replays them on a soldier. Reading and writing both begin
 * with the fields of SoldierEventRecord, so subjectId is known before a record's own fields are
 * read; the order of fields must match in both directions. Writing uses one layout, while reading
 * branches on the loaded data version where older files differ. Applying finds the soldier through
 * soldierRecordLinks, resolves any other object by id at that moment and calls one setter; a
 * record whose soldier is not found is skipped. Packed positions and animation requests are
 * measured from the current map's ground, so reading them needs the same map as writing.
 */
#include "journal/records/soldier/soldier_records.h"

#include <algorithm>
#include <cmath>

#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "units/id_registry.h"
#include "units/unit.h"

SoldierRecordLinks soldierRecordLinks;
// While this is null, objective records still read and write but change nothing.
ObjectiveRecordTarget* objectiveRecordTarget = nullptr;

namespace {

// The ground the packed target heights of animation requests are measured from.
const GroundHeightField* journalGround() { return currentMap ? &currentMap->ground() : nullptr; }
// Versions at which the soldier records' layouts changed.
constexpr uint32_t kSoldierPackedVersion = 9;
// From this version x and y span up to 8001 instead of 4000.
constexpr uint32_t kSoldierWideMapVersion = 131;
// From this version the height above ground spans up to 60 instead of 30.
constexpr uint32_t kSoldierTallVersion = 137;
// Before this version the activity took 16 bits.
constexpr uint32_t kSoldierByteActivityVersion = 92;
// Before this version a wound record carried the level alone.
constexpr uint32_t kSoldierWoundTimeVersion = 5;
constexpr float kSoldierTwoPi = 6.28318531f;
// Just under 256, so a heading below a full turn scales to less than 256 and truncates to 0 to
// 255. Encoding and decoding must share this value.
constexpr float kSoldierHeadingSteps = 255.9f;

// Null for id 0, for links not installed and for a soldier the finder does not know; the callers
// treat all three alike.
SoldierRecordSubject* soldierSubject(uint16_t id) {
    return id && soldierRecordLinks.find ? soldierRecordLinks.find(id) : nullptr;
}

// Without a map the ground counts as 0, so packed heights are then absolute.
float soldierTerrainHeight(float x, float y) { return currentMap ? currentMap->heightAt(x, y) : 0.0f; }

// Id 0 means no object and gives null without a look-up.
template <class T>
T* soldierRegistryObject(IdRegistry<T>& registry, uint16_t id) {
    return id ? registry.find(idFromWire(id)) : nullptr;
}

// Guards the layouts that store raw floats, where a damaged file could bring in NaN or infinity.
bool finiteSoldierPoint(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// ---- 14 ----

void SoldierPositionRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    // Negative coordinates are pulled to the map's edge first, so the terrain is sampled at the
    // same point that is stored: x = -5 is written as 0.
    const float x = std::max(position.x, 0.0f), y = std::max(position.y, 0.0f);
    // 18 bits over 8002 units give steps of about 0.03.
    s.writeQuantized(18, x, -1.0f, 8001.0f);
    s.writeQuantized(18, y, -1.0f, 8001.0f);
    // The height is stored relative to the ground: z = 52.3 over terrain at 50 is written as 2.3.
    // Anything deeper than 1 below the ground is stored as -1. 12 bits over 61 units give steps of
    // about 0.015.
    s.writeQuantized(12, std::max(position.z - soldierTerrainHeight(x, y), -1.0f), -1.0f, 60.0f);
    // 18 + 18 + 12 bits fill exactly 6 bytes, the amount the reader loads.
    s.flushBits(6);
}

bool SoldierPositionRecord::readFields(Stream& s) {
    if (!SoldierEventRecord::readFields(s)) return false;
    const uint32_t version = battleEnv().loadedDataVersion();
    if (version < kSoldierPackedVersion) return readValue(s, position) && finiteSoldierPoint(position);
    // The ranges must be those the file was written with, or the same bits decode to another
    // place. Version 100 uses 4000 and 30, version 133 uses 8001 and 30, and version 137 uses 8001
    // and 60.
    const float mapMax = version >= kSoldierWideMapVersion ? 8001.0f : 4000.0f;
    const float heightMax = version >= kSoldierTallVersion ? 60.0f : 30.0f;
    if (!s.loadBits(6)) return false;
    position.x = s.readQuantized(18, -1.0f, mapMax);
    position.y = s.readQuantized(18, -1.0f, mapMax);
    // Must follow x and y, both for the order of the bits and because the terrain is sampled at
    // the decoded point, which keeps the soldier on the ground where he is actually put.
    position.z = soldierTerrainHeight(position.x, position.y) + s.readQuantized(12, -1.0f, heightMax);
    return true;
}

// The only record here that uses the time it is applied with: the motion sample needs it.
void SoldierPositionRecord::apply(uint32_t time, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->takeMotionSample(time, position);
}

// ---- 15 ----

uint8_t soldierHeadingByte(float radians) {
    if (!std::isfinite(radians)) return 0;
    float h = std::fmod(radians, kSoldierTwoPi);
    if (h < 0.0f) h += kSoldierTwoPi;
    // A tiny negative angle such as -1e-9 plus a full turn rounds to the full turn itself in
    // float; it belongs at 0, not at the top step.
    if (h >= kSoldierTwoPi) h = 0.0f;
    // Truncates rather than rounds: a quarter turn (1.5708) gives 0.25 * 255.9 = 63.97, so 63.
    return uint8_t(std::min(h / kSoldierTwoPi * kSoldierHeadingSteps, 255.0f));
}

// Gives the lower edge of the step: 63 returns about 1.547, not 1.5708, so a decoded heading can
// lie up to about 1.4 degrees below the recorded one.
float soldierHeadingFromByte(uint8_t b) {
    const float half = float(b) / kSoldierHeadingSteps;
    return (half + half) * 3.14159265f;
}

void SoldierHeadingRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeU8(s, soldierHeadingByte(heading));
}

bool SoldierHeadingRecord::readFields(Stream& s) {
    if (!SoldierEventRecord::readFields(s)) return false;
    // The oldest files hold the heading as a raw float, which is refused when not finite.
    if (battleEnv().loadedDataVersion() < kSoldierPackedVersion) return readF32(s, heading) && std::isfinite(heading);
    uint8_t b = 0;
    if (!readU8(s, b)) return false;
    heading = soldierHeadingFromByte(b);
    return true;
}

void SoldierHeadingRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->setHeading(heading);
}

// ---- 16 ----

void SoldierAnimationRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeU8(s, posture);
    // Target heights in the request are packed against this ground; readFields passes the same
    // source to unpack them.
    request.write(s, journalGround());
}

bool SoldierAnimationRecord::readFields(Stream& s) {
    // Any result other than Ok fails the whole record.
    return SoldierEventRecord::readFields(s) && readU8(s, posture) &&
           request.read(s, battleEnv().loadedDataVersion(), journalGround()) == AnimationReadResult::Ok;
}

void SoldierAnimationRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->applyAnimation(posture, request);
}

// ---- 17 ----

void SoldierPoseRecord::writeFields(Stream& s) const {
    // Unlike the position and heading records, a pose keeps full floats, and both directions use
    // this one layout for every version.
    SoldierEventRecord::writeFields(s);
    writeValues(s, heading, position);
    motion.write(s);
}

bool SoldierPoseRecord::readFields(Stream& s) {
    // Heading and position are checked before the motion state is read, so a damaged pose is
    // refused early.
    return SoldierEventRecord::readFields(s) && readValues(s, heading, position) && std::isfinite(heading) &&
           finiteSoldierPoint(position) && motion.read(s);
}

void SoldierPoseRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->setPose(heading, position, motion);
}

// ---- 18, 19, 25 ----

void SoldierGroundTiltRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeValues(s, start, durationMs);
}

bool SoldierGroundTiltRecord::readFields(Stream& s) {
    return SoldierEventRecord::readFields(s) && readValues(s, start, durationMs);
}

void SoldierGroundTiltRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->groundTilt(start != 0, durationMs);
}

// Has no fields of its own; the soldier's identifier is all it needs.
void SoldierDeactivatedRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->deactivate();
}

void SoldierCarrierRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeU16(s, vehicleId);
}

bool SoldierCarrierRecord::readFields(Stream& s) { return SoldierEventRecord::readFields(s) && readU16(s, vehicleId); }

void SoldierCarrierRecord::apply(uint32_t, uint32_t) {
    // Vehicle id 0, or a vehicle no longer registered, passes null and leaves the soldier without
    // a carrier.
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId))
        soldier->setCarrier(soldierRegistryObject(vehicleRegistry, vehicleId));
}

// ---- 28 ----

void SoldierStateRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    // The record is const while being written, but rewinding its stream changes it, hence the
    // cast.
    MemoryStream& own = const_cast<MemoryStream&>(state);
    s.writeSubStream(own);
    own.rewind();
}

bool SoldierStateRecord::readFields(Stream& s) {
    if (!SoldierEventRecord::readFields(s)) return false;
    uint32_t length = 0;
    // Remembers where the length prefix starts, so it can be checked and then read again by
    // readSubStream.
    const uint32_t at = s.seek(0, kSeekCurrent);
    // Refuses a length above 65536 or beyond what is left in the stream before any content is
    // copied; a damaged length thus cannot cause a huge read.
    if (!readU32(s, length) || length > kLargestState || length > s.remaining()) return false;
    // Steps back over the prefix, since readSubStream expects to read it itself.
    s.seek(int32_t(at), kSeekStart);
    // Drops earlier content, so that the record holds only the state just read.
    state.clear();
    if (!state.readSubStream(s, false)) return false;
    state.rewind();
    return true;
}

void SoldierStateRecord::apply(uint32_t, uint32_t) {
    if (!soldierRecordLinks.readStateById) return;
    // Seek, never rewind: rewinding cuts the stream at the read position, so a
    // reader that stops early (a soldier this copy does not hold) would leave
    // the record short when the journal is written again.
    state.seek(0, kSeekStart);
    // The state names its own soldier, so subjectId is not used. The result is ignored: whether or
    // not the read succeeds, the position goes back to the start for the next use.
    soldierRecordLinks.readStateById(state);
    state.seek(0, kSeekStart);
}

// ---- 20, 21 ----

void SoldierWeaponRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeU16(s, weaponId);
}

bool SoldierWeaponRecord::readFields(Stream& s) { return SoldierEventRecord::readFields(s) && readU16(s, weaponId); }

void SoldierWeaponRecord::apply(uint32_t, uint32_t) {
    // An id that resolves to nothing still reaches the soldier as null, which empties his first
    // slot.
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId))
        soldier->replaceFirstWeapon(soldierRegistryObject(weaponRegistry, weaponId));
}

void SoldierGrenadeRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeU16(s, itemId);
}

bool SoldierGrenadeRecord::readFields(Stream& s) { return SoldierEventRecord::readFields(s) && readU16(s, itemId); }

// Item id 0 or an unregistered grenade clears the held item.
void SoldierGrenadeRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId))
        soldier->setGrenadeItem(soldierRegistryObject(grenadeRegistry, itemId));
}

// ---- 22, 23, 24 ----

void SoldierActivityRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeU8(s, state);
}

bool SoldierActivityRecord::readFields(Stream& s) {
    if (!SoldierEventRecord::readFields(s)) return false;
    if (battleEnv().loadedDataVersion() >= kSoldierByteActivityVersion) return readU8(s, state);
    uint16_t wide = 0;
    // A wide value that does not fit a byte fails the record instead of being cut down: 0x0103 is
    // refused, not read as 3.
    if (!readU16(s, wide) || wide > 0xFF) return false;
    state = uint8_t(wide);
    return true;
}

void SoldierActivityRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->setActivityState(state);
}

void SoldierPostureRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeU8(s, posture);
}

bool SoldierPostureRecord::readFields(Stream& s) { return SoldierEventRecord::readFields(s) && readU8(s, posture); }

void SoldierPostureRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->setPosture(posture);
}

void SoldierWoundRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeValues(s, level, outOfActionMs);
}

bool SoldierWoundRecord::readFields(Stream& s) {
    if (!SoldierEventRecord::readFields(s) || !readU8(s, level)) return false;
    if (battleEnv().loadedDataVersion() >= kSoldierWoundTimeVersion) return readU32(s, outOfActionMs);
    // Old files lack the time, so the soldier's present value is taken while reading, not when the
    // record is applied. This needs subjectId, which the base fields above have supplied; an
    // unknown soldier gives 0.
    const SoldierRecordSubject* soldier = soldierSubject(subjectId);
    outOfActionMs = soldier ? soldier->outOfActionMs() : 0;
    return true;
}

void SoldierWoundRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->setWound(level, outOfActionMs);
}

// ---- 26, 27 ----

void SoldierTeamRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeU16(s, teamId);
}

bool SoldierTeamRecord::readFields(Stream& s) { return SoldierEventRecord::readFields(s) && readU16(s, teamId); }

void SoldierTeamRecord::apply(uint32_t, uint32_t) {
    SoldierRecordSubject* soldier = soldierSubject(subjectId);
    if (!soldier) return;
    // Teams are looked up among all units and narrowed with asTeam; id 0 or a missing unit leaves
    // the soldier with no team.
    Unit* unit = soldierRegistryObject(unitRegistry, teamId);
    soldier->setTeam(unit ? unit->asTeam() : nullptr);
}

void ObjectiveStateRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    // Flag, state and index share one byte (1 + 2 + 5 bits) and must be read back in this order.
    s.writeBits(flag ? 1 : 0, 1);
    s.writeBits(state, 2);
    s.writeBits(index, 5);
    s.flushBits(1);
}

bool ObjectiveStateRecord::readFields(Stream& s) {
    if (!SoldierEventRecord::readFields(s) || !s.loadBits(1)) return false;
    flag = uint8_t(s.readBits(1));
    state = uint8_t(s.readBits(2));
    index = uint8_t(s.readBits(5));
    return true;
}

void ObjectiveStateRecord::apply(uint32_t, uint32_t) {
    SoldierRecordSubject* soldier = soldierSubject(subjectId);
    // Five bits can hold an index up to 31, but a side has 15 objectives, so 15 and above are
    // ignored here, as is a soldier whose side is neither 0 nor 1.
    if (!soldier || !objectiveRecordTarget || index >= kObjectivesPerSide || soldier->side() > 1) return;
    // Only a record with flag 0 from the local player's own side is announced.
    const bool announce = !flag && soldier->side() == battleEnv().localSide();
    // The target receives the flag inverted: a recorded 0 arrives as 1, and any other value as 0.
    objectiveRecordTarget->setObjectiveState(soldier->side(), index, state, uint8_t(flag ? 0 : 1), subjectId,
                                             announce);
}

// ---- 84, 86, 90 ----

void SoldierAmmunitionRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    tally.write(s);
}

bool SoldierAmmunitionRecord::readFields(Stream& s) { return SoldierEventRecord::readFields(s) && tally.read(s); }

void SoldierAmmunitionRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->setAmmunition(tally);
}

// 120500 becomes 120499, while 120000 stays in its minute. Time 0 also stays, where subtracting
// would wrap around to the largest value.
uint32_t soldierWeaponsRecordTime(uint32_t now) { return now % 60000 == 0 ? now : now - 1; }
// 120500 becomes 120501 and 120000 stays as it is.
uint32_t soldierLateRecordTime(uint32_t now) { return now % 60000 == 0 ? now : now + 1; }

void SoldierWeaponsRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    // The ids travel in slot order, and 0 marks an empty slot.
    writeValues(s, weaponIds[0], weaponIds[1], weaponIds[2]);
}

bool SoldierWeaponsRecord::readFields(Stream& s) {
    return SoldierEventRecord::readFields(s) && readValues(s, weaponIds[0], weaponIds[1], weaponIds[2]);
}

void SoldierWeaponsRecord::apply(uint32_t, uint32_t) {
    SoldierRecordSubject* soldier = soldierSubject(subjectId);
    if (!soldier) return;
    Item* weapons[3];
    // All three slots are resolved before the soldier is changed. An id without a registered
    // weapon becomes null, so that slot is emptied rather than left as it was.
    for (int i = 0; i < 3; ++i) weapons[i] = soldierRegistryObject(weaponRegistry, weaponIds[i]);
    soldier->setWeapons(weapons);
}

void SoldierExertionRecord::writeFields(Stream& s) const {
    SoldierEventRecord::writeFields(s);
    writeU32(s, exertion);
}

bool SoldierExertionRecord::readFields(Stream& s) { return SoldierEventRecord::readFields(s) && readU32(s, exertion); }

void SoldierExertionRecord::apply(uint32_t, uint32_t) {
    if (SoldierRecordSubject* soldier = soldierSubject(subjectId)) soldier->setExertion(exertion);
}

// Ties each type number to the function that reads its record. The types derived from PooledRecord
// come first and also pass their size; a type that becomes pooled or stops being so must change
// its form here too.
void registerSoldierRecords() {
    EventJournal::registerRecordType(SoldierPositionRecord::kType, readRecordOf<SoldierPositionRecord>,
                                     sizeof(SoldierPositionRecord));
    EventJournal::registerRecordType(SoldierHeadingRecord::kType, readRecordOf<SoldierHeadingRecord>,
                                     sizeof(SoldierHeadingRecord));
    EventJournal::registerRecordType(SoldierAnimationRecord::kType, readRecordOf<SoldierAnimationRecord>,
                                     sizeof(SoldierAnimationRecord));
    EventJournal::registerRecordType(SoldierActivityRecord::kType, readRecordOf<SoldierActivityRecord>,
                                     sizeof(SoldierActivityRecord));
    EventJournal::registerRecordType(SoldierPostureRecord::kType, readRecordOf<SoldierPostureRecord>,
                                     sizeof(SoldierPostureRecord));
    EventJournal::registerRecordType(SoldierPoseRecord::kType, readRecordOf<SoldierPoseRecord>);
    EventJournal::registerRecordType(SoldierGroundTiltRecord::kType, readRecordOf<SoldierGroundTiltRecord>);
    EventJournal::registerRecordType(SoldierDeactivatedRecord::kType, readRecordOf<SoldierDeactivatedRecord>);
    EventJournal::registerRecordType(SoldierCarrierRecord::kType, readRecordOf<SoldierCarrierRecord>);
    EventJournal::registerRecordType(SoldierStateRecord::kType, readRecordOf<SoldierStateRecord>);
    EventJournal::registerRecordType(SoldierWeaponRecord::kType, readRecordOf<SoldierWeaponRecord>);
    EventJournal::registerRecordType(SoldierGrenadeRecord::kType, readRecordOf<SoldierGrenadeRecord>);
    EventJournal::registerRecordType(SoldierWoundRecord::kType, readRecordOf<SoldierWoundRecord>);
    EventJournal::registerRecordType(SoldierTeamRecord::kType, readRecordOf<SoldierTeamRecord>);
    EventJournal::registerRecordType(ObjectiveStateRecord::kType, readRecordOf<ObjectiveStateRecord>);
    EventJournal::registerRecordType(SoldierAmmunitionRecord::kType, readRecordOf<SoldierAmmunitionRecord>);
    EventJournal::registerRecordType(SoldierWeaponsRecord::kType, readRecordOf<SoldierWeaponsRecord>);
    EventJournal::registerRecordType(SoldierExertionRecord::kType, readRecordOf<SoldierExertionRecord>);
}
