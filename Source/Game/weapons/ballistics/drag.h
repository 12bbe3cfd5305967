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

// The speed after dt ms of drag from `speed`, in 5 ms sub-steps and one shorter
// remainder step; never below zero.
float speedAfterDrag(uint32_t shape, uint32_t dtMs, float speed, float dragLoad, float a);
// The same on a velocity vector (its direction kept); a speed below 1e-5 m/s stops it.
void applyDragToVelocity(uint32_t shape, uint32_t dtMs, Vec3& velocity, float dragLoad, float a);

// The dimensionless coefficient c of the shape at Mach number M (inline: the
// flight evaluates it every 5 ms sub-step of every round).
[[gnu::always_inline]] inline float dragShapeCoefficient(uint32_t shape, float M) {
    switch (shape) {
        case 0:
        case 1: {
            if (M <= 0.6f) return shape == 0 ? 0.15f : 0.08f;
            if (M <= 0.9f) return shape == 0 ? 0.25f : 0.15f;
            float c;
            if (M <= 1.1f)
                c = ((-65.33333f * M + 195.3428f) * M - 192.9724f) * M + 63.325478f;
            else if (M < 3.0f)
                c = ((0.00492906f * M - 0.005042812f) * M - 0.1488256f) * M + 0.6301878f;
            else
                c = 0.271f;
            return shape == 1 ? c * 0.95f : c;
        }
        case 2:
        case 3: {
            float c;
            if (M <= 0.89f)
                c = 0.212f;
            else if (M <= 0.94f)
                c = (2.8571f * M - 4.8286f) * M + 2.2463f;
            else if (M <= 1.075f)
                c = (-17.79f * M + 37.46f) * M - 19.26f;
            else if (M < 4.0f)
                c = ((-0.006208f * M + 0.07404f) * M - 0.3036f) * M + 0.6985f;
            else
                c = 0.27f;
            c *= 1.227f;
            return shape == 3 ? c * 2.0f : c;
        }
        case 4:
            return 0.4f;
        case 5:
        case 6: {
            float c;
            if (M <= 0.8f)
                c = 0.166f;
            else if (M <= 0.95f)
                c = 1.56f * M - 1.082f;
            else if (M <= 1.1f)
                c = 2.333f * M - 1.817f;
            else if (M <= 4.0f)
                c = -0.103f * M + 0.863f;
            else
                c = 0.45f;
            return shape == 5 ? c * 3.0f : c;
        }
        case 7:
            if (M <= 0.82f) return 0.16f;
            if (M <= 0.92f) return M - 0.66f;
            if (M <= 1.03f) return 3.6f * M - 3.04f;
            if (M <= 1.33f) return -0.427f * M + 1.108f;
            if (M <= 2.5f) return -0.14f * M + 0.7f;
            return 0.35f;
        case 8:
        case 9:
        case 10: {
            float c;
            if (M < 0.65f)
                c = 0.58f;
            else if (M < 1.05f)
                c = 0.525f * M + 0.239f;
            else if (M < 2.5f)
                c = -0.166f * M + 0.964f;
            else if (M < 4.0f)
                c = -0.133f * M + 0.883f;
            else if (M < 5.7f)
                c = -0.0471f * M + 0.538f;
            else
                c = 0.27f;
            return c * (shape == 8 ? 2.2f : shape == 9 ? 2.0f : 1.25f);
        }
        case 11:
            return 0.342f;
        case 12:
            return M <= 1.3f ? 0.438f * M + 0.38f : 0.95f;
        case 13:
            return 0.0f;
        default:
            return 0.4f;
    }
}
