// One tick of a soldier firing his plan: whether he may fire at the target
// now, how many rounds are due, the end of an entry and what follows it (aim
// again, cycle a manual action, or end the plan). The weapon, the battle and
// the soldier's states are reached through SoldierFiringWorld.
#pragma once

#include <cstdint>

#include "soldiers/combat/fire_plan.h"

class Soldier;

// What the firing tick asks of the weapon in hand and the battle.
class SoldierFiringWorld {
public:
    virtual ~SoldierFiringWorld() = default;
    virtual bool hasPrimary(const Soldier&) const { return false; }
    virtual bool primaryIndirect(const Soldier&) const { return false; }
    virtual bool primaryVehicleMounted(const Soldier&) const { return false; }
    virtual bool primaryReady(const Soldier&) const { return true; }
    virtual bool primaryHasManualAction(const Soldier&) const { return false; }
    virtual bool primaryStabilised(const Soldier&) const { return false; }
    virtual int32_t primaryFireKind(const Soldier&) const { return 0; }
    virtual float primaryRateOfFire(const Soldier&) const { return 600.0f; }
    // The loaded type (0 when nothing is loaded) and its round's warhead flags.
    virtual uint32_t loadedType(const Soldier&) const { return 0; }
    virtual bool loadedAntiArmour(const Soldier&) const { return false; }
    virtual bool loadedNeedsNoCycle(const Soldier&) const { return false; }
    // The target vehicle is still a target, and the anti-armour rounds in
    // flight at it.
    virtual bool targetVehicleStillTarget(const Soldier&) const { return true; }
    virtual uint32_t antiArmourRoundsInFlight(const Soldier&) const { return 0; }
    // The weapon has cycled since the last shot (its action's time, or the
    // figure's clip).
    virtual bool actionCycled(const Soldier&, uint32_t /*nowMs*/) const { return true; }
    virtual uint32_t nowMs() const { return 0; }
    virtual uint32_t frameDeltaMs() const { return 16; }
    // Fires the rounds (projectiles, flash, sound, recoil).
    virtual void fireRounds(Soldier&, int32_t /*count*/, bool /*inBurst*/, bool /*entryDone*/) {}
    virtual void enterState(Soldier&, uint32_t /*state*/) {}
    virtual void refreshCellAimOffset(Soldier&) {}
    // A new aim and the short aim timer before the next entry.
    virtual void aimAgain(Soldier&) {}
    // Reload, guide, swap weapons, or go idle.
    virtual void endFirePlan(Soldier&) {}
};

// The soldier states this tick leads to.
constexpr uint32_t kFiringIdleState = 1;
constexpr uint32_t kFiringCycleState = 89;

struct FireStepResult {
    bool entryDone = false;
    // The entry ended and another follows; only reported when asked for, and
    // then the caller aims for the next entry itself.
    bool nextEntryPending = false;
    int32_t roundsFired = 0;
    uint32_t loadedType = 0;
};

// One tick in the firing state. With `reportEntries` the caller handles what
// follows the end of an entry and of the plan itself (vehicle crews).
FireStepResult fireStep(Soldier& soldier, SoldierFiringWorld& world, bool reportEntries);

// The rounds of the front entry due this tick: an aimed round fires once and
// waits for the action to cycle; a burst fires as the rate allows.
RoundsDue roundsDueThisTick(Soldier& soldier, SoldierFiringWorld& world);
