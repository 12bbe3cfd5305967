// The team's behaviour states: what each one does when the team enters it and
// on every update while it stays in it, and what the route task leaves in the
// team's timer part for the update to read.
#pragma once

#include <cstdint>

enum TeamState : int32_t {
    kTeamStateNone = 0,
    kTeamStateIdle = 1,
    kTeamStatePlanRoute = 2,
    kTeamStateMeasureRoute = 3,
    kTeamStatePlanThenReplan = 4,
    kTeamStateReplan = 5,
    kTeamStatePlanSquadMove = 6,
    kTeamStateMovingToSpots = 7,
    kTeamStateSettingUpWeapon = 8,
    kTeamStatePackingUpWeapon = 9,
    kTeamStateTakingStation = 10,
    kTeamStateAboard = 11,
    kTeamStateRidingWithSquad = 12,
    kTeamStateDismounting = 13,
    kTeamStateWaitingForSquad = 14,
    kTeamStateTimedTask = 15,
    kTeamStateMineTask = 16,
};

struct TeamStateRow {
    uint32_t state;
    uint32_t entryAction;   // 0 none, 1 new route, 2 route again, 3 set up, 4 pack up
    uint32_t updateAction;  // 0 idle; 1..14 as the state needs
};

constexpr uint32_t kTeamStateCount = 17;
extern const TeamStateRow teamStateTable[kTeamStateCount];
// States outside the table read row 0 (nothing on entry, the idle update).
const TeamStateRow& teamStateRow(int32_t state);

// The route task's status in the team's timer part.
enum TeamRouteStatus : uint32_t {
    kRouteStatusNone = 0,     // no route: the search failed or none was asked
    kRouteStatusPending = 1,  // the task is queued or searching
    kRouteStatusReady = 2,    // a route was found
};

// How often one update may pass from state to state before it stops: an
// action that hands back to a state whose action hands back again would
// otherwise spin for ever.
constexpr uint32_t kMaxTeamStateSteps = 8;
// Updates that stopped at that bound since the program started (logged too).
uint32_t teamStateLoopCapHits();
