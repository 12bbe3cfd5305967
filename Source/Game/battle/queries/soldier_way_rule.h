// Whether a man whose body touches a walking soldier's stands in his way. The
// rule is lopsided on purpose: a man ahead or anywhere on the walker's right
// is in his way, one more than 35 degrees to his left is not, so that two men
// meeting each pass on one side instead of both stepping aside together. Men
// facing across each other (20 degrees or more apart) are not in each other's
// way either: they are passing, not following.
#pragma once

#include "core/math/vec3.h"

enum class SoldierWay {
    InTheWay,        // ahead or to the right, facing the same way
    ClearToTheLeft,  // more than 35 degrees to the left of the walker's heading
    FacingAcross,    // the two face 20 degrees or more apart
};

// Bearing from the walker to the other minus the walker's heading, in
// [-pi, pi]; above this the other is clear to the left (35 degrees).
inline constexpr float kClearToTheLeftRad = 0.61086524f;
// Headings this far apart or more (20 degrees) pass each other.
inline constexpr float kFacingAcrossRad = 0.34906584f;

// walker at `at` heading `heading`, the other at `other` heading
// `otherHeading` (headings in radians from +x toward +y). Two men on the same
// x and y are in each other's way whatever they face. The headings' difference
// is taken the short way round the circle: 359 and 1 degrees face alike.
SoldierWay soldierWayRule(const Vec3& at, float heading, const Vec3& other, float otherHeading);
