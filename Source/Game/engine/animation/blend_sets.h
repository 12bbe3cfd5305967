// Directional blend sets: families of clips named base + direction suffix that
// drive an animated skeleton's primary channels from one continuous value:
// slope and stride (locomotion), the angle to a target (aiming), a turn angle.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/math/vec3.h"
#include "engine/animation/animation_channels.h"

// Starts `base` as the front primary channel unless it already is; when it
// started, the skeleton poses on the next frame and the overlay fades out.
// True when the base clip was started.
bool startBaseClip(AnimatedSkeleton& skeleton, const AnimationClipRef& base, uint32_t fadeMs, uint32_t now);

class ElevationBlendSet {
public:
    static constexpr const char* kSuffixes[6] = {"-level-long", "-level-short", "-up-long",
                                                  "-up-short",   "-down-long",   "-down-short"};

    // Fallbacks may be null; true when slot 0 was obtained.
    bool load(const std::string& base, const char* fallback1, const char* fallback2, const char* fallback3,
              const char* fallback4, bool quiet);
    bool loadLongShort(const std::string& base, bool quiet);
    // stride in [0.01, 1], elevation in [-1, 1] (negative downhill).
    bool apply(AnimatedSkeleton& skeleton, bool immediate, float stride, float elevation, uint32_t now);
    // The weights apply() gives slots 1 to 5 (slot 0 keeps the rest).
    void weights(float stride, float elevation, float out[6]) const;

    std::array<AnimationClipRef, 6> slots;
    uint8_t longShortOnly = 0;
};

class AimBlendSet {
public:
    static constexpr const char* kSuffixes[7] = {"-ahead", "-right-up", "-left-up", "-left-down",
                                                  "-right-down", "-right", "-left"};

    bool load(const std::string& base, const char* fallback1, const char* fallback2, const char* fallback3,
              const char* fallback4, const char* fallback5, bool quiet, float aimHeight, float leftLimit,
              float rightLimit, float upLimit, float downLimit);
    bool apply(AnimatedSkeleton& skeleton, const Vec3& origin, const Vec3& target, uint32_t fadeMs, float headingRef,
               float pitchRef, uint32_t now);
    // The fan's weights for slots 0 to 6 (slot 0 is the base and stays 0).
    void weights(const Vec3& origin, const Vec3& target, float headingRef, float pitchRef, float out[7]) const;

    std::array<AnimationClipRef, 7> slots;
    float leftLimit = 1.0f, rightLimit = 1.0f, upLimit = 1.0f, downLimit = 1.0f;
    float aimHeight = 0.0f;
};

class TurnBlendSet {
public:
    static constexpr const char* kSuffixes[4] = {"-right-90", "-right-180", "-left-90", "-left-180"};

    bool load(const std::string& base, bool quiet);
    // angle in radians, positive to the left.
    bool apply(AnimatedSkeleton& skeleton, bool immediate, float angle, uint32_t now);
    static void weights(float angle, float out[4]);

    std::array<AnimationClipRef, 4> slots;
};
