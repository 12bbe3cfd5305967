/*
 * Computes where a soldier points his weapon and stores it in aimPoint, layering errors on the
 * target's position. The point is raised for some rounds, shifted by an offset on vehicles, led
 * for movement, scaled by a range error, solved for ballistics and finally dispersed. The errors
 * live in the soldier between calls: a new aim draws fresh ones, while a later call reuses them
 * against the target's current position. All draws come from one sequence, so changing their order
 * changes every later result.
 */
#include "soldiers/combat/aim_at_target.h"

#include <algorithm>

#include "soldiers/soldier.h"

namespace {

constexpr float kAimRaiseForSuitedRound = 2.2f;
constexpr float kAimRaiseForSupportFire = 3.0f;
constexpr uint32_t kAimLeadOffsetBelowMs = 1000;
// Compared with a strict greater-than, so the flag to targetVelocity first becomes true at 5000
// ms.
constexpr uint32_t kAimWaypointVelocityFromMs = 4999;

// With half 0.2, a draw of 0.75 gives -0.2 + 0.3 = 0.1. A half of zero still uses up a draw.
float aimUniformIn(UniformSource& draws, float half) { return -half + 2.0f * half * draws.next01(); }

// Moves the aim ahead of a moving target by the flight time, with the wobble.
void leadMovingTarget(Soldier& soldier, SoldierAimWorld& world, bool newAim, uint32_t flightTimeMs,
                      const Vec3& muzzle, Vec3& aim) {
    if (TargetRef::isCellKind(soldier.target.kind)) return;
    const Vec3 v = world.targetVelocity(soldier, flightTimeMs > kAimWaypointVelocityFromMs);
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return;
    // Called only for the flight time it writes back; the returned aim is ignored. The parameter
    // is a copy, so the caller's time stays as it was.
    if (flightTimeMs == 0) world.ballisticAim(soldier, muzzle, aim, flightTimeMs);
    // Drawn for a new aim only, so the lead does not jump about while the same aim is followed.
    if (newAim) soldier.wobbleFactor = drawWobbleFactor(world.sightLeadWobbleLimit(soldier), soldier.level, world.draws());
    aim = ledAimPoint(aim, v, flightTimeMs, soldier.wobbleFactor);
}

}  // namespace

bool aimAtTarget(Soldier& soldier, SoldierAimWorld& world, bool newAim, bool refreshErrors, Vec3* undispersed) {
    world.reportThreatToTargetVehicle(soldier);
    if (newAim) {
        soldier.recoilPending = 0;
        soldier.recoilDrift = Vec3();
    }
    // The threat report and the recoil reset above have already happened when this returns false.
    if (!world.hasPrimary(soldier) || world.primaryFireKind(soldier) == 2) return false;

    const bool vehicleTarget = soldier.target.kind == kTargetVehicle;
    Vec3 point = world.targetPoint(soldier, vehicleTarget);
    if (soldier.target.kind == kTargetAircraft) {
        soldier.aimPoint = point;
        if (undispersed) *undispersed = point;
        return true;
    }
    if (!vehicleTarget && (!world.targetVisible(soldier, point) || !world.roundAimsAtFigure(soldier)))
        point = world.targetPoint(soldier, true);
    // The two raises exclude each other; a suited round takes precedence.
    if (world.roundSuitsTarget(soldier, point)) point.z += kAimRaiseForSuitedRound;
    else if (world.supportFireAt(soldier, point)) point.z += kAimRaiseForSupportFire;

    const WeaponNodeFrame muzzleFrame = world.muzzleFrame(soldier);
    const Vec3 muzzle = muzzleFrame.found ? muzzleFrame.position : soldier.combatantPosition();
    uint32_t flightTimeMs = 0;
    if (world.loadedLaunchedWarhead(soldier)) {
        // A guided or rocket round flies to the point itself: no lead, no errors here.
        if (undispersed) *undispersed = point;
        soldier.aimPoint = world.ballisticAim(soldier, muzzle, point, flightTimeMs);
        return true;
    }
    const Vec3 solved = world.ballisticAim(soldier, muzzle, point, flightTimeMs);
    // Measured before offset, lead and range error are added, and passed to both disperseAim calls
    // below.
    const float undispersedLength = (solved - muzzle).length();

    UniformSource& draws = world.draws();
    if (vehicleTarget && flightTimeMs < kAimLeadOffsetBelowMs) {
        if (refreshErrors) {
            // The offset shrinks with flight time: size 6 at 250 ms gives 6 * 0.75 * 0.3 = 1.35.
            // The limit of 1000 ms above keeps the factor positive.
            const float a = world.targetVehicleSize(soldier) * (1.0f - float(flightTimeMs) / 1000.0f) * 0.3f;
            const float b = world.targetImmobile(soldier) ? 0.2f : a;
            soldier.leadOffset.x = aimUniformIn(draws, a);
            soldier.leadOffset.y = aimUniformIn(draws, a);
            soldier.leadOffset.z = aimUniformIn(draws, b);
        }
        point += soldier.leadOffset;
    }
    leadMovingTarget(soldier, world, newAim, flightTimeMs, muzzle, point);
    if (undispersed) *undispersed = point;

    if (newAim && refreshErrors) {
        const float spread = rangeErrorSpread(world.rangeErrorInputs(soldier), soldier.shotHistory,
                                              soldier.combatantPosition(), point);
        soldier.rangeFactor = drawRangeFactor(spread, (point - soldier.combatantPosition()).length(),
                                              world.loadedMinRange(soldier), world.loadedMaxRange(soldier), draws);
    }
    // Moves the point along the line from the muzzle without changing direction: a factor of 1.1
    // turns 200 into 220.
    const Vec3 erred = muzzle + (point - muzzle) * soldier.rangeFactor;
    uint32_t erredTimeMs = 0;
    const Vec3 laid = world.ballisticAim(soldier, muzzle, erred, erredTimeMs);

    // Reapplies the stored rotation without drawing, so the scatter stays steady while the aim
    // follows the target.
    if (!newAim) {
        soldier.aimPoint = disperseAim(muzzle, laid, undispersedLength, soldier.dispersionRotation);
        return true;
    }
    const bool aimedSingleShot = !soldier.firePlan.empty() && soldier.firePlan.front() == 0;
    const float angle = dispersionAngle(world.dispersionInputs(soldier, aimedSingleShot), true, &draws);
    soldier.dispersionRotation = drawDispersionRotation(angle, draws);
    soldier.aimPoint = disperseAim(muzzle, laid, undispersedLength, soldier.dispersionRotation);
    // Records the angle actually between the laid and dispersed directions, not the one passed to
    // the draw.
    soldier.dispersionAngle = (soldier.aimPoint - muzzle).angleTo(laid - muzzle);
    return true;
}
