// The side of a linear obstacle's sub-square, the unit the obstacle tests lay pieces in.
#pragma once

#include "map/obstacles/linear_obstacle.h"

namespace obstacletest {
inline constexpr float L = LinearObstacle::kSubSquare;
}
