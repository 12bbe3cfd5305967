/*
 * Moves a skinned figure by turns, clip motions and moves to a point, tilts it to the ground,
 * stores its motion and plays it back in a replay. A start method records start, end and rates in
 * the shared motion state; the matching update works out the placement from that record and the
 * clip's timing, so errors do not add up over frames. applyDisplayPose swaps a tilted placement
 * into the figure, and restoreDisplayPose has to take it out again. The replay runs the same
 * updates on a copy of the state, whose placement ShownPose lends to the figure while it lives.
 */
#include "engine/animation/skinned_figure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/math/small_math.h"
#include "core/io/stream.h"
#include "engine/world/view_state.h"

namespace {

Vec3 lerp3(const Vec3& a, const Vec3& b, float f) {
    return Vec3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
}

// At least 1, because callers divide by it.
uint32_t clipLength(const AnimationClipRef& ref) {
    return ref.clip && ref.clip->lengthMs ? ref.clip->lengthMs : 1;
}


}  // namespace

// ---------------------------------------------------------------------------
// The animator of the instance

void ChannelAnimator::computePose(uint32_t now, const SkinnedMeshInstance& instance, std::vector<BonePose>& pose) {
    poseAgain(now, instance, pose);
}

// Returns true when the new pose equals the one the caller holds, so work that depends on the pose
// can be skipped.
bool ChannelAnimator::poseAgain(uint32_t now, const SkinnedMeshInstance& instance, std::vector<BonePose>& pose) {
    skeleton.level = instance.maxBoneLevel;
    skeleton.poseNow(now);  // the instance already decided that a pose is due
    const std::vector<BoneMatrix>& made = skeleton.pose;
    // The two lists lie out alike, so one compare of their bytes tells a
    // figure holding still, which copies nothing.
    static_assert(sizeof(BonePose) == sizeof(BoneMatrix) && offsetof(BonePose, matrix) == offsetof(BoneMatrix, transform) &&
                  sizeof(BonePose) == sizeof(uint32_t) + sizeof(Matrix4x3));
    const size_t bytes = made.size() * sizeof(BoneMatrix);
    if (pose.size() == made.size() && (bytes == 0 || std::memcmp(pose.data(), made.data(), bytes) == 0)) return true;
    pose.resize(made.size());
    for (size_t i = 0; i < made.size(); ++i) pose[i] = BonePose{made[i].boneId, made[i].transform};
    return false;
}

// On false, startMs and lengthMs are left as they were.
bool ChannelAnimator::firstClip(uint32_t& startMs, uint32_t& lengthMs) const {
    const AnimationChannel* front = skeleton.primary.front();
    if (!front || !front->clip()) return false;
    startMs = front->startMs;
    lengthMs = front->clip()->lengthMs;
    return true;
}

const AnimationClipRef* ChannelAnimator::firstClipRef() const {
    const AnimationChannel* front = skeleton.primary.front();
    return front ? front->clipRef : nullptr;
}

// Searches the primary channels only and takes the first that plays this clip; weight is untouched
// if none does.
bool ChannelAnimator::channelWeight(const AnimationClipRef* clipRef, float& weight) const {
    for (const AnimationChannel& c : skeleton.primary.channels) {
        if (c.clipRef != clipRef) continue;
        weight = c.currentWeight;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The stored motion state

void FigureMotionState::write(Stream& s) const {
    // A tiltTo of 0 means no tilt, so a tilt that is fading out is not stored and reads back as
    // gone.
    const bool hasTilt = tiltTo != 0.0f;
    // Three bits of mode and five flags fill one byte, and the flags tell the reader which blocks
    // follow. read has to take them in the same order.
    s.writeBits(mode & 7u, 3);
    s.writeBits(hasTilt ? 1 : 0, 1);
    s.writeBits(displayPoseApplied ? 1 : 0, 1);
    s.writeBits(noGround ? 1 : 0, 1);
    s.writeBits(arrived ? 1 : 0, 1);
    s.writeBits(turning ? 1 : 0, 1);
    s.flushBits(1);
    if (hasTilt) {
        writeValues(s, tiltHalfLength, tiltFrom, tiltTo, heightOffsetFrom, heightOffsetTo, tiltStartMs, tiltEndMs);
    }
    if (mode != kFigureIdle) {
        writeValues(s, startHeading, headingChange, headingRate, motionRate, segmentStart, segmentEnd);
    }
    if (mode == kFigureWalking) {
        writeU8(s, arriving);
        writeU8(s, static_cast<uint8_t>(static_cast<int8_t>(stepsPerCycle)));
        writeU8(s, static_cast<uint8_t>(static_cast<int8_t>(stepsLeft)));
        writeValues(s, stepHalfMs, stepRemainingMs, strideBase, stride, elevation, targetHeading, moveTarget,
                    finalTarget);
    }
}

bool FigureMotionState::read(Stream& s) {
    if (!s.loadBits(1)) return false;
    const uint32_t m = s.readBits(3);
    const bool hasTilt = s.readBits(1) != 0;
    displayPoseApplied = uint8_t(s.readBits(1));
    noGround = uint8_t(s.readBits(1));
    arrived = uint8_t(s.readBits(1));
    turning = uint8_t(s.readBits(1));
    // Three bits can hold values beyond the last mode; these are refused before mode is changed.
    if (m > kFigureMovingTo) return false;
    mode = m;
    if (hasTilt) {
        if (!readValues(s, tiltHalfLength, tiltFrom, tiltTo, heightOffsetFrom, heightOffsetTo, tiltStartMs, tiltEndMs))
            return false;
    } else {
        // With the targets and the end time at 0, currentTilt gives no tilt whatever the other
        // tilt fields hold.
        tiltTo = heightOffsetTo = 0.0f;
        tiltEndMs = 0;
    }
    if (mode != kFigureIdle) {
        if (!readValues(s, startHeading, headingChange, headingRate, motionRate, segmentStart, segmentEnd))
            return false;
    }
    if (mode == kFigureWalking) {
        uint8_t a = 0, spc = 0, left = 0;
        if (!readValues(s, a, spc, left, stepHalfMs, stepRemainingMs, strideBase, stride, elevation, targetHeading,
                        moveTarget, finalTarget))
            return false;
        arriving = a;
        // Step counts are small; a negative one from the stream counts as none.
        stepsPerCycle = uint32_t(std::max<int>(0, int8_t(spc)));
        stepsLeft = uint32_t(std::max<int>(0, int8_t(left)));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Construction

SkinnedFigure::SkinnedFigure(GroundHeightField* ground, const std::string& modelName) {
    auto a = std::make_unique<ChannelAnimator>();
    // mesh owns the animator; this plain pointer gives access to its own type and holds only as
    // long as mesh.animator is not replaced.
    animator = a.get();
    mesh.animator = std::move(a);
    reloadModel(ground, modelName);
}

SkinnedFigure::SkinnedFigure(Stream& s) {
    auto a = std::make_unique<ChannelAnimator>();
    animator = a.get();
    mesh.animator = std::move(a);
    readMotionState(s);
}

SkinnedFigure::~SkinnedFigure() = default;

// An empty name keeps the loaded mesh and resets only the ground and the pose settings.
void SkinnedFigure::reloadModel(GroundHeightField* ground, const std::string& modelName) {
    groundMap = ground;
    if (!modelName.empty()) mesh.loadSkinned(modelName, nullptr);
    mesh.lastPoseMs = 0;
    mesh.maxBoneLevel = 2147483647u;
    mesh.poseIntervalMs = 1;
}

bool SkinnedFigure::readMotionState(Stream& s) {
    // Read into a local first, so that a broken stream leaves the current motion whole.
    FigureMotionState m;
    const bool ok = m.read(s);
    if (ok) motion = m;
    // Equal sample times keep extrapolatedPosition from running on until a newer sample arrives.
    sampleTimeMs = previousSampleTimeMs = gameTimeNow();
    samplePosition = previousSamplePosition = position;
    return ok;
}

void SkinnedFigure::writeMotionState(Stream& s) const { motion.write(s); }

// A factor of 1 lets newStride use the clips' own travel as the full stride.
float SkinnedFigure::speedFactor(const Vec3&) { return 1.0f; }

float SkinnedFigure::groundHeightAt(float x, float y) const { return groundMap ? groundMap->heightAt(x, y) : 0.0f; }

// Builds the orientation from the heading alone, so any other tilt in it is lost. It updates the
// bounds too, which is why callers do that themselves only when they don't turn.
void SkinnedFigure::setHeading(float h) {
    wrapAngle(h);
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, h);
    updateBounds();
}

void SkinnedFigure::playClip(const AnimationClipRef& clip, uint32_t fadeMs) {
    const uint32_t now = gameTimeNow();
    // Only when play reports true are the pose times cleared and the overlays faded out, over the
    // same time as the clip fades in.
    if (skeleton().primary.play(clip, fadeMs, now)) {
        mesh.lastPoseMs = 0;
        skeleton().lastPoseMs = 0;
        skeleton().overlay.fadeOutAll(fadeMs, false, now);
    }
}

// ---------------------------------------------------------------------------
// Turning, clip motion and moves to a point

void SkinnedFigure::startTurn(TurnBlendSet& set, bool immediate, float angle) {
    motion.mode = kFigureTurning;
    motion.startHeading = heading();
    motion.headingChange = angle;
    // Radians per millisecond: a turn of 1.5 over a 1000 ms clip gives 0.0015, which updateTurn
    // multiplies by the elapsed time.
    motion.headingRate = angle / float(clipLength(set.slots[0]));
    if (set.apply(skeleton(), immediate, angle, gameTimeNow())) mesh.lastPoseMs = 0;
}

// Works out the end point and turn once, at the start, from the clip's root motion. The update
// then only interpolates, so later changes of the ground do not move the end.
void SkinnedFigure::startClipMotion(const AnimationClipRef& clip, bool noGround, bool immediate) {
    motion.mode = kFigureClipMotion;
    motion.noGround = noGround ? 1 : 0;
    const float h = heading();
    motion.startHeading = h;
    const AnimationClip* c = clip.clip;
    const float length = float(clipLength(clip));
    motion.headingChange = c ? c->rootTurnAngle : 0.0f;
    // The clip's turn comes as an angle in [0, 2 pi) about its axis; a turn
    // about -z is a turn to the right.
    if (c && c->rootTurnAxis.z < 0.0f) motion.headingChange = -motion.headingChange;
    // Comes after the sign change, so that the shorter way round is taken: a clip turn of 270
    // degrees becomes -90, and one about -z becomes +90.
    wrapAngleSigned(motion.headingChange);
    motion.headingRate = motion.headingChange / length;
    motion.segmentStart = position;
    const float tx = c ? c->rootTravel[0] : 0.0f, ty = c ? c->rootTravel[1] : 0.0f;
    const float tz = c ? c->rootTravel[2] : 0.0f;
    const float cx = std::cos(h), sy = std::sin(h);
    // The clip's travel is given relative to the figure and is rotated by its heading: a travel of
    // 2 along x at a heading of 90 degrees ends 2 further along y.
    Vec3 end(position.x + tx * cx - ty * sy, position.y + ty * cx + tx * sy, 0.0f);
    // The ground is read at the end point, so x and y have to be known first. The clip's own rise
    // is added on top.
    end.z = tz + (noGround ? position.z : groundHeightAt(end.x, end.y));
    motion.segmentEnd = end;
    // Share of the path per millisecond, so elapsed time times this runs from 0 to 1 over the
    // clip.
    motion.motionRate = 1.0f / length;
    playClip(clip, immediate ? 0 : 250);
}

void SkinnedFigure::startMoveTo(const AnimationClipRef& clip, const Vec3& target, bool immediate, float turn,
                                float timeScale) {
    motion.mode = kFigureMovingTo;
    motion.startHeading = heading();
    motion.headingChange = turn;
    const float length = float(clipLength(clip));
    // timeScale stretches only the turn; the position still takes the clip's whole length. At 0.5
    // the turn is finished halfway through, and at 0 it is made when the clip ends.
    const float scaled = length * timeScale;
    motion.headingRate = scaled != 0.0f ? turn / scaled : 0.0f;
    motion.segmentStart = position;
    motion.segmentEnd = target;
    motion.motionRate = 1.0f / length;
    playClip(clip, immediate ? 0 : 250);
}

// Shared by clip motions and moves. While the clip runs, e is the progress and the frame counts as
// used up; once it is done, e is passed back through dtMs and the figure stands exactly on
// segmentEnd.
bool SkinnedFigure::clipMotionStep(uint32_t& dtMs, bool limitTurn) {
    uint32_t e = 0, remaining = 0;
    const bool done = skeleton().clipTiming(gameTimeNow(), e, remaining, nullptr);
    if (!done) {
        const float f = std::clamp(float(e) * motion.motionRate, 0.0f, 1.0f);
        position = lerp3(motion.segmentStart, motion.segmentEnd, f);
        dtMs = 0;
    } else {
        position = motion.segmentEnd;
        dtMs = e;
        motion.mode = kFigureIdle;
    }
    if (motion.headingChange != 0.0f) {
        float turn = done ? motion.headingChange : float(e) * motion.headingRate;
        // With a timeScale below 1 the rate would carry the turn past its goal before the clip
        // ends; moves to a point stop it there.
        if (limitTurn && std::fabs(turn) > std::fabs(motion.headingChange)) turn = motion.headingChange;
        setHeading(motion.startHeading + turn);
    } else {
        updateBounds();
    }
    return done;
}

bool SkinnedFigure::updateClipMotion(uint32_t& dtMs) { return clipMotionStep(dtMs, false); }
bool SkinnedFigure::updateMoveTo(uint32_t& dtMs) { return clipMotionStep(dtMs, true); }

// Only the heading changes here, and dtMs stays as it came while the clip is still running.
bool SkinnedFigure::updateTurn(uint32_t& dtMs) {
    uint32_t e = 0, remaining = 0;
    const bool done = skeleton().clipTiming(gameTimeNow(), e, remaining, nullptr);
    if (done) {
        dtMs = e;
        motion.mode = kFigureIdle;
    }
    if (motion.headingChange != 0.0f)
        setHeading(motion.startHeading + (done ? motion.headingChange : float(e) * motion.headingRate));
    return done;
}

// ---------------------------------------------------------------------------
// Ground tilt and the displayed pose

void SkinnedFigure::currentTilt(float& tilt, float& offset) const {
    const uint32_t now = gameTimeNow();
    // Between start and end the values are interpolated: from 1000 to 1400, a time of 1100 gives a
    // quarter of the way. Afterwards, or with a duration of 0, the targets apply at once.
    if (now < motion.tiltEndMs && motion.tiltEndMs != motion.tiltStartMs) {
        float f = 0.0f;
        if (now >= motion.tiltStartMs)
            f = std::min(1.0f, float(now - motion.tiltStartMs) / float(motion.tiltEndMs - motion.tiltStartMs));
        tilt = motion.tiltFrom + (motion.tiltTo - motion.tiltFrom) * f;
        offset = motion.heightOffsetFrom + (motion.heightOffsetTo - motion.heightOffsetFrom) * f;
        return;
    }
    tilt = motion.tiltTo;
    offset = motion.heightOffsetTo;
}

void SkinnedFigure::computeTiltTargets() {
    if (motion.noGround) {
        // Tiny but not 0, so the tilt stays switched on while the figure is off the ground.
        motion.tiltTo = -1e-5f;
        motion.heightOffsetTo = 0.0f;
        return;
    }
    const float h = heading();
    const float l = motion.tiltHalfLength;
    const float fx = position.x + l * std::cos(h), fy = position.y + l * std::sin(h);
    const float bx = position.x + l * std::cos(h + kPi), by = position.y + l * std::sin(h + kPi);
    const float gf = groundHeightAt(fx, fy), gb = groundHeightAt(bx, by);
    // The ground is probed one half length ahead and behind. With a half length of 1 and the front
    // 1 higher, this is atan2(-1, 2), about -0.46, so uphill is negative.
    motion.tiltTo = l != 0.0f ? std::atan2(gb - gf, 2.0f * l) : 0.0f;
    // Mean height of the two probes against the ground at the centre: positive in a dip, negative
    // on a crest. A dip of 0.2 raises the figure by 0.17, a crest of 0.2 lowers it by 0.08.
    const float m = (gf + gb) * 0.5f - groundHeightAt(position.x, position.y);
    motion.heightOffsetTo = m < 0.0f ? m * 0.4f : m * 0.85f;
    // 0 marks a tilt that is off; a level tilt that follows the ground is not 0.
    if (motion.tiltTo == 0.0f) motion.tiltTo = -1e-5f;
}

void SkinnedFigure::startGroundTilt(uint32_t durationMs, float halfLength) {
    // Read before the times are overwritten, since it depends on them. Starting from the tilt now
    // shown avoids a jump when one fade interrupts another.
    currentTilt(motion.tiltFrom, motion.heightOffsetFrom);
    const uint32_t now = gameTimeNow();
    motion.tiltStartMs = now;
    motion.tiltEndMs = now + durationMs;
    motion.tiltHalfLength = halfLength;
    computeTiltTargets();
}

void SkinnedFigure::clearGroundTilt(uint32_t durationMs) {
    currentTilt(motion.tiltFrom, motion.heightOffsetFrom);
    const uint32_t now = gameTimeNow();
    motion.tiltStartMs = now;
    motion.tiltEndMs = now + durationMs;
    // With the target at 0, applyDisplayPose stops following the ground, while currentTilt still
    // fades out what is left.
    motion.tiltTo = motion.heightOffsetTo = 0.0f;
}

void SkinnedFigure::applyDisplayPose() {
    // A second call would save the tilted placement as the figure's own, and restoreDisplayPose
    // could not get the real one back.
    if (motion.displayPoseApplied) return;
    // The figure may have moved since the last frame, so a running tilt gets new targets each
    // time.
    if (motion.tiltTo != 0.0f) computeTiltTargets();
    float t = 0.0f, d = 0.0f;
    currentTilt(t, d);
    Matrix4x3 frame;
    if (t == 0.0f) {
        frame.setRotationTranslation(orientation, position);
        mesh.hasTransform = 0;
        mesh.applyTransform(frame);
        return;
    }
    motion.savedOrientation = orientation;
    motion.savedPosition = position;
    // A turn by -t about the y axis, written with half the angle.
    const Quaternion q(std::cos(t / 2), 0.0f, -std::sin(t / 2), 0.0f);
    orientation = q * orientation;
    position.z += d;
    motion.displayPoseApplied = 1;
    frame.setRotationTranslation(orientation, position);
    mesh.hasTransform = 0;
    mesh.applyTransform(frame);
}

void SkinnedFigure::restoreDisplayPose() {
    if (!motion.displayPoseApplied) return;
    orientation = motion.savedOrientation;
    position = motion.savedPosition;
    motion.displayPoseApplied = 0;
}

bool SkinnedFigure::nodeFrame(const std::string& nodeName, SkinnedMeshInstance* anim, ModelInstance& instance,
                              Vec3& outPosition, Vec3& outAxis, bool fallBack) {
    const bool r = WorldObject::nodeFrame(nodeName, anim, instance, outPosition, outAxis, fallBack);
    // The lookup may leave the tilted placement in the figure; it is taken out before anyone moves
    // the figure on. Without one applied, this does nothing.
    restoreDisplayPose();
    return r;
}

bool SkinnedFigure::nodePosition(const std::string& nodeName, SkinnedMeshInstance* anim, ModelInstance& instance,
                                 Vec3& outPosition, bool fallBack) {
    const bool r = WorldObject::nodePosition(nodeName, anim, instance, outPosition, fallBack);
    restoreDisplayPose();
    return r;
}

// ---------------------------------------------------------------------------
// The replay's playback

namespace {

// The figure's own state that the playback must leave as it found it.
struct OwnState {
    explicit OwnState(const SkinnedFigure& f)
        : position(f.position), orientation(f.orientation), bounds(f.bounds), motion(f.motion) {}
    void putBack(SkinnedFigure& f) const {
        f.position = position;
        f.orientation = orientation;
        f.bounds = bounds;
        f.motion = motion;
    }
    Vec3 position;
    Quaternion orientation;
    Sphere bounds;
    FigureMotionState motion;
};

// Whether a record set another motion since the playback copied it. Between
// records nothing moves the figure's own motion in a replay, so any change
// of where or how it moves is a record's.
bool sameMotion(const FigureMotionState& a, const FigureMotionState& b) {
    // Exact comparison is right because both sides are copies of the same values. The tilt fields
    // are left out, so a change of tilt does not restart the playback.
    return a.mode == b.mode && a.arrived == b.arrived && a.stepsLeft == b.stepsLeft &&
           a.stepRemainingMs == b.stepRemainingMs && a.segmentStart == b.segmentStart &&
           a.segmentEnd == b.segmentEnd && a.moveTarget == b.moveTarget && a.finalTarget == b.finalTarget &&
           a.startHeading == b.startHeading && a.headingChange == b.headingChange &&
           a.targetHeading == b.targetHeading;
}

}  // namespace

// Carries the last step on in a straight line. Samples at 1000 and 1200 ms that lie 2 units apart
// give, at 1300 ms, a k of 0.5 and a point 1 unit past the second.
std::optional<Vec3> extrapolatedPosition(uint32_t previousMs, const Vec3& previous, uint32_t sampleMs,
                                         const Vec3& sample, uint32_t now) {
    if (!(now > sampleMs && sampleMs > previousMs && previousMs > 0) || sample == previous) return std::nullopt;
    // The order was checked just above, so these unsigned differences cannot wrap. Samples a
    // second or more apart, or that old, tell too little about the present movement.
    if (now - sampleMs > 999 || sampleMs - previousMs > 999) return std::nullopt;
    const float k = float(now - sampleMs) / float(sampleMs - previousMs);
    const Vec3 v = (sample - previous) * k;
    // A longer lead is given up altogether, not shortened to 3; the caller then uses the recorded
    // position.
    if (v.length() > 3.0f) return std::nullopt;
    return sample + v;
}

// Keeps playback at the placement to be drawn in this frame and leaves the figure's own state as
// the records set it.
void SkinnedFigure::replayStep() {
    const uint32_t dt = gameDeltaNow();
    const uint32_t now = gameTimeNow();
    // A record that set another motion (or a figure not shown yet) starts the
    // playback from the recorded state, drawn as it is in this frame.
    const bool fresh = !playback.shown || !sameMotion(playback.source, motion);
    // A man who stops posts his resting point once more: a move cut short is
    // over here too, though no record set another motion.
    const bool settled = !fresh && sampleTimeMs > playback.startMs && samplePosition == previousSamplePosition;
    if (fresh) {
        playback.shown = 1;
        playback.startMs = now;
        // source stays as recorded, for the comparison in later frames, while motion is the copy
        // that gets advanced.
        playback.source = motion;
        playback.motion = motion;
        playback.position = position;
        playback.orientation = orientation;
    } else if (playback.motion.mode != kFigureIdle && settled) {
        playback.motion.mode = kFigureIdle;
    } else if (dt != 0 && playback.motion.mode != kFigureIdle) {
        carryPlaybackOn(dt);
    }
    // A scripted move is drawn as the copy carries it, to its end.
    if (motion.mode != kFigureIdle && !settled) return;
    // No scripted move (or one cut short): where the records put the figure,
    // or on along the step of its two last posted positions.
    playback.position = position;
    playback.orientation = orientation;
    if (const auto p =
            extrapolatedPosition(previousSampleTimeMs, previousSamplePosition, sampleTimeMs, samplePosition, now))
        playback.position = *p;
}

// Advances the copy by one frame.
void SkinnedFigure::carryPlaybackOn(uint32_t dt) {
    // The motion steps run on the copy in the figure's own fields, which are
    // put back after. They read the clips the records started; the walk
    // blends no clips here, and its arrival pose is not played: the channels
    // stay as the records left them.
    const OwnState own(*this);
    position = playback.position;
    orientation = playback.orientation;
    motion = playback.motion;
    switch (motion.mode) {
        case kFigureWalking:
            if (motion.arrived) {
                if (updateClipMotion(dt)) motion.mode = kFigureIdle;
            } else {
                bool changed = false;
                // walkStrides is used and not updateWalk, because that one would also start the
                // arrival clip and blend the locomotion set.
                if (walkStrides(dt, changed) == 2) motion.mode = kFigureIdle;
            }
            break;
        case kFigureTurning: updateTurn(dt); break;
        case kFigureClipMotion: updateClipMotion(dt); break;
        case kFigureMovingTo: updateMoveTo(dt); break;
        default: break;
    }
    // The results have to be copied out before putBack overwrites the fields they are in.
    playback.position = position;
    playback.orientation = orientation;
    playback.motion = motion;
    own.putBack(*this);
}

// The figure's own values are saved even when nothing is swapped, but only a playback that has
// been shown changes them. The object must not outlive the figure, to which it keeps a reference.
SkinnedFigure::ShownPose::ShownPose(SkinnedFigure& f)
    : figure(f), applied(f.playback.shown != 0), position(f.position), orientation(f.orientation), bounds(f.bounds),
      motion(f.motion) {
    if (!applied) return;
    f.position = f.playback.position;
    f.orientation = f.playback.orientation;
    // The saved bounds belong to the recorded place, so they are worked out anew for the drawn
    // one.
    f.updateBounds();
}

SkinnedFigure::ShownPose::~ShownPose() {
    if (!applied) return;
    // The motion too: the displayed pose works out the ground tilt into it
    // from the place the figure is drawn at.
    figure.position = position;
    figure.orientation = orientation;
    // Put back from the saved value, so no new calculation is needed.
    figure.bounds = bounds;
    figure.motion = motion;
}
