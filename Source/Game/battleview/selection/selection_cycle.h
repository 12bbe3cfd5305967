// Selection cycling: stepping through the player's manoeuvre units (squads
// with teams, and teams in no squad) in the order of their identifiers, and
// the follow camera's turn toward the followed unit's heading.
#pragma once

#include <cstdint>
#include <vector>

class Battle;
class ForceMember;
class SelectionSet;
class Unit;

struct CycleCandidate {
    Unit* unit = nullptr;
    uint64_t id = 0;  // the unassigned identifier counts as 0
    uint32_t side = 0;
};

// Which way to step: to the next identifier or the previous one.
enum class CycleDirection : uint8_t { Next = 0, Previous = 1 };

// The unit to select from the candidates (any order; sorted here). `selected`
// is the selected unit or null; with a non-empty group only group members
// (and the selected unit) count. `wide` (after the battle, or when enemy
// units may be inspected) cycles through the selected unit's side instead of
// the local side.
Unit* nextInCycle(std::vector<CycleCandidate> candidates, const Unit* selected, uint32_t selectedSide,
                  uint32_t localSide, bool wide, const std::vector<const ForceMember*>& group,
                  CycleDirection direction);

// The battle's cycling candidates: its active squads with at least one team
// and its active teams of no squad.
std::vector<CycleCandidate> cycleCandidatesOf(const Battle& battle);

// The follow camera's turn in one frame toward a heading difference delta
// (radians, in [-pi, pi]): the full difference without smoothing, else at most
// the turn rate for |delta| times the frame time (three times in a vehicle).
float followTurnStep(float delta, float frameSeconds, bool inVehicle, bool smooth);
// The turn rate (radians a second) for a heading difference of x radians.
float followTurnRate(float x);
