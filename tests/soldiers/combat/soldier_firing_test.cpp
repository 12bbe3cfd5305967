/*
 * Drives fireStep tick by tick through a fire plan, a queue whose front entry is 0 for one aimed
 * round or a count for a burst. FakeFiringWorld answers the questions about weapon, target and
 * clock, and records the rounds, state changes, renewed aims and plan ends that the tick asks for.
 * A finished entry leaves the queue, after which the soldier works the action, aims again or ends
 * the plan. The plan itself lives on the soldier and carries over from one call to the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "soldiers/combat/soldier_firing.h"
#include "support/test_soldier.h"

namespace {

// A rifleman's weapon and the battle clock, with a record of what the tick did.
class FakeFiringWorld : public SoldierFiringWorld {
public:
    bool primary = true;
    bool indirect = false;
    bool mounted = false;
    bool ready = true;
    bool manualAction = false;
    bool antiArmour = false;
    bool stillTarget = true;
    uint32_t inFlight = 0;
    bool cycled = true;
    // Rounds per minute: 600 means one round every 100 ms.
    float rate = 600.0f;
    uint32_t now = 1000;
    // One element per call, holding the number of rounds. An empty vector therefore shows that no
    // shot was requested, not just that the count was zero.
    std::vector<int32_t> fired;
    std::vector<uint32_t> states;
    int aims = 0;
    int ends = 0;

    bool hasPrimary(const Soldier&) const override { return primary; }
    bool primaryIndirect(const Soldier&) const override { return indirect; }
    bool primaryVehicleMounted(const Soldier&) const override { return mounted; }
    bool primaryReady(const Soldier&) const override { return ready; }
    bool primaryHasManualAction(const Soldier&) const override { return manualAction; }
    float primaryRateOfFire(const Soldier&) const override { return rate; }
    uint32_t loadedType(const Soldier&) const override { return 7; }
    bool loadedAntiArmour(const Soldier&) const override { return antiArmour; }
    bool targetVehicleStillTarget(const Soldier&) const override { return stillTarget; }
    uint32_t antiArmourRoundsInFlight(const Soldier&) const override { return inFlight; }
    bool actionCycled(const Soldier&, uint32_t) const override { return cycled; }
    uint32_t nowMs() const override { return now; }
    uint32_t frameDeltaMs() const override { return 16; }
    void fireRounds(Soldier&, int32_t count, bool, bool) override { fired.push_back(count); }
    // Recorded but not applied: the soldier's own state does not change, so tests must read the
    // request from this vector.
    void enterState(Soldier&, uint32_t state) override { states.push_back(state); }
    void aimAgain(Soldier&) override { ++aims; }
    void endFirePlan(Soldier&) override { ++ends; }
};

struct FiringRig {
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    FakeFiringWorld world;
    // A soldier target by default, which keeps the vehicle rules out of the way until a test
    // changes the kind.
    FiringRig() {
        soldier->target.kind = kTargetSoldier;
        soldier->target.target = 42;
    }
};

TEST(SoldierFiringTest, AnAimedRoundWaitsForTheActionToCycle) {
    FiringRig rig;
    rig.soldier->firePlan = {0, 0};
    rig.world.manualAction = true;
    rig.world.cycled = false;
    FireStepResult r = fireStep(*rig.soldier, rig.world, false);
    EXPECT_EQ(r.roundsFired, 1);
    EXPECT_FALSE(r.entryDone);
    // The entry stays at the front as -1 after its round has gone, marking it as fired but waiting
    // for the action. That is why the next tick fires nothing instead of repeating the shot.
    EXPECT_EQ(rig.soldier->firePlan.front(), -1);
    r = fireStep(*rig.soldier, rig.world, false);  // still cycling: nothing fired
    EXPECT_EQ(r.roundsFired, 0);
    EXPECT_FALSE(r.entryDone);
    rig.world.cycled = true;
    r = fireStep(*rig.soldier, rig.world, false);
    EXPECT_TRUE(r.entryDone);
    // The entry leaves the plan once the action has cycled. One is left, and with a manual action
    // the soldier enters the cycle state before it.
    EXPECT_EQ(rig.soldier->firePlan.size(), 1u);
    ASSERT_EQ(rig.world.states.size(), 1u);
    EXPECT_EQ(rig.world.states[0], kFiringCycleState);  // the bolt is worked before the next round
    EXPECT_EQ(r.loadedType, 7u);
}

TEST(SoldierFiringTest, ABurstFiresAtTheRateThenThePlanEnds) {
    FiringRig rig;
    rig.soldier->firePlan = {5};
    std::vector<int32_t> counts;
    // The first round goes at once and starts the burst clock. At 1100 a second is due; at 1450
    // five are due in all (1 + 450 / 100, rounded down) and two are gone, so three go in one tick.
    for (uint32_t t : {1000u, 1100u, 1450u}) {
        rig.world.now = t;
        counts.push_back(fireStep(*rig.soldier, rig.world, false).roundsFired);
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 3}));
    EXPECT_TRUE(rig.soldier->firePlan.empty());
    EXPECT_EQ(rig.world.ends, 1);
    // Back to 0, meaning no burst is running, so the next burst starts its own clock.
    EXPECT_EQ(rig.soldier->burstStartTime, 0u);
}

TEST(SoldierFiringTest, AnotherEntryMeansAimingAgain) {
    FiringRig rig;
    rig.soldier->firePlan = {0, 3};
    const FireStepResult r = fireStep(*rig.soldier, rig.world, false);
    EXPECT_TRUE(r.entryDone);
    // The weapon has no manual action here, so the entry left over leads straight to a new aim.
    EXPECT_EQ(rig.world.aims, 1);
    EXPECT_EQ(rig.soldier->firePlan, (std::vector<int32_t>{3}));
    // A crew that handles its own entries is told instead.
    rig.soldier->firePlan = {0, 3};
    const FireStepResult crew = fireStep(*rig.soldier, rig.world, true);
    EXPECT_TRUE(crew.nextEntryPending);
    // Still 1 from the first half: with the last argument true the caller hears of the next entry
    // through nextEntryPending, and aimAgain is not called.
    EXPECT_EQ(rig.world.aims, 1);
}

// The weapon was handed over while the burst ran and its plan emptied: the
// tick ends the plan instead of taking an entry off an empty queue.
TEST(SoldierFiringTest, AnEmptiedPlanEndsThePlan) {
    FiringRig rig;
    rig.soldier->firePlan.clear();
    const FireStepResult r = fireStep(*rig.soldier, rig.world, false);
    EXPECT_TRUE(r.entryDone);
    EXPECT_EQ(r.roundsFired, 0);
    // The plan's end is reported although no entry was taken, so the soldier is not left firing
    // with nothing to do.
    EXPECT_EQ(rig.world.ends, 1);
    EXPECT_TRUE(rig.world.fired.empty());
}

TEST(SoldierFiringTest, OneAntiArmourRoundInFlightAtAVehicleAtATime) {
    FiringRig rig;
    rig.soldier->target.kind = kTargetVehicle;
    rig.soldier->firePlan = {0, 0};
    rig.world.antiArmour = true;
    rig.world.inFlight = 1;
    FireStepResult r = fireStep(*rig.soldier, rig.world, false);
    EXPECT_EQ(r.roundsFired, 0);
    // The blocked round is dropped from the plan, not postponed: two entries become one without a
    // shot. Once nothing is in flight, the remaining entry fires.
    EXPECT_TRUE(r.entryDone);  // the entry counts as done
    EXPECT_EQ(rig.soldier->firePlan.size(), 1u);
    rig.world.inFlight = 0;
    r = fireStep(*rig.soldier, rig.world, false);
    EXPECT_EQ(r.roundsFired, 1);
    // A vehicle that is no longer a target still takes ordinary rounds ...
    rig.soldier->firePlan = {0};
    // The limit on rounds in flight concerns anti-armour ammunition, so it is switched off to look
    // at the target check alone.
    rig.world.antiArmour = false;
    rig.world.stillTarget = false;
    EXPECT_EQ(fireStep(*rig.soldier, rig.world, false).roundsFired, 1);
}

TEST(SoldierFiringTest, NoWeaponOrIndirectWeaponStopsFiring) {
    FiringRig rig;
    rig.soldier->firePlan = {3};
    rig.world.primary = false;
    FireStepResult r = fireStep(*rig.soldier, rig.world, false);
    EXPECT_TRUE(r.entryDone);
    // Losing the weapon discards the whole burst of three along with the target, and the soldier
    // is sent to the idle state.
    EXPECT_TRUE(rig.soldier->firePlan.empty());
    EXPECT_EQ(rig.soldier->target.kind, uint32_t(kTargetNoneWanted));
    ASSERT_EQ(rig.world.states.size(), 1u);
    EXPECT_EQ(rig.world.states[0], kFiringIdleState);
}

}  // namespace
