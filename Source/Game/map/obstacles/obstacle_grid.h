// Which wall, hedge and fence pieces lie near a point, without walking every
// piece of the map: the pieces are filed by list position under the ground
// their box covers, and the answer comes in list order, so a pass that walks
// it meets the same pieces in the same order as a walk of the whole list.
#pragma once

#include <vector>

#include "core/math/area_grid.h"
#include "core/math/vec3.h"

class BattleMap;
class LinearObstacle;

// The ground a piece's box covers, with a margin for the rounding of a
// distance measured to its faces.
AreaRect obstacleArea(const LinearObstacle& piece);

// Replaces `out` with the map's pieces whose box lies within `reach` of the
// point (OrientedBox::distanceTo), in list order.
void obstaclesWithin(const BattleMap& map, const Vec3& point, float reach, std::vector<LinearObstacle*>& out);

// The kept index is made anew at the next question: the map's pieces were
// laid, read or linked anew, or the map goes.
void forgetObstacleGrid(const BattleMap& map);
