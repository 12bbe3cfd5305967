#include "soldiers/combat/crew_served_fire.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/time/periodic_timer.h"
#include "map/sight/target_ref.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/combat/reloading.h"
#include "soldiers/combat/soldier_aiming.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"

namespace {

// The action a gunner plays as he takes up the fire of his piece.
constexpr uint32_t kCrewFireAction = 8;
constexpr uint32_t kCrewFireActionBlendMs = 250;

bool crewHasTarget(const Soldier& s) { return s.target.kind != kTargetNoneWanted && s.target.kind != kTargetNothing; }

void endCrewFire(Soldier& s) {
    s.firePlan.clear();
    s.target = TargetRef{kTargetNoneWanted};
    s.setState(kStateResting);
}

float horizontalDistance(const Vec3& a, const Vec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A fire mission on the team's piece: the crew fires at the ground the
// mission names (a cell it never moves the aim within).
bool onFireMission(const Soldier& s) { return s.target.kind == kTargetFixedCell; }

// The wait before the next round: while a fire mission runs on the team's
// piece it paces the rounds, whatever the crew fires at; else the crew's pace
// and the last shot.
int32_t crewWaitNow(const Soldier& s, const SoldierCombatWorld& world) {
    uint32_t wait = 0;
    if (world.supportRoundDue(s, wait)) return 0;
    if (wait > 0) return int32_t(std::min<uint32_t>(wait, INT32_MAX));
    const uint32_t now = periodicTimerNow();
    const uint32_t since = now >= s.lastFireTime ? now - s.lastFireTime : 0u;
    return crewServedRoundWait(world.crewRate(s), world.crewUnderAreaCommand(s), s.level, since);
}

// A mission on the team's piece that has it (ranging or firing for effect)
// claims every point off its ground: the crew's own target there is dropped
// and the piece left to the mission's points.
bool claimedByMission(const Soldier& s, const SoldierCombatWorld& world, const CrewSolution& solution) {
    return !onFireMission(s) && world.supportClaimsPoint(s, solution.aimed);
}

void restartMoveTimer(Soldier& s, uint32_t periodMs) {
    s.moveTimer.setPeriod(std::max<uint32_t>(periodMs, 1));
    s.moveTimer.restartAt(periodicTimerNow());
}

}  // namespace

bool isFiringIndirect(const Soldier& s) { return s.primaryWeapon && !s.firePlan.empty() && crewHasTarget(s); }

CrewSolution prepareCrewShot(Soldier& s, SoldierCombatWorld& world, bool refreshErrors) {
    CrewSolution out;
    SoldierAimWorld& aim = world.aim();
    UniformSource& draws = world.draws();
    const Vec3 from = s.combatantPosition();
    const WeaponNodeFrame frame = aim.muzzleFrame(s);
    const Vec3 muzzle = frame.found ? frame.position : from;

    // The rounds are meant for the ground under the target, ahead of it by
    // their flight time when it moves.
    Vec3 target = aim.targetPoint(s, false);
    if (!TargetRef::isCellKind(s.target.kind)) {
        const Vec3 v = aim.targetVelocity(s, true);
        if (v.x != 0.0f || v.y != 0.0f) {
            uint32_t flightMs = 0;
            aim.ballisticAim(s, muzzle, target, flightMs);
            if (refreshErrors)
                s.wobbleFactor = drawWobbleFactor(aim.sightLeadWobbleLimit(s), s.level, draws);
            target = ledAimPoint(target, v, flightMs, s.wobbleFactor);
            out.led = true;
        }
    }
    target.z = world.groundHeight(target.x, target.y);
    out.aimed = target;

    // Outside the round's reach (beyond its range or inside its least one) no
    // charge and elevation can put it there.
    const float distance = horizontalDistance(from, target);
    const float minRange = aim.loadedMinRange(s), maxRange = aim.loadedMaxRange(s);
    if (distance < minRange || distance > maxRange) return out;

    if (refreshErrors) {
        RangeErrorInputs in = aim.rangeErrorInputs(s);
        in.indirectWeapon = true;
        in.historyChance = world.historyChance(s);
        const float spread = rangeErrorSpread(in, s.shotHistory, from, target);
        s.rangeFactor = drawRangeFactor(spread, distance, minRange, maxRange, draws);
    }
    Vec3 erred = from + (target - from) * s.rangeFactor;
    erred.z = world.groundHeight(erred.x, erred.y);
    out.target = erred;
    uint32_t flightMs = 0;
    s.aimPoint = aim.ballisticAim(s, muzzle, erred, flightMs);
    out.solved = true;
    out.good = std::fabs(s.rangeFactor - 1.0f) <= kCrewGoodSolutionShare ||
               horizontalDistance(target, erred) <= kCrewGoodSolutionMetres;
    return out;
}

bool startCrewServedFire(Soldier& s, SoldierCombatWorld& world, bool) {
    // While the crew lays the piece the solution already drawn is kept, or
    // the piece would chase a new error every tick.
    const bool laying = s.state == kCrewLayingState;
    const CrewSolution solution = prepareCrewShot(s, world, !laying);
    if (!solution.solved) {
        endCrewFire(s);
        return false;
    }
    switch (world.crewStep(s, s.aimPoint)) {
        case CrewStep::Cancelled: endCrewFire(s); return false;
        case CrewStep::Working:
            if (!laying) s.setState(kCrewLayingState);
            return true;
        case CrewStep::Laid: break;
    }

    const uint32_t now = periodicTimerNow();
    recordShotHistory(s, solution.aimed, world.historyChance(s), false, 0, false, now, world.draws());
    const bool areaTarget = TargetRef::isCellKind(s.target.kind);
    s.aimFailed = !solution.good && !areaTarget ? 1 : 0;

    const int32_t available = world.crewRoundsAvailable(s);
    int32_t rounds = 0;
    const int32_t missionRounds = onFireMission(s) ? world.fireMissionRounds(s) : 0;
    if (missionRounds > 0) {
        // The mission says how many: one while ranging, the rest for effect.
        rounds = std::min(missionRounds, available);
    } else if (areaTarget || (solution.good && !solution.led)) {
        rounds = indirectFireRounds(true, available, world.draws());
    } else if (!world.targetInSight(s) || claimedByMission(s, world, solution)) {
        endCrewFire(s);
        return false;
    } else {
        rounds = std::min(indirectFireRounds(false, available, world.draws()), available);
    }
    if (rounds < 1) {
        endCrewFire(s);
        return false;
    }
    s.firePlan.assign(size_t(rounds), 0);
    s.requestAction(kCrewFireAction, Soldier::kKeepPosture, kCrewFireActionBlendMs);
    s.setState(kCrewFireState);
    restartMoveTimer(s, world.aimTimeMs(s));
    return true;
}

void crewLayingStep(Soldier& s, SoldierCombatWorld& world) {
    if (!world.primaryIsSetUpPiece(s) || !crewHasTarget(s) || !startEngagement(s, world, true)) {
        s.target = TargetRef{kTargetNoneWanted};
        if (s.state == kCrewLayingState) s.setState(kStateResting);
    }
}

void crewServedFireStep(Soldier& s, SoldierCombatWorld& world) {
    if (!isFiringIndirect(s)) {
        // A ranging round that missed its solution leaves the gunner at the
        // piece until his pace would have let him fire again.
        if (!s.aimFailed || s.moveTimer.isDue()) endCrewFire(s);
        return;
    }
    if (!s.moveTimer.isDue()) return;
    const int32_t wait = crewWaitNow(s, world);
    if (wait > 0) {
        s.requestReadyAnimation();
        restartMoveTimer(s, uint32_t(wait));
        return;
    }
    // The piece follows the target between rounds; the round waits for it.
    const CrewSolution solution = prepareCrewShot(s, world, false);
    if (!solution.solved || claimedByMission(s, world, solution)) {
        endCrewFire(s);
        return;
    }
    switch (world.crewStep(s, s.aimPoint)) {
        case CrewStep::Cancelled: endCrewFire(s); return;
        case CrewStep::Working: return;
        case CrewStep::Laid: break;
    }
    if (!fireCrewServedRound(s, world)) return;
    if (!s.firePlan.empty()) restartMoveTimer(s, uint32_t(std::max(crewWaitNow(s, world), 1)));
}

bool fireCrewServedRound(Soldier& s, SoldierCombatWorld& world) {
    if (!isFiringIndirect(s)) {
        endCrewFire(s);
        return false;
    }
    const CrewSolution solution = prepareCrewShot(s, world, false);
    if (claimedByMission(s, world, solution)) {
        endCrewFire(s);
        return false;
    }
    s.firePlan.pop_back();
    if (!solution.solved || !world.fireCrewRound(s, kCrewFireOrderDelayMs, solution.target)) {
        endCrewFire(s);
        return false;
    }
    // Every round of the piece counts against a running mission: while the
    // mission has the piece no round goes off its ground, and a crew that
    // fires at what it sees there fires the mission's rounds too.
    world.noteMissionRoundFired(s);
    s.lastFireTime = periodicTimerNow();
    s.lastFiredWeapon = s.primaryWeapon;
    s.lastTargetSoldier = world.targetSoldier(s);
    return true;
}
