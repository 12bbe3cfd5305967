// The skinned figure: a world object that owns a skinned model instance and
// moves in step with the clips it plays: walking to a point in strides blended
// over the ground's slope, turning on the spot, clip-carried motion and moves
// to a point; it tilts its displayed body to the ground, keeps its motion in a
// compact stored form and smooths positions that arrive from the network.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"
#include "engine/animation/animation_channels.h"
#include "engine/animation/blend_sets.h"
#include "engine/world/ground_height.h"
#include "engine/models/model_instance.h"
#include "engine/world/world_object.h"

class Stream;

// Feeds a skinned instance from the animation channels.
class ChannelAnimator : public SkinAnimator {
public:
    bool hasChannels() const override { return !skeleton.primary.empty(); }
    void computePose(uint32_t now, const SkinnedMeshInstance& instance, std::vector<BonePose>& pose) override;
    bool poseAgain(uint32_t now, const SkinnedMeshInstance& instance, std::vector<BonePose>& pose) override;
    bool firstClip(uint32_t& startMs, uint32_t& lengthMs) const override;
    const AnimationClipRef* firstClipRef() const override;
    bool channelWeight(const AnimationClipRef* clipRef, float& weight) const override;
    void shiftChannelTimes(uint32_t ms, uint32_t now) override { skeleton.shiftBack(ms, now); }
    void pruneOwnedClips() override { skeleton.pruneOwnedClips(); }

    AnimatedSkeleton skeleton;
};

enum FigureMode : uint32_t {
    kFigureIdle = 0,
    kFigureWalking = 1,
    kFigureTurning = 2,
    kFigureClipMotion = 3,
    kFigureMovingTo = 4,
};

struct FigureMotionState {
    uint32_t stepsPerCycle = 0;
    uint32_t stepsLeft = 0;
    uint32_t stepHalfMs = 0;
    uint32_t stepRemainingMs = 0;
    Vec3 moveTarget;
    Vec3 finalTarget;
    uint8_t arriving = 0;
    uint8_t arrived = 0;
    uint8_t turning = 0;
    float strideBase = 0.0f;
    float stride = 0.0f;
    float elevation = 0.0f;
    float targetHeading = 0.0f;
    float startHeading = 0.0f;
    float headingChange = 0.0f;
    float headingRate = 0.0f;  // walking: the turn of the last step
    float motionRate = 0.0f;   // walking without ground: the path's slope angle
    uint32_t mode = kFigureIdle;
    Vec3 segmentStart;
    Vec3 segmentEnd;
    uint8_t noGround = 0;
    uint8_t displayPoseApplied = 0;
    uint32_t tiltStartMs = 0;
    float tiltFrom = 0.0f;
    float tiltTo = 0.0f;
    float heightOffsetFrom = 0.0f;
    float heightOffsetTo = 0.0f;
    uint32_t tiltEndMs = 0;
    float tiltHalfLength = 0.0f;
    Quaternion savedOrientation = Quaternion::identity();
    Vec3 savedPosition;

    void write(Stream& s) const;
    // False when the stream ends early or the mode is unknown.
    bool read(Stream& s);
};

// What a replay draws of a figure between its records. The records set the
// figure's own place, heading and motion: the next computed turn starts from
// them and a saved game keeps them. The playback carries a copy of the motion
// on from there, and only the drawing takes the pose it reaches, so how many
// frames a replay was watched in leaves no trace on the battle.
struct FigurePlayback {
    uint8_t shown = 0;  // the pose below is the one drawn
    uint32_t startMs = 0;  // game time the copy was taken
    Vec3 position;
    Quaternion orientation = Quaternion::identity();
    FigureMotionState motion;  // the copy carried on
    FigureMotionState source;  // the recorded motion it was copied from
};

// Where two posted positions lead by now: on along their step when they are
// at most 999 ms apart and the step to now stays within 3 m; none otherwise
// (also when they are the same point, or the newer is not older than now).
std::optional<Vec3> extrapolatedPosition(uint32_t previousMs, const Vec3& previous, uint32_t sampleMs,
                                         const Vec3& sample, uint32_t now);

class SkinnedFigure : public WorldObject {
public:
    // An empty model name loads no model (the figure still animates its skeleton).
    SkinnedFigure(GroundHeightField* groundMap, const std::string& modelName);
    // A figure read from its stored motion state (no model, no ground map).
    explicit SkinnedFigure(Stream& s);
    ~SkinnedFigure() override;

    void reloadModel(GroundHeightField* groundMap, const std::string& modelName);
    bool readMotionState(Stream& s);
    void writeMotionState(Stream& s) const;

    AnimatedSkeleton& skeleton() { return animator->skeleton; }

    // ---- Motions ----
    void startTurn(TurnBlendSet& set, bool immediate, float angle);
    void startClipMotion(const AnimationClipRef& clip, bool noGround, bool immediate);
    void startMoveTo(const AnimationClipRef& clip, const Vec3& target, bool immediate, float turn, float timeScale);
    bool updateTurn(uint32_t& dtMs);
    bool updateClipMotion(uint32_t& dtMs);
    bool updateMoveTo(uint32_t& dtMs);

    // ---- Walking ----
    void startWalk(const Vec3& target, bool noGround, ElevationBlendSet& set, const AnimationClipRef* arrivalClip,
                   bool immediate, float finalTurn);
    bool updateWalk(uint32_t& dtMs);
    void planStride();
    void planStep();
    // Walks dtMs through the steps: 0 within a step (dtMs then holds how far
    // into that step the call went), 1 a stride is over with more to walk, 2
    // the arriving stride is over (dtMs holds the time left).
    int advanceSteps(uint32_t& dtMs, bool& stepEnded);

    // ---- Ground tilt and the displayed pose ----
    void startGroundTilt(uint32_t durationMs, float halfLength);
    void clearGroundTilt(uint32_t durationMs);
    void currentTilt(float& tilt, float& heightOffset) const;
    void applyDisplayPose() override;
    void restoreDisplayPose();
    bool nodeFrame(const std::string& nodeName, SkinnedMeshInstance* anim, ModelInstance& instance, Vec3& outPosition,
                   Vec3& outAxis, bool fallBack) override;
    bool nodePosition(const std::string& nodeName, SkinnedMeshInstance* anim, ModelInstance& instance,
                      Vec3& outPosition, bool fallBack) override;

    // The playback step of a replay frame: the scripted move (walk, turn, clip
    // motion, move to a point) carried on from the recorded one, else the place
    // the two last posted positions lead to. Changes nothing but `playback`.
    void replayStep();
    // The simulation moves the figure again: its own pose is drawn.
    void endPlayback() { playback.shown = 0; }
    virtual float speedFactor(const Vec3& target);

    void setHeading(float h);
    float groundHeightAt(float x, float y) const;

    SkinnedMeshInstance mesh;
    ChannelAnimator* animator = nullptr;  // owned by mesh
    uint32_t sampleTimeMs = 0;
    Vec3 samplePosition;
    uint32_t previousSampleTimeMs = 0;
    Vec3 previousSamplePosition;
    FigureMotionState motion;
    FigurePlayback playback;
    ElevationBlendSet* locomotionSet = nullptr;       // not owned
    const AnimationClipRef* arrivalClip = nullptr;    // not owned
    GroundHeightField* groundMap = nullptr;           // not owned

    // For its life the figure stands in the pose its replay shows, when it
    // shows one; its own place, heading, bounds and motion come back after.
    class ShownPose {
    public:
        explicit ShownPose(SkinnedFigure& f);
        ~ShownPose();
        ShownPose(const ShownPose&) = delete;
        ShownPose& operator=(const ShownPose&) = delete;

    private:
        SkinnedFigure& figure;
        bool applied = false;
        Vec3 position;
        Quaternion orientation;
        Sphere bounds;
        FigureMotionState motion;
    };

private:
    // The walk's strides through dt: 0 under way, 2 the arriving stride is
    // over (dt holds the time left); changed when a step or stride ended.
    int walkStrides(uint32_t& dt, bool& changed);
    void carryPlaybackOn(uint32_t dt);
    void computeTiltTargets();
    void newStride(bool immediate);
    void playClip(const AnimationClipRef& clip, uint32_t fadeMs);
    bool clipMotionStep(uint32_t& dtMs, bool limitTurn);
};
