// What a team's cell rating reads of the cell graph.
#pragma once

#include <cstdint>

class MapCell;

// True when the cell has a link to the other; with allClasses only when none
// of the first nine movement costs of that link is impassable, with lastClass
// as well only when the tenth is passable too.
bool cellLinkedTo(const MapCell& from, const MapCell& to, bool allClasses, bool lastClass);
// The rating a cell gets from the angle between the facing and the way to it.
int32_t facingCurveValue(float angleDifferenceRadians);
