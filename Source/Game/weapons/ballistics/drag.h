// Air drag of rounds in flight: a drag coefficient by drag shape and Mach
// number, applied per millisecond in 5 ms sub-steps.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

// Gravity: m/s lost per millisecond.
constexpr float kGravityPerMs = 0.0098f;
// Drag sub-step of the flight, ms.
constexpr uint32_t kDragSubStepMs = 5;
// Drag shape that feels no air.
constexpr uint32_t kDraglessShape = 13;

// The speed (m/s) lost per millisecond divided by the drag load, for drag shape
// 0..13 at `speed` m/s with the row's drag parameter a.
float dragCoefficient(uint32_t shape, float speed, float a);
// The dimensionless coefficient c of the shape at Mach number M.
float dragShapeCoefficient(uint32_t shape, float mach);

// The speed after dt ms of drag from `speed`, in 5 ms sub-steps and one shorter
// remainder step; never below zero.
float speedAfterDrag(uint32_t shape, uint32_t dtMs, float speed, float dragLoad, float a);
// The same on a velocity vector (its direction kept); a speed below 1e-5 m/s stops it.
void applyDragToVelocity(uint32_t shape, uint32_t dtMs, Vec3& velocity, float dragLoad, float a);
