/*
 * Steps a scalar and a rotational spring through frame time given in milliseconds. Both set
 * methods convert their constants through the same two helpers and then return to rest. Both
 * updates change velocity first and move value with the new velocity; the scalar spring takes the
 * frame in one step, the rotational one in sub-steps.
 */
#include "core/math/damped_spring.h"

#include <algorithm>
#include <cmath>

#include "core/math/spin.h"

namespace {

float stiffnessFrom(float k) { return static_cast<float>(static_cast<double>(k) * -0.001); }
// d = 5 gives 0.995, which update raises to the power of the elapsed milliseconds.
float dampingFrom(float d) { return static_cast<float>((1000.0 - static_cast<double>(d)) * 0.001); }

}  // namespace

void DampedSpring::set(float k, float d) {
    stiffness = stiffnessFrom(k);
    damping = dampingFrom(d);
    reset();
}

void DampedSpring::update(uint32_t gameDeltaMs) {
    if (gameDeltaMs == 0) return;
    const uint32_t n = std::min(gameDeltaMs, kSpringMaxFrameMs);
    const float nf = static_cast<float>(n);
    // With stiffness -0.05, damping 1 and value 1, 10 ms turn velocity 0 into -0.5 and then value
    // into 0.995.
    velocity = (stiffness * value * nf + velocity) * std::pow(damping, nf);
    value = static_cast<float>(static_cast<double>(value) +
                               static_cast<double>(velocity) * (static_cast<double>(n) * 0.001));
}

void AngularSpring::set(float k, float d) {
    stiffness = stiffnessFrom(k);
    damping = dampingFrom(d);
    reset();
    // -1/stiffness is about 1000/k ms; computed from the stored single value,
    // so k = 50 gives 19 (19.9999997), not 20.
    const double steps = -1.0 / static_cast<double>(stiffness);
    // k = 0 makes steps infinite, and this floor stays.
    int32_t ms = 10;
    if (std::isfinite(steps) && steps > 10.0) ms = steps > 2147483647.0 ? 2147483647 : static_cast<int32_t>(steps);
    maxStepMs = std::max(10, ms);
}

void AngularSpring::addSpin(const Quaternion& q) {
    velocity = velocity * q;
    velocity.normalize();
}

void AngularSpring::update(uint32_t gameDeltaMs) {
    if (gameDeltaMs < 1) return;
    int32_t n = static_cast<int32_t>(std::min(gameDeltaMs, kSpringMaxFrameMs));
    const int32_t longest = std::max<int32_t>(1, maxStepMs);
    while (n > 0) {
        // 75 ms with maxStepMs 19 runs as 19, 19, 19 and 18.
        const int32_t step = std::min(n, longest);
        // Restoring pull: stiffness is negative, so the power turns back
        // against the displacement. A null rotation is used as it is.
        Quaternion pull = value;
        pull.power(false, stiffness * static_cast<float>(step));
        velocity = velocity * pull;
        velocity.normalize();
        velocity.power(true, std::pow(damping, static_cast<float>(step)));
        integrateSpin(value, velocity, 1000, static_cast<uint32_t>(step));
        n -= step;
    }
}
