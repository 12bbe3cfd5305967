// The battle view's small rules: display timers, the near and far distance
// rules, the pitch limits and the shake falloff.
#include <algorithm>
#include <cmath>

#include "battle/view/battle_view.h"

BattleForceDrawHooks battleForceDrawHooks;
BattleViewHost battleViewHost;

// Under a time factor the real wait is duration / timeFactor: 1000 ms at factor 2 ends 500 ms from
// now. The 0.0001 keeps a quotient just below a whole number from being cut to the one beneath.
void DisplayTimer::set(uint32_t duration, uint32_t nowMs) {
    durationMs = duration;
    startMs = nowMs;
    if (timeFactor == 1.0f)
        endMs = nowMs + duration;
    else
        endMs = nowMs + static_cast<uint32_t>(static_cast<double>(static_cast<float>(duration) / timeFactor) + 0.0001);
}

bool DisplayTimer::expired(uint32_t nowMs) const {
    // Signed difference: correct across the wrap of the 32-bit clock.
    return enabled && durationMs != 0 && static_cast<int32_t>(nowMs - endMs) >= 0;
}

float nearDistanceFromGround(float elevationRad, float fovYDegrees, float h, float ceiling) {
    constexpr double kLowestRayNeverMeetsGround = 1.5533430222421885;  // 89 degrees
    // Angle of the lowest visible ray from straight down. Level view, 38 degree field: 71 degrees,
    // so from 1.7 up the ray runs 5.22 and the near distance is 3.95.
    const double x = double(elevationRad) + double(90.0f - fovYDegrees * 0.5f) * 0.017453292519943295;
    if (x >= kLowestRayNeverMeetsGround) return ceiling;
    const double l = x > 0.0 ? double(h) / std::cos(x) : double(h);
    return float(std::min(std::max(0.9 * l - 0.75, 0.2), double(ceiling)));
}

// Takes degrees. The pieces meet: 50 at 10 degrees, 30 at 45.
float nearDistancePitchCap(float e) {
    if (e <= 0.0f) return 500.0f;
    if (e < 10.0f) return 500.0f - 45.0f * e;
    if (e < 45.0f) return 55.71f - 0.571f * e;
    return 30.0f;
}

float lowestCameraElevation(float h) {
    if (h > 100.0f) return -1.553343f;
    // Joins its neighbours: -45 degrees at height 10, -89 at 100.
    if (h > 10.0f) return (-0.4889f * h - 40.11f) * 0.017453292f;
    return -45.0f * 0.017453292f;
}

float farDistanceForHeight(float z) { return float(std::max(1.2 * double(z), 5000.0)); }

float nearAngleWeight(float a) {
    const float w = a / 3.14159265f + 1.0f;
    const float w2 = w * w;
    return w2 * w2;
}

// Full strength up to 3.1, then falling steeply: at 12.4 the ratio 1/4 leaves 1/32. Setting 1 caps
// the result at 1.75.
float shakeAmountAt(float intensity, double distance, int32_t setting) {
    float s = intensity;
    if (distance > 3.1) s = intensity * std::pow(float(3.1 / distance), 2.5f);
    if (setting == 1) s = std::min(0.5f * s, 0.25f);
    return 7.0f * s;
}

float firingShakeIntensity(float mass, float speed) { return std::pow(mass, 0.55f) * speed * speed * 2e-8f; }

float vehicleMotionShakeIntensity(float factor, float speed) { return factor * speed * 0.00015f; }
