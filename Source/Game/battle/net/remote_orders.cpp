/*
 * Carries out on the host the orders that clients forward, and tells which side an order's object
 * belongs to. applyRemoteOrderMessage filters the code, then sends the payload to the squad, unit,
 * IED, dismount, hand-over or fire-mission path. Each path's own result is translated into
 * RemoteOrderResult, so callers see one set of outcomes. Fire-mission requests go through a
 * handler shared by the whole program, which falls back to a refusing one when none is installed.
 */
#include "battle/net/remote_orders.h"

#include "battle/net/hand_over.h"
#include "core/io/stream.h"
#include "soldiers/soldier.h"
#include "structures/fieldworks/ied.h"
#include "units/id_registry.h"
#include "units/orders/order_messages.h"
#include "units/squad/squad.h"
#include "units/unit.h"
#include "vehicles/crew/vehicle_dismount.h"
#include "vehicles/vehicle.h"

namespace {

constexpr uint16_t kRemoteIedTrigger = 26;
constexpr uint16_t kRemoteTakeWeapon = kHandOverWeaponCode;
constexpr uint16_t kRemoteTakeAmmunition = kHandOverAmmunitionCode;
constexpr uint16_t kRemoteTakeItem = kHandOverItemCode;

// The base class refuses everything, so a plain instance serves as the default and
// fireMissionRequests always has an object to return.
FireMissionRequests refusingFireMissionRequests;
FireMissionRequests* installedFireMissionRequests = nullptr;

// Gives -1 for wire identifier 0 and for one no soldier has; 0 is ruled out before the registry is
// asked.
int32_t sideOfSoldierWire(uint16_t wire) {
    const Soldier* s = wire ? soldierRegistry.find(idFromWire(wire)) : nullptr;
    return s ? int32_t(s->side()) : -1;
}

int32_t sideOfVehicleWire(uint16_t wire) {
    const Vehicle* v = wire ? vehicleRegistry.find(idFromWire(wire)) : nullptr;
    return v ? int32_t(v->side()) : -1;
}

RemoteOrderResult fromUnitResult(UnitOrderResult r) {
    switch (r) {
        case UnitOrderResult::Applied: return RemoteOrderResult::Applied;
        case UnitOrderResult::UnknownUnit: return RemoteOrderResult::UnknownObject;
        case UnitOrderResult::WrongSide: return RemoteOrderResult::WrongSide;
        case UnitOrderResult::BadPayload: return RemoteOrderResult::BadPayload;
        // Results without a case of their own are reported as an unknown code.
        default: return RemoteOrderResult::UnknownCode;
    }
}

// The squad's break-up (40, no arguments) and split-off (41, u8 kind).
RemoteOrderResult applySquadOrder(uint16_t code, Stream& payload, uint32_t senderSide) {
    uint16_t wire = 0;
    uint8_t kind = 0;
    if (!readU16(payload, wire)) return RemoteOrderResult::BadPayload;
    if (code == kOrderSquadRecombine && !readU8(payload, kind)) return RemoteOrderResult::BadPayload;
    // The length must match exactly: two bytes for kOrderSquadSplit, three for
    // kOrderSquadRecombine. All reading ends before the squad is looked up, so a malformed message
    // changes nothing.
    if (payload.remaining() != 0) return RemoteOrderResult::BadPayload;
    Unit* u = wire ? unitRegistry.find(idFromWire(wire)) : nullptr;
    // The registry holds other units besides squads; an identifier of one of those is answered
    // like one nobody has.
    Squad* squad = u ? u->asSquad() : nullptr;
    if (!squad) return RemoteOrderResult::UnknownObject;
    if (squad->tag.side != senderSide) return RemoteOrderResult::WrongSide;
    if (code == kOrderSquadSplit) {
        squad->splitIntoTeams(false, false);
        return RemoteOrderResult::Applied;
    }
    // Only this order can be refused by the squad itself; the split above reports Applied once the
    // side matches.
    return squad->reorganise(kind, false) ? RemoteOrderResult::Applied : RemoteOrderResult::Refused;
}

RemoteOrderResult fromHandOverResult(HandOverResult r) {
    switch (r) {
        case HandOverResult::Applied: return RemoteOrderResult::Applied;
        case HandOverResult::BadPayload: return RemoteOrderResult::BadPayload;
        case HandOverResult::UnknownObject: return RemoteOrderResult::UnknownObject;
        case HandOverResult::WrongSide: return RemoteOrderResult::WrongSide;
        // Refused, and any result added later without a case, ends here.
        default: return RemoteOrderResult::Refused;
    }
}

}  // namespace

// Only the pointer is kept, so a handler must be uninstalled with null before it is destroyed.
void installFireMissionRequests(FireMissionRequests* handler) { installedFireMissionRequests = handler; }

FireMissionRequests& fireMissionRequests() {
    return installedFireMissionRequests ? *installedFireMissionRequests : refusingFireMissionRequests;
}

// The range has gaps: 42 and 45 pass, 43 and 44 do not. Passing here does not promise that
// applyRemoteOrderMessage has a branch for the code.
bool isRemoteOrderCode(uint16_t code) { return (code >= 19 && code <= 42) || code == 45 || code == 56; }

int32_t remoteOrderTargetSide(uint16_t code, uint16_t identifier) {
    if (identifier == 0) return -1;
    // Unit orders resolve their own identifiers; the switch below covers the codes whose leading
    // word names something else.
    if (isUnitOrderCode(code)) return unitOrderTargetSide(code, identifier);
    switch (code) {
        case kRemoteIedTrigger: {
            const Ied* ied = iedRegistry.find(idFromWire(identifier));
            return ied ? int32_t(ied->tag.side) : -1;
        }
        case kDismountMessageCode: return sideOfVehicleWire(identifier);
        case kRemoteTakeWeapon:
        case kRemoteTakeAmmunition:
        // For hand-overs the leading word is the soldier, so this answers for him alone; the
        // vehicle's side is left to applyHandOverMessage.
        case kRemoteTakeItem: return sideOfSoldierWire(identifier);
        case kFireMissionRequestCode: return fireMissionRequests().addressedSide(identifier);
        default: return -1;
    }
}

RemoteOrderResult applyRemoteOrderMessage(uint16_t code, Stream& payload, uint32_t senderSide, bool executionRow) {
    if (!isRemoteOrderCode(code)) return RemoteOrderResult::UnknownCode;
    // Squad codes are picked out before the general unit test, so they reach applySquadOrder
    // whatever isUnitOrderCode says of them.
    if (code == kOrderSquadSplit || code == kOrderSquadRecombine) return applySquadOrder(code, payload, senderSide);
    if (isUnitOrderCode(code)) return fromUnitResult(applyUnitOrderMessage(code, payload, senderSide));
    switch (code) {
        case kRemoteIedTrigger: {
            uint16_t wire = 0;
            if (!readU16(payload, wire) || payload.remaining() != 0) return RemoteOrderResult::BadPayload;
            const int32_t side = remoteOrderTargetSide(code, wire);
            // The missing object must be caught before the cast below, which would turn -1 into
            // 4294967295 and report a wrong side instead.
            if (side < 0) return RemoteOrderResult::UnknownObject;
            if (uint32_t(side) != senderSide) return RemoteOrderResult::WrongSide;
            return applyIedArmedMessage(wire, senderSide) ? RemoteOrderResult::Applied : RemoteOrderResult::Refused;
        }
        case kDismountMessageCode: {
            DismountMessage m;
            if (!readDismountMessage(m, payload) || payload.remaining() != 0) return RemoteOrderResult::BadPayload;
            switch (applyDismountMessage(m, senderSide, executionRow)) {
                case DismountMessageResult::Applied: return RemoteOrderResult::Applied;
                case DismountMessageResult::NoVehicle: return RemoteOrderResult::UnknownObject;
                case DismountMessageResult::WrongSide: return RemoteOrderResult::WrongSide;
                default: return RemoteOrderResult::Refused;
            }
        }
        case kRemoteTakeWeapon:
        case kRemoteTakeAmmunition:
        // The payload is handed on unread, because applyHandOverMessage expects it at its start
        // and checks the length itself.
        case kRemoteTakeItem: return fromHandOverResult(applyHandOverMessage(code, payload, senderSide));
        case kFireMissionRequestCode:
            // The handler answers only yes or no, so a malformed request and a declined one both
            // come back as Refused.
            return fireMissionRequests().applyRequest(payload, senderSide) ? RemoteOrderResult::Applied
                                                                           : RemoteOrderResult::Refused;
        default: return RemoteOrderResult::UnknownCode;
    }
}
