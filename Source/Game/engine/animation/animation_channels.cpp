/*
 * Blends playing clips into one model-space skeleton pose. Two channel lists hold what plays;
 * posing stamps a weight and a clip time on their channels, then walks the bone tree of a driving
 * clip from the roots down, mixing each bone's samples from both lists and multiplying by the
 * parent's matrix. The walk reads only stamped values, so stamping has to come first. An animated
 * skeleton adds a minimum interval, a record that lets it keep a pose whose inputs have not
 * changed, and reach clips that it owns and lays over the primary ones.
 */
#include "engine/animation/animation_channels.h"

#include <algorithm>
#include <cstring>

namespace {

// Compares clips, not references, so two references to one clip count as the same play. A channel
// without a clip matches nothing.
bool samePlay(const AnimationChannel& c, const AnimationClipRef& ref) {
    return c.clipRef && c.clipRef->clip && c.clipRef->clip == ref.clip;
}

AnimationChannel makeChannel(const AnimationClipRef& ref, uint32_t startMs, uint32_t fadeMs, float weight,
                             uint32_t state) {
    AnimationChannel c;
    // Only the address is kept, so the caller's reference has to stay alive and in place for as
    // long as the channel is listed.
    c.clipRef = &ref;
    c.startMs = c.stateMs = startMs;
    c.fadeMs = fadeMs;
    c.weight = c.targetWeight = weight;
    c.currentWeight = 0.0f;
    c.clipTimeMs = 0;
    c.weightChangeStartMs = 0;
    c.weightChangeMs = 0;
    c.state = state;
    return c;
}

void startFadeOut(AnimationChannel& c, uint32_t fadeMs, uint32_t now) {
    c.state = kChannelFadingOut;
    c.stateMs = now;
    c.fadeMs = (c.weight == 0.0f && c.targetWeight == 0.0f) ? 0 : fadeMs;
}

struct Sample {
    Quaternion rotation = Quaternion::identity();
    Vec3 position;
};

Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    return Vec3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// The walk over the primary list from channel i: the front contributing
// channel moves towards the weighted average of those behind it.
float blendPrimary(const std::vector<AnimationChannel>& list, size_t i, uint32_t boneId, bool root, Sample& out) {
    for (; i < list.size(); ++i) {
        const AnimationChannel& c = list[i];
        if (!(c.currentWeight > 0.0f)) continue;
        const AnimationClip* clip = c.clip();
        const BoneTrack* t = clip ? clip->track(boneId) : nullptr;
        // A bone that is a child in the driving skeleton but a root in this clip is skipped: its
        // keys have no parent to be relative to and cannot be mixed with parent-relative ones.
        if (!t || (!root && t->parentId == 0)) continue;
        const float w = c.currentWeight;
        Sample mine{t->sampleRotation(c.clipTimeMs), t->samplePosition(c.clipTimeMs)};
        Sample rest;
        const float wr = blendPrimary(list, i + 1, boneId, root, rest);
        // With nothing behind that has weight for this bone, this channel gives the sample
        // outright, however small its own weight.
        if (wr == 0.0f) {
            out = mine;
            return w;
        }
        const bool isFront = i == 0;
        const float total = w + wr;
        // Channel 0 moves towards the rest by their combined weight, capped at 1. Right after
        // play() the old clip still weighs 1, so t2 is 1 and the pose is the old one; as that
        // weight falls to 0 the pose glides to the new clip. Further back this is a plain weighted
        // average: weights 0.25 and then 0.75 give t2 = 0.75.
        const float t2 = isFront ? std::min(1.0f, wr) : wr / total;
        if (mine.rotation == rest.rotation)
            out.rotation = mine.rotation;
        else
            Quaternion::slerp(out.rotation, mine.rotation, rest.rotation, t2);
        out.position = lerp(mine.position, rest.position, t2);
        return isFront ? w : total;
    }
    return 0.0f;
}

// The overlay walk: a front channel lies over the older ones by its weight.
float blendOverlay(const std::vector<AnimationChannel>& list, size_t i, uint32_t boneId, Sample& out) {
    for (; i < list.size(); ++i) {
        const AnimationChannel& c = list[i];
        const AnimationClip* clip = c.clip();
        const BoneTrack* t = clip ? clip->track(boneId) : nullptr;
        // Unlike the primary walk, this one passes over a clip's root tracks even when the bone is
        // a root of the driving skeleton too.
        if (!t || t->parentId == 0) continue;
        const float w = c.currentWeight;
        Sample mine{t->sampleRotation(c.clipTimeMs), t->samplePosition(c.clipTimeMs)};
        // Full weight hides whatever lies behind, so the walk can stop here.
        if (w >= 1.0f) {
            out = mine;
            return 1.0f;
        }
        Sample rest;
        const float wr = blendOverlay(list, i + 1, boneId, rest);
        if (wr == 0.0f) {
            out = mine;
            return w;
        }
        // A weight of 0.3 moves the result 30 percent of the way from the older sample to this
        // one.
        Quaternion::slerp(out.rotation, rest.rotation, mine.rotation, w);
        out.position = lerp(rest.position, mine.position, w);
        return std::max(w, wr);
    }
    return 0.0f;
}

struct PoseContext {
    const AnimationChannels& primary;
    const AnimationChannels& overlay;
    uint32_t level;
};

// Poses one bone, then its subtree. An overlay of full weight replaces the primary blend, a
// partial one pulls the primary result towards itself, and zero leaves it alone. A bone that no
// channel samples keeps the values of a fresh Sample. The parent's matrix must be final before
// this runs, which the top-down order ensures.
void poseTrack(const PoseContext& c, BoneTrack& t, const BoneTrack* parent) {
    t.posed = 1;
    Sample overlaySample;
    const float w2 = c.overlay.empty() ? 0.0f : blendOverlay(c.overlay.channels, 0, t.boneId, overlaySample);
    Sample result;
    if (w2 >= 1.0f) {
        result = overlaySample;
    } else {
        blendPrimary(c.primary.channels, 0, t.boneId, parent == nullptr, result);
        if (w2 != 0.0f) {
            Quaternion r;
            Quaternion::slerp(r, result.rotation, overlaySample.rotation, w2);
            result.rotation = r;
            result.position = lerp(result.position, overlaySample.position, w2);
        }
    }
    Matrix4x3 local;
    local.setRotationTranslation(result.rotation, result.position);
    if (parent)
        Matrix4x3::multiply(t.pose, local, parent->pose);
    else
        t.pose = local;
    // This has to come before the loop below, because the children multiply by this matrix. A
    // child above the level limit takes its whole subtree with it, since the recursion is the only
    // way to reach those tracks.
    t.pose.normalizeAxes();
    for (BoneTrack* child : t.children)
        if (child->level <= c.level) poseTrack(c, *child, &t);
}

void stampChannels(AnimationChannels& list, uint32_t now) {
    for (AnimationChannel& ch : list.channels) {
        ch.currentWeight = ch.weightNow(now);
        ch.clipTimeMs = now - ch.startMs;
        const AnimationClip* clip = ch.clip();
        // Looping time wraps: a start at 1000, a length of 1000 and now = 3500 give 2500 % 1000 =
        // 500. The length test also prevents a division by zero. A clip that does not loop runs on
        // past its end, where sampling holds the last key.
        if (ch.clipRef && ch.clipRef->loops && clip && clip->lengthMs) ch.clipTimeMs %= clip->lengthMs;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// One channel

float AnimationChannel::weightNow(uint32_t now) const {
    // With weight 0.8 and a 200 ms fade, 50 ms into the state gives 0.2 when fading in and 0.6
    // when fading out. A fade of 0 ms reaches neither division: it means full weight at once, or
    // none.
    const uint32_t e = now - stateMs;
    switch (state) {
        case kChannelFadingIn:
            return e < fadeMs ? weight * (static_cast<float>(e) / static_cast<float>(fadeMs)) : weight;
        case kChannelFadingOut:
            if (e >= fadeMs) return 0.0f;
            return static_cast<float>(static_cast<double>(weight) *
                                      (1.0 - static_cast<double>(static_cast<float>(e) / static_cast<float>(fadeMs))));
        default:
            return weight;
    }
}

void AnimationChannel::shiftBack(uint32_t ms, uint32_t now) {
    // Only channels started at this very time move. The state time moves along with the clip time,
    // so a fade stays in step with its clip.
    if (startMs != now) return;
    startMs -= ms;
    stateMs -= ms;
}

void AnimationChannel::advanceWeightChange(uint32_t now) {
    if (weight == targetWeight) return;
    // Each call covers its share of what is left and shortens the remaining time, so the path
    // stays linear however often it runs. From 0 to 1 over 100 ms: after 40 ms the weight is 0.4
    // with 60 ms left, and 30 ms later it gains 30/60 of 0.6 and stands at 0.7. A duration of 0
    // jumps to the target.
    if (weightChangeMs != 0 && now < weightChangeStartMs + weightChangeMs) {
        const uint32_t passed = now - weightChangeStartMs;
        weight += static_cast<float>(passed) / static_cast<float>(weightChangeMs) * (targetWeight - weight);
        weightChangeMs -= passed;
        weightChangeStartMs = now;
    } else {
        weight = targetWeight;
    }
}

// ---------------------------------------------------------------------------
// Channel lists

void AnimationChannels::update(uint32_t now) {
    for (size_t i = 0; i < channels.size();) {
        AnimationChannel& c = channels[i];
        // This comes first because both state tests below read the weight it changes.
        c.advanceWeightChange(now);
        if (c.state == kChannelFadingIn && c.weightNow(now) >= c.weight) c.state = kChannelSteady;
        if (c.state == kChannelFadingOut && (now - c.stateMs >= c.fadeMs || c.weightNow(now) <= 0.0f)) {
            channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(i));
            // The next channel has moved into slot i, so i must not advance.
            continue;
        }
        ++i;
    }
}

// Puts the clip in front and fades the others out; true only when a channel was added. If the clip
// is in front already, a looping one runs on undisturbed and any other restarts at time 0.
bool AnimationChannels::play(const AnimationClipRef& clipRef, uint32_t fadeMs, uint32_t now) {
    update(now);
    if (!channels.empty() && samePlay(channels.front(), clipRef)) {
        if (!clipRef.loops) channels.front().startMs = now;
        return false;
    }
    // An older channel of the same clip goes first, so that this call does not list the clip
    // twice.
    for (size_t i = 0; i < channels.size(); ++i) {
        if (samePlay(channels[i], clipRef)) {
            channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    for (AnimationChannel& c : channels)
        if (c.state != kChannelFadingOut) startFadeOut(c, fadeMs, now);
    // The new channel is steady at weight 1 at once; the cross-fade comes from the falling weights
    // of the channels behind it.
    channels.insert(channels.begin(), makeChannel(clipRef, now, fadeMs, 1.0f, kChannelSteady));
    return true;
}

// Clip time and fade both count from startMs, which may lie in the past. Passing another channel's
// start keeps the two clips at the same time.
void AnimationChannels::addSynced(const AnimationClipRef& clipRef, uint32_t fadeMs, uint32_t startMs) {
    channels.insert(channels.begin(), makeChannel(clipRef, startMs, fadeMs, 1.0f, kChannelFadingIn));
}

// Retargets the weight of a clip that is playing, or adds the clip behind the front channel. On an
// empty list the clip becomes the front channel at weight 1, and w and durationMs are not used.
void AnimationChannels::setWeight(const AnimationClipRef& clipRef, uint32_t durationMs, float w, uint32_t now) {
    if (channels.empty()) {
        play(clipRef, 0, now);
        return;
    }
    for (size_t i = 0; i < channels.size(); ++i) {
        AnimationChannel& c = channels[i];
        if (!samePlay(c, clipRef)) continue;
        if (c.state != kChannelFadingOut) {
            // Settles a pending change first, so that the new one starts from the weight reached
            // by now.
            c.advanceWeightChange(now);
            c.targetWeight = w;
            c.weightChangeMs = durationMs;
            c.weightChangeStartMs = now;
            return;
        }
        // A channel on its way out is not revived but replaced below by a fresh one that starts at
        // time 0.
        channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    if (channels.empty()) {
        play(clipRef, 0, now);
        return;
    }
    // Next to a front channel that started at this same time the newcomer has weight w
    // immediately; otherwise it fades in over durationMs. The checks above guarantee that a front
    // exists.
    const uint32_t state = channels.front().startMs == now ? kChannelSteady : kChannelFadingIn;
    channels.insert(channels.begin() + 1, makeChannel(clipRef, now, durationMs, w, state));
}

// Only marks channels; a later update removes them. Those already fading keep their own start and
// duration.
void AnimationChannels::fadeOutAll(uint32_t fadeMs, bool keepFirst, uint32_t now) {
    if (channels.size() < 2 && keepFirst) return;
    if (channels.empty()) return;
    for (size_t i = keepFirst ? 1 : 0; i < channels.size(); ++i)
        if (channels[i].state != kChannelFadingOut) startFadeOut(channels[i], fadeMs, now);
}

// The result points into the vector, so adding or removing a channel makes it stale.
AnimationChannel* AnimationChannels::find(const AnimationClipRef* clipRef) {
    if (!clipRef) return nullptr;
    for (AnimationChannel& c : channels)
        if (samePlay(c, *clipRef)) return &c;
    return nullptr;
}

void AnimationChannels::shiftBack(uint32_t ms, uint32_t now) {
    for (AnimationChannel& c : channels) c.shiftBack(ms, now);
}

// ---------------------------------------------------------------------------
// The pose

namespace {

// The pose of channels already stamped.
void poseStamped(AnimationClip* driving, const AnimationChannels& primary, const AnimationChannels& overlay,
                 uint32_t level, std::vector<BoneMatrix>& out) {
    out.clear();
    if (!driving) return;
    // The driving clip's own tracks serve as working storage for flags and matrices, so the
    // results are copied to out before the clip is posed for anything else.
    for (BoneTrack& t : driving->tracks) t.posed = 0;
    const PoseContext c{primary, overlay, level};
    for (BoneTrack* root : driving->roots)
        if (root->level <= level) poseTrack(c, *root, nullptr);
    out.reserve(driving->tracks.size());
    for (const BoneTrack& t : driving->tracks)
        if (t.posed) out.push_back(BoneMatrix{t.boneId, t.pose});
}

void stampBoth(AnimationChannels& primary, AnimationChannels& overlay, uint32_t now) {
    stampChannels(primary, now);
    // Reach chains play in step with the primary clip, so the overlay gets its
    // weights and times the same way.
    stampChannels(overlay, now);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void poseSkeleton(AnimationClip* driving, AnimationChannels& primary, AnimationChannels& overlay, uint32_t level,
                  uint32_t now, std::vector<BoneMatrix>& out) {
    out.clear();
    if (!driving) return;
    stampBoth(primary, overlay, now);
    poseStamped(driving, primary, overlay, level, out);
}

// ---------------------------------------------------------------------------
// The animated skeleton of an instance

bool AnimatedSkeleton::updatePose(uint32_t now) {
    // With the default interval of 1, a second call within the same millisecond keeps the pose.
    if (!pose.empty() && now - lastPoseMs < poseIntervalMs) return false;
    poseNow(now);
    return true;
}

void AnimatedSkeleton::poseNow(uint32_t now) {
    lastPoseMs = now;
    // Updating may remove the front channel, so the driving clip is chosen only afterwards.
    // Stamping then has to precede poseStillHolds, which compares the stamped weights and times.
    primary.update(now);
    overlay.update(now);
    const AnimationChannel* front = primary.front();
    AnimationClip* driving = front && front->clipRef ? front->clipRef->clip : nullptr;
    if (!driving) {
        pose.clear();
        // Dropping the record forces a full pose once a clip plays again.
        posedFrom.held = false;
        return;
    }
    stampBoth(primary, overlay, now);
    if (poseStillHolds(driving)) {
        ++heldPoses;
        return;
    }
    poseStamped(driving, primary, overlay, level, pose);
    rememberPose(driving);
}

bool AnimatedSkeleton::poseStillHolds(const AnimationClip* driving) const {
    // Serials are compared as well as pointers, because a clip can change in place or a different
    // one can come to lie at the same address.
    const PosedFrom& f = posedFrom;
    if (!f.held || pose.empty() || !overlay.empty() || f.driving != driving || f.drivingSerial != driving->serial() ||
        f.level != level || f.channels.size() != primary.size())
        return false;
    for (size_t i = 0; i < f.channels.size(); ++i) {
        const AnimationChannel& c = primary.channels[i];
        const PosedChannel& p = f.channels[i];
        const AnimationClip* clip = c.clip();
        if (clip != p.clip || (clip && clip->serial() != p.clipSerial) || !sameBits(c.currentWeight, p.weight))
            return false;
        // A channel without weight (or clip) is never sampled.
        if (!clip || !(c.currentWeight > 0.0f) || c.clipTimeMs == p.timeMs) continue;
        // Differing times are harmless only when both lie at or past the last key: with keys
        // ending at 900, times 950 and 1000 sample the same values, while 850 and 950 may not.
        if (c.clipTimeMs < clip->keysEndMs || p.timeMs < clip->keysEndMs) return false;
    }
    return true;
}

void AnimatedSkeleton::rememberPose(const AnimationClip* driving) {
    PosedFrom& f = posedFrom;
    f.held = overlay.empty();
    if (!f.held) return;
    f.driving = driving;
    f.drivingSerial = driving->serial();
    f.level = level;
    f.channels.resize(primary.size());
    for (size_t i = 0; i < primary.size(); ++i) {
        const AnimationChannel& c = primary.channels[i];
        const AnimationClip* clip = c.clip();
        f.channels[i] = PosedChannel{clip, clip ? clip->serial() : 0, c.currentWeight, c.clipTimeMs};
    }
}

// For a 1000 ms clip, 300 ms after its start gives elapsed 300, remaining 700 and false; 1200 ms
// after gives elapsed 200, now counted from the end, remaining 0 and true. Looping is not
// considered. Without a channel only elapsed is written, so callers must set remaining and raw
// themselves beforehand.
bool AnimatedSkeleton::clipTiming(uint32_t now, uint32_t& elapsed, uint32_t& remaining, uint32_t* raw) const {
    const AnimationChannel* front = primary.front();
    if (!front) {
        elapsed = 1;
        return true;
    }
    const uint32_t t = now - front->startMs;
    const AnimationClip* clip = front->clip();
    const uint32_t length = clip ? clip->lengthMs : 1;
    if (raw) *raw = t;
    if (t < length) {
        elapsed = t;
        remaining = length - t;
        return false;
    }
    elapsed = t - length;
    remaining = 0;
    return true;
}

void AnimatedSkeleton::shiftBack(uint32_t ms, uint32_t now) {
    primary.shiftBack(ms, now);
    overlay.shiftBack(ms, now);
}

// Looks for a chain built from the same source clip and the same three bones that still has an
// overlay channel, and re-solves it; otherwise builds one. The returned pointer stays owned by
// this skeleton.
ReachClip* AnimatedSkeleton::reach(uint32_t rootBone, uint32_t firstBone, uint32_t endBone,
                                   const Matrix4x3& baseFrame, const Matrix4x3& target, float tolerance,
                                   float angleTolerance, uint32_t now) {
    const AnimationChannel* front = primary.front();
    const AnimationClip* source = front ? front->clip() : nullptr;
    if (!source) return nullptr;
    const uint32_t clipTime = now - front->startMs;
    for (const std::unique_ptr<OwnedClip>& o : ownedClips) {
        if (o->source != source || o->rootBone != rootBone || o->firstBone != firstBone || o->endBone != endBone)
            continue;
        if (!overlay.find(&o->ref)) continue;  // left the overlay: waits for the prune
        o->clip->update(clipTime, target, tolerance, angleTolerance);
        return o->clip.get();
    }
    auto o = std::make_unique<OwnedClip>();
    o->clip = std::make_unique<ReachClip>(*source, rootBone, firstBone, endBone, baseFrame, target, tolerance,
                                          angleTolerance);
    o->ref.clip = o->clip.get();
    o->source = source;
    o->rootBone = rootBone;
    o->firstBone = firstBone;
    o->endBone = endBone;
    // At or past the clip's end the unsigned subtraction would wrap or give nothing, so the fade
    // is 0 and the channel has full weight at once.
    const uint32_t fadeMs = clipTime < source->lengthMs ? source->lengthMs - clipTime : 0;
    // The channel stores the address of o->ref. That address survives the move into the vector and
    // the vector's growth, because each OwnedClip has its own heap allocation.
    overlay.addSynced(o->ref, fadeMs, front->startMs);
    ownedClips.push_back(std::move(o));
    return ownedClips.back()->clip.get();
}

size_t AnimatedSkeleton::pruneOwnedClips() {
    const size_t before = ownedClips.size();
    const auto unused = [this](const std::unique_ptr<OwnedClip>& o) {
        // Matches the address of the reference itself, since that is what a channel would go on
        // reading after the clip was deleted.
        for (const AnimationChannel& c : overlay.channels)
            if (c.clipRef == &o->ref) return false;
        return true;
    };
    ownedClips.erase(std::remove_if(ownedClips.begin(), ownedClips.end(), unused), ownedClips.end());
    return before - ownedClips.size();
}

// Null also for a bone that the detail level left out. The pointer holds until the next pose is
// made.
const BoneMatrix* AnimatedSkeleton::findBone(uint32_t boneId) const {
    for (const BoneMatrix& b : pose)
        if (b.boneId == boneId) return &b;
    return nullptr;
}
