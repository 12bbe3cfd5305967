// Vehicle journal record bodies, their compact network forms and their replay.
#include "vehicles/journal/vehicle_journal.h"

#include <algorithm>
#include <cmath>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "core/math/small_math.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// Held but not owned: nothing here deletes it, and it is null until a journal is installed.
VehicleJournal* installedVehicleJournal = nullptr;

// Both ends of the wire must use the same limits and bit counts, since neither is sent. 18 bits
// over these 8002 units give steps of about 0.03.
constexpr float kCompactMapLow = -1.0f, kCompactMapHigh = 8001.0f;
constexpr float kCompactHeightLow = -1.0f, kCompactHeightHigh = 30.0f;
// These limits apply to compressed speeds: 35 to the power 0.3 is about 2.9055, and 10 to the
// power 0.3 about 1.9953. A change of the power therefore needs new limits.
constexpr float kCompactSpeedLimit = 2.905497f, kCompactClimbLimit = 1.9952624f;
constexpr float kCompactSpeedPower = 0.3f;
constexpr float kRecordTwoPi = 6.2831855f;
constexpr uint32_t kRecoilReplayWindowMs = 500;

// The power gives slow speeds finer steps: speeds up to 1 fill about a third of the range that
// reaches 35. The sign is taken off first and put back after, because a negative base with a
// fractional power is NaN.
float compressSpeed(float v) { return std::copysign(std::pow(std::fabs(v), kCompactSpeedPower), v); }
float expandSpeed(float q) { return std::copysign(std::pow(std::fabs(q), 1.0f / kCompactSpeedPower), q); }

// Wrapping first matters, since a negative angle has no byte. The scale just under 256 keeps even
// a full turn at 255. Half a turn gives 127.95, stored as 127.
uint8_t compactAngle(float a) {
    wrapAngle(a);
    return uint8_t(std::min(255.0f, std::trunc(a / kRecordTwoPi * 255.9f)));
}

// The byte's angle is taken from the middle of its step: the step's start,
// turned back into a byte, falls a step short for some bytes, so a record
// read and written again would not keep its angles.
float angleOfByte(uint8_t b) { return (float(b) + 0.5f) / 255.9f * kRecordTwoPi; }

// Full left gives 0 and full right 255.5, cut to 255. Straight ahead gives 127, which reads back
// as about -0.004 rather than exactly 0.
uint8_t steeringByte(float s) { return uint8_t(std::clamp(std::trunc((s + 1.0f) * 127.75f), 0.0f, 255.0f)); }

// 255 reads as full right and 0 as full left; a byte read and written again is
// the same byte (the reader's scale leaves the writer a little over each step).
float steeringOfByte(uint8_t b) { return float(b) / 127.5f - 1.0f; }

// Only the reader asks this. The writer looks at the compact flag alone, so outside the compact
// form it writes floats.
bool tiltHeldInBytes(const VehicleRecordForm& form) {
    return form.compact || (form.dataVersion >= kByteSteeringVersion && form.dataVersion < kFloatTiltAgainVersion);
}

// The fields take 18 + 18 + 12 + 6 + 6 + 4 = 64 bits, the 8 bytes flushed at the end. Any change
// to a width must keep that sum, or change the byte count here and in the reader.
void writeCompactMotion(const VehicleRecord& r, Stream& s, const VehicleRecordForm& form) {
    const float x = std::max(0.0f, r.position.x), y = std::max(0.0f, r.position.y);
    // Height travels as an offset from the ground so that 12 bits are enough: z 105.5 over ground
    // at 100 is sent as 5.5. Without a terrain function the offset is z itself, so writer and
    // reader must agree on having one.
    const float ground = form.terrainHeight ? form.terrainHeight(x, y) : 0.0f;
    s.writeQuantized(18, x, kCompactMapLow, kCompactMapHigh);
    s.writeQuantized(18, y, kCompactMapLow, kCompactMapHigh);
    s.writeQuantized(12, std::max(-1.0f, r.position.z - ground), kCompactHeightLow, kCompactHeightHigh);
    s.writeQuantized(6, compressSpeed(r.velocity.x), -kCompactSpeedLimit, kCompactSpeedLimit);
    s.writeQuantized(6, compressSpeed(r.velocity.y), -kCompactSpeedLimit, kCompactSpeedLimit);
    s.writeQuantized(4, compressSpeed(r.velocity.z), -kCompactClimbLimit, kCompactClimbLimit);
    s.flushBits(8);
}

bool readCompactMotion(VehicleRecord& r, Stream& s, const VehicleRecordForm& form) {
    if (!s.loadBits(8)) return false;
    r.position.x = s.readQuantized(18, kCompactMapLow, kCompactMapHigh);
    r.position.y = s.readQuantized(18, kCompactMapLow, kCompactMapHigh);
    const float h = s.readQuantized(12, kCompactHeightLow, kCompactHeightHigh);
    // Needs x and y read first, because the ground is looked up under the position just decoded.
    // That position is rounded to the wire's steps, so on a slope the height can differ slightly
    // from the one written.
    r.position.z = h + (form.terrainHeight ? form.terrainHeight(r.position.x, r.position.y) : 0.0f);
    r.velocity.x = expandSpeed(s.readQuantized(6, -kCompactSpeedLimit, kCompactSpeedLimit));
    r.velocity.y = expandSpeed(s.readQuantized(6, -kCompactSpeedLimit, kCompactSpeedLimit));
    r.velocity.z = expandSpeed(s.readQuantized(4, -kCompactClimbLimit, kCompactClimbLimit));
    return true;
}

}  // namespace

void installVehicleJournal(VehicleJournal* journal) { installedVehicleJournal = journal; }
VehicleJournal* vehicleJournal() { return installedVehicleJournal; }

bool writeVehicleRecordHead(const VehicleRecord& r, Stream& s, bool fixedTime) {
    // Refused before the first byte goes out, so a false return leaves nothing in the stream.
    if (r.vehicleId >= 32768) return false;
    writeU8(s, uint8_t(r.kind));
    if (!fixedTime) {
        // Time takes 24 bits, the high byte first and then the low 16; bits above these are
        // dropped. A time of 0x012345 is written as 0x01 and 0x2345.
        writeU8(s, uint8_t(r.time >> 16));
        writeU16(s, uint16_t(r.time));
    }
    if (r.vehicleId <= 127) {
        writeU8(s, uint8_t(r.vehicleId));
    } else {
        // Identifier 300 becomes 0xAC and 2, and the reader gets back 2 * 128 + 44 = 300. The top
        // bit set here hides bit 7 of the identifier, which the second byte carries as its lowest
        // bit.
        writeU8(s, uint8_t((r.vehicleId & 0xFF) | 0x80));
        writeU8(s, uint8_t(r.vehicleId / 128));
    }
    return true;
}

bool readVehicleRecordHead(VehicleRecord& r, Stream& s, bool fixedTime, uint32_t fixedTimeMs) {
    uint8_t type = 0;
    if (!readU8(s, type)) return false;
    // An unknown kind is refused here because its body has no known length, so the reader could
    // not find the next record. On any false return the record may be partly filled.
    const auto known = std::find(kVehicleRecordKinds.begin(), kVehicleRecordKinds.end(), VehicleRecordKind(type));
    if (known == kVehicleRecordKinds.end()) return false;
    r.kind = VehicleRecordKind(type);
    r.time = fixedTimeMs;
    if (!fixedTime) {
        uint8_t high = 0;
        uint16_t low = 0;
        if (!readU8(s, high) || !readU16(s, low)) return false;
        r.time = (uint32_t(high) << 16) | low;
    }
    uint8_t first = 0;
    if (!readU8(s, first)) return false;
    if (first & 0x80) {
        uint8_t second = 0;
        // A second byte of 0x80 or more would mean an identifier of 32768 or above, which the
        // writer refuses too.
        if (!readU8(s, second) || second >= 0x80) return false;
        r.vehicleId = uint16_t(uint32_t(second) * 128 + (first & 0x7F));
    } else {
        r.vehicleId = first;
    }
    return true;
}

// The body carries neither kind nor length, so the reader must already have the kind from the head
// and be given a form that matches. Each case must put its fields in the order the reader takes
// them.
void writeVehicleRecordBody(const VehicleRecord& r, Stream& s, const VehicleRecordForm& form) {
    switch (r.kind) {
    case VehicleRecordKind::Owner:
    case VehicleRecordKind::Charges:
        writeU16(s, r.word16);
        break;
    case VehicleRecordKind::Condition:
        writeU8(s, r.index);
        writeU8(s, r.code);
        break;
    case VehicleRecordKind::Steering:
        writeU8(s, steeringByte(r.value));
        break;
    case VehicleRecordKind::TrackMotion:
        // A tick moves a track far less than a metre: 8 bits over -1..1 m.
        s.writeQuantized(8, r.pair[0], -1.0f, 1.0f);
        s.writeQuantized(8, r.pair[1], -1.0f, 1.0f);
        s.flushBits(2);
        break;
    case VehicleRecordKind::TrackSpeed:
        // 7 + 12 + 12 + 9 = 40 bits, the 5 bytes flushed below and loaded by the reader.
        s.writeQuantized(7, r.value, -1.01f, 1.01f);
        s.writeQuantized(12, r.velocity.x, -100.0f, 100.0f);
        s.writeQuantized(12, r.velocity.y, -100.0f, 100.0f);
        s.writeQuantized(9, r.velocity.z, -20.0f, 20.0f);
        s.flushBits(5);
        break;
    case VehicleRecordKind::Tilt:
        if (form.compact) {
            writeU8(s, compactAngle(r.pair[0]));
            writeU8(s, compactAngle(r.pair[1]));
        } else {
            writeF32(s, r.pair[0]);
            writeF32(s, r.pair[1]);
        }
        break;
    case VehicleRecordKind::Motion:
        if (form.compact) {
            writeCompactMotion(r, s, form);
        } else {
            writeValue(s, r.position);
            writeValue(s, r.velocity);
        }
        break;
    case VehicleRecordKind::Orientation:
        if (form.compact) r.quaternion.write(s);
        else writeValue(s, r.quaternion);
        break;
    case VehicleRecordKind::Sway:
        if (form.compact) {
            r.quaternion.write(s);
            r.rate.write(s);
        } else {
            writeValue(s, r.quaternion);
            writeValue(s, r.rate);
        }
        break;
    case VehicleRecordKind::DriveState:
        writeU8(s, r.index);
        break;
    case VehicleRecordKind::Hatch:
        writeU8(s, r.index);
        writeF32(s, r.value);
        writeU32(s, r.word32);
        writeU8(s, r.code);
        break;
    case VehicleRecordKind::Ammunition:
        r.tally.write(s);
        break;
    case VehicleRecordKind::Exposure:
        writeU8(s, r.index);
        writeU8(s, r.code);
        break;
    case VehicleRecordKind::Traverse:
    case VehicleRecordKind::Elevation:
    case VehicleRecordKind::Recoil:
        writeU8(s, r.index);
        writeF32(s, r.value);
        break;
    case VehicleRecordKind::Occupant:
        writeU8(s, r.index);
        writeU16(s, r.word16);
        break;
    case VehicleRecordKind::Removal:
        break;
    }
}

// On false the record may hold some of the new values, so it should not be applied. Plain false
// marks a body that ends early and some bad codes; several range failures go through refuseRecord
// with a reason.
bool readVehicleRecordBody(VehicleRecord& r, Stream& s, const VehicleRecordForm& form) {
    switch (r.kind) {
    case VehicleRecordKind::Owner:
    case VehicleRecordKind::Charges:
        return readU16(s, r.word16);
    case VehicleRecordKind::Condition:
        return readU8(s, r.index) && readU8(s, r.code) && r.index <= 3;
    case VehicleRecordKind::Steering: {
        if (form.dataVersion < kByteSteeringVersion) {
            float value = 0.0f;
            // Checked before the clamp, because a NaN passes through std::clamp unchanged.
            if (!readF32(s, value) || !std::isfinite(value)) return false;
            // The byte written from it holds -1..1.
            r.value = std::clamp(value, -1.0f, 1.0f);
            return true;
        }
        uint8_t b = 0;
        if (!readU8(s, b)) return false;
        r.value = steeringOfByte(b);
        return true;
    }
    case VehicleRecordKind::TrackMotion:
        if (form.dataVersion < kPackedTrackMotionVersion) {
            float first = 0.0f, second = 0.0f;
            if (!readF32(s, first) || !readF32(s, second) || !std::isfinite(first) || !std::isfinite(second))
                return false;
            // Older writers did not clamp; the packed form holds -1..1 m.
            r.pair = {std::clamp(first, -1.0f, 1.0f), std::clamp(second, -1.0f, 1.0f)};
            return true;
        }
        if (!s.loadBits(2)) return false;
        r.pair[0] = s.readQuantized(8, -1.0f, 1.0f);
        r.pair[1] = s.readQuantized(8, -1.0f, 1.0f);
        return true;
    case VehicleRecordKind::TrackSpeed:
        if (!s.loadBits(5)) return false;
        r.value = s.readQuantized(7, -1.01f, 1.01f);
        r.velocity.x = s.readQuantized(12, -100.0f, 100.0f);
        r.velocity.y = s.readQuantized(12, -100.0f, 100.0f);
        r.velocity.z = s.readQuantized(9, -20.0f, 20.0f);
        return true;
    case VehicleRecordKind::Tilt:
        // Angles from bytes are never negative: a pitch of -0.1 is stored as 251 and reads back as
        // about 6.175, the same direction to within half a step. The float form may hold angles
        // from minus to plus a full turn.
        if (tiltHeldInBytes(form)) {
            uint8_t a = 0, b = 0;
            if (!readU8(s, a) || !readU8(s, b)) return false;
            r.pair = {angleOfByte(a), angleOfByte(b)};
            return true;
        }
        if (!readF32(s, r.pair[0]) || !readF32(s, r.pair[1])) return false;
        if (!finiteIn(r.pair[0], -kRecordTwoPi, kRecordTwoPi) || !finiteIn(r.pair[1], -kRecordTwoPi, kRecordTwoPi))
            return refuseRecord("a vehicle's tilt is out of range");
        return true;
    case VehicleRecordKind::Motion:
        // The compact form returns before the world and speed checks below, which apply to the raw
        // floats; its own values come from fixed quantised ranges.
        if (form.compact) return readCompactMotion(r, s, form);
        if (!readValue(s, r.position) || !readValue(s, r.velocity)) return false;
        if (!isWorldPosition(r.position)) return refuseRecord("a vehicle's position lies outside the world");
        if (!isBoundedVector(r.velocity, kSpeedLimit)) return refuseRecord("a vehicle's speed is out of range");
        return true;
    case VehicleRecordKind::Orientation:
        if (form.compact) return r.quaternion.read(s);
        if (!readValue(s, r.quaternion)) return false;
        if (!isUnitQuaternion(r.quaternion)) return refuseRecord("a vehicle's orientation is no rotation");
        return true;
    case VehicleRecordKind::Sway:
        if (form.compact) return r.quaternion.read(s) && r.rate.read(s);
        if (!readValue(s, r.quaternion) || !readValue(s, r.rate)) return false;
        if (!isUnitQuaternion(r.quaternion) || !isUnitQuaternion(r.rate))
            return refuseRecord("a vehicle's sway is no rotation");
        return true;
    case VehicleRecordKind::DriveState:
        return readU8(s, r.index);
    case VehicleRecordKind::Hatch:
        // The code is later cast to HatchMotion, so anything above 3 is refused before it can get
        // there.
        if (!readU8(s, r.index) || !readF32(s, r.value) || !readU32(s, r.word32) || !readU8(s, r.code) || r.code > 3)
            return false;
        if (!std::isfinite(r.value)) return refuseRecord("a vehicle's hatch is no number");
        return true;
    case VehicleRecordKind::Ammunition:
        return r.tally.read(s);
    case VehicleRecordKind::Exposure:
        return readU8(s, r.index) && readU8(s, r.code);
    case VehicleRecordKind::Traverse:
    case VehicleRecordKind::Elevation:
    case VehicleRecordKind::Recoil:
        if (!readU8(s, r.index) || !readF32(s, r.value)) return false;
        if (!std::isfinite(r.value)) return refuseRecord("a vehicle's gun turn or recoil is no number");
        return true;
    case VehicleRecordKind::Occupant:
        return readU8(s, r.index) && readU16(s, r.word16);
    case VehicleRecordKind::Removal:
        return true;
    }
    // Reached only for a kind outside the switch, which a record filled by readVehicleRecordHead
    // cannot have.
    return false;
}

// Indexes are checked here and not in the body reader, because only here is the vehicle known,
// with its numbers of hatches, stations and locations. Most cases set a value outright; track
// motion and recoil are amounts, so applying such a record twice counts it twice.
void applyVehicleRecord(Vehicle& v, const VehicleRecord& r, uint32_t replayNow) {
    switch (r.kind) {
    case VehicleRecordKind::Owner:
        v.ownerUnit = unitRegistry.find(idFromWire(r.word16));
        break;
    case VehicleRecordKind::Condition:
        // A condition above 3 leaves the old one in place, but the abandoned flag is still taken.
        if (r.index <= 3) v.condition = r.index;
        v.abandoned = r.code;
        break;
    case VehicleRecordKind::Steering:
        v.steering = r.value;
        break;
    case VehicleRecordKind::TrackMotion:
        v.scrollTracks(r.pair[0], r.pair[1]);
        break;
    case VehicleRecordKind::TrackSpeed:
        v.trackSpeed = r.value;
        v.WorldObject::velocity = r.velocity;
        break;
    case VehicleRecordKind::Tilt:
        v.tilt.pitch = r.pair[0];
        v.tilt.roll = r.pair[1];
        // The record holds no heading, so the vehicle's current one is kept and the orientation
        // rebuilt around it. The order swaps here: roll is passed before pitch, while the pair
        // holds pitch first.
        v.orientation = Quaternion::fromEulerAngles(r.pair[1], r.pair[0], v.heading());
        v.updateBounds();
        break;
    case VehicleRecordKind::Motion:
        // Keeps the last two replayed positions with their times, the newest in slot 1. Slot 1
        // must move down before it is overwritten: times 100 and 200 become 200 and 300 after a
        // record at 300.
        v.replayPositions[0] = v.replayPositions[1];
        v.replayTimes[0] = v.replayTimes[1];
        v.replayPositions[1] = r.position;
        v.replayTimes[1] = r.time;
        v.WorldObject::position = r.position;
        // Must follow the new position, as the other cases call it after a new orientation.
        v.updateBounds();
        v.WorldObject::velocity = r.velocity;
        break;
    case VehicleRecordKind::Orientation:
        v.orientation = r.quaternion;
        v.updateBounds();
        break;
    case VehicleRecordKind::Sway:
        v.sway.value = r.quaternion;
        v.sway.velocity = r.rate;
        break;
    case VehicleRecordKind::DriveState:
        // Codes 5 and 6 are not drive states: they switch workingTool off and on and leave
        // driveState as it was.
        if (r.index == 5 || r.index == 6) v.workingTool = r.index == 6 ? 1 : 0;
        else v.driveState = r.index;
        break;
    case VehicleRecordKind::Charges:
        break;  // the charge nodes follow the count when the model is drawn
    case VehicleRecordKind::Hatch:
        if (r.index < v.hatches.size() && r.code <= 3) {
            HatchState& h = v.hatches[r.index];
            h.angle = r.value;
            h.startTime = r.word32;
            h.state = HatchMotion(r.code);
        }
        break;
    case VehicleRecordKind::Ammunition:
        v.stowedAmmo = r.tally;
        break;
    case VehicleRecordKind::Exposure:
        // Visibility becomes 1 for a code of 0 and 2 for any other code, never 0.
        if (r.index < v.stations.size()) v.stations[r.index].visibility = uint32_t(r.code != 0) + 1;
        break;
    case VehicleRecordKind::Traverse:
        if (r.index < v.locations.size()) v.locations[r.index].traverse = r.value;
        break;
    case VehicleRecordKind::Elevation:
        if (r.index < v.locations.size()) v.locations[r.index].elevation = r.value;
        break;
    case VehicleRecordKind::Recoil:
        // Recoil is an impulse added to what the gun already has, and only while fresh. A record
        // at 10000 still counts at 10499 and is dropped at 10500, so a replay that jumps ahead
        // does not kick guns for old shots.
        if (r.index < v.locations.size() && replayNow < r.time + kRecoilReplayWindowMs)
            v.locations[r.index].recoil.value += r.value;
        break;
    case VehicleRecordKind::Occupant:
        if (r.index < v.stations.size()) v.stations[r.index].occupant = vehicleWorld().findSoldier(r.word16);
        break;
    case VehicleRecordKind::Removal:
        // Removal has no body; the vehicle passed in is all it needs.
        vehicleWorld().placeVehicleInList(false, &v);
        break;
    }
}

void writeVehiclePlacement(const Vehicle& v, Stream& s) {
    writeU16(s, v.wireId());
    writeValue(s, v.WorldObject::position);
    writeValue(s, v.WorldObject::velocity);
    writeValue(s, v.orientation);
    writeF32(s, v.tilt.pitch);
    writeF32(s, v.tilt.roll);
    writeF32(s, v.steering);
    writeF32(s, v.trackSpeed);
    // The count goes out as one byte, so locations past the first 255 are left out.
    const size_t count = std::min<size_t>(v.locations.size(), 255);
    writeU8(s, uint8_t(count));
    for (size_t i = 0; i < count; ++i) {
        writeF32(s, v.locations[i].traverse);
        writeF32(s, v.locations[i].elevation);
    }
}

bool readVehiclePlacement(Stream& s) {
    uint16_t wire = 0;
    if (!readU16(s, wire)) return false;
    Vehicle* v = vehicleRegistry.find(idFromWire(wire));
    // An unknown vehicle returns before the rest of its placement is read, so the stream then
    // stands just after the identifier.
    if (!v) return false;
    // The hull's values wait in locals and reach the vehicle only after the checks and all the
    // location angles have been read.
    Vec3 position, velocity;
    Quaternion orientation;
    float pitch = 0.0f, roll = 0.0f, steering = 0.0f, trackSpeed = 0.0f;
    uint8_t count = 0;
    if (!readValue(s, position) || !readValue(s, velocity) || !readValue(s, orientation) || !readF32(s, pitch) ||
        !readF32(s, roll) || !readF32(s, steering) || !readF32(s, trackSpeed) || !readU8(s, count))
        return false;
    const auto finite = [](const Vec3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); };
    if (!finite(position) || !finite(velocity) || !std::isfinite(orientation.w) || !std::isfinite(orientation.x) ||
        !std::isfinite(orientation.y) || !std::isfinite(orientation.z))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        float traverse = 0.0f, elevation = 0.0f;
        if (!readF32(s, traverse) || !readF32(s, elevation)) return false;
        // Every pair is read even when the vehicle has fewer locations, so the stream ends at the
        // right place: with 4 pairs and 3 locations the last is dropped. Locations beyond the
        // count keep their angles.
        if (i < v->locations.size()) {
            v->locations[i].traverse = traverse;
            v->locations[i].elevation = elevation;
        }
    }
    v->WorldObject::position = position;
    v->WorldObject::velocity = velocity;
    v->orientation = orientation;
    v->tilt.pitch = pitch;
    v->tilt.roll = roll;
    v->steering = steering;
    v->trackSpeed = trackSpeed;
    // Comes after both position and orientation are set, so the bounds are refreshed once for the
    // final pose.
    v->updateBounds();
    return true;
}
