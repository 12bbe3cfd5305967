// The network messages of unit orders: on the client of a network game every
// order operation sends one, and the host replays the same operation on its
// copy of the unit. The host applies a message only to a unit of the sender's
// side, and only when the payload is exactly what the code carries.
#pragma once

#include <cstdint>

class Stream;

enum UnitOrderCode : uint16_t {
    kOrderAppendWaypoint = 19,
    kOrderSetWaypoint = 20,
    kOrderSetSelectedWaypointKind = 21,
    kOrderRemoveLastWaypoint = 22,
    kOrderTargetArea = 23,
    kOrderTargetUnit = 24,
    kOrderTargetVehicle = 25,
    kOrderCoveredArc = 27,
    kOrderClearCommand = 28,
    kOrderFace = 29,
    kOrderToggleDeployWeapon = 30,
    kOrderCyclePause = 31,
    kOrderToggleHoldFire = 32,
    kOrderDismount = 34,
    kOrderToggleVehicleFlag = 35,
    kOrderSmoke = 36,
    kOrderSquadSplit = 40,
    kOrderSquadRecombine = 41,
    kOrderExtendTargetTime = 45,
    kOrderSmokeHere = 56,
};

enum class UnitOrderResult : uint8_t {
    Applied = 0,
    NotUnitOrder = 1,  // the code is not one of the unit's orders
    UnknownUnit = 2,   // no unit has the identifier
    WrongSide = 3,     // the unit belongs to the other player
    BadPayload = 4,    // too short, too long, or a value that cannot be
    NotHandledHere = 5 // a squad order whose operation the squad carries out
};

// Whether the code carries a unit's order and begins with its identifier.
bool isUnitOrderCode(uint16_t code);
// The side of the unit a message names (its first u16), -1 when no unit has it.
int32_t unitOrderTargetSide(uint16_t code, uint16_t unitId);
// Reads the payload (positioned at its start) and applies it to the unit it
// names, when that unit is of the sender's side.
UnitOrderResult applyUnitOrderMessage(uint16_t code, Stream& payload, uint32_t senderSide);

// The selected index as messages carry it: -1 as 65535, and back.
inline uint16_t selectedIndexToWire(int32_t index) { return index < 0 ? 65535 : uint16_t(index); }
inline int32_t selectedIndexFromWire(uint16_t wire) { return wire >= 32768 ? -1 : int32_t(wire); }
