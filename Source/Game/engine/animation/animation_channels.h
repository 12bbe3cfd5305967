// Animation channels: each plays one clip from a start time with a weight that
// fades in, holds, changes over time and fades out; two channel lists (the
// primary one and the overlay of reach chains) blend bone by bone into one
// model-space pose down the skeleton of the front primary channel's clip.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/reach_clip.h"

enum ChannelState : uint32_t {
    kChannelFadingIn = 0,
    kChannelSteady = 1,
    kChannelFadingOut = 2,
};

struct AnimationChannel {
    const AnimationClipRef* clipRef = nullptr;  // not owned
    uint32_t startMs = 0;  // game time of the clip's time 0
    uint32_t stateMs = 0;  // game time at which the state began
    uint32_t fadeMs = 0;
    float weight = 1.0f;
    float targetWeight = 1.0f;
    float currentWeight = 0.0f;
    uint32_t clipTimeMs = 0;
    uint32_t weightChangeStartMs = 0;
    uint32_t weightChangeMs = 0;
    uint32_t state = kChannelSteady;

    const AnimationClip* clip() const { return clipRef ? clipRef->clip : nullptr; }
    float weightNow(uint32_t now) const;
    // Moves a channel that started at `now` back by ms.
    void shiftBack(uint32_t ms, uint32_t now);
    // Advances a pending timed weight change to `now`.
    void advanceWeightChange(uint32_t now);
};

class AnimationChannels {
public:
    bool play(const AnimationClipRef& clipRef, uint32_t fadeMs, uint32_t now);
    void addSynced(const AnimationClipRef& clipRef, uint32_t fadeMs, uint32_t startMs);
    void setWeight(const AnimationClipRef& clipRef, uint32_t durationMs, float weight, uint32_t now);
    void fadeOutAll(uint32_t fadeMs, bool keepFirst, uint32_t now);
    AnimationChannel* find(const AnimationClipRef* clipRef);
    void update(uint32_t now);
    void shiftBack(uint32_t ms, uint32_t now);
    void clear() { channels.clear(); }

    bool empty() const { return channels.empty(); }
    size_t size() const { return channels.size(); }
    AnimationChannel* front() { return channels.empty() ? nullptr : &channels.front(); }
    const AnimationChannel* front() const { return channels.empty() ? nullptr : &channels.front(); }

    // Front first.
    std::vector<AnimationChannel> channels;
};

// Poses the skeleton of `driving` from both lists at `now`: writes each
// channel's currentWeight and clipTimeMs, then one BoneMatrix per posed track
// (bones above `level` are left out with everything below them).
void poseSkeleton(AnimationClip* driving, AnimationChannels& primary, AnimationChannels& overlay, uint32_t level,
                  uint32_t now, std::vector<BoneMatrix>& out);

// A clip an instance made itself (a reach chain), with the reference its
// overlay channel plays and the chain it was built for.
struct OwnedClip {
    OwnedClip() = default;
    OwnedClip(const OwnedClip&) = delete;
    OwnedClip& operator=(const OwnedClip&) = delete;
    // The reference only points at the clip below; it holds no count in the
    // resource manager's cache.
    ~OwnedClip() { ref.clip = nullptr; }

    std::unique_ptr<ReachClip> clip;
    AnimationClipRef ref;
    const AnimationClip* source = nullptr;  // the primary clip it was built from (compared only)
    uint32_t rootBone = 0, firstBone = 0, endBone = 0;
};

// What a skinned instance keeps for its animation: both channel lists, the
// pose output, the time of its last pose, its detail level and pose interval,
// and the reach clips it made.
struct AnimatedSkeleton {
    AnimationChannels primary;
    AnimationChannels overlay;
    std::vector<BoneMatrix> pose;
    uint32_t lastPoseMs = 0;
    uint32_t level = 2147483647u;
    uint32_t poseIntervalMs = 1;

    // Re-poses when the interval has passed or no pose exists; true when it posed.
    bool updatePose(uint32_t now);
    // Poses at `now` whatever the interval: the channel lists brought to now,
    // their weights and times stamped, and the pose made again unless what it
    // is made from cannot have changed since the last one.
    void poseNow(uint32_t now);
    // Poses that found nothing they are made from changed and kept the last one.
    uint64_t heldPoses = 0;
    // Timing of the front primary channel's clip; true when it has run out.
    bool clipTiming(uint32_t now, uint32_t& elapsed, uint32_t& remaining, uint32_t* raw) const;
    void shiftBack(uint32_t ms, uint32_t now);
    const BoneMatrix* findBone(uint32_t boneId) const;

    // Bends the chain firstBone..endBone (found below rootBone) of the front
    // primary clip onto target. The first call for a chain builds a reach
    // clip and lays it over the primary one (starting with it and fading in
    // over the rest of it); later calls re-solve it at the primary clip's
    // time. Null without a primary clip. The clip lives until a prune finds
    // its channel gone from the overlay list.
    ReachClip* reach(uint32_t rootBone, uint32_t firstBone, uint32_t endBone, const Matrix4x3& baseFrame,
                     const Matrix4x3& target, float tolerance, float angleTolerance, uint32_t now);
    // Deletes the owned clips that no overlay channel plays; the number deleted.
    size_t pruneOwnedClips();

    std::vector<std::unique_ptr<OwnedClip>> ownedClips;

private:
    // What a primary channel gave the last pose.
    struct PosedChannel {
        const AnimationClip* clip = nullptr;
        uint64_t clipSerial = 0;
        float weight = 0.0f;
        uint32_t timeMs = 0;
    };
    // What the last pose was made from, held only for a pose without overlay
    // channels (a reach clip changes its keys as it goes).
    struct PosedFrom {
        bool held = false;
        const AnimationClip* driving = nullptr;
        uint64_t drivingSerial = 0;
        uint32_t level = 0;
        std::vector<PosedChannel> channels;
    };
    // Whether the stamped channels would give the pose made last, bit for bit:
    // the same clips in the same order at the same weights, each sampled at
    // the same time or, both times, at or past the end of its keys.
    bool poseStillHolds(const AnimationClip* driving) const;
    void rememberPose(const AnimationClip* driving);

    PosedFrom posedFrom;
};
