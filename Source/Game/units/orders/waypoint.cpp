/*
 * Writes commands and waypoints to a stream and reads them back, and manages the time limit of a
 * command. Reading leaves only stored ids for units and vehicles; resolveIds has to run
 * afterwards, once those objects are registered, to turn them into pointers. A waypoint's record
 * contains its command's record, so a change to either layout must be made in write and read
 * alike, with a version check for older data. Both read functions fill a local object first, so a
 * truncated record leaves the target as it was.
 */
#include "units/orders/waypoint.h"

#include <cmath>

#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "units/id_registry.h"
#include "units/orders/order_kinds.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {
// Versions from which fields were added to the records.
constexpr uint32_t kWaypointFaceAngleVersion = 4;
constexpr uint32_t kCommandLostSightVersion = 33;
constexpr uint32_t kCommandSmokeAngleVersion = 38;
constexpr uint32_t kCommandTimeLimitVersion = 113;

// A damaged angle counts as no angle, so that no infinity or NaN gets into later calculations.
float finiteAngleOrNone(float a) { return std::isfinite(a) ? a : -1.0f; }
}  // namespace

UnitCommand UnitCommand::face(float a) {
    UnitCommand c;
    c.kind = kCommandFace;
    c.angle = a;
    return c;
}

uint32_t UnitCommand::timeLimitOf() const {
    return (kind == kCommandTargetUnit || kind == kCommandTargetVehicle || kind == kCommandArea) ? timeLimit : 0;
}

// Turns seconds into milliseconds and marks them as a duration; 0 removes the limit. A command of
// the unit's own given during execution starts at once: 30 seconds at game time 600000 gives
// 630000. For a waypoint it stays 30000.
void UnitCommand::setTimeLimit(uint32_t seconds, bool forWaypoint) {
    if (seconds < 1) {
        timeLimit = 0;
        limitIsDuration = 0;
        return;
    }
    timeLimit = seconds * 1000;
    limitIsDuration = 1;
    if (!forWaypoint && unitEnv().phaseKind() == 2) startTimeLimit(periodicTimerNow());
}

void UnitCommand::extendTimeLimit(uint32_t seconds) {
    // A limit of 0 means none and must stay so. Otherwise the addition is right for a duration and
    // for a game time alike.
    if (timeLimit != 0) timeLimit += seconds * 1000;
}

void UnitCommand::startTimeLimit(uint32_t now) {
    if (!limitIsDuration) return;
    // Clearing the mark makes a second call harmless, as the game time would otherwise be added
    // twice.
    limitIsDuration = 0;
    if (timeLimit != 0) timeLimit += now;
}

void UnitCommand::write(Stream& s) const {
    // Flag and kind share one byte, which leaves 7 bits, or 127, for the highest kind.
    s.writeBits(flag, 1);
    s.writeBits(kind, 7);
    s.flushBits();
    bool limitPresent = false;
    switch (kind) {
    case kCommandFace: writeF32(s, angle); break;
    case kCommandTargetUnit:
        // A target that is not resolved yet is written by its stored id, so it is not lost when
        // the record is passed on.
        writeU16(s, idToWire(unit ? unit->id : storedId));
        writeU32(s, lostSightTime);
        limitPresent = timeLimit != 0;
        break;
    case kCommandTargetVehicle:
        writeU16(s, idToWire(vehicle ? unitEnv().vehicleIdOf(vehicle) : storedId));
        limitPresent = timeLimit != 0;
        break;
    case kCommandArea:
    case kCommandAreaSecond:
    case kCommandSupportArea:
        writeU32(s, cell);
        limitPresent = timeLimit != 0;
        break;
    case kCommandArc: arc.write(s); break;
    case kCommandSmoke:
    case kCommandSmokeHere:
        writeU16(s, count);
        writeF32(s, angle);
        break;
    default: break;
    }
    // This byte is written for every kind, even those without a limit, so that read can treat them
    // all the same. An area command takes 6 bytes without a limit and 10 with one.
    writeU8(s, limitPresent ? 1 : 0);
    if (limitPresent) writeU32(s, timeLimit);
}

OrderReadResult UnitCommand::read(Stream& s, uint32_t dataVersion) {
    UnitCommand c;
    if (!s.loadBits(1)) return OrderReadResult::Truncated;
    c.flag = uint8_t(s.readBits(1));
    c.kind = s.readBits(7);
    bool ok = true;
    uint16_t id = 0;
    switch (c.kind) {
    case kCommandFace: ok = readF32(s, c.angle); c.angle = finiteAngleOrNone(c.angle); break;
    case kCommandTargetUnit:
        ok = readU16(s, id);
        c.storedId = idFromWire(id);
        // Older data has no such field, and the default of 0 stays.
        if (ok && dataVersion >= kCommandLostSightVersion) ok = readU32(s, c.lostSightTime);
        break;
    case kCommandTargetVehicle:
        ok = readU16(s, id);
        c.storedId = idFromWire(id);
        break;
    case kCommandArea:
    case kCommandAreaSecond:
    case kCommandSupportArea: ok = readU32(s, c.cell); break;
    case kCommandArc:
        if (!c.arc.read(s, dataVersion)) return OrderReadResult::Truncated;
        break;
    case kCommandSmoke:
    case kCommandSmokeHere:
        ok = readU16(s, c.count);
        if (ok && dataVersion >= kCommandSmokeAngleVersion) ok = readF32(s, c.angle);
        c.angle = finiteAngleOrNone(c.angle);
        break;
    default: break;
    }
    if (!ok) return OrderReadResult::Truncated;
    if (dataVersion >= kCommandTimeLimitVersion) {
        uint8_t present = 0;
        if (!readU8(s, present)) return OrderReadResult::Truncated;
        if (present == 1 && !readU32(s, c.timeLimit)) return OrderReadResult::Truncated;
    }
    // An unknown kind is read as if it had no data of its own. The result is a command of kind
    // none, and Invalid tells the caller.
    const bool known = c.kind <= kHighestCommandKind;
    if (!known) c.kind = kCommandNone;
    *this = c;
    return known ? OrderReadResult::Ok : OrderReadResult::Invalid;
}

void UnitCommand::resolveIds() {
    if (kind == kCommandTargetUnit) {
        unit = unitRegistry.find(storedId);
        // The id is dropped only when the object was found; otherwise write can still use it.
        if (unit) storedId = 0;
    } else if (kind == kCommandTargetVehicle) {
        vehicle = vehicleRegistry.find(storedId);
        if (vehicle) storedId = 0;
    }
}

Waypoint Waypoint::toCell(uint32_t kind, uint32_t cell, float faceAngle) {
    Waypoint w;
    w.kind = kind;
    w.removable = 0;
    w.deployWeapon = 0;
    w.cell = cell;
    w.faceAngle = faceAngle;
    // The angle is stored twice, as the waypoint's facing and as a face command. Only exactly -1
    // stands for no facing.
    w.command = faceAngle != -1.0f ? UnitCommand::face(faceAngle) : UnitCommand::keep();
    return w;
}

bool Waypoint::sameDestination(const Waypoint& other) const {
    // The stored ids are compared too, because two unresolved waypoints both have a null vehicle
    // and would otherwise look alike.
    if (!other.isCell) return !isCell && vehicle == other.vehicle && storedVehicleId == other.storedVehicleId;
    return isCell && cell == other.cell;
}

void Waypoint::write(Stream& s) const {
    s.writeBits(removable ? 1 : 0, 1);
    s.writeBits(hasPoint ? 1 : 0, 1);
    s.writeBits(holdFire ? 1 : 0, 1);
    s.writeBits(deployWeapon ? 1 : 0, 1);
    s.writeBits(isCell ? 1 : 0, 1);
    // Tells read whether a pause follows. A pause of -1 is not 0 and is therefore written.
    s.writeBits(pauseMs != 0 ? 1 : 0, 1);
    s.writeBits(generated ? 1 : 0, 1);
    s.flushBits();
    writeU8(s, uint8_t(kind));
    if (isCell) writeU32(s, cell);
    else writeU32(s, uint32_t(idToWire(vehicle ? unitEnv().vehicleIdOf(vehicle) : storedVehicleId)));
    if (pauseMs != 0) writeI32(s, pauseMs);
    if (hasPoint) writeValues(s, pointX, pointY);
    command.write(s);
    writeF32(s, faceAngle);
}

OrderReadResult Waypoint::read(Stream& s, uint32_t dataVersion) {
    Waypoint w;
    if (!s.loadBits(1)) return OrderReadResult::Truncated;
    w.removable = uint8_t(s.readBits(1));
    w.hasPoint = uint8_t(s.readBits(1));
    w.holdFire = uint8_t(s.readBits(1));
    w.deployWeapon = uint8_t(s.readBits(1));
    w.isCell = uint8_t(s.readBits(1));
    const bool pausePresent = s.readBits(1) != 0;
    w.generated = uint8_t(s.readBits(1));
    uint8_t storedKind = 0;
    uint32_t destination = 0;
    if (!readU8(s, storedKind) || !readU32(s, destination)) return OrderReadResult::Truncated;
    w.kind = renumberOrderKind(storedKind, dataVersion);
    if (w.isCell) w.cell = destination;
    else w.storedVehicleId = destination;
    if (pausePresent && !readI32(s, w.pauseMs)) return OrderReadResult::Truncated;
    if (w.hasPoint && !readValues(s, w.pointX, w.pointY)) return OrderReadResult::Truncated;
    const OrderReadResult commandRead = w.command.read(s, dataVersion);
    // An invalid command does not stop the reading: the rest of the record must still be consumed
    // so that the next one starts at the right place.
    if (commandRead == OrderReadResult::Truncated) return commandRead;
    if (dataVersion >= kWaypointFaceAngleVersion && !readF32(s, w.faceAngle)) return OrderReadResult::Truncated;
    w.faceAngle = finiteAngleOrNone(w.faceAngle);
    // A damaged point costs the waypoint only its point; the cell or vehicle remains.
    if (w.hasPoint && !(std::isfinite(w.pointX) && std::isfinite(w.pointY))) w.hasPoint = 0;
    // Order kinds index the order-kind table: an unknown one (or no movement at
    // all) cannot be a waypoint.
    const bool known = w.kind >= 1 && isKnownOrderKind(w.kind) && commandRead == OrderReadResult::Ok;
    *this = w;
    return known ? OrderReadResult::Ok : OrderReadResult::Invalid;
}

bool Waypoint::resolveIds() {
    // A command target that cannot be found does not affect the answer, which concerns only the
    // destination.
    command.resolveIds();
    if (!isCell) {
        if (!vehicle) vehicle = vehicleRegistry.find(storedVehicleId);
        if (!vehicle) {
            isCell = 1;
            cell = 1;
            storedVehicleId = 0;
            return false;
        }
        storedVehicleId = 0;
        return true;
    }
    const uint32_t cells = unitEnv().cellCount();
    // With a cell count of 0 there is nothing to check against and every cell passes. With 100
    // cells, 0 to 99 pass.
    return cells == 0 || cell < cells;
}
