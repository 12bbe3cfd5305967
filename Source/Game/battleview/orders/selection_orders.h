// The orders a player gives the selected unit, carried to the group where the
// group shares them: those that act at once (clearing, flags, pauses,
// dismounting, removing waypoints, squad regrouping) and those given at a map
// point (a movement waypoint, an area target, an arc, a facing). The
// interaction mode and the selected waypoint stay with the caller; each
// operation says what becomes of the mode.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class ForceMember;
class SelectionSet;
class Unit;
struct TargetArc;
struct Waypoint;

// What an order does to the interaction mode after it is given.
enum class ModeAfterOrder : uint8_t { Keep, End };

// The waypoint order kind of a movement command (codes 1..11); 0 for others.
uint32_t movementOrderKind(int32_t code);
// The first command code 1..33 whose order kind is the given one; 0 none.
int32_t movementCodeOfOrderKind(uint32_t kind);

// The selection when it is a unit of the local side that can act, else null.
Unit* ownLiveUnit(ForceMember* selection);

// ---- Orders on the selection at once ----
// Codes 1..11: true when the movement mode starts (the selected waypoint, when
// one is selected, takes the order kind instead).
bool chooseMovement(ForceMember* selection, int32_t selectedWaypointIndex, int32_t code);
void clearCommands(SelectionSet& set);
void toggleSecondFlag(SelectionSet& set);
void cyclePause(SelectionSet& set);
// The quick orders of the control panel, on the selected own unit and its group.
// Wait: the unit waits to be told when it would go at once, else goes at once;
// nothing for a passenger of a vehicle that is not its own.
void toggleWaitForSelection(SelectionSet& set);
// Halt: the unit goes at once and drops every waypoint it may; evade also
// seeks cover from its threats (only while the battle runs).
void haltSelection(SelectionSet& set, bool evade, bool battleRuns);
void toggleNoTarget(SelectionSet& set);
void dismountSelection(SelectionSet& set, bool all);
void toggleVehicleFlag(SelectionSet& set);
void cancelTargets(SelectionSet& set);
// Code 35: the selected unit's last waypoint; the group loses one each while
// the selected unit keeps some, else all of theirs.
void removeLastWaypoints(SelectionSet& set);
// Code 19: the target time of the selected unit, and of the group when no
// waypoint is selected; false when the selected unit's target has no limit.
bool extendTargetOfSelection(SelectionSet& set, int32_t selectedWaypointIndex);

// ---- Orders at a map point ----
// The heading in [0, 2 pi) from one point to another; 0 when they coincide.
float headingBetween(const Vec3& from, const Vec3& to);
// The movement waypoint to the point for the unit with the movement command.
Waypoint movementWaypointTo(Unit& unit, const Vec3& point, int32_t movementCode);
// Appends it to the selected unit and shifted to each group unit; false when
// the point was refused (the mode then ends).
bool appendMoveAt(SelectionSet& set, const Vec3& point, int32_t movementCode, bool pointAllowed);
// The unit's waypoint `index` moved to the point (its cell, exact point and
// facing renewed; a target command on it given up): on the final click an
// only waypoint is replaced whole, any other drag step sets it in place.
// False when the index is not one of the unit's waypoints.
bool moveWaypointTo(Unit& unit, int32_t index, const Vec3& point, bool finalClick);

// Area target of mode 2 (variants 0..3) for the selected unit and the group.
ModeAfterOrder areaTargetAt(SelectionSet& set, const Vec3& point, uint32_t variant);
// Facing toward the point: the selected unit and the group units on foot.
ModeAfterOrder faceAt(SelectionSet& set, const Vec3& point);
// The arc for the selected unit and each group unit.
void coverArc(SelectionSet& set, const TargetArc& arc);
