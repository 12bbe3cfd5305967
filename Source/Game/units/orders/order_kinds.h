// The order kinds a unit's waypoints and its entity order slots carry: how the
// unit moves to a destination (kinds 1..17) and the kinds that carry no
// waypoint (18..25), carried out by squads, teams and soldiers.
#pragma once

#include <cstdint>

struct OrderKindRow {
    uint32_t id;                  // equal to the row
    uint32_t speedClass;          // row of the speed-class table
    uint8_t isMove;               // the kind carries a waypoint
    uint8_t isSpecial;
    uint32_t variant;
    uint8_t boardsVehicle;
    uint8_t vehicleDestination;   // the kind moves towards a vehicle to board
    uint32_t pairedKind;          // the same movement towards the other destination type
    uint32_t group;
};

constexpr uint32_t kOrderKindCount = 26;
constexpr uint32_t kHighestOrderKind = kOrderKindCount - 1;
extern const OrderKindRow orderKindTable[kOrderKindCount];

// The row of a kind; kinds beyond the table answer with row 0 (no order).
const OrderKindRow& orderKindRow(uint32_t kind);
// Whether a kind read from outside names a row of the table.
inline bool isKnownOrderKind(uint32_t kind) { return kind <= kHighestOrderKind; }

// A stored kind from a file of an older data version in today's numbering:
// kinds 14 and 15 were added in versions 132 and 148.
uint32_t renumberOrderKind(uint32_t storedKind, uint32_t dataVersion);

// The first kind in table order with the speed class whose destination type
// (a vehicle to board: kinds 2, 4, 6, 8) matches; 5 when none does.
uint32_t orderKindWithSpeedClass(uint32_t speedClass, bool vehicleDestination);

// Speed class 7 moves are planned differently: changing a first waypoint to or
// from such a kind rebuilds the route.
inline bool speedClassRebuildsRoute(uint32_t speedClass) { return speedClass == 7; }

// How units and soldiers move by the speed class of their order kind: the
// limits a unit's speed adaptation reads, the soldiers' speeds, gaits and
// tiring.
struct SpeedClassRow {
    uint32_t index;
    uint32_t fatigueLimit;
    uint32_t tiredClass;
    float pressureLimit;
    uint32_t pressedClass;
    uint8_t panicAllowed;
    float unreadA;
    float visibilityFactor;
    float speed1, speed2;  // m/s; 9999 no limit
    uint32_t fireSituation;
    uint8_t ownPositionAroundSquad;
    uint8_t flagsA[3];
    uint32_t unreadB;
    uint8_t routeSearchVariant;
    uint8_t flagsB[3];
    uint32_t fatigueActivity;
    float exposureFactor;
    uint32_t speedClassCode;
    uint32_t unreadC;
    uint32_t speakerMovementCue;  // 0 none
};

constexpr uint32_t kSpeedClassCount = 10;
extern const SpeedClassRow speedClassTable[kSpeedClassCount];
// Classes outside the table read row 0.
const SpeedClassRow& speedClassRow(uint32_t speedClass);
