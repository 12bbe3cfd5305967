/*
 * Builds animation requests and turns them into packed bytes and back. The meaning of the five
 * words depends on the category: the builders set that layout, write packs it, and read decodes
 * the bytes and goes through the same builders. Targets share one tail format whose height is
 * relative to the ground, so writer and reader need the same ground heights to agree on it. read
 * also accepts the layouts of older data versions.
 */
#include "soldiers/animation/animation_request.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "engine/world/ground_height.h"
#include "soldiers/animation/animation_sets.h"

namespace {

constexpr float kRequestPi = std::numbers::pi_v<float>;

// Indexes of the animation tables as read from outside bytes: out of range
// reads the first row.
uint32_t requestIndexIn(uint32_t value, uint32_t count) { return value < count ? value : 0; }
// Three bits can hold 3 to 7, which name no posture; those read as 0.
uint32_t requestPosture(uint32_t value) { return value < 3 ? value : 0; }

// Without a ground field the ground counts as 0, so the height in the tail is then measured from
// zero.
float requestGroundAt(const GroundHeightField* ground, float x, float y) {
    return ground ? ground->heightAt(x, y) : 0.0f;
}

// The value a quantized field reads back as.
float requestQuantizedBack(uint32_t n, float v, float min, float max) {
    // With n bits there are 2^n - 1 steps between the bounds. For the 18-bit target over -5 to
    // 8192 that is 262143 steps of about 0.031 each, so a position inside the bounds shifts by
    // about half of that at most.
    const float steps = float((1u << n) - 1);
    const float c = std::clamp(std::isfinite(v) ? v : min, min, max);
    const double rounded = double((c - min) / (max - min) * steps) + 0.5;
    const float q = float(std::min(std::floor(rounded), double(steps)));
    return (max - min) * (q / steps) + min;
}

void writeRequestTail(Stream& s, const Vec3& t, const GroundHeightField* ground) {
    using R = AnimationRequest;
    s.writeQuantized(18, t.x, R::kTargetMin, R::kTargetMax);
    s.writeQuantized(18, t.y, R::kTargetMin, R::kTargetMax);
    // The height is measured where the reader will put the target back.
    const float x = requestQuantizedBack(18, t.x, R::kTargetMin, R::kTargetMax);
    const float y = requestQuantizedBack(18, t.y, R::kTargetMin, R::kTargetMax);
    // On a slope the ground at the rounded spot differs from the ground at t, and measuring at t
    // would put that difference into the height. With the ground at 12 and t.z at 14 the field
    // holds 2, and the reader adds the 12 again.
    s.writeQuantized(12, t.z - requestGroundAt(ground, x, y), 0.0f, R::kMaxHeightAboveGround);
    s.flushBits(6);
}

// Three forms by version: from 93 on, 6 bytes with the height above ground; at 92, 7 bytes with an
// absolute height from -5 to 999; before that, three raw floats.
bool readRequestTail(Stream& s, uint32_t version, Vec3& t, const GroundHeightField* ground) {
    using R = AnimationRequest;
    if (version >= R::kTerrainRelativeTailVersion) {
        if (!s.loadBits(6)) return false;
        t.x = s.readQuantized(18, R::kTargetMin, R::kTargetMax);
        t.y = s.readQuantized(18, R::kTargetMin, R::kTargetMax);
        t.z = s.readQuantized(12, 0.0f, R::kMaxHeightAboveGround) + requestGroundAt(ground, t.x, t.y);
        return true;
    }
    if (version >= R::kPackedVersion) {
        if (!s.loadBits(7)) return false;
        t.x = s.readQuantized(18, R::kTargetMin, R::kTargetMax);
        t.y = s.readQuantized(18, R::kTargetMin, R::kTargetMax);
        t.z = s.readQuantized(20, -5.0f, 999.0f);
        return true;
    }
    return readF32(s, t.x) && readF32(s, t.y) && readF32(s, t.z);
}

AnimationReadResult refuseAnimation(const char* why) {
    refuseRecord(why);
    return AnimationReadResult::BadValue;
}

}  // namespace

AnimationRequest AnimationRequest::walk(const Vec3& to, float lean, bool offGround, uint32_t movementKind,
                                        bool hasArrivalPose, uint32_t arrivalPose) {
    AnimationRequest r;
    r.category = kAnimWalk;
    r.target = to;
    r.setWordFloat(0, lean);
    // Bit 0 holds offGround and bit 8 the arrival pose flag, matching the two bytes that
    // offGround() and hasArrivalPose() mask out.
    r.words[1] = (offGround ? 1u : 0u) | (hasArrivalPose ? 1u << 8 : 0u);
    r.words[2] = movementKind;
    // Kept at 0 without an arrival pose, because operator== compares all the words and write sends
    // 0 in that case too.
    r.words[3] = hasArrivalPose ? arrivalPose : 0;
    return r;
}

AnimationRequest AnimationRequest::turn(uint32_t category, uint32_t posture, float angle) {
    AnimationRequest r;
    r.category = category;
    r.words[0] = 0;
    r.words[1] = posture;
    r.setWordFloat(2, angle);
    return r;
}

AnimationRequest AnimationRequest::pose(uint32_t category, uint32_t poseIndex) {
    AnimationRequest r;
    r.category = category;
    r.words[0] = poseIndex;
    return r;
}

AnimationRequest AnimationRequest::moveTo(uint32_t poseIndex, const Vec3& to, float angle, float timeScale) {
    AnimationRequest r;
    r.category = kAnimPoseMoveTo;
    r.target = to;
    r.words[0] = poseIndex;
    r.setWordFloat(1, angle);
    r.setWordFloat(2, timeScale);
    return r;
}

// Both action words are stored, but write sends only the one that heavy selects; read sets the
// other to 0.
AnimationRequest AnimationRequest::aim(const Vec3& at, bool heavy, uint32_t aimAction, uint32_t heavyAimAction,
                                       uint32_t posture, uint32_t blendMs) {
    AnimationRequest r;
    r.category = kAnimAim;
    r.target = at;
    r.words[0] = heavy ? 1 : 0;
    r.words[1] = aimAction;
    r.words[2] = heavyAimAction;
    r.words[3] = posture;
    r.words[4] = blendMs;
    return r;
}

AnimationRequest AnimationRequest::action(uint32_t category, uint32_t actionIndex, uint32_t posture, uint32_t fadeMs) {
    AnimationRequest r;
    r.category = category;
    r.words[0] = actionIndex;
    r.words[1] = posture;
    r.words[2] = fadeMs;
    return r;
}

// Must follow the word layout of the builders: turn and action keep the posture in word 1, aim
// keeps it in word 3.
uint32_t AnimationRequest::posture() const {
    switch (category) {
        case kAnimTurn:
        case kAnimBlendTurn:
        case kAnimAction:
        case kAnimHeavyAction: return words[1];
        case kAnimAim: return words[3];
        default: return 0;
    }
}

// Each sum is the category byte, the packed fields and, where there is a target, the 6-byte tail.
// It must change together with the bit counts in write: a walk takes 1 + 2 + 6 = 9 bytes, a move
// to a target 1 + 3 + 6 = 10.
uint32_t packedAnimationRequestSize(uint32_t category) {
    switch (category) {
        case kAnimWalk: return 1 + 2 + 6;
        case kAnimTurn:
        case kAnimBlendTurn: return 1 + 2;
        case kAnimPoseMotion:
        case kAnimStationPose: return 1 + 1;
        case kAnimPoseMoveTo: return 1 + 3 + 6;
        case kAnimAim: return 1 + 2 + 6;
        case kAnimAction:
        case kAnimHeavyAction: return 1 + 2;
        default: return 0;
    }
}

// The bit widths in each case add up to whole bytes, and flushBits gets that byte count: a walk
// has 2 + 1 + 6 + 1 + 6 = 16 bits, a move to a target 6 + 10 + 8 = 24. A new width here needs a
// new data version, since read picks its widths by version.
void AnimationRequest::write(Stream& s, const GroundHeightField* ground) const {
    writeU8(s, uint8_t(category));
    switch (category) {
        case kAnimWalk:
            s.writeBits(words[2], 2);
            s.writeBits(offGround() ? 1 : 0, 1);
            s.writeQuantized(6, wordFloat(0), -kRequestPi, kRequestPi);
            s.writeBits(hasArrivalPose() ? 1 : 0, 1);
            s.writeBits(hasArrivalPose() ? words[3] : 0, 6);
            s.flushBits(2);
            writeRequestTail(s, target, ground);
            break;
        case kAnimTurn:
        case kAnimBlendTurn:
            s.writeBits(words[1], 3);
            s.writeQuantized(13, wordFloat(2), -kRequestPi, kRequestPi);
            s.flushBits(2);
            break;
        case kAnimPoseMotion:
        case kAnimStationPose: writeU8(s, uint8_t(words[0])); break;
        case kAnimPoseMoveTo:
            s.writeBits(words[0], 6);
            s.writeQuantized(10, wordFloat(1), -kRequestPi, kRequestPi);
            s.writeQuantized(8, wordFloat(2), 0.0f, 1.0f);
            s.flushBits(3);
            writeRequestTail(s, target, ground);
            break;
        case kAnimAim: {
            const bool heavy = words[0] != 0;
            s.writeBits(heavy ? 1 : 0, 1);
            s.writeBits(words[3], 3);
            // A longer blend than the field holds is kept at its longest, not wrapped.
            s.writeBits(std::min(words[4], kMaxBlendMs), 9);
            s.writeBits(heavy ? words[2] : words[1], 3);
            s.flushBits(2);
            writeRequestTail(s, target, ground);
            break;
        }
        case kAnimAction:
        case kAnimHeavyAction:
            s.writeBits(words[0], 6);
            s.writeBits(words[1], 3);
            // Seven bits count units of 8 ms, rounded down: a fade of 250 is stored as 31 and
            // reads back as 248. The cap of 1016 keeps the field at 127 or less.
            s.writeBits(std::min(words[2], kMaxFadeMs) / 8, 7);
            s.flushBits(2);
            break;
        default: break;
    }
}

// Fills a local request and copies it to this object only at the end, so a failed read leaves the
// old request as it was. A short load does not leave the case at once: ok carries the failure, the
// values decoded after it are thrown away, and the number checks test ok first so that the result
// is Truncated, not BadValue.
AnimationReadResult AnimationRequest::read(Stream& s, uint32_t version, const GroundHeightField* ground) {
    uint8_t c = 0;
    if (!readU8(s, c)) return AnimationReadResult::Truncated;
    // The category decides how many bytes follow, so past an unknown one the end of the record
    // cannot be found.
    if (c >= kAnimCategoryCount) return AnimationReadResult::BadCategory;
    AnimationRequest r;
    r.category = c;
    const bool packed = version >= kPackedVersion;
    bool ok = true;
    switch (c) {
        case kAnimWalk: {
            uint32_t kind = 0, off = 0, has = 0, arrival = 0;
            float lean = 0.0f;
            if (packed) {
                ok = s.loadBits(2);
                kind = s.readBits(2);
                off = s.readBits(1);
                lean = s.readQuantized(6, -kRequestPi, kRequestPi);
                has = s.readBits(1);
                arrival = s.readBits(6);
            } else {
                // Before version 92: a byte with two flag bits, the lean as a float, the movement
                // kind as a byte, and the arrival pose byte only when its flag is set.
                uint8_t k = 0, a = 0;
                ok = s.loadBits(1);
                off = s.readBits(1);
                has = s.readBits(1);
                ok = ok && readF32(s, lean) && readU8(s, k);
                if (ok && has) ok = readU8(s, a);
                kind = k;
                arrival = a;
            }
            ok = ok && readRequestTail(s, version, r.target, ground);
            const Vec3 t = r.target;
            if (ok && !std::isfinite(lean)) return refuseAnimation("an animation's lean is no number");
            // The mask keeps the kind within 0 to 3; the older form stores a whole byte, and a 6
            // there becomes 2.
            r = walk(t, lean, off != 0, kind & 3, has != 0,
                     requestIndexIn(arrival, kPoseCount));
            break;
        }
        case kAnimTurn:
        case kAnimBlendTurn: {
            uint32_t posture = 0;
            float angle = 0.0f;
            if (packed) {
                ok = s.loadBits(2);
                posture = s.readBits(3);
                angle = s.readQuantized(13, -kRequestPi, kRequestPi);
            } else {
                // The older form carries a group byte first; it has to be read to reach the
                // posture, but its value is dropped.
                uint8_t group = 0, p = 0;
                ok = readU8(s, group) && readU8(s, p) && readF32(s, angle);
                posture = p;
            }
            if (ok && !std::isfinite(angle)) return refuseAnimation("an animation's turn is no number");
            r = turn(c, requestPosture(posture), angle);
            break;
        }
        case kAnimPoseMotion:
        case kAnimStationPose: {
            uint8_t p = 0;
            ok = readU8(s, p);
            r = pose(c, requestIndexIn(p, kPoseCount));
            break;
        }
        case kAnimPoseMoveTo: {
            uint32_t p = 0;
            float angle = 0.0f, scale = 0.0f;
            if (version >= kWideMoveToVersion) {
                ok = s.loadBits(3);
                p = s.readBits(6);
                angle = s.readQuantized(10, -kRequestPi, kRequestPi);
                scale = s.readQuantized(8, 0.0f, 1.0f);
            } else if (packed) {
                // From 92 to 154 the fields are narrower: 5 bits reach only poses 0 to 31, and the
                // angle has 63 steps of about 0.1 radian against 1023 steps in the newer form.
                ok = s.loadBits(2);
                p = s.readBits(5);
                angle = s.readQuantized(6, -kRequestPi, kRequestPi);
                scale = s.readQuantized(5, 0.0f, 1.0f);
            } else {
                uint8_t b = 0;
                ok = readU8(s, b) && readF32(s, angle) && readF32(s, scale);
                p = b;
            }
            ok = ok && readRequestTail(s, version, r.target, ground);
            if (ok && (!std::isfinite(angle) || !finiteIn(scale, 0.0f, 1.0f)))
                return refuseAnimation("an animation's turn or scale is out of range");
            r = moveTo(requestIndexIn(p, kPoseCount), r.target, angle, scale);
            break;
        }
        case kAnimAim: {
            uint32_t heavy = 0, posture = 0, blend = 0, aimAction = 0;
            if (packed) {
                ok = s.loadBits(2);
                heavy = s.readBits(1);
                posture = s.readBits(3);
                blend = s.readBits(9);
                aimAction = s.readBits(3);
            } else {
                uint8_t a = 0;
                ok = s.loadBits(1);
                heavy = s.readBits(1);
                posture = s.readBits(7);
                ok = ok && readU32(s, blend) && readU8(s, a);
                aimAction = a;
                blend = std::min(blend, kMaxBlendMs);
            }
            ok = ok && readRequestTail(s, version, r.target, ground);
            // The one stored index belongs to the table that heavy picks, and each table has its
            // own count. An index of 2 stays for a plain aim but becomes 0 for a heavy one, whose
            // table has two rows.
            const uint32_t plain = heavy ? 0 : requestIndexIn(aimAction, kAimActionCount);
            const uint32_t heavyAction = heavy ? requestIndexIn(aimAction, kHeavyAimActionCount) : 0;
            r = aim(r.target, heavy != 0, plain, heavyAction, requestPosture(posture), blend);
            break;
        }
        case kAnimAction:
        case kAnimHeavyAction: {
            uint32_t a = 0, posture = 0, fade = 0;
            if (packed) {
                ok = s.loadBits(2);
                a = s.readBits(6);
                posture = s.readBits(3);
                fade = s.readBits(7) * 8;
            } else {
                uint8_t b = 0, p = 0;
                ok = readU8(s, b) && readU8(s, p) && readU32(s, fade);
                a = b;
                posture = p;
                fade = std::min(fade, kMaxFadeMs);
            }
            const uint32_t count = c == kAnimAction ? kActionCount : kHeavyActionCount;
            r = action(c, requestIndexIn(a, count), requestPosture(posture), fade);
            break;
        }
        default: break;
    }
    if (!ok) return AnimationReadResult::Truncated;
    // Checked after ok, since a short record leaves the target incomplete. The test runs for each
    // category, also for those that carry no target.
    if (!isWorldPosition(r.target)) return refuseAnimation("an animation's target lies outside the world");
    *this = r;
    return AnimationReadResult::Ok;
}
