// What the battle view found under the pointer, handed to the game application.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class WorldObject;

struct PickResult {
    // 0 pointer moved over the map, 1 over something else, 2 click, 3 double
    // click, 4 button released, 5 right click.
    uint32_t kind = 0;
    int32_t screenX = 0, screenY = 0;
    uint8_t shiftDown = 0, controlDown = 0;
    uint8_t groundHit = 0;         // `point` lies on the ground or a surface in the map
    uint8_t secondPointValid = 0;  // `secondPoint` holds a map point
    Vec3 point;
    Vec3 secondPoint;
    WorldObject* object = nullptr;
};
