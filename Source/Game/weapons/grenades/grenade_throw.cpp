/*
 * Stateless rules for thrown grenades, working on plain numbers and the grenade table.
 * solveGrenadeThrow turns a start and a target into a launch velocity, and grenadeTumble derives a
 * spin from that velocity. The contact functions change the velocity in place and tell the caller
 * whether the grenade bounced, stopped or goes off, while grenadeFuseDelay scales a draw to the
 * row's fuse time. rateDischargerRow is separate from flight and gives a rating factor of 1 plus a
 * bonus.
 */
#include "weapons/grenades/grenade_throw.h"

#include <algorithm>
#include <cmath>

#include "weapons/items/grenade.h"

namespace {
constexpr float kThrowGravity = 9.80665f;
constexpr float kHalfGravity = 4.903325f;
constexpr float kThrowStep = 0.08726646192371845f;  // 5 degrees
constexpr float kOpenArc = 0.5235988f;               // 30 degrees
constexpr float kIndoorArc = 0.1745329f;             // 10 degrees
constexpr float kIndoorLimit = 0.34906584f;          // 20 degrees
constexpr float kOpenLimit = 1.1519173f;             // 66 degrees
constexpr float kOpenFallback = 0.7853982f;          // 45 degrees
}  // namespace

Quaternion grenadeTumble(const Vec3& velocity, uint32_t salt) {
    // A small integer hash spreads neighbouring ids over the whole range.
    uint32_t h = salt * 2654435761u;
    h ^= h >> 15;
    const float a = float(h & 0xFFFFu) / 65535.0f, b = float((h >> 16) & 0xFFFFu) / 65535.0f;
    Vec3 across(-velocity.y, velocity.x, 0.0f);
    const float l = across.length();
    // A throw straight up or down has no sideways direction, so +y is used instead of dividing by
    // nearly 0.
    across = l > 1e-4f ? across / l : Vec3(0.0f, 1.0f, 0.0f);
    // Up to a fifth of a radian of wobble out of the throw's plane.
    const Vec3 axis = (across + Vec3(0.0f, 0.0f, 0.2f * (2.0f * b - 1.0f))).normalizedClamped();
    // 0.9 to 2.4 rad per 100 ms before easing: some 1.5 to 4 turns a second.
    const Quaternion full = Quaternion::fromAxisAngle(axis, 0.9f + 1.5f * a);
    Quaternion eased;
    // Leaves 70 % of the turn, so 0.63 to 1.68 rad.
    Quaternion::slerp(eased, full, Quaternion::identity(), 0.3f);
    return eased;
}

GrenadeThrow solveGrenadeThrow(uint32_t row, uint32_t posture, const Vec3& start, const Vec3& target, bool steep,
                               bool inBuilding) {
    // The range at 45 degrees is v squared over g, solved for v: 30 m gives about 17.2 m/s.
    const float v = std::sqrt(std::max(0.0f, grenadeThrowDistance(row, posture)) * kThrowGravity);
    const Vec3 d = target - start;
    const float h = std::hypot(d.x, d.y);
    const float dz = d.z;
    float theta = steep || !inBuilding ? kOpenArc : kIndoorArc;
    float speed = v;
    if (dz > 0.0f) {
        const float limit = inBuilding ? kIndoorLimit : kOpenLimit;
        const float fallback = inBuilding ? kIndoorLimit : kOpenFallback;
        // Raise the arc until the full-speed arc reaches the target's height.
        while (h > 0.0f && v > 0.0f) {
            const float c = std::cos(theta);
            const float t = h / (v * c);
            // Compares the arc's height at the target's distance with dz. For a 30 m thrower, h =
            // 20 and dz = 5, the arc falls short at 30 and 35 degrees and clears at 40.
            if (!(std::tan(theta) < (kHalfGravity * t * t + dz) / h)) break;
            theta += kThrowStep;
            if (theta >= limit) {
                theta = fallback;
                break;
            }
        }
    } else {
        // x is how far gravity must pull the grenade below its launch line by the time it covers
        // h. For h = 10 on level ground at 30 degrees, x is 5.77, t is 1.09 s and the speed 10.6
        // m/s. With h = 0 the full speed stays.
        const float x = h * std::tan(theta) - dz;
        if (x > 0.0f && h > 0.0f) {
            const float t = std::sqrt(x / kHalfGravity);
            speed = h / (t * std::cos(theta));
        }
    }
    GrenadeThrow out;
    out.angle = theta;
    out.speed = speed;
    Vec3 dir = h > 0.0f ? Vec3(d.x / h, d.y / h, 0.0f) : Vec3(1.0f, 0.0f, 0.0f);
    dir.rotateElevation(theta);
    out.velocity = dir * speed;
    return out;
}

GrenadeContact grenadeGroundContact(uint32_t row, bool hardGround, Vec3& velocity) {
    // Despite the function's name, true here means the row bursts on contact; the velocity is then
    // left untouched.
    if (grenadeDoesNotDetonate(row)) return GrenadeContact::GoesOff;
    if (!hardGround) {
        velocity = Vec3();
        return GrenadeContact::Stopped;
    }
    velocity = Vec3(velocity.x * 0.4f, velocity.y * 0.4f, velocity.z * -0.4f);
    return GrenadeContact::Bounced;
}

GrenadeContact grenadeDeckContact(uint32_t row, Vec3& velocity) {
    if (grenadeDoesNotDetonate(row)) return GrenadeContact::GoesOff;
    velocity = Vec3(velocity.x * 0.55f, velocity.y * 0.55f, velocity.z * -0.55f);
    return GrenadeContact::Bounced;
}

uint32_t grenadeFuseDelay(uint32_t row, float draw) {
    // The clamp keeps the delay below the full fuse: a draw of 0.5 on 4000 ms gives 2000.
    const float fuse = float(std::max<uint32_t>(1, grenadeRow(row).fuseMs));
    return uint32_t(std::clamp(draw, 0.0f, 0.999999f) * fuse);
}

// The base bonus is highest, 0.05, for speeds from 8 to 18. At s = 8, multiplier 2 and count 8, a
// plain row rates 1 + 0.05 * 2 * 8 / 8 = 1.1. Multipliers above 4 add nothing more.
float rateDischargerRow(uint32_t row, float s, float multiplier, float count) {
    double b;
    if (s <= 4.0f)
        b = 0.02;
    else if (s <= 8.0f)
        b = 0.03 + 0.02 * (double(s) - 4.0) / 4.0;
    else if (s <= 18.0f)
        b = 0.05;
    else if (s <= 36.0f)
        b = 0.05 - 0.03 * (double(s) - 18.0) / 18.0;
    else
        b = 0.02;
    const GrenadeRow& r = grenadeRow(row);
    // The two factors stack, so a row that meets both conditions gets three times the bonus.
    if (r.extraCode != 0) b *= 1.5;
    if (r.smoke == 3 || r.smoke == 4) b *= 2.0;
    return float(1.0 + b * std::min(double(multiplier), 4.0) * double(count) * 0.125);
}
