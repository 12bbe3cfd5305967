/*
 * Replays a client's order on the host's copy of the unit. applyUnitOrderMessage checks the code,
 * the unit and its side in turn, then hands the rest of the payload to applyToUnit. There each
 * case reads all its fields and confirms that nothing is left over before it touches the unit, so
 * a refused message leaves the unit unchanged. Orders that depend on the selected waypoint carry
 * the sender's selection, which replaces the host's while the operation runs.
 */
#include "units/orders/order_messages.h"

#include <cmath>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/orders/order_kinds.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {
// The host's own selection is set to the sender's for the operation and put back.
class SelectionOfSender {
public:
    // Declare it as a named local just before the unit operation: the destructor restores the
    // host's selection at the end of the case, and a temporary would restore it before the
    // operation ran.
    explicit SelectionOfSender(int32_t index) : kept(unitEnv().selectedWaypointIndex()) {
        unitEnv().setSelectedWaypointIndex(index);
    }
    ~SelectionOfSender() { unitEnv().setSelectedWaypointIndex(kept); }
    SelectionOfSender(const SelectionOfSender&) = delete;
    SelectionOfSender& operator=(const SelectionOfSender&) = delete;

private:
    int32_t kept;
};

// Any bit pattern can arrive as a float, so a NaN or infinity has to be stopped here before it
// enters position arithmetic.
bool finitePoint(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Wire values from 32768 up become -1, while 3 stays 3. The index is not compared with the unit's
// waypoint count.
bool readSelected(Stream& s, int32_t& index) {
    uint16_t wire = 0;
    if (!readU16(s, wire)) return false;
    index = selectedIndexFromWire(wire);
    return true;
}

UnitOrderResult applyToUnit(Unit& u, uint16_t code, Stream& s) {
    // Waypoints and arcs are read in the current record layout; the message carries no version of
    // its own.
    const uint32_t version = kUnitRecordVersion;
    int32_t selected = -1;
    // Call it after the last field is read. The conditions below rely on || evaluating left to
    // right, so this test sees the stream only once the reads have succeeded.
    const auto done = [&s]() { return s.remaining() == 0; };
    switch (code) {
    case kOrderAppendWaypoint: {
        Waypoint w;
        if (w.read(s, version) != OrderReadResult::Ok || !done()) return UnitOrderResult::BadPayload;
        // A full waypoint list refuses the message here, before the identifiers are resolved or
        // the unit is changed.
        if (u.waypoints.size() >= Unit::kMaxWaypoints) return UnitOrderResult::BadPayload;
        // The message names objects by identifier; they have to become this host's pointers before
        // the unit stores the waypoint.
        w.resolveIds();
        u.appendWaypoint(w);
        return UnitOrderResult::Applied;
    }
    case kOrderSetWaypoint: {
        uint16_t index = 0;
        Waypoint w;
        if (!readU16(s, index) || w.read(s, version) != OrderReadResult::Ok || !done())
            return UnitOrderResult::BadPayload;
        w.resolveIds();
        u.setWaypoint(w, index);
        return UnitOrderResult::Applied;
    }
    case kOrderSetSelectedWaypointKind: {
        uint8_t kind = 0;
        // The kind must have a row in the order table, so 25 is accepted and 26 refused.
        if (!readSelected(s, selected) || !readU8(s, kind) || !done() || !isKnownOrderKind(kind))
            return UnitOrderResult::BadPayload;
        SelectionOfSender sel(selected);
        u.setSelectedWaypointOrder(kind);
        return UnitOrderResult::Applied;
    }
    case kOrderRemoveLastWaypoint:
        if (!done()) return UnitOrderResult::BadPayload;
        // The client already checked that the waypoint may go.
        u.removeLastWaypoint(true);
        return UnitOrderResult::Applied;
    case kOrderTargetArea: {
        Vec3 p;
        uint8_t seconds = 0;
        if (!readValues(s, p) || !s.loadBits(1)) return UnitOrderResult::BadPayload;
        // Separate declarations fix the order in which the bits are taken. Moving these reads into
        // the call's arguments would leave that order to the compiler and could swap the flags.
        const bool flag = s.readBits(1) != 0, second = s.readBits(1) != 0, third = s.readBits(1) != 0;
        if (!readU8(s, seconds) || !readSelected(s, selected) || !done() || !finitePoint(p))
            return UnitOrderResult::BadPayload;
        SelectionOfSender sel(selected);
        u.targetArea(p, flag, second, third, seconds);
        return UnitOrderResult::Applied;
    }
    case kOrderTargetUnit:
    case kOrderTargetVehicle: {
        uint16_t target = 0;
        uint8_t flag = 0, seconds = 0;
        if (!readU16(s, target) || !readU8(s, flag) || !readU8(s, seconds) || !readSelected(s, selected) || !done())
            return UnitOrderResult::BadPayload;
        SelectionOfSender sel(selected);
        // An identifier nobody holds is passed on as null, and the message still counts as
        // applied.
        if (code == kOrderTargetUnit) u.targetUnit(unitRegistry.find(idFromWire(target)), flag != 0, seconds);
        else u.targetVehicle(vehicleRegistry.find(idFromWire(target)), flag != 0, seconds);
        return UnitOrderResult::Applied;
    }
    case kOrderCoveredArc: {
        TargetArc arc;
        if (!arc.read(s, version) || !readSelected(s, selected) || !done()) return UnitOrderResult::BadPayload;
        SelectionOfSender sel(selected);
        u.setCoveredArc(arc);
        return UnitOrderResult::Applied;
    }
    case kOrderFace: {
        Vec3 p;
        if (!readValues(s, p) || !readSelected(s, selected) || !done() || !finitePoint(p))
            return UnitOrderResult::BadPayload;
        SelectionOfSender sel(selected);
        u.orderFace(p);
        return UnitOrderResult::Applied;
    }
    // These four codes share one payload, the selected index alone, and differ only in the
    // operation called.
    case kOrderClearCommand:
    case kOrderCyclePause:
    case kOrderSmoke:
    case kOrderExtendTargetTime: {
        if (!readSelected(s, selected) || !done()) return UnitOrderResult::BadPayload;
        SelectionOfSender sel(selected);
        if (code == kOrderClearCommand) u.clearCommand();
        else if (code == kOrderCyclePause) u.cyclePauseTime();
        else if (code == kOrderSmoke) u.orderSmoke();
        else u.extendTargetTime();
        return UnitOrderResult::Applied;
    }
    // Toggles carry nothing after the unit identifier. Each message flips the host's current state
    // instead of naming the wanted one, so applying one twice undoes it.
    case kOrderToggleDeployWeapon:
    case kOrderToggleHoldFire:
    case kOrderToggleVehicleFlag:
        if (!done()) return UnitOrderResult::BadPayload;
        if (code == kOrderToggleDeployWeapon) u.toggleDeployWeapon();
        else if (code == kOrderToggleHoldFire) u.toggleHoldFire();
        else u.toggleVehicleFlag();
        return UnitOrderResult::Applied;
    case kOrderDismount: {
        uint16_t vehicleId = 0;
        uint8_t flag = 0;
        if (!readU16(s, vehicleId) || !readU8(s, flag) || !done()) return UnitOrderResult::BadPayload;
        u.dismount(vehicleRegistry.find(idFromWire(vehicleId)), flag != 0);
        return UnitOrderResult::Applied;
    }
    case kOrderSmokeHere: {
        float angle = 0.0f;
        if (!readF32(s, angle) || !done() || !std::isfinite(angle)) return UnitOrderResult::BadPayload;
        u.orderSmokeHere(angle);
        return UnitOrderResult::Applied;
    }
    // Squad split and recombine end up here: isUnitOrderCode accepts them, but they have no case
    // above, so the caller has to carry them out.
    default: return UnitOrderResult::NotHandledHere;
    }
}
}  // namespace

// A new order needs an entry here as well as a case in applyToUnit; without this one it is turned
// away as NotUnitOrder before its payload is read.
bool isUnitOrderCode(uint16_t code) {
    switch (code) {
    case kOrderAppendWaypoint: case kOrderSetWaypoint: case kOrderSetSelectedWaypointKind:
    case kOrderRemoveLastWaypoint: case kOrderTargetArea: case kOrderTargetUnit: case kOrderTargetVehicle:
    case kOrderCoveredArc: case kOrderClearCommand: case kOrderFace: case kOrderToggleDeployWeapon:
    case kOrderCyclePause: case kOrderToggleHoldFire: case kOrderDismount: case kOrderToggleVehicleFlag:
    case kOrderSmoke: case kOrderSquadSplit: case kOrderSquadRecombine: case kOrderExtendTargetTime:
    case kOrderSmokeHere: return true;
    default: return false;
    }
}

// Takes an identifier already read from the message and consumes no payload. The result -1 also
// covers a code that is not a unit order.
int32_t unitOrderTargetSide(uint16_t code, uint16_t unitId) {
    if (!isUnitOrderCode(code)) return -1;
    const Unit* u = unitRegistry.find(idFromWire(unitId));
    return u ? int32_t(u->tag.side) : -1;
}

// The identifier is consumed here, so applyToUnit starts at the field after it. Side is checked
// before the remaining fields, so a malformed order for another side's unit reports WrongSide, not
// BadPayload.
UnitOrderResult applyUnitOrderMessage(uint16_t code, Stream& payload, uint32_t senderSide) {
    if (!isUnitOrderCode(code)) return UnitOrderResult::NotUnitOrder;
    uint16_t id = 0;
    if (!readU16(payload, id)) return UnitOrderResult::BadPayload;
    Unit* u = unitRegistry.find(idFromWire(id));
    if (!u) return UnitOrderResult::UnknownUnit;
    if (u->tag.side != senderSide) return UnitOrderResult::WrongSide;
    return applyToUnit(*u, code, payload);
}
