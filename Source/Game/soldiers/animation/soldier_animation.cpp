// The soldier's animation requests: the builders that fill the request, its
// posting to the journal with the network pacing, and its application to the
// figure through the animation set of the weapon in hand.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/io/resource_manager.h"
#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"

namespace {

constexpr float kAnimPi = std::numbers::pi_v<float>;
// Pacing of posted requests in a network game.
constexpr uint32_t kRemoteSoldierPostMs = 200, kSpottedSoldierPostMs = 750, kHiddenSoldierPostMs = 7000;
constexpr float kMaxLean = 1.2217304706573486f;  // 70 degrees
constexpr uint32_t kPoseFadeMs = 250;

// The division runs in double, but narrowing to float can round a draw just under 2^31 up to
// exactly 1.0f, so callers must not rely on a result below 1.
float animationFraction() { return float(double(battleRand()) / 2147483648.0); }

// Returns radians from 0 up to 2 pi, ignoring height. A point straight along negative y gives
// atan2 = -1.571, returned as 4.712. Coinciding points give 0.
float bearingOf(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float b = std::atan2(dy, dx);
    if (b < 0.0f) b += 2.0f * kAnimPi;
    return b;
}

// Brings a difference of two bearings to the short way round: 0.1 - 6.2 = -6.1 becomes about
// +0.18, a small turn instead of nearly a full circle.
float wrapToPi(float a) { return std::remainder(a, 2.0f * kAnimPi); }

// A value fixed per soldier for the seeds of repeatable draws.
uint32_t soldierSeedOf(const Soldier& s) { return uint32_t(s.id) * 2654435761u; }

// A null clip leaves both channels as they were. The overlay is faded out only when the primary
// channel's play returns true, with the same fade and clock reading, so the two changes run
// together.
void playOnActionChannels(Soldier& s, const AnimationClipRef* clip, uint32_t fade) {
    if (!clip) return;
    const uint32_t now = periodicTimerNow();
    if (s.skeleton().primary.play(*clip, fade, now)) s.skeleton().overlay.fadeOutAll(fade, false, now);
}

}  // namespace

void Soldier::postAnimationRecord(const AnimationRequest& request, bool stamp) {
    SoldierJournal* journal = soldierJournal();
    if (journal && journal->recording()) journal->animationRequest(idToWire(id), request, posture, stamp);
}

// Pacing holds back only the journal record; the figure plays the request in every case. A record
// held back is dropped rather than queued, so the journal next gets whichever later request passes
// the interval.
void Soldier::applyAnimationRequest(bool immediate, bool noPacing, bool stamp) {
    SoldierWorld& world = soldierWorld();
    SoldierJournal* journal = soldierJournal();
    if (journal && journal->recording()) {
        bool post = true;
        // In any other play mode each request is posted while the journal records, and
        // lastAnimationPost stays untouched.
        if (world.playMode() == 4) {
            uint32_t interval = 0;
            if (!noPacing) {
                if (!isLocalPlayerSide()) interval = kRemoteSoldierPostMs;
                else interval = world.isSpottedByOtherSide(*this) ? kSpottedSoldierPostMs : kHiddenSoldierPostMs;
            }
            const uint32_t now = periodicTimerNow();
            // Zero means nothing was posted yet, so the first request passes. Only a posted
            // request moves the time: after a post at 10000, a remote soldier's requests are held
            // until 10200, however many arrive between.
            if (lastAnimationPost != 0 && now < lastAnimationPost + interval) post = false;
            else lastAnimationPost = now;
        }
        if (post) postAnimationRecord(animation, stamp);
    }
    playAnimationRequest(immediate);
}

void Soldier::playAnimationRequest(bool immediate) {
    SoldierWorld& world = soldierWorld();
    // A change of weapon need only mark the set stale; it is looked up here at the next request.
    // The refresh may still yield null, hence the second test below.
    if (animationSetStale || !animationSet) refreshAnimationSet();
    AnimationSet* set = animationSet;
    if (!set) {
        // Without the battle's clips the figure still walks, at its bare
        // stride, and turns at once, so that movement does not hang on them.
        if (animation.category == kAnimWalk) {
            // Static, so the reference handed to startWalk outlives this call; soldiers without
            // clips all share it.
            static ElevationBlendSet bareLocomotion;
            startWalk(animation.target, animation.offGround(), bareLocomotion, nullptr, immediate,
                      animation.wordFloat(0));
            motion.finalTarget = animation.target;
        } else if (animation.category == kAnimTurn) {
            setHeading(heading() + animation.wordFloat(2));
        } else if (animation.category == kAnimPoseMoveTo) {
            // A scripted move without its clip is over at once: he is there.
            motion.mode = kFigureIdle;
            WorldObject::position = animation.target;
            setHeading(heading() + animation.wordFloat(1));
        }
        return;
    }
    const AnimationRequest& r = animation;
    const uint32_t now = periodicTimerNow();
    const Vec3 at = WorldObject::position;
    switch (r.category) {
        case kAnimWalk: {
            const AnimationClipRef* arrival = r.hasArrivalPose() ? set->pose(r.arrivalPose()) : nullptr;
            // The kind indexes a fixed array of four sets, so a larger value is cut to the last:
            // kind 7 plays set 3.
            startWalk(r.target, r.offGround(), *set->locomotionSet(std::min(r.movementKind(), kLocomotionCount - 1)),
                      arrival, immediate, r.wordFloat(0));
            motion.finalTarget = r.target;
            break;
        }
        case kAnimTurn:
            startTurn(*set->turnSet(0, std::min(r.posture(), 2u)), immediate, r.wordFloat(2));
            break;
        case kAnimPoseMotion: {
            // This request carries no off-ground flag as a walk does, so it is worked out from
            // where the man stands now.
            const bool offGround = world.buildingAt(at.x, at.y, at.z) || world.bridgeAt(at.x, at.y, at.z);
            startClipMotion(*set->pose(std::min(r.words[0], kPoseCount - 1)), offGround, immediate);
            break;
        }
        case kAnimPoseMoveTo:
            startMoveTo(*set->pose(std::min(r.words[0], kPoseCount - 1)), r.target, immediate, r.wordFloat(1),
                        r.wordFloat(2));
            break;
        case kAnimAim: {
            const uint32_t p = std::min(r.posture(), 2u);
            // A non-zero first word selects the heavy weapon's sets, indexed by the third word;
            // otherwise the second word indexes the ordinary ones. Each index is clamped to its
            // own array, so a heavy index of 5 becomes 1.
            AimBlendSet* aim = r.words[0] ? set->heavyAimSet(std::min(r.words[2], kHeavyAimActionCount - 1), p)
                                          : set->aimSet(std::min(r.words[1], kAimActionCount - 1), p);
            aim->apply(skeleton(), at, r.target, immediate ? 0 : r.words[4], heading(), 0.0f, now);
            break;
        }
        case kAnimStationPose:
            playOnActionChannels(*this, set->pose(std::min(r.words[0], kPoseCount - 1)), immediate ? 0 : kPoseFadeMs);
            break;
        case kAnimBlendTurn:
            // Unlike kAnimTurn, this applies the blend straight to the skeleton without going
            // through startTurn.
            set->turnSet(0, std::min(r.posture(), 2u))->apply(skeleton(), immediate, r.wordFloat(2), now);
            break;
        case kAnimAction: {
            // The variant comes from the time and the man, never from the
            // process's generator: the replay and a battle loaded from a save
            // (whose saving drew from that generator) pick the clip the
            // computation picked.
            const uint32_t seed = now + soldierSeedOf(*this);
            playOnActionChannels(*this,
                                 set->pickActionClip(std::min(r.words[0], kActionCount - 1), std::min(r.posture(), 2u),
                                                     seed),
                                 immediate ? 0 : r.fadeMs());
            break;
        }
        case kAnimHeavyAction: {
            AnimationEntry* e = set->heavyActionEntry(std::min(r.words[0], kHeavyActionCount - 1),
                                                      std::min(r.posture(), 2u));
            // Only the base clip is played; the entry's variants are not drawn from, so no seed is
            // needed here.
            playOnActionChannels(*this, &e->base, immediate ? 0 : r.fadeMs());
            break;
        }
        default: break;
    }
}

// Plays an action by number, except that action 0 may be swapped for action 18 by chance when
// equipmentFlags[0] is set and the man is neither busy moving nor has fired lately. Any other
// action goes through unchanged.
void Soldier::requestAction(uint32_t action, uint32_t p, uint32_t fadeMs, bool noPacing, bool stamp) {
    SoldierWorld& world = soldierWorld();
    if (action == 0 && gear.equipmentFlags[0]) {
        const uint32_t now = periodicTimerNow();
        const bool busyMoving = isInAction() && (!moveQueue.empty() || isMovingByState() ||
                                                 (state >= 5 && state <= 8) || world.inVehicleTransition(*this) ||
                                                 queuedOrderIsMove());
        // Gives 12 to 16 seconds; a draw of 0.25 gives 13000 ms. The number is drawn even when
        // busyMoving already rules the swap out, so moving this line changes the sequence for
        // later draws.
        const uint32_t quiet = 12000 + uint32_t(animationFraction() * 4000.0f);
        // A lastFireTime of zero means no shot yet. With a shot 13000 ms ago, a quiet time of
        // 12500 allows the swap and one of 15000 prevents it.
        const bool firedLately = lastFireTime != 0 && now - lastFireTime < quiet;
        if (!busyMoving && !firedLately) {
            const uint32_t r = role();
            const float q = isObserverRole(r) ? 0.4f : (team && world.teamHasUsableWeapon(*team)) ? 0.4f : 0.15f;
            const bool canSee = world.isDaylight() || !world.hasNightVisionDevice(*this);
            // The second draw is made only if canSee holds, so the number of draws used varies
            // with the conditions.
            if (canSee && animationFraction() < q) action = 18;
        }
    }
    animation = AnimationRequest::action(kAnimAction, action, p == kKeepPosture ? posture : p, fadeMs);
    applyAnimationRequest(false, noPacing, stamp);
}

// A deployed weapon uses pose 13 for the man manning it and heavy action 0 for others. Only the
// last path goes through requestAction, so only there can action 18 take the place of action 0.
void Soldier::requestReadyAnimation() {
    if (primaryWeapon && soldierWorld().weaponDeployed(primaryWeapon)) {
        if (soldierWorld().isManningDeployedWeapon(*this)) {
            requestStationPose(13);
        } else {
            requestActionAnimation(0, posture, 500);
        }
        return;
    }
    requestAction(0, posture, 500);
}

void Soldier::requestTurn(float angle) {
    animation = AnimationRequest::turn(kAnimTurn, posture, angle);
    applyAnimationRequest(false, false, false);
}

// The angle is relative to the present heading, and the point stays in the queue for requestWalk
// to take. With an empty queue a turn of zero is still requested.
void Soldier::requestTurnToMovePoint() {
    float angle = 0.0f;
    if (!moveQueue.empty()) angle = wrapToPi(bearingOf(WorldObject::position, moveQueue.front().point) - heading());
    requestTurn(angle);
}

void Soldier::requestStationPose(uint32_t pose) {
    animation = AnimationRequest::pose(kAnimStationPose, pose);
    applyAnimationRequest(false, false, false);
}

void Soldier::requestActionAnimation(uint32_t heavyAction, uint32_t p, uint32_t fadeMs) {
    animation = AnimationRequest::action(kAnimHeavyAction, heavyAction, p == kKeepPosture ? posture : p, fadeMs);
    applyAnimationRequest(false, false, false);
}

// previousPosture must still hold the posture being left when this is called. The pose is
// requested first because clipTiming then reports the length of the clip just started. With a 1200
// ms clip, prone to standing sounds the prone cue at 0 and the other at 1200; standing to prone
// sounds only the prone cue, at 1200.
void Soldier::requestPostureChange() {
    requestStationPose(postureTransitionPose(posture, previousPosture));
    SoldierWorld& world = soldierWorld();
    uint32_t elapsed = 0, clipMs = 0;
    skeleton().clipTiming(periodicTimerNow(), elapsed, clipMs, nullptr);
    const bool rises = posture == 0 || (posture == 1 && previousPosture == 2);
    world.playSoundCue(*this, movementCue(true), rises ? 0 : clipMs);
    if (posture == 0) world.playSoundCue(*this, movementCue(false), clipMs);
}

// Takes one point off the queue per call and starts the leg towards it, looking one point further
// ahead for the lean. An empty queue puts the man to rest.
void Soldier::requestWalk() {
    if (moveQueue.empty()) {
        setState(kStateResting);
        return;
    }
    SoldierWorld& world = soldierWorld();
    // Copied, because erasing the front element would invalidate a reference to it.
    MovePoint t = moveQueue.front();
    moveQueue.erase(moveQueue.begin());
    if (!t.building && !t.bridge) t.point.z = world.groundHeight(t.point.x, t.point.y);
    float lean = 0.0f;
    if (!moveQueue.empty()) {
        const MovePoint& n = moveQueue.front();
        // A next point at the same x and y has no bearing from this one, so it is dropped,
        // whatever its height, and the lean stays 0.
        if (n.point.x == t.point.x && n.point.y == t.point.y) {
            moveQueue.erase(moveQueue.begin());
        } else {
            // Half the change of direction at the corner. Arriving along 0 and leaving along 1.571
            // gives 0.785; a full reversal would give 1.571 and is held at 1.2217.
            const float d = wrapToPi(bearingOf(t.point, n.point) - bearingOf(WorldObject::position, t.point));
            lean = std::clamp(d / 2.0f, -kMaxLean, kMaxLean);
        }
    }
    // Read after the duplicate was dropped, so a point followed only by its own duplicate counts
    // as the last one.
    const bool last = moveQueue.empty();
    uint32_t kind = 1;
    bool hasPose = false;
    uint32_t pose = 0;
    // A prone man keeps kind 1 without an arrival pose, whatever his speed class.
    if (posture != 2) {
        switch (speedClass(true)) {
            case 2: kind = 1; break;
            case 3: kind = 2, hasPose = true, pose = 5; break;
            case 4: kind = 3, hasPose = true, pose = 4; break;
            default: kind = 0, hasPose = true, pose = 3; break;
        }
    }
    // The arrival pose belongs to the end of the route; on earlier legs it would break up the
    // movement.
    if (!last) hasPose = false;
    const Vec3 at = WorldObject::position;
    bool offGround = false;
    // The destination flag alone is not enough: the man must already be inside a building or over
    // 0.5 above the ground. Someone walking in from outside falls to the bridge test below.
    if ((t.building || t.bridge) && (world.buildingAt(at.x, at.y, at.z) || at.z - world.groundHeight(at.x, at.y) > 0.5f)) {
        offGround = true;
        // A climb or descent turns kind 1 into kind 2: from height 3.0 to 0.2 the difference of
        // 2.8 exceeds 0.1. The arrival pose was settled earlier and does not follow this change.
        if (kind == 1 && std::fabs(at.z - t.point.z) > 0.1f) kind = 2;
    } else {
        offGround = world.bridgeAt(at.x, at.y, at.z) || world.bridgeAt(t.point.x, t.point.y, t.point.z);
    }
    animation = AnimationRequest::walk(t.point, lean, offGround, kind, hasPose, pose);
    applyAnimationRequest(false, false, false);
    // Footsteps at half and the whole of the locomotion cycle.
    uint32_t elapsed = 0, cycle = 0;
    // Must follow applyAnimationRequest, since the cycle length is that of the locomotion just
    // started.
    skeleton().clipTiming(periodicTimerNow(), elapsed, cycle, nullptr);
    const uint32_t d = cycle / 2;
    const uint32_t cue = movementCue(posture == 2);
    world.playSoundCue(*this, cue, d);
    world.playSoundCue(*this, cue, 2 * d);
}

// A bridge overrides the terrain beneath it and shares the cues of terrain kind 2. Kinds 3 and 4
// sound the same whether prone or not.
uint32_t Soldier::movementCue(bool prone) const {
    const SoldierWorld& world = soldierWorld();
    const Vec3 at = WorldObject::position;
    if (world.bridgeAt(at.x, at.y, at.z)) return prone ? 137 : 132;
    switch (world.terrainKindAt(at.x, at.y)) {
        case 0: return prone ? 135 : 130;
        case 2: return prone ? 137 : 132;
        case 3: return 133;
        case 4: return 134;
        default: return prone ? 136 : 131;
    }
}

bool Soldier::headAndPelvisPositions(Vec3& head, Vec3& pelvis) {
    ResourceManager* resources = ResourceManager::current();
    if (!resources) return false;
    // Bone ids belong to the resources in use, so they are looked up there
    // rather than kept from an earlier battle's.
    const int32_t headBone = resources->boneId("bip01 head", false);
    const int32_t pelvisBone = resources->boneId("bip01 pelvis", false);
    if (headBone <= 0 || pelvisBone <= 0) return false;
    // The displayed pose (on sloping ground a lying man is tilted with it),
    // posed afresh: a request made this very millisecond is already in it.
    applyDisplayPose();
    mesh.lastPoseMs = 0;
    Matrix4x3 frame;
    // If the head is not found the pelvis is not looked up, so the outputs count only when true is
    // returned. The display pose is restored on either result.
    const bool found = mesh.boneTransform(headBone, false, head, frame) && mesh.boneTransform(pelvisBone, false, pelvis, frame);
    restoreDisplayPose();
    return found;
}

// The primary weapon decides the row, then the first carried item, then row 0; a row of 32 or more
// also becomes 0. If no set results, the stale mark is cleared all the same, but
// playAnimationRequest retries because the pointer is null.
void Soldier::refreshAnimationSet() {
    SoldierWorld& world = soldierWorld();
    uint32_t row = 0;
    if (primaryWeapon) row = world.weaponAnimationSetRow(primaryWeapon);
    else if (!carriedItems.empty()) row = world.carriedItemAnimationSetRow(carriedItems.front());
    animationSet = world.resolveAnimationSet(row < kWeaponAnimationSetCount ? row : 0);
    animationSetStale = 0;
}
