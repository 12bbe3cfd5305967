/*
 * Advances an orientation by right-multiplying it with whole spins and then one slerped remainder.
 */
#include "core/math/spin.h"

void integrateSpin(Quaternion& orientation, const Quaternion& spin, uint32_t periodMs, uint32_t elapsedMs) {
    if (isExactIdentity(spin) || periodMs == 0) return;
    // With a 100 ms period, 250 ms makes two whole spins and leaves 50, so f is 0.5.
    while (elapsedMs > periodMs) {
        orientation = orientation * spin;
        elapsedMs -= periodMs;
    }
    const float f = static_cast<float>(elapsedMs) / static_cast<float>(periodMs);
    Quaternion partial;
    Quaternion::slerp(partial, Quaternion::identity(), spin, f);
    orientation = orientation * partial;
    orientation.normalize();
}
