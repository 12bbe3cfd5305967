/*
 * Works through a soldier's fire plan tick by tick: a positive front entry is fired as a burst
 * timed by a clock kept on the soldier, a zero entry as one aimed round and a wait for the action.
 * Each step has the world fire the rounds due and, once the entry is done, moves on to the next
 * aim, the cycling or the plan's end, or leaves that choice to the caller.
 */
#include "soldiers/combat/soldier_firing.h"

#include "soldiers/soldier.h"

namespace {

// Written over a front entry of 0 once its round is given out, so later ticks find -1, add no
// second round and only wait for the action.
constexpr int32_t kAimedRoundFired = -1;
// A vehicle takes at most this many anti-armour rounds in flight at once.
constexpr uint32_t kAntiArmourRoundsPerVehicle = 1;

bool firingHasTarget(const Soldier& soldier) {
    return soldier.target.kind != kTargetNoneWanted && soldier.target.kind != kTargetNothing;
}

// Whether the soldier may fire at his target this tick.
bool firingAllowed(const Soldier& soldier, const SoldierFiringWorld& world) {
    if (soldier.target.kind != kTargetVehicle) return true;
    const bool antiArmour = world.loadedAntiArmour(soldier);
    // With one anti-armour round already in flight 1 < 1 fails and he holds; other ammunition has
    // no such limit.
    if (world.targetVehicleStillTarget(soldier))
        return !antiArmour || world.antiArmourRoundsInFlight(soldier) < kAntiArmourRoundsPerVehicle;
    return !antiArmour && world.primaryFireKind(soldier) != 1;
}

void stopFiring(Soldier& soldier, SoldierFiringWorld& world) {
    soldier.firePlan.clear();
    soldier.target = TargetRef{kTargetNoneWanted};
    world.enterState(soldier, kFiringIdleState);
}

}  // namespace

RoundsDue roundsDueThisTick(Soldier& soldier, SoldierFiringWorld& world) {
    RoundsDue due;
    if (soldier.firePlan.empty()) {
        due.entryDone = true;
        return due;
    }
    int32_t& front = soldier.firePlan.front();
    if (front <= 0) {
        if (front == 0) {
            due.count = 1;
            front = kAimedRoundFired;
        }
        due.entryDone = world.primaryVehicleMounted(soldier) || world.loadedNeedsNoCycle(soldier) ||
                        world.primaryStabilised(soldier) || world.actionCycled(soldier, world.nowMs());
        return due;
    }
    // The clock is written back to the soldier so that the burst carries on from it next tick.
    BurstClock clock{soldier.burstStartTime, soldier.burstStartRounds};
    due = roundsDueInBurst(front, clock, world.nowMs(), world.frameDeltaMs(), world.primaryRateOfFire(soldier));
    soldier.burstStartTime = clock.startTime;
    soldier.burstStartRounds = clock.startRounds;
    return due;
}

FireStepResult fireStep(Soldier& soldier, SoldierFiringWorld& world, bool reportEntries) {
    FireStepResult result;
    if (!world.hasPrimary(soldier) || world.primaryIndirect(soldier)) {
        stopFiring(soldier, world);
        result.entryDone = true;
        return result;
    }
    result.loadedType = world.loadedType(soldier);

    // A plan emptied under the burst (the weapon handed over or tidied away)
    // or a lost target ends the plan; there is no entry left to finish.
    if (soldier.firePlan.empty() || !firingHasTarget(soldier)) {
        soldier.recoilDrift = Vec3();
        soldier.burstStartTime = 0;
        result.entryDone = true;
        if (!reportEntries) world.endFirePlan(soldier);
        return result;
    }

    // Stays true when fire is not allowed or the weapon is not ready: the entry is then used up
    // without a round.
    bool entryDone = true;
    if (firingAllowed(soldier, world) && world.primaryReady(soldier)) {
        const bool inBurst = soldier.firePlan.front() > 0;
        const RoundsDue due = roundsDueThisTick(soldier, world);
        if (due.count > 0) world.fireRounds(soldier, due.count, inBurst, due.entryDone);
        result.roundsFired = due.count;
        entryDone = due.entryDone;
    }
    result.entryDone = entryDone;
    if (!entryDone) return result;

    soldier.recoilDrift = Vec3();
    const bool spent = completeFrontEntry(soldier.firePlan);
    // For a vehicle's weapon the step ends here, with no change of the soldier's state and no new
    // aim.
    if (world.primaryVehicleMounted(soldier)) return result;

    if (!spent && firingHasTarget(soldier) && world.primaryReady(soldier)) {
        if (TargetRef::isCellKind(soldier.target.kind)) world.refreshCellAimOffset(soldier);
        if (reportEntries) {
            result.nextEntryPending = true;
            return result;
        }
        if (world.primaryHasManualAction(soldier)) world.enterState(soldier, kFiringCycleState);
        else world.aimAgain(soldier);
        return result;
    }
    if (reportEntries) return result;
    // A manual action is cycled after the last round too, so endFirePlan is not called here then.
    if (world.primaryHasManualAction(soldier)) world.enterState(soldier, kFiringCycleState);
    else world.endFirePlan(soldier);
    return result;
}
