/*
 * Writes weapon and grenade events to a stream as plain fields and reads them back. Each reader
 * takes the fields in the order and widths its writer used, and the bodies carry no tags or
 * lengths, so both sides must change together. Readers fill the record as they go and return false
 * on a failed read or a rejected value, so after false the record may be partly filled and should
 * be dropped.
 */
#include "weapons/weapon_journal.h"

#include <cmath>

#include "core/io/stream.h"
#include "weapons/ammunition_table.h"
#include "weapons/items/grenade.h"

// Null at the start, so code that posts through it has to test it first.
WeaponJournal* weaponJournal = nullptr;

namespace {
void writeVec3ForJournal(Stream& s, const Vec3& v) {
    writeF32(s, v.x);
    writeF32(s, v.y);
    writeF32(s, v.z);
}
// Stops at the first component that cannot be read, leaving the later ones as they were.
bool readVec3ForJournal(Stream& s, Vec3& v) { return readF32(s, v.x) && readF32(s, v.y) && readF32(s, v.z); }
bool journalVec3IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
void writeTurnForJournal(Stream& s, const Quaternion& q) {
    writeF32(s, q.w);
    writeF32(s, q.x);
    writeF32(s, q.y);
    writeF32(s, q.z);
}
// All four parts are read before any is tested, so a turn rejected as not finite has still been
// consumed whole.
bool readTurnForJournal(Stream& s, Quaternion& q) {
    return readF32(s, q.w) && readF32(s, q.x) && readF32(s, q.y) && readF32(s, q.z) && std::isfinite(q.w) &&
           std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}
}  // namespace

void writeWeaponAmmunitionBody(const WeaponAmmunitionRecord& r, Stream& s) {
    writeU16(s, r.weaponId);
    writeU32(s, r.type);
    writeI32(s, r.rounds);
}

bool readWeaponAmmunitionBody(WeaponAmmunitionRecord& r, Stream& s) {
    return readU16(s, r.weaponId) && readU32(s, r.type) && readI32(s, r.rounds);
}

void writeProjectileLaunchBody(const ProjectileLaunchRecord& r, Stream& s) {
    writeU32(s, r.time);
    writeU32(s, r.projectileId);
    writeU32(s, r.ammunitionType);
    writeU16(s, r.firerId);
    writeU16(s, r.targetSoldierId);
    writeU16(s, r.targetVehicleId);
    writeU8(s, r.freeFlight);
    writeVec3ForJournal(s, r.position);
    writeVec3ForJournal(s, r.velocity);
}

bool readProjectileLaunchBody(ProjectileLaunchRecord& r, Stream& s) {
    if (!(readU32(s, r.time) && readU32(s, r.projectileId) && readU32(s, r.ammunitionType) &&
          readU16(s, r.firerId) && readU16(s, r.targetSoldierId) && readU16(s, r.targetVehicleId) &&
          readU8(s, r.freeFlight) && readVec3ForJournal(s, r.position) && readVec3ForJournal(s, r.velocity)))
        return false;
    // The replay draws the round from its ammunition row: a type that names no
    // launchable row, or a point that is no number, is dropped.
    const AmmunitionRow* row = ammunitionRow ? ammunitionRow(r.ammunitionType) : launchableAmmunitionRow(r.ammunitionType);
    // Values are judged only after the whole body is read, so a rejected launch leaves the stream
    // just past it.
    return row != nullptr && journalVec3IsFinite(r.position) && journalVec3IsFinite(r.velocity);
}

void writeGrenadeThrowBody(const GrenadeThrowRecord& r, Stream& s) {
    writeU32(s, r.time);
    writeU16(s, r.grenadeId);
    writeU16(s, r.throwerId);
    writeU16(s, r.grenadeType);
    writeVec3ForJournal(s, r.position);
    writeVec3ForJournal(s, r.velocity);
    writeTurnForJournal(s, r.orientation);
}

bool readGrenadeThrowBody(GrenadeThrowRecord& r, Stream& s) {
    if (!(readU32(s, r.time) && readU16(s, r.grenadeId) && readU16(s, r.throwerId) && readU16(s, r.grenadeType) &&
          readVec3ForJournal(s, r.position) && readVec3ForJournal(s, r.velocity) && readTurnForJournal(s, r.orientation)))
        return false;
    // Type 0 and types from kGrenadeRows up are refused. The turn was already checked by
    // readTurnForJournal, so only the two vectors remain.
    return r.grenadeType >= 1 && r.grenadeType < kGrenadeRows && journalVec3IsFinite(r.position) &&
           journalVec3IsFinite(r.velocity);
}

void writeGrenadeFlightBody(const GrenadeFlightRecord& r, Stream& s) {
    writeU32(s, r.time);
    writeU16(s, r.grenadeId);
    writeVec3ForJournal(s, r.position);
    writeVec3ForJournal(s, r.velocity);
    writeTurnForJournal(s, r.orientation);
}

// A flight record carries no type or thrower, only the grenade's id. The turn stays last so that
// every field is consumed before a finite test can fail.
bool readGrenadeFlightBody(GrenadeFlightRecord& r, Stream& s) {
    return readU32(s, r.time) && readU16(s, r.grenadeId) && readVec3ForJournal(s, r.position) &&
           readVec3ForJournal(s, r.velocity) && readTurnForJournal(s, r.orientation) &&
           journalVec3IsFinite(r.position) && journalVec3IsFinite(r.velocity);
}

void writeGrenadeEndBody(const GrenadeEndRecord& r, Stream& s) {
    writeU32(s, r.time);
    writeU16(s, r.grenadeId);
}

// There is no value to judge here, so false means only that a read failed.
bool readGrenadeEndBody(GrenadeEndRecord& r, Stream& s) { return readU32(s, r.time) && readU16(s, r.grenadeId); }
