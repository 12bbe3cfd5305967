/*
 * Turns a soldier's training, state, weapon and target into the errors of one aim. A range spread,
 * narrowed by records of earlier shots, gives a random range factor; a wobble factor scales the
 * lead on a moving target; a dispersion angle becomes a rotation that swings the aim line about
 * the muzzle. The shot history closes the loop: recordShotHistory stores the range factor now in
 * use, and rangeErrorSpread reads it for later aims. Markers of shots at support assets share that
 * deque and its size limit. Random numbers come from the caller's source, so the order of draws
 * affects results.
 */
#include "soldiers/combat/soldier_aiming.h"

#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "soldiers/tables/soldier_tables.h"

namespace {

constexpr float kAimDispersionBaseRadians = 0.0296706f;   // 1.7 degrees
constexpr float kAimFullPressureDispersion = 0.0349066f;  // 2 degrees at pressure 100
constexpr float kAimHalfDegree = 0.0087266f;
constexpr float kAimBusyVehicleDispersion = 0.1047198f;   // 6 degrees
constexpr float kAimMinimumDispersion = 0.0593412f;       // 3.4 degrees
constexpr float kAimCannotFireExtraMax = 0.0872665f;      // 5 degrees
constexpr float kAimAwkwardExtraMax = 0.0174533f;         // 1 degree

// Each firing limit is 5 degrees tighter than the aiming limit on its side, so an offset that
// calls for a turn to aim also calls for one before firing.
constexpr float kTurnToAimLeft = 0.6981317f;    // 40 degrees
constexpr float kTurnToAimRight = -0.4363323f;  // 25 degrees
constexpr float kTurnBeforeFireLeft = 0.6108652f;    // 35 degrees
constexpr float kTurnBeforeFireRight = -0.3490658f;  // 20 degrees

// A soldier rests from an aircraft he fired at within the short window, or
// fired at this many times within the long one.
constexpr int32_t kSupportRestShortMs = 5000;
constexpr int32_t kSupportRestLongMs = 15000;
constexpr int32_t kSupportRestLongShots = 2;

}  // namespace

float aimRangeErrorBase(uint32_t level) { return soldierLevelValue(level, kLevelRangeErrorBase); }
float aimLeadWobbleBase(uint32_t level) { return soldierLevelValue(level, kLevelLeadWobbleBase); }
float aimDispersionBase(uint32_t level) { return soldierLevelValue(level, kLevelDispersionBase); }

void pushShotRecord(std::deque<ShotRecord>& history, const ShotRecord& record) {
    history.push_front(record);
    while (history.size() > kShotHistoryLimit) history.pop_back();
}

// The marker borrows the aim point's x for the asset, and -1 is stored as 0.
// countRecentSupportShots compares floats exactly, so both must convert the identifier in the same
// way.
void pushSupportShotMarker(std::deque<ShotRecord>& history, int64_t assetId, uint32_t nowMs) {
    ShotRecord r;
    r.from = Vec3(0.0f, 0.0f, 0.0f);
    r.at = Vec3(assetId == -1 ? 0.0f : float(assetId), float(nowMs), 0.0f);
    r.factor = kSupportShotMarker;
    r.timeMs = nowMs;
    pushShotRecord(history, r);
}

int32_t countRecentSupportShots(const std::deque<ShotRecord>& history, int64_t assetId, int32_t windowMs,
                                uint32_t nowMs) {
    const float id = assetId == -1 ? 0.0f : float(assetId);
    int32_t n = 0;
    for (const ShotRecord& r : history) {
        if (!isSupportShotMarker(r) || r.at.x != id) continue;
        // The sum is widened to 64 bits so that a late time plus the window cannot wrap. The limit
        // is inclusive: a shot at 10000 ms with a 5000 ms window still counts at 15000.
        if (int64_t(r.timeMs) + windowMs >= int64_t(nowMs)) ++n;
    }
    return n;
}

// Shots at 0 and 9000 ms, asked about at 14500: the short window has passed for both, but both lie
// in the long one, so the answer is true.
bool firedAtSupportRecently(const std::deque<ShotRecord>& history, int64_t assetId, uint32_t nowMs) {
    return countRecentSupportShots(history, assetId, kSupportRestShortMs, nowMs) > 0 ||
           countRecentSupportShots(history, assetId, kSupportRestLongMs, nowMs) >= kSupportRestLongShots;
}

float rangeErrorSpread(const RangeErrorInputs& in, const std::deque<ShotRecord>& history, const Vec3& position,
                       const Vec3& aim) {
    if (in.fixedCellTarget) return 0.0f;
    const float base = aimRangeErrorBase(in.level);
    float s = 3.0f * base * in.sightRangeErrorScale;
    if (in.marksmanWithIronSights) s *= 0.25f;
    if (in.engagementPending) s *= 1.5f;
    bool usedHistory = false;
    // The chance only switches learning on or off here; the draw against it is made when the shot
    // is recorded.
    if (in.historyChance > 0.0f && !history.empty()) {
        // A shot fired from close by at a point close by tells how far off the
        // last range was; the better the soldier, the more he learns from it.
        const float k = std::min(0.6667f * base + 0.4667f, 1.0f);
        for (const ShotRecord& r : history) {
            if (isSupportShotMarker(r) || r.factor <= 0.0f) continue;
            const float span = (r.from - r.at).length();
            if (span <= 0.0f) continue;
            // Undershoots are turned into the matching overshoot, so 0.5 and 2 count as equal
            // errors.
            const float f = r.factor < 1.0f ? 1.0f / r.factor : r.factor;
            const float moved = (r.from - position).length() * in.shooterMoveWeight;
            const float shifted = (r.at - aim).length() * in.aimMoveWeight;
            float rel = (moved + shifted) / span;
            if (moved > 1.0f && in.indirectWeapon) rel = std::max(rel, 0.5f);
            // With nothing moved this is (f - 1) * k: a factor of 1.5 and k of 0.6 give 0.3. A
            // relative move of 0.1 raises it to 1.1 * 1.3 - 1 = 0.43. Taking the minimum below
            // means a poor record never widens the spread.
            const float c = (rel + 1.0f) * ((f - 1.0f) * k + 1.0f) - 1.0f;
            s = std::min(s, c);
            usedHistory = true;
        }
    }
    if (in.nearOwnTargetReference) s *= 0.1f;
    else if (usedHistory && in.staticVehicleMount) s *= 0.2f;
    return s;
}

float drawRangeFactor(float spread, float distance, float minRange, float maxRange, UniformSource& draws) {
    float factor = 1.0f;
    if (spread > 0.0f) {
        // The smaller of two draws favours small errors. With spread 0.6 and draws 0.5 and 0.25
        // the factor is 1.15, or about 0.87 when inverted.
        const float a = spread * draws.next01();
        const float b = spread * draws.next01();
        factor = 1.0f + std::min(a, b);
        if (draws.next01() < 0.5f) factor = 1.0f / factor;  // undershoot
    }
    if (distance > 0.0f) {
        if (factor <= 1.0f) {
            // The corrected range lands 3 percent inside the limit: 100 m against a minimum of 120
            // m gives 1.236, which is 123.6 m.
            if (distance * factor < minRange) factor = minRange * 1.03f / distance;
        } else if (distance * factor > maxRange) {
            factor = maxRange * 0.97f / distance;
        }
    }
    return factor;
}

// The smaller value sets the scale and the root of the larger one tempers it: a limit of 0.64 and
// a base of 0.5 give 0.8 * 0.5 = 0.4, so the lead factor runs from 0.6 to 1.4.
float leadWobbleSpread(float sightLeadWobbleLimit, uint32_t level) {
    const float a = sightLeadWobbleLimit;
    const float b = aimLeadWobbleBase(level);
    return std::sqrt(std::max(std::max(a, b), 0.0f)) * std::min(a, b);
}

float drawWobbleFactor(float sightLeadWobbleLimit, uint32_t level, UniformSource& draws) {
    const float u = leadWobbleSpread(sightLeadWobbleLimit, level);
    return 1.0f - u + 2.0f * u * draws.next01();
}

Vec3 ledAimPoint(const Vec3& aim, const Vec3& velocity, uint32_t flightTimeMs, float wobbleFactor) {
    return aim + velocity * (float(flightTimeMs) * 0.001f * wobbleFactor);
}

float dispersionAngle(const DispersionInputs& in, bool randomise, UniformSource* draws) {
    const bool draw = randomise && draws;
    // Drawn ahead of the early returns, so a randomised call uses up a number even when the angle
    // is zero. A null source falls back to the middle value.
    const float share = draw ? draws->next01() : 0.5f;
    const float base = aimDispersionBase(in.level) * kAimDispersionBaseRadians * in.unitBurstFactor;
    const bool soldierInVehicle = in.targetKind == kTargetSoldier && in.targetInVehicle;

    if (in.vehicleMounted) {
        if (in.targetKind == kTargetVehicle || !in.weaponAutomatic) return 0.0f;
        // The rate term stops growing at 0.7, reached near 432 rounds a minute; at 100 it is about
        // 0.25.
        float a = base * 0.5f * std::min(0.01f * std::pow(std::max(in.rateOfFire, 0.0f), 0.7f), 0.7f);
        if (soldierInVehicle) a *= 0.15f;
        if (in.targetInBuilding) return a * 0.3f * share;
        return a * share;
    }

    if (in.stabilised) return 0.0f;
    float a = base;
    bool hardTarget = false;
    if (soldierInVehicle || in.targetKind == kTargetVehicle) {
        a *= 0.05f;
        hardTarget = true;
    } else if (in.targetKind == kTargetCrewWeapon || in.targetInBuilding) {
        a *= 0.3f;
        hardTarget = true;
    }
    if (in.deployed) a *= hardTarget ? 0.4f : 0.5f;
    else if (in.postureFireClass == 1) a *= hardTarget ? 0.7f : 0.75f;
    if (in.aimedSingleShot) {
        if (in.hasSight) a *= 0.2f;
        if (in.marksmanDirectSmallArm) a *= 0.06f;
        else if (in.untrainedAntitank) a *= 1.3f;
    }
    const float pressure = std::clamp(in.unitPressure, 0.0f, 100.0f) / 100.0f;
    // Squared, so pressure 50 adds a quarter of the full 2 degrees. This and the following terms
    // are added after the multipliers, so neither training nor a sight reduces them.
    a += pressure * pressure * kAimFullPressureDispersion;
    if (in.wounded) a += kAimHalfDegree;
    if (in.engagementPending) a += kAimHalfDegree;
    if (in.insideBusyVehicle) a += kAimBusyVehicleDispersion;
    if (in.minimumDispersion) a = std::max(a, kAimMinimumDispersion);
    a *= share;
    // Added after the share, so a lucky draw there does not remove the posture penalty. Only
    // classes 2 and 3 use a second draw.
    if (in.postureFireClass == 3) a += draw ? draws->next01() * kAimCannotFireExtraMax : kAimCannotFireExtraMax * 0.5f;
    else if (in.postureFireClass == 2) a += draw ? draws->next01() * kAimAwkwardExtraMax : kAimHalfDegree;
    return a;
}

Quaternion drawDispersionRotation(float angle, UniformSource& draws) {
    const float pitchSide = draws.next01() < 0.5f ? -1.0f : 1.0f;
    const float yawSide = draws.next01() < 0.5f ? -1.0f : 1.0f;
    return Quaternion::fromEulerAngles(0.0f, 0.15f * pitchSide * angle, yawSide * angle);
}

Vec3 disperseAim(const Vec3& muzzle, const Vec3& solvedAim, float undispersedLength, const Quaternion& rotation) {
    Vec3 d = solvedAim - muzzle;
    d.rotateByQuaternion(rotation);
    const float length = d.length();
    // The solved aim may lie at another distance than the undispersed one, so the length is reset
    // after turning. A zero-length line has no direction and yields the muzzle itself.
    if (length > 0.0f) d *= undispersedLength / length;
    return muzzle + d;
}

// Reads the soldier's current range factor, so the new aim must be drawn before this call. Support
// targets return without using a draw.
void recordShotHistory(Soldier& soldier, const Vec3& aim, float historyChance, bool supportTarget,
                       int64_t supportAssetId, bool markSupportShot, uint32_t nowMs, UniformSource& draws) {
    if (supportTarget) {
        if (markSupportShot) pushSupportShotMarker(soldier.shotHistory, supportAssetId, nowMs);
        return;
    }
    if (draws.next01() < historyChance)
        pushShotRecord(soldier.shotHistory, ShotRecord{soldier.combatantPosition(), aim, soldier.rangeFactor, nowMs});
}

WeaponNodeFrame vehicleWeaponNodeFrame(bool nodeFound, const Vec3& node, const Vec3& nodeDirection,
                                       const Vec3& vehiclePosition, const Vec3& rootPosition, const Vec3& rootXAxis,
                                       bool allowFallback) {
    WeaponNodeFrame frame;
    if (nodeFound) {
        frame.found = true;
        frame.direction = nodeDirection;
        // A node far off the vehicle is a broken model, not a long barrel.
        frame.position = (node - vehiclePosition).length() > 10.0f ? vehiclePosition : node;
        return frame;
    }
    // The frame goes back with found still false, which the caller must check before using its
    // position.
    if (!allowFallback) return frame;
    frame.found = true;
    frame.fallback = true;
    frame.position = rootPosition + Vec3(0.0f, 0.0f, 2.0f);
    frame.direction = rootXAxis;
    return frame;
}

WeaponNodeFrame handWeaponNodeFrame(const Vec3& node, const Vec3& nodeDirection, const Vec3& soldierPosition) {
    WeaponNodeFrame frame;
    frame.found = true;
    frame.direction = nodeDirection;
    frame.position = (node - soldierPosition).length() > 3.0f ? soldierPosition : node;
    return frame;
}

float aimBearingOffset(const Vec3& from, float heading, const Vec3& aim) {
    const float dx = aim.x - from.x, dy = aim.y - from.y;
    float bearing = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
    wrapAngle(bearing);
    float offset = bearing - heading;
    // The difference can span more than half a turn: bearing 10 and heading 350 degrees give -340,
    // wrapped to 20.
    wrapAngleSigned(offset);
    return offset;
}

bool needsTurnToAim(float offset) { return offset > kTurnToAimLeft || offset < kTurnToAimRight; }

bool turnsBeforeFiring(float offset) { return offset < kTurnBeforeFireRight || offset > kTurnBeforeFireLeft; }
