// The soldier's animation request: one small value that fully describes what
// his figure does now (walk, turn, play a pose, aim, a weapon action). Because
// the request alone decides the figure's motion, it is what saved games, the
// journal and the other computer of a network game carry, in a packed form of
// 2 to 10 bytes.
#pragma once

#include <bit>
#include <cstdint>

#include "core/math/vec3.h"

class GroundHeightField;
class Stream;

enum AnimationCategory : uint32_t {
    kAnimWalk = 0,          // walk to the target
    kAnimTurn = 1,          // turn in place
    kAnimPoseMotion = 2,    // a pose clip with its own root motion
    kAnimPoseMoveTo = 3,    // a pose clip while moving to the target
    kAnimAim = 4,           // aim toward the target
    kAnimStationPose = 5,   // a pose on the action channels
    kAnimBlendTurn = 6,     // turn by blending the turn clips
    kAnimAction = 7,        // weapon action clip
    kAnimHeavyAction = 8,   // heavy-weapon action clip
    kAnimCategoryCount = 9,
};

// BadValue: a number that is none (NaN, infinity) or a target outside the world.
enum class AnimationReadResult : uint8_t { Ok, Truncated, BadCategory, BadValue };

struct AnimationRequest {
    uint32_t category = kAnimAction;
    Vec3 target;
    uint32_t words[5] = {};

    // Largest fade and blend the packed form holds (7 bits of 8 ms, 9 bits).
    static constexpr uint32_t kMaxFadeMs = 127 * 8;
    static constexpr uint32_t kMaxBlendMs = 511;
    // Bounds of the packed target.
    static constexpr float kTargetMin = -5.0f, kTargetMax = 8192.0f, kMaxHeightAboveGround = 22.0f;
    // Data versions of the packed forms.
    static constexpr uint32_t kPackedVersion = 92, kTerrainRelativeTailVersion = 93, kWideMoveToVersion = 155;

    float wordFloat(uint32_t i) const { return std::bit_cast<float>(words[i]); }
    void setWordFloat(uint32_t i, float v) { words[i] = std::bit_cast<uint32_t>(v); }

    // ---- Builders of each category ----
    static AnimationRequest walk(const Vec3& to, float lean, bool offGround, uint32_t movementKind, bool hasArrivalPose,
                                 uint32_t arrivalPose);
    static AnimationRequest turn(uint32_t category, uint32_t posture, float angle);
    static AnimationRequest pose(uint32_t category, uint32_t poseIndex);
    static AnimationRequest moveTo(uint32_t poseIndex, const Vec3& to, float angle, float timeScale);
    static AnimationRequest aim(const Vec3& at, bool heavy, uint32_t aimAction, uint32_t heavyAimAction,
                                uint32_t posture, uint32_t blendMs);
    static AnimationRequest action(uint32_t category, uint32_t actionIndex, uint32_t posture, uint32_t fadeMs);

    // ---- Fields by category ----
    bool offGround() const { return (words[1] & 0xFF) != 0; }
    bool hasArrivalPose() const { return ((words[1] >> 8) & 0xFF) != 0; }
    uint32_t movementKind() const { return words[2]; }
    uint32_t arrivalPose() const { return words[3]; }
    // The posture word of categories 1, 4, 6, 7 and 8; 0 for the others.
    uint32_t posture() const;
    // The fade of categories 7 and 8; 0 for the others.
    uint32_t fadeMs() const { return category == kAnimAction || category == kAnimHeavyAction ? words[2] : 0; }

    // Packed form; the target's height is stored above the ground under it.
    void write(Stream& s, const GroundHeightField* ground) const;
    // Reads the form of the data version. Indexes outside their tables read as
    // the first row; a category outside 0..8 ends the record.
    AnimationReadResult read(Stream& s, uint32_t dataVersion, const GroundHeightField* ground);

    bool operator==(const AnimationRequest&) const = default;
};

// Bytes of the packed form of a category (the category byte included); 0 for
// a category outside 0..8.
uint32_t packedAnimationRequestSize(uint32_t category);
