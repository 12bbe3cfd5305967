/*
 * Carries changes to a crew-served weapon's world object through the journal. Readers refuse short
 * input, and those for angles, positions and orientations also refuse values that are not finite;
 * the recoil record leaves its limits to apply. On apply, deployedWeaponOf turns the record's
 * identifier into a DeployedWeaponRecordSubject, and the record calls the matching setter on it.
 * Traverse and elevation share one implementation and are told apart by type().
 */
#include "journal/records/weapon/deployed_weapon_records.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"

DeployedWeaponRecordLinks deployedWeaponRecordLinks;

namespace {
constexpr uint32_t kLastRecoilSpring = 3;
constexpr uint8_t kLargestWorldState = 127;

// Gives null for identifier 0 and while no find link is installed, so callers need only the one
// null check.
DeployedWeaponRecordSubject* deployedWeaponOf(uint16_t id) {
    return id != 0 && deployedWeaponRecordLinks.find ? deployedWeaponRecordLinks.find(id) : nullptr;
}

// One NaN or infinity among the values makes the whole set fail.
bool finiteWeaponValues(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}
}  // namespace

// ---- 58 ----

void DeployedWeaponStateRecord::writeFields(Stream& s) const {
    WeaponEventRecord::writeFields(s);
    // Clamped because 7 bits hold at most 127: a state of 200 is stored as 127, where its low 7
    // bits alone would give 72.
    s.writeBits(std::min(worldState, kLargestWorldState), 7);
    s.writeBits(inBattle ? 1 : 0, 1);
    // The 7 and 1 bits fill exactly one byte, matching the loadBits(1) in readFields.
    s.flushBits(1);
}

bool DeployedWeaponStateRecord::readFields(Stream& s) {
    if (!WeaponEventRecord::readFields(s) || !s.loadBits(1)) return false;
    // Bits come back in the order they were written, state first; swapping the two reads would mix
    // up both values.
    worldState = uint8_t(s.readBits(7));
    inBattle = s.readBits(1) != 0;
    return true;
}

void DeployedWeaponStateRecord::apply(uint32_t, uint32_t) {
    DeployedWeaponRecordSubject* w = deployedWeaponOf(subjectId);
    if (!w) return;
    // Placed first, so setWorldState acts on an object that has already entered or left the
    // battle.
    w->placeInBattle(inBattle);
    w->setWorldState(worldState);
}

// ---- 59, 60 ----

void DeployedWeaponAngleRecord::writeFields(Stream& s) const {
    WeaponEventRecord::writeFields(s);
    writeF32(s, angle);
}

bool DeployedWeaponAngleRecord::readFields(Stream& s) {
    // Only finiteness is checked; the angle is neither wrapped nor limited before it reaches the
    // setter.
    return WeaponEventRecord::readFields(s) && readF32(s, angle) && std::isfinite(angle);
}

void DeployedWeaponAngleRecord::apply(uint32_t, uint32_t) {
    DeployedWeaponRecordSubject* w = deployedWeaponOf(subjectId);
    if (!w) return;
    // Any subclass that is not the traverse record sets the elevation, so a further angle type
    // would need its own branch.
    if (type() == DeployedWeaponTraverseRecord::kType)
        w->setTraverse(angle);
    else
        w->setElevation(angle);
}

// ---- 61, 62, 63 ----

void DeployedWeaponPositionRecord::writeFields(Stream& s) const {
    WeaponEventRecord::writeFields(s);
    writeValues(s, position.x, position.y, position.z);
}

bool DeployedWeaponPositionRecord::readFields(Stream& s) {
    return WeaponEventRecord::readFields(s) && readValues(s, position.x, position.y, position.z) &&
           finiteWeaponValues({position.x, position.y, position.z});
}

void DeployedWeaponPositionRecord::apply(uint32_t, uint32_t) {
    if (DeployedWeaponRecordSubject* w = deployedWeaponOf(subjectId)) w->setPosition(position);
}

void DeployedWeaponOrientationRecord::writeFields(Stream& s) const {
    WeaponEventRecord::writeFields(s);
    // The order is w, x, y, z, and readFields must keep to it.
    writeValues(s, orientation.w, orientation.x, orientation.y, orientation.z);
}

bool DeployedWeaponOrientationRecord::readFields(Stream& s) {
    return WeaponEventRecord::readFields(s) &&
           readValues(s, orientation.w, orientation.x, orientation.y, orientation.z) &&
           finiteWeaponValues({orientation.w, orientation.x, orientation.y, orientation.z});
}

void DeployedWeaponOrientationRecord::apply(uint32_t, uint32_t) {
    if (DeployedWeaponRecordSubject* w = deployedWeaponOf(subjectId)) w->setOrientation(orientation);
}

void WeaponOwnerRecord::writeFields(Stream& s) const {
    WeaponEventRecord::writeFields(s);
    writeU16(s, soldierId);
}

bool WeaponOwnerRecord::readFields(Stream& s) { return WeaponEventRecord::readFields(s) && readU16(s, soldierId); }

void WeaponOwnerRecord::apply(uint32_t, uint32_t) {
    // A soldierId of 0 is passed on like any other, which is how a record says that nobody holds
    // the weapon.
    if (DeployedWeaponRecordSubject* w = deployedWeaponOf(subjectId)) w->setHolder(soldierId);
}

// ---- 98 ----

void DeployedWeaponRecoilRecord::writeFields(Stream& s) const {
    WeaponEventRecord::writeFields(s);
    writeU8(s, uint8_t(springIndex));
    writeF32(s, impulse);
}

bool DeployedWeaponRecoilRecord::readFields(Stream& s) {
    uint8_t index = 0;
    if (!WeaponEventRecord::readFields(s) || !readU8(s, index) || !readF32(s, impulse)) return false;
    // The byte is taken back as signed, so 255 becomes -1.
    springIndex = int8_t(index);
    return true;
}

void DeployedWeaponRecoilRecord::apply(uint32_t, uint32_t) {
    DeployedWeaponRecordSubject* w = deployedWeaponOf(subjectId);
    // A NaN impulse fails the comparison and kicks nothing.
    if (!w || !(impulse < kSmallestKick)) return;
    // An index outside the springs goes to the nearest one: -1 becomes 0 and 7 becomes 3.
    const uint32_t spring = uint32_t(std::clamp<int32_t>(springIndex, 0, int32_t(kLastRecoilSpring)));
    // Impulses are negative here, so max limits the strength: -25 becomes -10, while -4 stays. An
    // impulse of -0.05 has already returned above.
    w->kickSpring(spring, std::max(impulse, kLargestKick));
}

void registerDeployedWeaponRecords() {
    EventJournal::registerRecordType(DeployedWeaponStateRecord::kType, readRecordOf<DeployedWeaponStateRecord>);
    // Traverse and elevation are registered as separate classes, since apply depends on the type()
    // each one returns.
    EventJournal::registerRecordType(DeployedWeaponTraverseRecord::kType, readRecordOf<DeployedWeaponTraverseRecord>);
    EventJournal::registerRecordType(DeployedWeaponElevationRecord::kType, readRecordOf<DeployedWeaponElevationRecord>);
    EventJournal::registerRecordType(DeployedWeaponPositionRecord::kType, readRecordOf<DeployedWeaponPositionRecord>);
    EventJournal::registerRecordType(DeployedWeaponOrientationRecord::kType,
                                     readRecordOf<DeployedWeaponOrientationRecord>);
    EventJournal::registerRecordType(WeaponOwnerRecord::kType, readRecordOf<WeaponOwnerRecord>);
    EventJournal::registerRecordType(DeployedWeaponRecoilRecord::kType, readRecordOf<DeployedWeaponRecoilRecord>);
}
