/*
 * Runs a fire mission on a piece that stands on the map, on top of the phases and timers of
 * SupportAsset. update steps the mission and every few seconds drops it if the team, link or
 * ammunition no longer allows it. targetPoints and timeToNextRound tell where and when to fire;
 * onRoundFired must follow each shot, because it rearms the timer, moves the adjustment on and
 * counts the rounds down. locateTarget and drawAimOffset keep secondPoint and the aim offset that
 * the aiming queries read.
 */
#include "weapons/support/on_map_asset.h"

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/math/shape.h"
#include "weapons/support/support_world.h"

namespace {

constexpr uint32_t kOnMapCheckPeriodMs = 4000;
// The crew has its own fire plan: the estimate is this much shorter than a battery's.
constexpr uint32_t kOnMapDelaySavingSeconds = 14;

float onMapDraw() { return float(double(battleRand()) / 2147483648.0); }

// The crew lays the piece on the ground of the cell that holds the mission's
// point, and the ground's slope moves the burst: a round laid this much off
// the mission's points, beyond its shape and the piece's scatter, is still
// the mission's.
constexpr float kMissionGroundSlack = 15.0f;

// Ground distance from p to the segment a-b (heights left out).
float groundDistanceToSegment(Vec3 p, Vec3 a, Vec3 b) {
    // The points are copies, so flattening them leaves the caller's heights alone.
    p.z = a.z = b.z = 0.0f;
    return std::sqrt(Line::fromPoints(a, b).segmentDistanceSquared(p));
}

}  // namespace

OnMapSupportAsset::OnMapSupportAsset(OnMapSupportPiece& piece) : piece_(piece) {
    setTimer(checkTimer, kOnMapCheckPeriodMs);
}

uint32_t OnMapSupportAsset::supportLevel() const {
    return supportLevelFor(supportWorld().artilleryClass(piece_.force()), 8);
}

uint32_t OnMapSupportAsset::pieceRow() const {
    // Zero means not found yet, so the lookup repeats until the piece gives a row.
    if (pieceRowCache_ == 0) pieceRowCache_ = piece_.pieceRow();
    return pieceRowCache_;
}

uint32_t OnMapSupportAsset::responseSecondsFor(uint32_t, uint32_t) const {
    // Both arguments are ignored: the time depends only on the force's artillery class.
    return uint32_t(60.0f * responseMinutesFor(supportWorld().artilleryClass(piece_.force()), 8));
}

bool OnMapSupportAsset::isDestroyed() const {
    // A piece without an active team counts as destroyed, even if the weapon itself remains.
    if (!piece_.team() || !piece_.teamActive()) return true;
    return piece_.unavailable();
}

uint32_t OnMapSupportAsset::estimateDelay(bool randomise, uint32_t mode, const Unit* requesterUnit,
                                          const Vec3* point) const {
    const uint32_t base = SupportAsset::estimateDelay(randomise, mode, requesterUnit, point);
    // The comparison keeps the unsigned subtraction from wrapping: 100 becomes 86, 16 becomes 2,
    // and 15 or less gives 1.
    return base > kOnMapDelaySavingSeconds + 1 ? base - kOnMapDelaySavingSeconds : 1;
}

bool OnMapSupportAsset::locateTarget(Vec3& out, bool exact, bool allowAdjust) {
    const bool found = SupportAsset::locateTarget(out, exact, allowAdjust);
    // Starts equal to the target, so any shape but a line, or a line whose end can't be located,
    // collapses to one point. It is taken before the aim error is added and stays free of it.
    secondPoint = out;
    if (engagedShape == TargetShape::Line) {
        TargetRef end;
        end.kind = kTargetCell;
        end.target = engagedLineEnd;
        Vec3 far;
        if (supportWorld().locate(end, requester, true, far)) secondPoint = far;
    }
    // The error is a distance along the direction held in errorCos and errorSin. Level 0 must be
    // skipped, as aimErrorDistance is negative there.
    if (errorLevel > 0) {
        float e = aimErrorDistance(errorLevel);
        adjustErrorDistance(e);
        out.x += errorCos * e;
        out.y += errorSin * e;
    }
    // Reports only whether the main target was found; a missing line end does not fail the call.
    return found;
}

void OnMapSupportAsset::refreshTarget() {
    // The point is thrown away; the call is made for what locateTarget stores, such as
    // secondPoint.
    Vec3 scratch;
    locateTarget(scratch, false, false);
}

void OnMapSupportAsset::drawAimOffset() {
    ShapeOffsetInputs shape;
    shape.shape = uint32_t(engagedShape);
    shape.radius = engagedRadius;
    shape.nearEnd = targetPoint;
    shape.farEnd = secondPoint;
    // Three draws are taken whatever the shape, so the battle's random sequence advances equally
    // for points, areas and lines.
    const float draws[3] = {onMapDraw(), onMapDraw(), onMapDraw()};
    // Passed as round 0 of 1, so a line's offset can fall anywhere along its whole length.
    offsetInTarget(shape, 0, 1, draws, aimOffsetX, aimOffsetY);
}

void OnMapSupportAsset::pickErrorDirection() {
    SupportAsset::pickErrorDirection();
    drawAimOffset();
}

void OnMapSupportAsset::adjustErrorDistance(float& distance) {
    const Vec3 carrier = piece_.carrierPosition();
    Vec3 aim;
    // The base version must be named here: this class's locateTarget calls adjustErrorDistance and
    // would recurse without end.
    SupportAsset::locateTarget(aim, false, false);
    const float reach = std::hypot(aim.x - carrier.x, aim.y - carrier.y);
    // The error may not exceed the ground distance from the carrier to the aim point: 70 m of
    // error at 50 m range becomes 50.
    distance = std::min(distance, reach);
}

void OnMapSupportAsset::fireEffectVolley() {
    const uint32_t row = chooseAmmunition(true, false);
    // Limits the mission to the rounds the piece holds of the chosen ammunition; with no usable
    // row it drops to zero.
    roundsLeft = std::min(roundsLeft, row ? stockOf(piece_.ammunition(), row) : 0);
}

void OnMapSupportAsset::update(uint32_t) {
    SupportWorld& world = supportWorld();
    if (!world.inExecutionPhase()) return;
    // The mission steps on every update, while the checks below wait for their own timer.
    stepMission();
    if (!isEngaged() || !checkTimer.isDueAt(world.now())) return;
    setTimer(checkTimer, kOnMapCheckPeriodMs);
    const bool canCall = piece_.teamCanCallSupport();
    const bool destroyed = isDestroyed();
    bool keep = !destroyed && canCall && isReadyToFire();
    // Once fire for effect has begun the link is no longer tested, so losing it then does not end
    // the mission.
    if (keep && firePhase != kPhaseEffect) {
        const SupportLink link = world.linkOf(requester, false);
        keep = requestStatus(link.level, requester) == RequestStatus::Ready;
    }
    if (keep) keep = chooseAmmunition(true, false) != 0;
    // The first argument is true only if the crew still exists and can call, so a mission lost
    // with its team ends differently from one that merely ran out of ammunition.
    if (!keep) endMission(canCall && !destroyed, 0);
}

bool OnMapSupportAsset::targetPoints(Vec3& pointA, Vec3& pointB, bool& area) const {
    if (firePhase == kPhaseIdle) return false;
    pointA = targetPoint;
    pointB = secondPoint;
    // The round's offset applies to fire for effect only, and shifts both ends alike so a line
    // keeps its length and direction until the clamp below.
    if (firePhase == kPhaseEffect) {
        pointA.x += aimOffsetX;
        pointA.y += aimOffsetY;
        pointB.x += aimOffsetX;
        pointB.y += aimOffsetY;
    }
    // A size of at least 2 keeps the lower clamp limit from passing the upper one, which
    // std::clamp does not allow.
    const float w = std::max(2.0f, piece_.mapWidth()), h = std::max(2.0f, piece_.mapHeight());
    for (Vec3* p : {&pointA, &pointB}) {
        p->x = std::clamp(p->x, 1.0f, w - 1.0f);
        p->y = std::clamp(p->y, 1.0f, h - 1.0f);
    }
    // Follows the rate setting, not the engaged shape.
    area = rateSetting == 4;
    return true;
}

// True means a round is due now. False with ms above 0 means wait, and false with 0 means no round
// is scheduled: due at 5000 with the clock at 4200 gives false and 800.
bool OnMapSupportAsset::timeToNextRound(uint32_t& ms) const {
    ms = 0;
    if (firePhase != kPhaseAdjusting && firePhase != kPhaseEffect) return false;
    if (!fireTimer.enabled) return false;
    if (fireTimer.periodMs == 0) {
        ms = 1;
        return false;
    }
    const uint32_t now = supportWorld().now();
    if (fireTimer.dueMs <= now) return true;
    ms = fireTimer.dueMs - now;
    return false;
}

bool OnMapSupportAsset::claimsPoint(const Vec3& point) const {
    if (firePhase != kPhaseAdjusting && firePhase != kPhaseEffect) return false;
    // The mission's ground: between its target point (moved by the aim error)
    // and its second point, and where the round's place in the target moves
    // them both, widened by an area's radius and the scatter.
    float reach = dispersion() + kMissionGroundSlack;
    // Only an area adds its radius, and a negative one counts as zero: scatter 20, slack 15 and
    // radius 50 make 85 m.
    if (engagedShape == TargetShape::Area) reach += std::max(engagedRadius, 0.0f);
    if (groundDistanceToSegment(point, targetPoint, secondPoint) <= reach) return false;
    Vec3 a, b;
    bool area = false;
    if (!targetPoints(a, b, area)) return true;
    return groundDistanceToSegment(point, a, b) > reach;
}

void OnMapSupportAsset::onRoundFired() {
    if (firePhase == kPhaseAdjusting) {
        // At least 1 ms, because timeToNextRound never reports a timer with period 0 as due.
        setTimer(fireTimer, std::max<uint32_t>(1, stepInterval(nullptr, kOwnRateSetting)));
        adjust(0);
        return;
    }
    if (firePhase != kPhaseEffect) return;
    setTimer(fireTimer, std::max<uint32_t>(1, roundInterval(kOwnRateSetting)));
    waitingForFirstRound = false;
    // The round just fired was the last, so the mission ends here instead of counting to zero.
    if (roundsLeft < 2) {
        roundsLeft = 0;
        endMission(true, 0);
        return;
    }
    --roundsLeft;
    // About half of the rounds keep the previous offset, so successive shots often share an aim
    // point.
    if (onMapDraw() < 0.5f) drawAimOffset();
}

uint32_t OnMapSupportAsset::roundsPerStep() const {
    if (firePhase == kPhaseAdjusting) return 1;
    // During effect this is all that remains, not a single volley.
    if (firePhase == kPhaseEffect) return uint32_t(std::max(0, roundsLeft));
    return 0;
}

void OnMapSupportAsset::cancelMission() {
    // A cancellation already on its way is left to run, so repeated calls don't restart it.
    if (pending && pendingMission.isCancellation()) return;
    // A mission still waiting to begin can be cancelled too, if it has a target.
    const bool pendingWithTarget = pending && pendingMission.hasTarget();
    if (!isEngaged() && !pendingWithTarget) return;
    FireMission cancel;
    cancel.clear();
    cancel.kind = kCancelMissionKind;
    cancel.requester = piece_.team();
    assignMission(cancel, true, 0);
}

uint32_t OnMapSupportAsset::secondsToComplete() const {
    if (firePhase != kPhaseEffect || roundsLeft <= 0) return 0;
    const uint32_t now = supportWorld().now();
    const uint32_t next = fireTimer.dueMs > now ? fireTimer.dueMs - now : 0;
    // The next round comes when the timer runs out, the others one interval apart: 5 rounds at
    // 15000 ms with 4000 to go take 64 seconds. The 64-bit product avoids overflow on long
    // missions.
    return uint32_t((uint64_t(roundsLeft - 1) * roundInterval(kOwnRateSetting) + next) / 1000);
}
