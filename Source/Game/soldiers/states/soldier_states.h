// The soldier's behaviour states and the speed classes of movement. Every
// soldier is in one of 100 states: the row says what is done on entering it,
// which behaviour the per-tick update runs in it and what other parts of the
// game may read from it (moving, aiming, binoculars allowed...). The speed
// class rows pace movement, fatigue, visibility and fire by how a unit moves.
#pragma once

#include <cstdint>

#include "units/orders/order_kinds.h"

enum SoldierStateFlag : uint32_t {
    kStateMoving = 1u << 0,         // M
    kStateWaitsForRoute = 1u << 1,  // W
    kStateOwnSpot = 1u << 2,        // B
    kStateP = 1u << 3,              // P: states 16 and 17
    kStateWeaponInUse = 1u << 4,    // U
    kStateAiming = 1u << 5,         // A
    kStateGuides = 1u << 6,         // G
    kStateBinoculars = 1u << 7,     // N
    kStateMayFlee = 1u << 8,        // F
    kStateR = 1u << 9,              // R: state 27
    kStateTransition = 1u << 10,    // T: state 39
    kStateSeatedAtStation = 1u << 11,  // S
    kStateInVehicle = 1u << 12,     // V
    kStateX = 1u << 13,             // X: state 81
    kStateY = 1u << 14,             // Y: states 82 and 83
};

struct SoldierStateRow {
    uint32_t index;
    uint32_t entryAction;  // 0..13, 0 none
    uint32_t behaviour;    // 0..52, 0 none
    uint32_t flags;        // SoldierStateFlag bits
    int32_t group;         // display group 0..22
    uint32_t routeKind;    // 1..4, 0 none
    uint32_t holdMode;     // weapon hold mode 0..4

    bool has(SoldierStateFlag f) const { return (flags & f) != 0; }
};

constexpr uint32_t kSoldierStateCount = 100;
extern const SoldierStateRow soldierStateTable[kSoldierStateCount];
// States outside the table (a damaged record) read row 0.
const SoldierStateRow& soldierStateRow(int32_t state);

// States with fixed roles.
enum SoldierStateId : int32_t {
    kStateResting = 1,
    kStateWaitingToBoard = 15,
    kStatePostureTransition = 39,
    kStateRouted = 40,
    kStateCasualty = 41,
    kStateAttending = 42,
    kStateSurrendering = 90,
    kStateLeftBattle = 91,
    kStateSurrendered = 93,
};


// The walking gait of a speed class: 1 crawl, 2 hunt, 3 walk, 0 run.
uint32_t movementKindOfSpeedClass(uint32_t speedClass);
// The transition pose of the animation set from one posture to another.
uint32_t postureTransitionPose(uint32_t to, uint32_t from);
