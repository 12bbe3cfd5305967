// The vehicle's saved-game record and its replication record. Counts read
// from outside bytes are checked against the bytes left before anything is
// allocated; surplus entries are read into scratch and dropped, so a record
// made for a different type still leaves the stream where it ends.
#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "units/unit.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/damage/vehicle_stowage.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {

// save writes this many zeros at the end and readSaved skips the same number, so both must change
// together or whatever follows in the stream is read from the wrong offset.
constexpr uint32_t kVehicleReserveBytes = 92;
// Data versions where the saved record grew.
constexpr uint32_t kThreatContactsVersion = 3;
// A threat contact of the oldest form (bearing, level, answer) with its time.
constexpr uint32_t kSmallestSavedContact = 6 + 4;
// Below this version a posture code packs two parts in base 10, which readStationRecord repacks in
// base 31.
constexpr uint32_t kPostureCodesVersion = 37;
// Older records hold a list of 16-bit values here instead of part names.
constexpr uint32_t kRemovedPartNamesVersion = 47;
constexpr uint32_t kComponentDisabledVersion = 51;
constexpr uint32_t kComponentExtraVersion = 86;
constexpr uint32_t kKnockedOutTimerVersion = 139;
// From here the saved record keeps the last hit the crew felt, which the
// replication record carries: a loaded vehicle then replicates as it would have.
constexpr uint32_t kLastHitVersion = Vehicle::kNewestSavedRecord;
constexpr uint32_t kStateTalliesVersion = 30;
// Lower than the other tallies version because readState starts reading the tallies earlier when
// the play mode is 3.
constexpr uint32_t kStateTalliesTurnFileVersion = 28;
constexpr uint32_t kStateCarriedItemsVersion = 29;
constexpr uint32_t kStateDriveStateVersion = 34;

// Guards allocations sized by a count from the stream. The product is taken in 64 bits so that a
// huge count cannot wrap: 0x40000000 entries of 4 bytes make 2^32, which in 32 bits would be 0 and
// pass. minBytes has to be the smallest size an entry can take, or valid records would be refused.
bool vehicleCountFits(Stream& s, uint64_t count, uint32_t minBytes) {
    return count * uint64_t(minBytes) <= uint64_t(s.remaining());
}

// Gives the id of the live weapon, or the pending id while the link is unresolved, so a record
// written between reading and resolving still names its weapon.
uint16_t weaponWireId(const Weapon* w, uint16_t pending) {
    if (!w) return pending;
    return idToWire(w->id());
}

// Wire id 0 means no weapon. The cast turns a registry entry that is not a Weapon into null as
// well, so callers have one failure result to test for.
Weapon* findVehicleWeapon(uint16_t wire) {
    if (wire == 0) return nullptr;
    return dynamic_cast<Weapon*>(weaponRegistry.find(idFromWire(wire)));
}

// Timers are stored as the time left, because a due moment would mean nothing on the clock of a
// later session. A timer without a period gives 0, one due at 5000 when now is 4200 gives 800, and
// one already due gives 0.
uint32_t timerTimeLeft(const PeriodicTimer& t, uint32_t now) {
    if (t.periodMs == 0) return 0;
    return t.dueMs > now ? t.dueMs - now : 0;
}

bool isNotZero(float v) { return !(v == 0.0f); }  // NaN counts as not 0

// The flag bits come first and tell the reader which optional fields follow the two angles. A
// station of -1 is not written, since that is the value the reader starts from.
void writeLocationRecord(Stream& s, const VehicleLocationState& l) {
    s.writeBits(isNotZero(l.traverseLeft), 1);
    s.writeBits(isNotZero(l.elevationLeft), 1);
    s.writeBits(l.station != -1, 1);
    s.writeBits(l.armed != 0, 1);
    s.flushBits(1);
    writeF32(s, l.traverse);
    writeF32(s, l.elevation);
    // The same test as for the flag bit, NaN included, so flag and field cannot disagree and shift
    // everything after them.
    if (isNotZero(l.traverseLeft)) writeF32(s, l.traverseLeft);
    if (isNotZero(l.elevationLeft)) writeF32(s, l.elevationLeft);
    if (l.station != -1) writeU8(s, uint8_t(int8_t(l.station)));
}

bool readLocationRecord(Stream& s, VehicleLocationState& l) {
    if (!s.loadBits(1)) return false;
    const bool hasTraverse = s.readBits(1), hasElevation = s.readBits(1), hasStation = s.readBits(1);
    l.armed = uint8_t(s.readBits(1));
    bool ok = readF32(s, l.traverse) && readF32(s, l.elevation);
    // Fields whose flag is clear are set to the values that made the writer leave them out, so a
    // slot that was in use does not keep old ones.
    l.traverseLeft = l.elevationLeft = 0.0f;
    l.station = -1;
    if (ok && hasTraverse) ok = readF32(s, l.traverseLeft);
    if (ok && hasElevation) ok = readF32(s, l.elevationLeft);
    if (ok && hasStation) {
        uint8_t st = 0;
        ok = readU8(s, st);
        l.station = int8_t(st);
    }
    return ok;
}

void writeComponentRecord(Stream& s, const VehicleComponentState& c) {
    // A component also counts as present while it has only an unresolved id, so its weapon is not
    // lost from a record written before the links are made.
    const bool present = c.object || c.objectId != 0;
    // A damage of 0, below 0 or NaN clears this bit and therefore reads back as 0.
    s.writeBits(c.damage > 0.0f, 1);
    s.writeBits(present, 1);
    s.flushBits(1);
    writeU8(s, uint8_t(std::min<uint32_t>(c.charges, 255)));
    if (c.damage > 0.0f) writeF32(s, c.damage);
    if (present) {
        writeU16(s, weaponWireId(c.object, c.objectId));
        writeU16(s, uint16_t(c.disabled));
    }
    writeU32(s, c.extra);
}

bool readComponentRecord(Stream& s, VehicleComponentState& c, uint32_t dataVersion) {
    if (!s.loadBits(1)) return false;
    const bool damaged = s.readBits(1), present = s.readBits(1);
    uint8_t charges = 0;
    bool ok = readU8(s, charges);
    c.charges = charges;
    c.damage = 0.0f;
    // Only the id comes from the stream. resolveLinksAfterLoad looks the weapon up later, when it
    // can be found.
    c.object = nullptr;
    c.objectId = 0;
    c.disabled = 0;
    c.extra = 0;
    if (ok && damaged) ok = readF32(s, c.damage);
    if (ok && present) {
        ok = readU16(s, c.objectId);
        // Older records have no disabled word after the id; reading one anyway would take two
        // bytes from whatever comes next.
        if (ok && dataVersion >= kComponentDisabledVersion) {
            uint16_t disabled = 0;
            ok = readU16(s, disabled);
            c.disabled = disabled;
        }
    }
    if (ok && dataVersion >= kComponentExtraVersion) ok = readU32(s, c.extra);
    return ok;
}

// The kind decides which fields follow, and the reader asks the same StationTask questions in the
// same order. A kind with a value E writes no weapon and no target, whatever hasWeapon says of it.
void writeTaskRecord(Stream& s, const StationTask& t, uint32_t dataVersion) {
    // Three bits for the target mode and five for the kind fill one byte; a mode above 7 or a kind
    // above 31 would lose its high bits.
    s.writeBits(uint32_t(t.targetMode) & 7u, 3);
    s.writeBits(t.kind & 31u, 5);
    s.flushBits(1);
    writeU8(s, t.valueA);
    writeU8(s, t.valueB);
    writeU32(s, t.valueC);
    if (StationTask::hasValueD(t.kind)) writeU8(s, t.valueD);
    if (StationTask::hasValueE(t.kind)) {
        writeU32(s, t.valueE);
    } else if (StationTask::hasWeapon(t.kind)) {
        writeU16(s, weaponWireId(t.weapon, t.weaponId));
        if (StationTask::hasTarget(t.kind)) t.target.write(s, dataVersion);
    }
}

bool readTaskRecord(Stream& s, StationTask& t, uint32_t dataVersion) {
    if (!s.loadBits(1)) return false;
    t.targetMode = int32_t(s.readBits(3));
    t.kind = s.readBits(5);
    bool ok = readU8(s, t.valueA) && readU8(s, t.valueB) && readU32(s, t.valueC);
    if (ok && StationTask::hasValueD(t.kind)) ok = readU8(s, t.valueD);
    // The pointer is cleared and only the id is read, so a task never keeps the weapon of the task
    // it replaces.
    t.weapon = nullptr;
    t.weaponId = 0;
    if (ok && StationTask::hasValueE(t.kind)) {
        ok = readU32(s, t.valueE);
    } else if (ok && StationTask::hasWeapon(t.kind)) {
        ok = readU16(s, t.weaponId);
        // Any result but Ok fails the whole record, since the position of the next field is no
        // longer certain.
        if (ok && StationTask::hasTarget(t.kind)) ok = t.target.read(s, dataVersion, false) == TargetReadResult::Ok;
    }
    return ok;
}

// An empty station takes a single byte unless it has a task; pose, facings and the transition
// timer are written only for an occupant. An occupant known just by id counts too, and the id is
// used when there is no soldier pointer.
void writeStationRecord(Stream& s, const CrewStation& st, uint32_t now, uint32_t dataVersion) {
    const bool occupied = st.occupant || st.occupantId != 0;
    s.writeBits(occupied, 1);
    s.writeBits(st.hasTask != 0, 1);
    s.writeBits(uint32_t(st.mode) & 63u, 6);
    s.flushBits(1);
    if (occupied) {
        writeU8(s, uint8_t(int8_t(st.lastPose)));
        writeU8(s, st.posture);
        writeU16(s, st.occupant ? uint16_t(vehicleWorld().soldierId(st.occupant)) : st.occupantId);
        writeF32(s, st.facing);
        writeF32(s, st.facingGoal);
        writeU32(s, st.stationValue);
        writeU32(s, timerTimeLeft(st.transition, now));
        writeU32(s, st.transition.periodMs);
    }
    if (st.hasTask) writeTaskRecord(s, st.task, dataVersion);
}

bool readStationRecord(Stream& s, CrewStation& st, uint32_t now, uint32_t dataVersion) {
    if (!s.loadBits(1)) return false;
    const bool occupied = s.readBits(1);
    st.hasTask = uint8_t(s.readBits(1));
    const uint32_t mode = s.readBits(6);
    // Six bits can carry 0 to 63, but only modes 0 to 2 are kept; a higher one becomes 0 and does
    // not fail the record.
    st.mode = mode >= 3 ? 0 : int32_t(mode);
    st.occupant = nullptr;
    st.occupantId = 0;
    bool ok = true;
    if (occupied) {
        uint8_t pose = 0;
        uint32_t left = 0, period = 0;
        ok = readU8(s, pose) && readU8(s, st.posture) && readU16(s, st.occupantId) && readF32(s, st.facing) &&
             readF32(s, st.facingGoal) && readU32(s, st.stationValue) && readU32(s, left) && readU32(s, period);
        st.lastPose = int8_t(pose);
        // Older codes hold one part in the units and the other in the tens, while newer ones use
        // 31 as the base. Code 23 becomes 3 + 31 * 2 = 65; codes below 10 are the same in both
        // packings and need no change.
        if (dataVersion < kPostureCodesVersion && st.posture >= 10)
            st.posture = uint8_t((st.posture % 10) + 31 * (st.posture / 10));
        st.transition.periodMs = period;
        // The timer is rebuilt on this session's clock. With now 10000, a period of 2000 and 500
        // left, the start becomes 8000 and the due time 10500. The original start is not in the
        // record.
        st.transition.startMs = now - period;
        st.transition.dueMs = now + left;
    }
    if (ok && st.hasTask) ok = readTaskRecord(s, st.task, dataVersion);
    return ok;
}

void writeHatchState(Stream& s, const HatchState& h) {
    writeU8(s, uint8_t(h.state));
    writeU32(s, h.startTime);
    writeF32(s, h.angle);
}

bool readHatchState(Stream& s, HatchState& h) {
    uint8_t state = 0;
    const bool ok = readU8(s, state) && readU32(s, h.startTime) && readF32(s, h.angle);
    // A state byte past Closed fails the record before it is turned into a HatchMotion value.
    if (ok && state > uint8_t(HatchMotion::Closed)) return false;
    h.state = HatchMotion(state);
    return ok;
}

// A store goes out under its identifier, not its row number, and the reader maps the identifier
// back to a row. Counts are limited to a byte, so -4 is written as 0 and 300 as 255.
void writeChargeStores(Stream& s, const std::map<int32_t, int32_t>& stores) {
    writeU8(s, uint8_t(std::min<size_t>(stores.size(), 255)));
    size_t n = 0;
    for (const auto& [row, count] : stores) {
        // Keeps the loop in step with the count byte: a 256th entry would be read as the start of
        // the next field.
        if (n++ == 255) break;
        writeU16(s, chargeStoreIdOfRow(row));
        writeU8(s, uint8_t(std::clamp(count, 0, 255)));
    }
}

bool readChargeStores(Stream& s, std::map<int32_t, int32_t>& stores) {
    uint8_t count = 0;
    // An entry is three bytes, a 16-bit identifier and an 8-bit count. The old stores are cleared
    // only after this test, so a count that cannot fit leaves them as they were.
    if (!readU8(s, count) || !vehicleCountFits(s, count, 3)) return false;
    stores.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t id = 0;
        uint8_t n = 0;
        if (!readU16(s, id) || !readU8(s, n)) return false;
        // Two identifiers that map to the same row leave the later count in place.
        stores[chargeStoreRowOfId(id)] = n;
    }
    return true;
}

void writeCarriedIds(Stream& s, const Vehicle& v) {
    const size_t n = std::max(v.carriedItems.size(), v.carriedItemIds.size());
    // The count stops at what 16 bits can hold, and the loop below stops at the same number.
    writeU16(s, uint16_t(std::min<size_t>(n, 65535)));
    for (size_t i = 0; i < n && i < 65535; ++i)
        writeU16(s, weaponWireId(i < v.carriedItems.size() ? v.carriedItems[i] : nullptr,
                                 i < v.carriedItemIds.size() ? v.carriedItemIds[i] : 0));
}

// Reads the ids alone; readState and resolveLinksAfterLoad turn them into weapons.
bool readCarriedIds(Stream& s, std::vector<uint16_t>& ids) {
    uint16_t count = 0;
    if (!readU16(s, count) || !vehicleCountFits(s, count, 2)) return false;
    ids.assign(count, 0);
    for (uint16_t& id : ids)
        if (!readU16(s, id)) return false;
    return true;
}

// The last hit: a count, and while it is not 0 the time, the three parts and
// the ricochet bit.
void writeLastHit(Stream& s, const LastHitRecord& hit) {
    // A count of 300 is stored as 255. A count of 0 or less is stored as 0 and ends the record
    // there, which is where readLastHit stops too.
    writeU8(s, uint8_t(std::clamp(hit.count, 0, 255)));
    if (hit.count <= 0) return;
    writeU32(s, hit.time);
    for (uint8_t part : hit.parts) writeU8(s, part);
    s.writeBits(hit.flag, 1);
    s.flushBits(1);
}

// Leaves the record as it stands (the time of a count of 0 among it) when the
// count read is 0.
bool readLastHit(Stream& s, LastHitRecord& hit) {
    uint8_t count = 0;
    if (!readU8(s, count)) return false;
    hit.count = count;
    if (count == 0) return true;
    if (!readU32(s, hit.time)) return false;
    for (uint8_t& part : hit.parts)
        if (!readU8(s, part)) return false;
    if (!s.loadBits(1)) return false;
    hit.flag = uint8_t(s.readBits(1));
    return true;
}

// Lets the timer be read inside the constructor's initialiser list: the stream is handed on as the
// argument of the next base, so the timer's bytes are taken before the combatant's. The read
// stands first in the expression so that it runs even when ok is already false.
Stream& readVehicleTimerPart(GameTimer& timer, Stream& s, uint32_t dataVersion, bool& ok) {
    ok = timer.read(s, dataVersion) && ok;
    return s;
}


}  // namespace

// ---------------------------------------------------------------- saved record

void Vehicle::save(Stream& s, uint32_t layoutVersion) const {
    // One reading of the clock serves every timer in the record, so the times left all refer to
    // the same moment.
    const uint32_t now = vehicleNow();
    // The loading constructor depends on this order: the timer, the combatant part, then the
    // identity. readSaved takes over at the name flag.
    GameTimer::write(s);
    Combatant::write(s);
    writeIdentity(s);
    writeU8(s, name ? 1 : 0);
    if (name) s.writeString(*name);
    WorldObject::save(s);
    writeU16(s, wireId());
    writeU16(s, uint16_t(type->identifier));
    writeU32(s, seed);
    writeU32(s, seed2);
    // The flags add up to 1+1+1+1+2+2+3+4+1 = 16 bits, exactly the two bytes flushed below. A new
    // flag needs another byte, here and in readSaved.
    s.writeBits(isBurning(), 1);
    s.writeBits(abandoned != 0, 1);
    s.writeBits(driveFlag != 0, 1);
    s.writeBits(crewReshuffle != 0, 1);
    s.writeBits(condition & 3u, 2);
    s.writeBits(driveState & 3u, 2);
    s.writeBits(creationState & 7u, 3);
    s.writeBits(crewTransferMode & 15u, 4);
    s.writeBits(commandVehicle != 0, 1);
    s.flushBits(2);
    // While a unit is unresolved its pending id is written, so saving before the links are made
    // does not lose the owner.
    writeU32(s, ownerUnit ? uint32_t(ownerUnit->id) : uint32_t(ownerUnitId));
    writeU32(s, crewUnit ? uint32_t(crewUnit->id) : uint32_t(crewUnitId));
    writeU32(s, routeCell);
    writeU32(s, moveStamp);
    writeU32(s, routeWord);
    writeF32(s, speedFactor);
    writeF32(s, steering);
    writeU32(s, moveWordA);
    writeU32(s, moveWordB);
    // readSaved has to make the same choice from the condition it has just read, or the fields
    // after the timer would shift by eight bytes.
    if (condition >= 1 && condition <= 3) {
        writeU32(s, timerTimeLeft(bailOutTimer, now));
        writeU32(s, bailOutTimer.periodMs);
    }
    if (driveState == 0) writeU32(s, driveWord);
    // Read back under the file's version, the parts are written in the newest
    // layout their readers know (32-bit target ids among them).
    const uint32_t dataVersion = kTargetWideIdVersion;
    // Every list has its own count in front, which lets the reader step over entries its vehicle
    // has no slot for.
    writeU8(s, uint8_t(locations.size()));
    for (const VehicleLocationState& l : locations) writeLocationRecord(s, l);
    writeU8(s, uint8_t(stations.size()));
    for (const CrewStation& st : stations) writeStationRecord(s, st, now, dataVersion);
    writeU8(s, uint8_t(components.size()));
    for (const VehicleComponentState& c : components) writeComponentRecord(s, c);
    writeU8(s, uint8_t(hatches.size()));
    for (const HatchState& h : hatches) writeHatchState(s, h);
    // Cells past 65535 are dropped because the count has 16 bits; the loop uses the same limit.
    writeU16(s, uint16_t(std::min<size_t>(routeCells.size(), 65535)));
    for (size_t i = 0; i < routeCells.size() && i < 65535; ++i) writeU32(s, routeCells[i]);
    writeU32(s, uint32_t(route.size()));
    for (const Vec3& p : route) writeValue(s, p);
    writeU32(s, uint32_t(removedParts.size()));
    for (const std::string& part : removedParts) s.writeString(part);
    writeU32(s, uint32_t(threatContacts.size()));
    // The time follows each contact: a reloaded memory then ages as it would have.
    for (const ThreatContact& c : threatContacts) {
        c.write(s);
        writeU32(s, c.time);
    }
    writeCarriedIds(s, *this);
    stowedAmmo.write(s);
    reserveAmmo.write(s);
    carriedAmmo.write(s);
    writeChargeStores(s, chargeStores);
    writeU8(s, hasChargeStore);
    writeU32(s, lastFireTime);
    writeU8(s, modelVariant);
    if (decals.empty()) {
        writeU8(s, 0);
    } else {
        writeU8(s, 1);
        writeU32(s, uint32_t(decals.size()));
        for (const ModelDecal& d : decals) d.write(s);
    }
    // The byte older files leave 0: the ammunition dump's heavy rounds.
    writeU8(s, heavyAmmunition);
    // Written only for layouts that know the field; readSaved tests its data version against the
    // same constant.
    if (layoutVersion >= kLastHitVersion) writeLastHit(s, lastHit);
    s.writeZeros(kVehicleReserveBytes);
}

// Builds a vehicle from a save. GameTimer is constructed first because the Combatant initialiser
// reads into it, and that initialiser also sets ok to true before the first read. The type points
// at row 1 until readSaved has the saved identifier. The caller has to check ok, and the links to
// other objects stay ids until resolveLinksAfterLoad.
Vehicle::Vehicle(Stream& s, uint32_t dataVersion, bool& ok)
    : GameTimer(15000),
      Combatant(CombatantKind::Vehicle, readVehicleTimerPart(*this, s, dataVersion, ok = true), dataVersion),
      ForceMember(s, dataVersion, ForceMemberKind::Vehicle), type(&vehicleTypeRow(1)) {
    // The chain stops at the first part that failed, so readSaved does not start on a stream that
    // is already out of step.
    ok = ok && recordComplete && identityComplete && readSaved(s, dataVersion);
}

bool Vehicle::readSaved(Stream& s, uint32_t dataVersion) {
    const uint32_t now = vehicleNow();
    seed = seed2 = 0;
    // The default that remains for records older than kLastHitVersion and for a stored count of 0:
    // no hit, with the present time.
    lastHit = LastHitRecord{};
    lastHit.time = now;
    uint8_t hasName = 0;
    if (!readU8(s, hasName)) return false;
    if (hasName) {
        std::string text;
        if (!s.readString(text)) return false;
        name = std::move(text);
    }
    if (!WorldObject::load(s)) return false;
    uint16_t wire = 0, typeId = 0;
    if (!readU16(s, wire) || !readU16(s, typeId)) return false;
    idHandle.adopt(idFromWire(wire), this);
    type = &vehicleTypeRow(vehicleTypeRowOf(typeId));
    if (!readU32(s, seed) || !readU32(s, seed2)) return false;
    // Needs the type and the seeds read above, and has to come before the lists below: they are
    // filled slot by slot up to the size they already have, so without the slots every entry would
    // be dropped.
    setUpModelAndSystems(false, 0);

    if (!s.loadBits(2)) return false;
    // Kept aside instead of being applied at once; the fire is started only when the rest of the
    // record has been read.
    const bool burning = s.readBits(1);
    abandoned = uint8_t(s.readBits(1));
    driveFlag = uint8_t(s.readBits(1));
    crewReshuffle = uint8_t(s.readBits(1));
    condition = s.readBits(2);
    driveState = s.readBits(2);
    creationState = s.readBits(3);
    crewTransferMode = s.readBits(4);
    commandVehicle = uint8_t(s.readBits(1));
    if (crewTransferMode > 3) return false;  // the mode table has four rows
    uint32_t owner = 0, crew = 0;
    if (!readU32(s, owner) || !readU32(s, crew)) return false;
    // Held as ids until resolveLinksAfterLoad looks the units up.
    ownerUnitId = owner;
    crewUnitId = crew;
    if (!readU32(s, routeCell) || !readU32(s, moveStamp) || !readU32(s, routeWord) || !readF32(s, speedFactor) ||
        !readF32(s, steering) || !readU32(s, moveWordA) || !readU32(s, moveWordB))
        return false;
    // A version 138 record with condition 3 has no timer here, so reading one would take eight
    // bytes from the fields that follow.
    if (condition == 1 || condition == 2 || (condition == 3 && dataVersion >= kKnockedOutTimerVersion)) {
        uint32_t left = 0, period = 0;
        if (!readU32(s, left) || !readU32(s, period)) return false;
        bailOutTimer.periodMs = period;
        bailOutTimer.startMs = now - period;
        bailOutTimer.dueMs = now + left;
    }
    if (driveState == 0 && !readU32(s, driveWord)) return false;

    uint8_t count = 0;
    if (!readU8(s, count)) return false;
    // A record with fewer entries than the vehicle has slots leaves the others at their set-up
    // values: 2 entries for 4 slots fill slots 0 and 1 only.
    for (uint32_t i = 0; i < count; ++i) {
        VehicleLocationState scratch;
        if (!readLocationRecord(s, i < locations.size() ? locations[i] : scratch)) return false;
    }
    if (!readU8(s, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        CrewStation scratch;
        if (!readStationRecord(s, i < stations.size() ? stations[i] : scratch, now, dataVersion)) return false;
    }
    if (!readU8(s, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        VehicleComponentState scratch;
        VehicleComponentState& c = i < components.size() ? components[i] : scratch;
        if (!readComponentRecord(s, c, dataVersion)) return false;
        // A launcher slot saved without a weapon gets damage 1.0, whatever was stored. The index
        // is tested before the type is asked, so a surplus entry does not query a slot that is not
        // there.
        if (c.objectId == 0 && i < components.size() && componentStorageKind(*type, i) == StorageKind::Launcher)
            c.damage = 1.0f;
    }
    if (!readU8(s, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        HatchState scratch;
        if (!readHatchState(s, i < hatches.size() ? hatches[i] : scratch)) return false;
    }

    uint16_t cells = 0;
    if (!readU16(s, cells) || !vehicleCountFits(s, cells, 4)) return false;
    routeCells.assign(cells, 0);
    for (uint32_t& c : routeCells)
        if (!readU32(s, c)) return false;
    uint32_t n = 0;
    if (!readU32(s, n) || !vehicleCountFits(s, n, 12)) return false;
    route.assign(n, Vec3());
    for (Vec3& p : route)
        if (!readValue(s, p)) return false;
    removedParts.clear();
    if (dataVersion < kRemovedPartNamesVersion) {
        uint16_t old = 0;
        if (!readU16(s, old) || !vehicleCountFits(s, old, 2)) return false;
        // The old values are read only to reach the next field. They are not converted to names,
        // so removedParts stays empty for such a record.
        for (uint32_t i = 0; i < old; ++i) {
            uint16_t skipped = 0;
            if (!readU16(s, skipped)) return false;
        }
    } else {
        if (!readU32(s, n) || !vehicleCountFits(s, n, 2)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            std::string part;
            if (!s.readString(part)) return false;
            removedParts.insert(std::move(part));
        }
    }
    threatContacts.clear();
    if (dataVersion >= kThreatContactsVersion) {
        // Later versions only add bytes to a contact, so testing with the oldest size does not
        // refuse a valid list.
        if (!readU32(s, n) || !vehicleCountFits(s, n, kSmallestSavedContact)) return false;
        threatContacts.resize(n);
        for (ThreatContact& c : threatContacts)
            if (c.read(s, dataVersion) != ThreatContact::ReadResult::Ok || !readU32(s, c.time)) return false;
    }
    if (!readCarriedIds(s, carriedItemIds)) return false;
    // The weapon pointers stay empty until the ids just read are resolved.
    carriedItems.clear();
    if (!stowedAmmo.read(s) || !reserveAmmo.read(s) || !carriedAmmo.read(s)) return false;
    if (!readChargeStores(s, chargeStores)) return false;
    uint8_t decalFlag = 0;
    if (!readU8(s, hasChargeStore) || !readU32(s, lastFireTime) || !readU8(s, modelVariant) || !readU8(s, decalFlag))
        return false;
    decals.clear();
    if (decalFlag) {
        if (!readU32(s, n) || !vehicleCountFits(s, n, 8)) return false;
        decals.resize(n);
        for (ModelDecal& d : decals)
            if (!d.read(s)) return false;
    }
    if (!readU8(s, heavyAmmunition)) return false;
    // Any nonzero byte becomes 1, so later code sees just two values.
    heavyAmmunition = heavyAmmunition != 0 ? 1 : 0;
    if (dataVersion >= kLastHitVersion && !readLastHit(s, lastHit)) return false;
    // Tested before the skip, so a record cut short inside the reserve is refused and the seek
    // stays within the stream.
    if (s.remaining() < kVehicleReserveBytes) return false;
    s.seek(int32_t(kVehicleReserveBytes), kSeekCurrent);
    spareWord = 0;
    if (burning) startFire(0);
    snapshots.position = WorldObject::position;
    snapshots.positionTime = now;
    return true;
}

// Call this once the saved units, soldiers and weapons exist. It replaces the ids that loading
// left behind with pointers; an id that finds nothing leaves the link empty.
void Vehicle::resolveLinksAfterLoad() {
    applyModelParts(false);
    // The unit ids are not cleared afterwards, and save falls back on them when a unit pointer is
    // null.
    ownerUnit = unitRegistry.find(ownerUnitId);
    crewUnit = unitRegistry.find(crewUnitId);
    // A state read after the weapons has resolved its items already.
    if (!carriedItemIds.empty()) {
        carriedItems.clear();
        for (uint16_t id : carriedItemIds)
            if (Weapon* w = findVehicleWeapon(id)) carriedItems.push_back(w);
        carriedItemIds.clear();
    }
    for (VehicleComponentState& c : components) {
        // Only a pending id causes a lookup, so a component that is already linked keeps its
        // object. With the id cleared afterwards, a weapon that was not found makes the component
        // count as absent in the next save.
        if (c.objectId != 0) c.object = findVehicleWeapon(c.objectId);
        c.objectId = 0;
    }
    for (CrewStation& st : stations) {
        if (st.occupantId != 0) st.occupant = vehicleWorld().findSoldier(st.occupantId);
        st.occupantId = 0;
        if (st.hasTask && StationTask::hasWeapon(st.task.kind)) st.task.weapon = findVehicleWeapon(st.task.weaponId);
        if (st.hasTask && StationTask::hasTarget(st.task.kind)) resolveSavedTarget(st.task.target);
    }
    for (ThreatContact& c : threatContacts) c.resolveTarget();
}

// ---------------------------------------------------------- replication record

Vehicle::StateForm Vehicle::currentStateForm() {
    // Mode 4 selects the network form and every other mode the local one. The record does not say
    // which form it has, so writer and reader must choose the same.
    return vehicleWorld().playMode() == 4 ? StateForm::Network : StateForm::Local;
}

void Vehicle::writeState(Stream& s) const { writeState(s, currentStateForm()); }

void Vehicle::writeState(Stream& s, StateForm form) const {
    const VehicleWorld& world = vehicleWorld();
    const bool network = form == StateForm::Network;
    // readStateById takes this id to find the vehicle; readState starts at the flags after it.
    writeU16(s, wireId());
    s.writeBits(isBurning(), 1);
    s.writeBits(abandoned != 0, 1);
    s.writeBits(condition & 3u, 2);
    // The bit is set for a vehicle that is not active. The reader inverts it again when it calls
    // placeVehicleInList.
    s.writeBits(!world.vehicleActive(this), 1);
    s.writeBits(workingTool != 0, 1);
    s.flushBits(1);
    writeU16(s, ownerUnit ? idToWire(ownerUnit->id) : uint16_t(0));
    writeF32(s, speedFactor);
    writeF32(s, steering);
    writeValue(s, WorldObject::position);
    writeValue(s, orientation);
    writeU8(s, uint8_t(hatches.size()));
    for (const HatchState& h : hatches) writeHatchState(s, h);
    writeU8(s, uint8_t(components.size()));
    // Just damage and charges travel for a component. The weapon in the slot is not part of this
    // record, so the receiver keeps its own.
    for (const VehicleComponentState& c : components) {
        writeF32(s, c.damage);
        writeU8(s, uint8_t(std::min<uint32_t>(c.charges, 255)));
    }
    writeU8(s, uint8_t(locations.size()));
    for (const VehicleLocationState& l : locations) {
        writeF32(s, l.traverse);
        writeF32(s, l.elevation);
    }
    // The forms part here. The network form adds the velocity and the charge stores and leaves out
    // the reserve ammunition; it also puts the drive state ahead of the ammunition, where the
    // local form puts it after the carried ids.
    if (network) {
        s.writeBits(driveState & 7u, 3);
        s.writeBits(crewTransferMode & 7u, 3);
        s.flushBits(1);
        writeValue(s, WorldObject::velocity);
        stowedAmmo.write(s);
        carriedAmmo.write(s);
        writeCarriedIds(s, *this);
        writeChargeStores(s, chargeStores);
    } else {
        stowedAmmo.write(s);
        reserveAmmo.write(s);
        carriedAmmo.write(s);
        writeCarriedIds(s, *this);
        // A signed byte, which the reader extends again: 0xFFFFFFFF goes out as 255 and comes back
        // as -1, the same 32 bits.
        writeU8(s, uint8_t(int8_t(driveState)));
    }
    const uint32_t now = vehicleNow();
    writeU8(s, uint8_t(stations.size()));
    for (const CrewStation& st : stations) writeStationRecord(s, st, now, 155);
    writeLastHit(s, lastHit);
}

bool Vehicle::readState(Stream& s, uint32_t dataVersion) { return readState(s, dataVersion, currentStateForm()); }

// The wire id must already have been taken from the stream. Fields are stored as they are read, so
// when the result is false the earlier ones have changed already.
bool Vehicle::readState(Stream& s, uint32_t dataVersion, StateForm form) {
    VehicleWorld& world = vehicleWorld();
    const bool network = form == StateForm::Network;
    const uint32_t now = vehicleNow();
    if (!s.loadBits(1)) return false;
    const bool burning = s.readBits(1);
    abandoned = uint8_t(s.readBits(1));
    condition = s.readBits(2);
    const bool removed = s.readBits(1);
    workingTool = uint8_t(s.readBits(1));
    uint16_t owner = 0;
    if (!readU16(s, owner)) return false;
    ownerUnit = unitRegistry.find(idFromWire(owner));
    Vec3 at;
    Quaternion q;
    if (!readF32(s, speedFactor) || !readF32(s, steering) || !readValue(s, at) || !readValue(s, q)) return false;
    WorldObject::position = at;
    orientation = q;
    updateBounds();
    uint8_t count = 0;
    if (!readU8(s, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        HatchState scratch;
        if (!readHatchState(s, i < hatches.size() ? hatches[i] : scratch)) return false;
    }
    if (!readU8(s, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        float damage = 0.0f;
        uint8_t charges = 0;
        if (!readF32(s, damage) || !readU8(s, charges)) return false;
        // Damage and charges are read into locals first, so an entry beyond this vehicle's
        // components is consumed without being stored.
        if (i < components.size()) {
            components[i].damage = damage;
            components[i].charges = charges;
        }
    }
    if (!readU8(s, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        float traverse = 0.0f, elevation = 0.0f;
        if (!readF32(s, traverse) || !readF32(s, elevation)) return false;
        if (i < locations.size()) {
            locations[i].traverse = traverse;
            locations[i].elevation = elevation;
            // Only the local form resets the recoil; a network state leaves a recoil in progress
            // alone.
            if (!network) locations[i].recoil.reset();
        }
    }
    if (network) {
        if (!s.loadBits(1)) return false;
        driveState = s.readBits(3);
        const uint32_t mode = s.readBits(3);
        // Three bits can carry 4 to 7, which are refused before crewTransferMode is changed.
        if (mode > 3) return false;
        crewTransferMode = mode;
        Vec3 v;
        if (!readValue(s, v) || !stowedAmmo.read(s) || !carriedAmmo.read(s) || !readCarriedIds(s, carriedItemIds) ||
            !readChargeStores(s, chargeStores))
            return false;
        WorldObject::velocity = v;
    } else {
        sway.reset();
        // A version 29 record has the tallies in play mode 3 only; in another local mode the
        // reader goes straight on to the carried ids.
        const uint32_t talliesFrom = world.playMode() == 3 ? kStateTalliesTurnFileVersion : kStateTalliesVersion;
        if (dataVersion >= talliesFrom &&
            (!stowedAmmo.read(s) || !reserveAmmo.read(s) || !carriedAmmo.read(s)))
            return false;
        if (dataVersion >= kStateCarriedItemsVersion && !readCarriedIds(s, carriedItemIds)) return false;
        if (dataVersion >= kStateDriveStateVersion) {
            uint8_t drive = 0;
            if (!readU8(s, drive)) return false;
            driveState = uint32_t(int32_t(int8_t(drive)));
        }
    }
    carriedItems.clear();
    for (uint16_t id : carriedItemIds)
        if (Weapon* w = findVehicleWeapon(id)) carriedItems.push_back(w);
    // Once every id is a weapon the list is done with: kept, it would outlive a
    // later removal and the next state written would name the weapon again.
    if (carriedItems.size() == carriedItemIds.size()) carriedItemIds.clear();
    // Heavy rounds that came over the wire change the dump here as well.
    checkHeavyAmmunition(*this);
    if (!readU8(s, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        CrewStation scratch;
        CrewStation& st = i < stations.size() ? stations[i] : scratch;
        if (!readStationRecord(s, st, now, dataVersion)) return false;
        // The links are made here at once, and the id is kept beside the pointer. If the soldier
        // is not found, writeStationRecord can still write the id.
        if (st.occupantId != 0) st.occupant = world.findSoldier(st.occupantId);
        if (st.hasTask && StationTask::hasWeapon(st.task.kind)) st.task.weapon = findVehicleWeapon(st.task.weaponId);
    }
    if (!readLastHit(s, lastHit)) return false;
    // Acts only on a change: a vehicle burning on both sides keeps its fire, so repeated states do
    // not start it anew. A fire that has ended is removed by clearing its spots.
    const bool burnsNow = isBurning();
    if (!burning && burnsNow) fireSpots.clear();
    if (burning && !burnsNow) startFire(0);
    world.placeVehicleInList(!removed, this);
    // The snapshot takes the received position with the present time, so it no longer refers to
    // the place the vehicle had before.
    snapshots.position = WorldObject::position;
    snapshots.positionTime = now;
    return true;
}

Vehicle::StateReadResult Vehicle::readStateById(Stream& s, uint32_t dataVersion) {
    return readStateById(s, dataVersion, currentStateForm());
}

// Bad covers both a stream too short for the id and a state that failed to read. With NoVehicle
// the state's bytes are still unread, so the caller cannot simply go on with the next record.
Vehicle::StateReadResult Vehicle::readStateById(Stream& s, uint32_t dataVersion, StateForm form) {
    uint16_t wire = 0;
    if (!readU16(s, wire)) return StateReadResult::Bad;
    Vehicle* v = vehicleRegistry.find(idFromWire(wire));
    if (!v) return StateReadResult::NoVehicle;
    return v->readState(s, dataVersion, form) ? StateReadResult::Ok : StateReadResult::Bad;
}
