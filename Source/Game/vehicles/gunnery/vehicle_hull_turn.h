// The hull as a gun's last traverse: a crew whose weapon cannot bear on its
// target within its mount's arc (an assault gun's gun, a bow machine gun) has
// the driver pivot the hull on the spot until the target stands at the arc's
// centre. The turn still to go is the hull location's pending traverse and
// the station that asked is the hull's controlling station, so a saved battle
// keeps both.
#pragma once

#include <cstdint>

class Vehicle;

// How fast (radians a second) the hull may pivot now: 0 while the vehicle
// drives, has somewhere to go, has no able driver or cannot pivot at all
// (wheels).
float hullPivotRate(const Vehicle& vehicle);
// Orders the hull to turn by the signed angle (radians) for the station, as
// far as it pivots within the slice (ms): the crew looks again after each
// slice. False when it may not pivot, or another station's turn is under way.
bool orderHullTurn(Vehicle& vehicle, int32_t station, float angle, uint32_t sliceMs);
// One step of the ordered turn; the turn ends early when the vehicle may no
// longer pivot.
void stepHullTurn(Vehicle& vehicle, uint32_t dtMs);
