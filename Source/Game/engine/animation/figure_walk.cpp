// Walking a skinned figure to a point in strides of its locomotion clips.
#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "engine/animation/skinned_figure.h"
#include "engine/world/view_state.h"

namespace {

constexpr float kOneDegree = 0.017453292f;

// Root travel and rise of the clips a stride is blended from. The defaults stand in for a missing
// clip; the default downRise is positive, so planStep then treats the set as having no descent.
struct StrideClips {
    float level = 1.0f;                 // level travel
    float upTravel = 0.5f, upRise = 0.5f;
    float downTravel = 0.7f, downRise = 0.7f;
};

StrideClips strideClips(const ElevationBlendSet* set) {
    StrideClips c;
    if (!set || !set->slots[0].clip) return c;
    c.level = set->slots[0].clip->rootTravel[0];
    if (const AnimationClip* up = set->slots[2].clip) {
        c.upTravel = up->rootTravel[0];
        c.upRise = up->rootTravel[2];
    }
    if (const AnimationClip* down = set->slots[4].clip) {
        c.downTravel = down->rootTravel[0];
        c.downRise = down->rootTravel[2];
    }
    return c;
}

float horizontalDistance(const Vec3& a, const Vec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

// Begins a two-step cycle from where the figure stands. planStride has to see both steps as left,
// planStep needs the stride that sets, and only then is the first step counted off.
void SkinnedFigure::newStride(bool) {
    const AnimationClip* base = locomotionSet ? locomotionSet->slots[0].clip : nullptr;
    const uint32_t n = base && base->lengthMs > 1 ? base->lengthMs : 1000;
    motion.stepHalfMs = n / 2;
    // The first step gets the odd millisecond: a clip of 1001 ms splits into 501 and 500.
    motion.stepRemainingMs = n - n / 2;
    motion.segmentStart = position;
    motion.strideBase = std::max(0.1f, speedFactor(motion.moveTarget));
    motion.stepsPerCycle = motion.stepsLeft = 2;
    planStride();
    planStep();
    motion.stepsLeft -= 1;
}

// locomotionSet must be set before newStride, which takes the cycle length and travels from it,
// and apply comes last because it needs the stride and elevation planned there.
void SkinnedFigure::startWalk(const Vec3& target, bool noGround, ElevationBlendSet& set,
                              const AnimationClipRef* arrival, bool immediate, float finalTurn) {
    motion.mode = kFigureWalking;
    motion.moveTarget = motion.finalTarget = target;
    motion.noGround = noGround ? 1 : 0;
    const AnimationClipRef* kept = nullptr;
    if (arrival && arrival->clip) {
        const float d = arrival->clip->rootTravel[0];
        // The arrival clip covers its own travel d, so the walk stops that far short: with 10 to
        // go and d of 1, moveTarget lies 0.9 along the line. At 2d or nearer the clip is dropped.
        if (horizontalDistance(position, target) > 2.0f * d) {
            const Vec3 to = target - position;
            const float full = to.length();
            if (full > 0.0f) motion.moveTarget = position + to * ((full - d) / full);
            kept = arrival;
        }
    }
    if (noGround) {
        const Vec3 to = motion.moveTarget - position;
        const float flat = std::hypot(to.x, to.y);
        float angle = std::atan2(std::fabs(to.z), flat);
        if (to.z < 0.0f) angle = -angle;
        // During a walk motionRate holds the pitch of the path in radians, negative going down;
        // clip motions keep their progress per millisecond in the same field.
        motion.motionRate = angle;
    }
    motion.headingRate = finalTurn;
    motion.turning = 1;
    motion.startHeading = heading();
    const Vec3 to = motion.moveTarget - position;
    float th = (to.x == 0.0f && to.y == 0.0f) ? 0.0f : std::atan2(to.y, to.x);
    wrapAngle(th);
    motion.targetHeading = th;
    float change = th - motion.startHeading;
    wrapAngleSigned(change);
    motion.headingChange = change;
    locomotionSet = &set;
    motion.arrived = 0;
    arrivalClip = kept;
    newStride(immediate);
    if (set.apply(skeleton(), immediate, motion.stride, motion.elevation, gameTimeNow())) mesh.lastPoseMs = 0;
}

// Chooses the stride as a share of the clips' full travel, and decides whether the walk ends
// within the steps left.
void SkinnedFigure::planStride() {
    const float d = horizontalDistance(position, motion.moveTarget);
    const float dz = motion.moveTarget.z - position.z;
    float e = d;
    // Measured against the direction the figure faces now.
    const Vec3 to = motion.moveTarget - position;
    float toward = (to.x == 0.0f && to.y == 0.0f) ? heading() : std::atan2(to.y, to.x);
    float offNow = toward - heading();
    wrapAngleSigned(offNow);
    // A target behind the figure counts as almost no distance, so the stride shrinks to its
    // minimum and the first step is mostly a turn. This also sets arriving, which makes
    // advanceSteps plan again after that step.
    if (d < 0.0001f || std::fabs(offNow) >= kPi / 2) e = 0.0001f;

    float travel = 1.5f;
    if (locomotionSet && locomotionSet->slots[0].clip) {
        const StrideClips c = strideClips(locomotionSet);
        float k = 1.0f;
        if (e > 0.0001f && c.upRise >= 0.01f) {
            const float tx = dz < 0.0f ? c.downTravel : c.upTravel;
            const float tz = dz < 0.0f ? c.downRise : c.upRise;
            // Finds where the line to the target crosses the line between the ends of the level
            // and sloped clips. With level 1, up 0.5 by 0.5 and a target at 45 degrees, the
            // denominator is 1, k is 0.5 and the travel 0.5.
            const float denominator = tz - dz * (tx - c.level) / e;
            if (denominator != 0.0f && std::isfinite(tz / denominator)) k = tz / denominator;
        } else if (c.upRise < 0.01f && motion.noGround && std::fabs(motion.motionRate) > kOneDegree) {
            if ((dz < 0.0f) != (motion.motionRate < 0.0f)) e = 0.0001f;
        }
        travel = c.level * k;
    }
    motion.stride = motion.strideBase;
    const float stepsLeft = float(std::max<uint32_t>(1, motion.stepsLeft));
    // The distance in units of what the remaining steps cover at strideBase: 3 units with travel
    // 1.5, strideBase 1 and both steps left give 2.
    const float n = e * float(motion.stepsPerCycle) / (stepsLeft * std::max(0.1f, travel * motion.strideBase));
    if (0.55f * n < 1.0f) {
        motion.arriving = n <= 1.0f ? 1 : 0;
        // Up to 1 the stride is scaled to end on the target. Just above 1 the rest is split: n =
        // 1.2 takes 0.66 now and leaves 0.54, not a tiny 0.2. From about 1.82 on the full stride
        // is kept.
        motion.stride *= n > 1.0f ? 0.55f * n : n;
    } else {
        motion.arriving = 0;
    }
    // A travel of zero leaves no minimum stride to keep.
    const float m = travel != 0.0f ? 0.1f / travel : 0.0f;
    if (m > motion.stride || motion.stride > 1.0f) motion.stride = std::min(1.0f, std::max(m, motion.stride));
}

// Sets segmentEnd and elevation for one step along targetHeading. The ends of the level, down and
// up clips are scaled to the step, and the step ends where the path or the ground cuts the line
// from the level end to a sloped one.
void SkinnedFigure::planStep() {
    const StrideClips c = strideClips(locomotionSet);
    const float q = motion.stride / float(std::max<uint32_t>(1, motion.stepsPerCycle));
    const Vec3 u(std::cos(motion.targetHeading), std::sin(motion.targetHeading), 0.0f);
    const Vec3 level(position.x + u.x * q * c.level, position.y + u.y * q * c.level, position.z);
    const Vec3 down(position.x + u.x * q * c.downTravel, position.y + u.y * q * c.downTravel,
                    position.z + q * c.downRise);
    const Vec3 up(position.x + u.x * q * c.upTravel, position.y + u.y * q * c.upTravel, position.z + q * c.upRise);
    // Blend weight of the slope, signed like the rise: a drop of 0.1 against a downRise of -0.4
    // gives -0.25.
    auto elevationOf = [&](float z, float rise) {
        if (rise == 0.0f) return 0.0f;
        const float sign = rise < 0.0f ? -1.0f : 1.0f;
        return sign * std::min(1.0f, (z - position.z) / rise);
    };

    if (c.downRise > -0.01f) {
        // Off the ground the step climbs along the line to the target: as much
        // as its way across rises over the step's travel, never past the target.
        float z = groundHeightAt(level.x, level.y);
        if (motion.noGround) {
            z = position.z + std::tan(motion.motionRate) * q * c.level;
            z = motion.moveTarget.z >= position.z ? std::min(z, motion.moveTarget.z) : std::max(z, motion.moveTarget.z);
        }
        motion.segmentEnd = Vec3(level.x, level.y, z);
        motion.elevation = 0.0f;
        return;
    }
    if (motion.noGround) {
        // A pitch under one degree is walked flat; the last step goes straight to moveTarget and
        // takes up the remaining height.
        if (std::fabs(motion.motionRate) < kOneDegree) {
            motion.segmentEnd = level;
            motion.elevation = 0.0f;
            return;
        }
        // The plane through the position, a point beside it and the target.
        const float h = heading() + kPi / 2;
        const Vec3 side(position.x + std::cos(h), position.y + std::sin(h), position.z);
        const Vec3 normal = (side - position).cross(motion.moveTarget - position);
        const bool downward = motion.motionRate < 0.0f;
        const Vec3 from = downward ? level : Vec3(level.x, level.y, level.z - 1e-5f);
        const Vec3 to = downward ? down : up;
        const Vec3 dir = to - from;
        const float denom = normal.dot(dir);
        Vec3 cut = to;
        // A segment parallel to the plane, or a cut behind its start, leaves the step at the
        // sloped clip's end. t may exceed 1 on a path steeper than the clip.
        if (denom != 0.0f) {
            const float t = normal.dot(position - from) / denom;
            if (t >= 0.0f && std::isfinite(t)) cut = from + dir * t;
        }
        motion.segmentEnd = cut;
        motion.elevation = elevationOf(cut.z, downward ? c.downRise : c.upRise);
        return;
    }
    // The first point where a segment meets the ground (crossing it either
    // way), sampled finely enough for one step.
    auto cutGround = [&](const Vec3& a, const Vec3& b, Vec3& hit) {
        constexpr int kSamples = 32;
        float previousAbove = a.z - groundHeightAt(a.x, a.y);
        if (previousAbove == 0.0f) {
            hit = a;
            return true;
        }
        for (int i = 1; i <= kSamples; ++i) {
            const float t = float(i) / kSamples;
            const Vec3 p = a + (b - a) * t;
            const float above = p.z - groundHeightAt(p.x, p.y);
            // The zero test catches ground touched exactly from below, which is no sign change.
            // previousAbove is never 0 here, so the division holds: 0.03 above, then 0.01 below,
            // puts the cut at 0.75 of the sample.
            if ((previousAbove > 0.0f) != (above > 0.0f) || above == 0.0f) {
                const float f = previousAbove / (previousAbove - above);
                const Vec3 at = a + (b - a) * ((float(i - 1) + f) / kSamples);
                hit = Vec3(at.x, at.y, groundHeightAt(at.x, at.y));
                return true;
            }
            previousAbove = above;
        }
        return false;
    };
    Vec3 hit;
    if (cutGround(level, down, hit) && hit.z >= down.z - 0.01f) {
        motion.segmentEnd = hit;
        motion.elevation = elevationOf(hit.z, c.downRise);
        return;
    }
    if (cutGround(Vec3(level.x, level.y, level.z - 1e-5f), up, hit) && hit.z <= up.z + 0.01f) {
        motion.segmentEnd = hit;
        motion.elevation = elevationOf(hit.z, c.upRise);
        return;
    }
    const float g = groundHeightAt(level.x, level.y) - position.z;
    // Neither cut was usable, so the clip is picked by how far the ground under the level end
    // rises or falls, and its end is put on the ground.
    if (g >= c.upRise) {
        motion.segmentEnd = Vec3(up.x, up.y, groundHeightAt(up.x, up.y));
        motion.elevation = 1.0f;
    } else if (c.downRise >= g) {
        motion.segmentEnd = Vec3(down.x, down.y, groundHeightAt(down.x, down.y));
        motion.elevation = -1.0f;
    } else {
        motion.segmentEnd = Vec3(level.x, level.y, groundHeightAt(level.x, level.y));
        motion.elevation = 0.0f;
    }
}

// Uses up dt step by step. Returns 0 when it runs out inside a step, 1 when the cycle is over and
// the walk goes on, and 2 on arrival; with 1 and 2, dt holds the unused milliseconds.
int SkinnedFigure::advanceSteps(uint32_t& dt, bool& stepEnded) {
    for (;;) {
        if (dt < motion.stepRemainingMs) {
            // dt stays as it is: it is how far into the current step this call
            // went, the phase a base clip started anew has to be put back by.
            motion.stepRemainingMs -= dt;
            // Share of the step still ahead: 125 of 500 ms left puts the figure 0.75 of the way.
            // The cap covers a first step one millisecond longer than stepHalfMs.
            const float f = motion.stepHalfMs
                                ? std::min(1.0f, float(motion.stepRemainingMs) / float(motion.stepHalfMs))
                                : 0.0f;
            position = motion.segmentEnd + (motion.segmentStart - motion.segmentEnd) * f;
            if (motion.turning)
                setHeading(float(double(motion.startHeading) + double(motion.headingChange) * (1.0 - double(f))));
            else
                updateBounds();
            return 0;
        }
        stepEnded = true;
        dt -= motion.stepRemainingMs;
        position = motion.segmentEnd;
        if (motion.turning) {
            setHeading(motion.startHeading + motion.headingChange);
            motion.turning = 0;
        } else {
            updateBounds();
        }
        if (motion.stepsLeft == 0) return motion.arriving ? 2 : 1;
        motion.segmentStart = motion.segmentEnd;
        motion.stepRemainingMs = motion.stepHalfMs;
        bool planned = false;
        if (motion.arriving && motion.stepsLeft == 1) {
            // The first step may have been little more than a turn, so the distance is measured
            // again. If the target is still too far, arriving is cleared and an ordinary step
            // follows.
            planStride();
            if (motion.arriving && motion.stepsLeft == 1) {
                motion.segmentEnd = motion.moveTarget;
                planned = true;
                if (motion.headingRate != 0.0f) {
                    motion.turning = 1;
                    motion.headingChange = motion.headingRate;
                    motion.startHeading = motion.targetHeading;
                }
            }
        }
        if (!planned) planStep();
        motion.stepsLeft -= 1;
    }
}

// A long frame can pass through several cycles, each planned from the point where the one before
// ended.
int SkinnedFigure::walkStrides(uint32_t& dt, bool& changed) {
    for (;;) {
        bool stepEnded = false;
        const int r = advanceSteps(dt, stepEnded);
        changed = changed || stepEnded;
        if (r != 1) return r;
        newStride(false);
        changed = true;
    }
}

// Returns true once the whole walk is over, the arrival clip included.
bool SkinnedFigure::updateWalk(uint32_t& dt) {
    if (motion.arrived) {
        if (updateClipMotion(dt)) {
            motion.mode = kFigureIdle;
            return true;
        }
        return false;
    }
    bool changed = false;
    if (walkStrides(dt, changed) == 2) {
        if (arrivalClip) {
            motion.arrived = 1;
            startClipMotion(*arrivalClip, motion.noGround != 0, false);
            // startClipMotion has just set its own mode. Walking is put back, and arrived sends
            // the next update to the branch at the top.
            motion.mode = kFigureWalking;
            motion.arrived = 1;
            return false;
        }
        motion.mode = kFigureIdle;
        return true;
    }
    if (changed && locomotionSet) {
        const uint32_t now = gameTimeNow();
        if (locomotionSet->apply(skeleton(), false, motion.stride, motion.elevation, now)) {
            mesh.lastPoseMs = 0;
            // A base clip started anew begins at phase zero while the step is already dt into its
            // time; the shift brings the two back together.
            skeleton().shiftBack(dt, now);
        }
    }
    dt = 0;  // the steps used the whole frame
    return false;
}
