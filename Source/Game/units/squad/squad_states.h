// The squad's states: which step of its current waypoint it is in, the action
// its update runs in each, and what the state answers about acting, vehicles
// and holding fire.
#pragma once

#include <cstdint>

enum SquadState : int32_t {
    kSquadNone = 0,
    kSquadIdle = 1,
    kSquadMoving = 2,            // teams moving to the waypoint
    kSquadMeasuringRoutes = 3,   // teams measuring their routes for a bounding advance
    kSquadBounding = 4,          // one team moves at a time
    kSquadAboard = 5,            // aboard, or after a vehicle change
    kSquadBoarding = 6,
    kSquadDismounting = 7,
    kSquadBreakUp = 8,           // breaks up into its teams at its next update
    kSquadBreaching = 9,         // waiting for a breach
    kSquadClearingMines = 10,
    kSquadBreakUpAboard = 11,
};

// What setStartDelay does without a vehicle.
enum class SquadStartDelayRule : uint32_t { Nothing = 0, Idle = 1, IdleAndStopTeams = 2 };

struct SquadStateRow {
    uint32_t state;
    uint32_t reserved;
    uint32_t action;
    SquadStartDelayRule startDelayRule;
    uint8_t canAct;
    uint8_t inVehicleTransition;
    uint8_t boarding;
    uint8_t dismounting;
    uint32_t holdsFire;
};

constexpr uint32_t kSquadStateCount = 12;
extern const SquadStateRow squadStateTable[kSquadStateCount];
// States outside the table read row 0.
const SquadStateRow& squadStateRow(int32_t state);

// How often one update may pass from state to state before it stops (an
// action handing back to a state whose action hands back again would spin).
constexpr uint32_t kMaxSquadStateSteps = 8;
// Updates that stopped at that bound since the program started.
uint32_t squadStateLoopCapHits();
