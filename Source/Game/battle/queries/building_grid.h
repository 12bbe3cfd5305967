// Which standing buildings may hold or touch a point or an area, without
// walking every building of the battle: the standing list is filed by
// position under the ground each building covers (its footprint and
// balconies), and the answer comes in list order, so a lookup that returns
// the first building passing its own test returns the same one as a walk of
// the whole list.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/area_grid.h"

class Battle;
class Building;

// The ground a building may answer for: its corners, footprint and balcony
// boxes, widened by the depth of a balcony and a margin for the rounding of
// the tests made against them.
AreaRect buildingArea(const Building& building);

// Replaces `out` with the positions in battle.standingBuildings of the
// buildings whose ground may overlap `area`, ascending; a superset of those
// that do. The kept index is checked against the list at each question and
// made anew when the list changed.
void standingBuildingsNear(const Battle& battle, const AreaRect& area, std::vector<uint32_t>& out);

// The kept index is made anew at the next question: the battle's buildings
// go, or (which a battle never does) a house was moved.
void forgetBuildingGrid(const Battle& battle);
