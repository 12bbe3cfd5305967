// The idle corner posts of a squad or team beside a building: the two points
// in front of the corners of the wall the unit faces, where two of its men
// keep watch along the walls.
#pragma once

#include <array>

#include "core/math/vec3.h"

struct CornerPosts {
    Vec3 first, second;
};

// The posts for a building with the footprint corners c facing `facing`
// (radians, 0 along +x): of the sides c0-c1, c0-c3, c1-c0 and c3-c0 the first
// whose heading lies within 40 degrees of the facing names the wall (the
// two corners it does not run between), and the posts stand 0.95 m short of
// those corners along that side, nudged 1 cm towards each other. False when
// no side is near enough the facing.
bool cornerPostPoints(const std::array<Vec3, 4>& c, float facing, CornerPosts& out);
