// Weapon animation sets: a soldier's movements are played from clips named
// after the weapon he carries ("mg42-reload-a-prone", "rifle-turn-kneel").
// The set table gives each weapon set its name, aim geometry and parent; the
// name rules compose clip names from a set, an animation and a posture and fall
// back along the set's ancestors to a default set when a clip does not exist.
// A resolved AnimationSet holds every clip one set needs, built once per battle
// and shared by all soldiers that use it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/blend_sets.h"

struct WeaponAnimationSetRow {
    uint32_t index;
    char name[20];
    uint32_t carryCode;
    float aimHeights[3];       // standing, kneeling, prone (m)
    float aimLimits[4];        // degrees, in the order the aim blend set takes them
    float heavyAimHeights[3];
    float heavyAimLimits[4];
    uint32_t refireDelayMs;
    uint32_t reloadStages;     // 1: only the first stage
    uint32_t parent;
};

constexpr uint32_t kWeaponAnimationSetCount = 32;
extern const WeaponAnimationSetRow weaponAnimationSetTable[kWeaponAnimationSetCount];

constexpr uint32_t kAnimationFallbackRow = 12;  // "kar98k"
constexpr uint32_t kRifleAnimationRow = 9;      // "rifle", the riflemen's set
constexpr uint32_t kNoPostureSuffix = 4;
constexpr uint32_t kAimActionCount = 3, kActionCount = 25, kLocomotionCount = 4, kPoseCount = 33;
constexpr uint32_t kHeavyAimActionCount = 2, kHeavyActionCount = 5;

struct ActionAnimationRow {
    const char* name;
    uint8_t looping;
    uint32_t fallbackRow;
    uint32_t fallbackPosture;
};
struct PoseAnimationRow {
    const char* name;
    uint8_t looping;
    uint8_t loadOption;
    uint32_t fallbackRow;
};
extern const char* const postureSuffixTable[3];
extern const char* const aimActionTable[kAimActionCount];
extern const ActionAnimationRow actionAnimationTable[kActionCount];
extern const char* const locomotionAnimationTable[kLocomotionCount];
extern const PoseAnimationRow poseAnimationTable[kPoseCount];
extern const char* const heavyAimActionTable[kHeavyAimActionCount];
extern const char* const heavyActionTable[kHeavyActionCount];

uint32_t weaponAnimationSetCarryCode(uint32_t row);
uint32_t weaponAnimationSetRefireDelay(uint32_t row);
uint32_t weaponAnimationSetReloadStages(uint32_t row);

// ---- Name rules ----
// set name, "-", animation, posture suffix (none for posture 4).
std::string clipName(uint32_t row, const std::string& animation, uint32_t posture);
// The parent, the parent's parent and that row's parent.
std::array<uint32_t, 3> animationSetAncestors(uint32_t row);
// The names tried in order for each group; the last attempt reports a missing
// clip (and leaves a placeholder).
std::vector<std::string> turnNameChain(uint32_t row, uint32_t posture);
std::vector<std::string> aimNameChain(uint32_t row, uint32_t aimAction, uint32_t posture);
std::vector<std::string> actionNameChain(uint32_t row, uint32_t action, uint32_t posture);
std::vector<std::string> poseNameChain(uint32_t row, uint32_t pose);
std::vector<std::string> locomotionNameChain(uint32_t row, uint32_t kind);
// The aim action whose clips a row's aim action plays (rows without fire clips
// aim with "aim" for all three).
uint32_t aimActionPlayed(uint32_t row, uint32_t aimAction);

// A base clip and its numbered variants ("<name> 2", "<name> 3", ...).
struct AnimationEntry {
    AnimationClipRef base;
    std::vector<std::unique_ptr<AnimationClipRef>> variants;
};

class AnimationSet {
public:
    // Stores the row and loads every group; false when it already holds the row.
    bool build(uint32_t row);

    TurnBlendSet* turnSet(uint32_t, uint32_t posture) { return &turn[posture]; }
    AimBlendSet* aimSet(uint32_t aimAction, uint32_t posture) { return &aim[aimAction][posture]; }
    AimBlendSet* heavyAimSet(uint32_t heavyAction, uint32_t posture) { return &heavyAim[heavyAction][posture]; }
    AnimationEntry* actionEntry(uint32_t action, uint32_t posture) { return &actions[action][posture]; }
    AnimationEntry* heavyActionEntry(uint32_t heavyAction, uint32_t posture) {
        return &heavyActions[heavyAction][posture];
    }
    ElevationBlendSet* locomotionSet(uint32_t kind) { return &locomotion[kind]; }
    AnimationClipRef* pose(uint32_t index) { return &poses[index]; }
    // With n variants a draw of n + 1 picks a variant or the base clip; a
    // non-zero seed makes the draw repeatable on both computers of a network game.
    AnimationClipRef* pickActionClip(uint32_t action, uint32_t posture, uint32_t seed);

    int64_t row = -1;
    TurnBlendSet turn[3];
    AimBlendSet aim[kAimActionCount][3];
    AnimationEntry actions[kActionCount][3];
    ElevationBlendSet locomotion[kLocomotionCount];
    AnimationClipRef poses[kPoseCount];
    AimBlendSet heavyAim[kHeavyAimActionCount][3];
    AnimationEntry heavyActions[kHeavyActionCount][3];

private:
    void loadAimSet(AimBlendSet& into, uint32_t aimAction, uint32_t posture, uint32_t fromRow, float height,
                    const float limitsDeg[4]);
    void loadActionEntry(AnimationEntry& into, uint32_t action, uint32_t posture, uint32_t fromRow);
};

// One slot per set row, built on first use and kept until the battle ends.
class AnimationSetCache {
public:
    AnimationSet* resolve(uint32_t row);

private:
    std::array<std::unique_ptr<AnimationSet>, kWeaponAnimationSetCount> slots;
};
AnimationSet* resolveAnimationSet(AnimationSetCache& cache, uint32_t row);
