// Indirect fire by a crew: a mortar is not fired in bursts. Its gunner takes
// a range solution on the target, his crew lays the piece on it, and he fires
// one round at a time, each taken from the team's supply, with the wait the
// crew's rate of fire gives between rounds: a ranging round first unless the
// solution is good, then a short series.
//
// What the piece and the battle must answer comes through the crew part of
// SoldierCombatWorld.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class Soldier;
class SoldierCombatWorld;

// The soldier state of indirect fire and of the crew laying the piece.
constexpr int32_t kCrewFireState = 19;
constexpr int32_t kCrewLayingState = 45;
// The order to fire is given this long before the round leaves the tube.
constexpr uint32_t kCrewFireOrderDelayMs = 2000;
// A range solution within this share of the true range, or this many metres
// of it, is good enough to fire a series without a ranging round.
constexpr float kCrewGoodSolutionShare = 0.015f;
constexpr float kCrewGoodSolutionMetres = 3.0f;

// What the piece's crew step reports.
enum class CrewStep : uint32_t {
    Laid = 0,      // the piece points at the aim and is free to fire
    Working = 1,   // laying, turning or still busy with the last round
    Cancelled = 2  // the piece is gone, packed or out of action
};

// The range solution: the soldier's aim point laid for the round to reach the
// target at his range error (drawn anew when refreshErrors). False when the
// target lies outside the loaded round's reach.
struct CrewSolution {
    bool solved = false;
    bool good = false;  // the range error is within the good share
    bool led = false;   // the target moves and was led
    Vec3 aimed;         // the ground the rounds are meant for
    Vec3 target;        // where the laid piece puts them: the aimed ground at the range error
};
CrewSolution prepareCrewShot(Soldier& soldier, SoldierCombatWorld& world, bool refreshErrors);

// Starts the engagement of an indirect-fire primary: the solution, the crew
// lays the piece (state 45 while it works), then the plan of rounds and state
// 19. False, with the target cleared, when it cannot fire.
bool startCrewServedFire(Soldier& soldier, SoldierCombatWorld& world, bool keepPosture);
// Per tick in state 19 (a queued order taken first): wait out the crew's pace, keep the piece laid, fire
// the next round; the spent or failed plan ends at rest.
void crewServedFireStep(Soldier& soldier, SoldierCombatWorld& world);
// Per tick in state 45: once the crew has laid the piece the engagement goes on.
void crewLayingStep(Soldier& soldier, SoldierCombatWorld& world);
// One round of the plan: taken from the supply, loaded and ordered at the
// target. False (the plan ended) when it could not be fired.
bool fireCrewServedRound(Soldier& soldier, SoldierCombatWorld& world);
// A primary with rounds still planned at a target.
bool isFiringIndirect(const Soldier& soldier);
