/*
 * Works out drag on the scalar speed alone, then scales the velocity vector by the ratio of new to
 * old speed.
 */
#include "weapons/ballistics/drag.h"

#include <cmath>

float dragCoefficient(uint32_t shape, float speed, float a) {
    if (shape == kDraglessShape) return 0.0f;
    // Mach 1 is taken as 340 m/s, so 680 m/s gives Mach 2.
    const float mach = speed * 0.0029411765f;
    const double c = dragShapeCoefficient(shape, mach);
    return float(c * 4.81e-10 * double(speed) * double(speed) * (1.0 + double(a)));
}

float speedAfterDrag(uint32_t shape, uint32_t dtMs, float s, float k, float a) {
    uint32_t n = dtMs;
    // Drag is recomputed from the falling speed at each sub-step; 12 ms runs as 5, 5 and 2.
    while (n >= kDragSubStepMs && s > 0.0f) {
        n -= kDragSubStepMs;
        s -= dragCoefficient(shape, s, a) * float(kDragSubStepMs) * k;
    }
    if (n > 0 && s > 0.0f && n < kDragSubStepMs) s -= dragCoefficient(shape, s, a) * k * float(n);
    // A round slowed past a stop does not turn round.
    return s > 0.0f ? s : 0.0f;
}

void applyDragToVelocity(uint32_t shape, uint32_t dtMs, Vec3& velocity, float k, float a) {
    const float s = velocity.length();
    if (!(s >= 1e-5f)) {
        velocity = Vec3();
        return;
    }
    velocity = velocity * (speedAfterDrag(shape, dtMs, s, k, a) / s);
}
