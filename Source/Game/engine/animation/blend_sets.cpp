/*
 * Turns a continuous input (stride and slope, direction to a target, or turn angle) into fade
 * weights for a family of clips on a skeleton's primary channels. A set's load fills its slots
 * first, trying fallback names where the set takes them. Its apply then starts slot 0 as the base
 * clip, computes the weights and fades the remaining slots towards them. Slot 0 gets no weight of
 * its own from apply, so whatever a weights method stores in out[0] is not sent to the skeleton.
 * Slots without a clip are skipped throughout.
 */
#include "engine/animation/blend_sets.h"

#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"

namespace {

// Tries base + suffix and then each present fallback + suffix; every attempt
// but the last asks for nothing when the file is missing, and the last makes
// an empty clip unless quiet.
bool loadSlot(AnimationClipRef& slot, const std::string& base, const char* const* fallbacks, int fallbackCount,
              const char* suffix, bool quiet, bool loops, bool wantX, bool wantZ, bool wantTurn) {
    std::vector<std::string> names{base + suffix};
    // Null fallbacks are dropped before the attempts start, so the "last" test below falls on a
    // name that is really tried and the quiet setting takes effect there.
    for (int i = 0; i < fallbackCount; ++i)
        if (fallbacks[i]) names.push_back(std::string(fallbacks[i]) + suffix);
    for (size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        const bool nullIfMissing = last ? quiet : true;
        if (slot.acquire(names[i], nullIfMissing, loops, wantX, false, wantZ, wantTurn)) return true;
    }
    return false;
}

// A fade for a weight of zero still keeps (or makes) the channel.
void setSlotWeight(AnimatedSkeleton& s, const AnimationClipRef& slot, uint32_t fadeMs, float weight, uint32_t now) {
    if (!slot.clip) return;
    s.primary.setWeight(slot, fadeMs, weight, now);
}

}  // namespace

bool startBaseClip(AnimatedSkeleton& skeleton, const AnimationClipRef& base, uint32_t fadeMs, uint32_t now) {
    const AnimationChannel* front = skeleton.primary.front();
    // The clip pointers are compared, so repeated calls with the same base leave the running clip
    // alone. False therefore means either "already in front" or "could not start", and callers
    // cannot tell the two apart.
    if (front && front->clipRef && front->clipRef->clip == base.clip) return false;
    if (!base.clip) return false;
    if (!skeleton.primary.play(base, fadeMs, now)) return false;
    skeleton.lastPoseMs = 0;
    skeleton.overlay.fadeOutAll(fadeMs, false, now);
    return true;
}

// ---------------------------------------------------------------------------
// Elevation

bool ElevationBlendSet::load(const std::string& base, const char* fallback1, const char* fallback2,
                             const char* fallback3, const char* fallback4, bool quiet) {
    const char* fallbacks[4] = {fallback1, fallback2, fallback3, fallback4};
    longShortOnly = 0;
    for (size_t i = 0; i < slots.size(); ++i)
        loadSlot(slots[i], base, fallbacks, 4, kSuffixes[i], quiet, true, true, true, false);
    return slots[0].clip != nullptr;
}

bool ElevationBlendSet::loadLongShort(const std::string& base, bool quiet) {
    longShortOnly = 1;
    // Even slots take the long clip and odd slots the short one. All six are reacquired, so
    // nothing from an earlier load() stays behind, though apply() then uses only slots 0 and 1.
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].acquire(base + (i % 2 == 0 ? "-long" : "-short"), quiet, true, true, false, true, false);
    return slots[0].clip != nullptr;
}

void ElevationBlendSet::weights(float stride, float elevation, float out[6]) const {
    const float s = std::clamp(stride, 0.01f, 1.0f);
    const float longTravel = slots[0].clip ? slots[0].clip->rootTravel[0] : 0.0f;
    const float shortTravel = slots[1].clip ? slots[1].clip->rootTravel[0] : 0.0f;
    // A long clip that does not travel leaves no stride to blend by: long only.
    const double q = longTravel != 0.0f ? double(shortTravel) / double(longTravel) : 0.0;
    // Maps the stride from the short clip's share of the long clip's travel up to 1 onto 0 to 1.
    // With travels 1 and 2, q is 0.5, so a stride of 0.75 gives sp = 0.5, half long and half
    // short. A short clip that travels at least as far as the long one would make the divisor zero
    // or negative, so sp is 1 instead.
    double sp = q < 1.0 ? (double(s) - q) / (1.0 - q) : 1.0;
    // Written as a negated comparison so that a NaN from the stride also ends up as 0.
    if (!(sp > 0.0)) sp = 0.0;
    if (sp > 1.0) sp = 1.0;
    const float s1 = static_cast<float>(sp);
    const float d = 1.0f - s1;
    const float e = std::clamp(elevation, -1.0f, 1.0f);
    std::fill(out, out + 6, 0.0f);
    // Without slope clips the elevation is ignored and only the short clip's share is reported;
    // out[0] stays 0.
    if (longShortOnly) {
        out[1] = d;
        return;
    }
    // Products of the long/short split and the level/slope split, so the six weights add up to 1.
    // With s1 = 0.5 and e = 0.5, slots 0 to 3 get 0.25 each and the downhill slots 0.
    out[1] = (1.0f - std::fabs(e)) * d;
    out[2] = e > 0.0f ? s1 * e : 0.0f;
    out[3] = e > 0.0f ? d * e : 0.0f;
    out[4] = e < 0.0f ? -(s1 * e) : 0.0f;
    out[5] = e < 0.0f ? d * std::fabs(e) : 0.0f;
    out[0] = (1.0f - std::fabs(e)) * s1;
}

bool ElevationBlendSet::apply(AnimatedSkeleton& skeleton, bool immediate, float stride, float elevation,
                              uint32_t now) {
    const uint32_t fade = immediate ? 0 : 100;
    const bool started = startBaseClip(skeleton, slots[0], fade, now);
    float w[6];
    weights(stride, elevation, w);
    const size_t used = longShortOnly ? 2 : 6;
    // Zero weights are sent too, so that a slot used for the previous slope fades out when the
    // slope changes sign.
    for (size_t i = 1; i < used; ++i) setSlotWeight(skeleton, slots[i], fade, w[i], now);
    return started;
}

// ---------------------------------------------------------------------------
// Aim

bool AimBlendSet::load(const std::string& base, const char* fallback1, const char* fallback2, const char* fallback3,
                       const char* fallback4, const char* fallback5, bool quiet, float height, float left,
                       float right, float up, float down) {
    const char* fallbacks[5] = {fallback1, fallback2, fallback3, fallback4, fallback5};
    for (size_t i = 0; i < slots.size(); ++i)
        loadSlot(slots[i], base, fallbacks, 5, kSuffixes[i], quiet, true, false, false, false);
    aimHeight = height;
    leftLimit = left;
    rightLimit = right;
    upLimit = up;
    downLimit = down;
    return slots[0].clip != nullptr;
}

void AimBlendSet::weights(const Vec3& origin, const Vec3& target, float headingRef, float pitchRef,
                          float out[7]) const {
    std::fill(out, out + 7, 0.0f);
    const Vec3 o(origin.x, origin.y, origin.z + aimHeight);
    const float dx = target.x - o.x, dy = target.y - o.y, dz = target.z - o.z;
    float h = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
    wrapAngle(h);
    float da = h - headingRef;
    wrapAngleSigned(da);
    // A zero limit means the fan is fully turned at once.
    auto share = [](float angle, float limit, float full) {
        // The result reaches half a unit at the limit: an angle of 0.5 with a limit of 1 gives
        // 0.25. The caller passes the sign in full, because past the limit the angle's own sign is
        // no longer used.
        if (!(limit > 0.0f)) return angle == 0.0f ? 0.0f : full;
        return std::fabs(angle) >= limit ? full : angle / (2.0f * limit);
    };
    float u = 0.0f;
    if (da >= 0.0f)
        u = share(da, leftLimit, 0.5f);
    else
        u = share(da, rightLimit, -0.5f);
    Vec3 a(dx, dy, dz);
    if (pitchRef != 0.0f) a.rotateElevation(pitchRef);
    // The elevation is measured against the flat direction to the target, after the pitch
    // reference has been applied; the sign of a.z then picks the up or down limit.
    const float g = Vec3(dx, dy, 0.0f).angleTo(a);
    float v = 0.0f;
    if (a.z >= 0.0f)
        v = share(g, upLimit, 0.5f);
    else
        v = -share(g, downLimit, 0.5f);
    if (!std::isfinite(u)) u = 0.0f;
    if (!std::isfinite(v)) v = 0.0f;

    // The larger of |u| and |v| picks the sector, and the weights add up to twice that value, at
    // most 1. Here the vertical part dominates, so the two corner clips on that side share the
    // weight: u = 0.25 and v = 0.5 give right-up 0.25 and left-up 0.75.
    if (std::fabs(u) < std::fabs(v)) {
        if (v >= 0.0f) {
            out[1] = v - u;
            out[2] = u + v;
        } else {
            out[3] = u - v;
            out[4] = -u - v;
        }
    } else if (u > 0.0f) {
        if (v >= 0.0f)
            out[2] = 2.0f * v;
        else
            out[3] = -2.0f * v;
        out[6] = 2.0f * (u - std::fabs(v));
    } else {
        if (v >= 0.0f)
            out[1] = 2.0f * v;
        else
            out[4] = -2.0f * v;
        out[5] = 2.0f * (std::fabs(u) - std::fabs(v));
    }
}

bool AimBlendSet::apply(AnimatedSkeleton& skeleton, const Vec3& origin, const Vec3& target, uint32_t fadeMs,
                        float headingRef, float pitchRef, uint32_t now) {
    const bool started = startBaseClip(skeleton, slots[0], fadeMs, now);
    float w[7];
    weights(origin, target, headingRef, pitchRef, w);
    for (size_t i = 1; i < slots.size(); ++i) setSlotWeight(skeleton, slots[i], fadeMs, w[i], now);
    return started;
}

// ---------------------------------------------------------------------------
// Turn

bool TurnBlendSet::load(const std::string& base, bool quiet) {
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].acquire(base + kSuffixes[i], quiet, false, false, false, false, true);
    return slots[0].clip != nullptr;
}

void TurnBlendSet::weights(float angle, float out[4]) {
    std::fill(out, out + 4, 0.0f);
    float a = angle / kPi;
    if (!(a >= -1.0f)) a = -1.0f;  // NaN counts as a full right turn
    if (a > 1.0f) a = 1.0f;
    // Neighbouring clips are blended at quarter-turn steps, with the base (right 90) filling what
    // is left below 1. At a = -0.75 slot 1 gets 0.5; at a = 0 slot 2 gets 0.5; at a = 0.75 slots 2
    // and 3 get 0.5 each and nothing is left for the base.
    if (a < -0.5f) {
        out[1] = -1.0f - 2.0f * a;
    } else if (a <= 0.5f) {
        out[2] = a + 0.5f;
    } else {
        out[2] = 2.0f * (1.0f - a);
        out[3] = 2.0f * a - 1.0f;
    }
}

bool TurnBlendSet::apply(AnimatedSkeleton& skeleton, bool immediate, float angle, uint32_t now) {
    const uint32_t fade = immediate ? 0 : 400;
    const bool started = startBaseClip(skeleton, slots[0], fade, now);
    float w[4];
    weights(angle, w);
    for (size_t i = 1; i < slots.size(); ++i) setSlotWeight(skeleton, slots[i], fade, w[i], now);
    return started;
}
