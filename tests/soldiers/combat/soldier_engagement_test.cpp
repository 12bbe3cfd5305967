// A soldier at rest fights of his own accord: he looks about him once per
// reaction interval (taking a waiting order then, not before), goes to
// ground when the pressure pins him or his team holds its fire, takes a
// target his choice finds, aims for the aim time, fires, and reloads an
// empty weapon.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/time/periodic_timer.h"
#include "engine/engine_test_clock.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/combat/target_choice.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"
#include "units/team/team.h"

namespace {

// One constant answers every draw, so a test sets the outcome of a chance by choosing a value
// below or above it. The choice, the aim and the combat world share the same instance.
class EngagementDraws : public UniformSource {
public:
    float value = 0.5f;
    float next01() override { return value; }
};

// The pressure on the team, as the battle would answer it.
class EngagementSoldierWorld : public SoldierWorld {
public:
    float pressure = 0.0f;
    bool deployed = false;
    float unitPressure(const Unit&) const override { return pressure; }
    bool weaponDeployed(const Weapon*) const override { return deployed; }
};

// One enemy ahead that the choice always takes for a visible target.
class EngagementChoiceWorld : public TargetChoiceWorld {
public:
    // Borrowed from EngagementCombatWorld, whose constructor sets it. It is null until then, and
    // draws() dereferences it.
    mutable EngagementDraws* draw = nullptr;
    bool enemySeen = true;
    bool enemyHidden = false;
    // -1 means that no choice has been rated yet; rateFire overwrites it with the situation it was
    // asked about.
    int32_t lastSituation = -1;
    void contacts(const Soldier&, std::vector<TargetContact>& out) const override {
        // The caller's vector may still hold earlier contacts, so it is emptied even when no enemy
        // is reported.
        out.clear();
        if (!enemySeen) return;
        TargetContact c;
        c.ref.kind = kTargetSoldier;
        c.ref.target = 77;
        c.position = Vec3(250.0f, 0.0f, 1.35f);
        c.side = 1;
        out.push_back(c);
    }
    ChoiceWeapon weapon(const Soldier& s, uint32_t index, bool) const override {
        // One slot exists, the primary weapon. Other indices and an unarmed soldier get an empty
        // ChoiceWeapon.
        if (index != 0 || !s.primaryWeapon) return {};
        return ChoiceWeapon{s.primaryWeapon, true, false, 1};
    }
    FireResult rateFire(const FireQuery& query, FireChoice& out) const override {
        // Noted before the early return, so that a test can read the situation even when nothing
        // is chosen. The cast is valid because the fixture's object is not itself const.
        const_cast<EngagementChoiceWorld*>(this)->lastSituation = query.situation;
        // Nothing clears the reluctant threshold of a soldier told to hold.
        if (query.candidates->empty() || query.situation == kFireSituationNone) return FireResult::None;
        // Safe to read the front here because the empty list returned above. The type 5 and score
        // 0.6 are the values the tests look for on the soldier afterwards.
        out.target = query.candidates->front();
        out.ammunitionType = 5;
        out.score = 0.6f;
        return enemyHidden ? FireResult::HiddenOnly : FireResult::Visible;
    }
    UniformSource& draws() const override { return *draw; }
};

// Takes scatter out of the aim: a stabilised weapon has no dispersion and a fixed cell target has
// no range error. What remains for these tests is the timing and the change of states.
class EngagementAimWorld : public SoldierAimWorld {
public:
    mutable EngagementDraws* draw = nullptr;
    bool hasPrimary(const Soldier& s) const override { return s.primaryWeapon != nullptr; }
    Vec3 targetPoint(const Soldier&, bool) const override { return Vec3(250.0f, 0.0f, 1.35f); }
    DispersionInputs dispersionInputs(const Soldier&, bool) const override {
        DispersionInputs in;
        in.stabilised = true;
        return in;
    }
    RangeErrorInputs rangeErrorInputs(const Soldier&) const override {
        RangeErrorInputs in;
        in.fixedCellTarget = true;
        return in;
    }
    UniformSource& draws() const override { return *draw; }
};

class EngagementFiringWorld : public SoldierFiringWorld {
public:
    // Sums the rounds asked for over all calls. Nothing is taken from a magazine.
    int32_t rounds = 0;
    bool hasPrimary(const Soldier& s) const override { return s.primaryWeapon != nullptr; }
    void fireRounds(Soldier&, int32_t count, bool, bool) override { rounds += count; }
};

// Bundles the choice, aim and firing worlds behind the one interface the engagement code asks. The
// pointers set in the constructor lead into this same object, so a copy would still draw from the
// original.
class EngagementCombatWorld : public SoldierCombatWorld {
public:
    EngagementDraws drawSource;
    EngagementChoiceWorld choiceWorld;
    EngagementAimWorld aimWorld;
    EngagementFiringWorld firingWorld;
    ReloadFacts reload;
    // What reloadPrimary reports as loaded; 0 makes the reload fail.
    int32_t magazine = 5;
    uint32_t aimTime = 1500;
    EngagementCombatWorld() {
        choiceWorld.draw = &drawSource;
        aimWorld.draw = &drawSource;
    }
    TargetChoiceWorld& choice() override { return choiceWorld; }
    SoldierAimWorld& aim() override { return aimWorld; }
    SoldierFiringWorld& firing() override { return firingWorld; }
    UniformSource& draws() override { return drawSource; }
    FirePlanInputs firePlanInputs(const Soldier&) const override {
        FirePlanInputs in;
        in.distance = 250.0f;
        in.roundsLoaded = 5;
        return in;
    }
    uint32_t aimTimeMs(const Soldier&) const override { return aimTime; }
    ReloadFacts reloadFacts(const Soldier&) const override { return reload; }
    int32_t reloadPrimary(Soldier&) override { return magazine; }
    bool spotWithSight(Soldier&, const TargetRef& target, bool, Vec3& out) override {
        // Stored before the result is decided, so a test can see who the search was for even when
        // it finds nothing. On failure the output point is left alone.
        spotAskedFor = target;
        if (!spotFound) return false;
        out = spot;
        return true;
    }
    bool spotFound = false;
    Vec3 spot{12.0f, 14.0f, 0.0f};
    TargetRef spotAskedFor;
};

// A non-null address with no Weapon behind it. It serves null checks and can be passed along, but
// must never be dereferenced or deleted.
Weapon* engagementStandInRifle() { return reinterpret_cast<Weapon*>(uintptr_t(64)); }

uint32_t engagementNow() { return enginetest::TestClock::gameTime; }

class SoldierEngagementTest : public ::testing::Test {
protected:
    // The soldier world and the timer clock go in before the soldier is made, so his timers have a
    // clock from the start. A game time of 100000 leaves room to subtract up to 60000 ms without
    // the unsigned time wrapping.
    void SetUp() override {
        clearAllIdRegistries();
        installSoldierWorld(&soldiers);
        periodicTimerClock = engagementNow;
        clock.gameTime = 100000;
        team = std::make_unique<Team>();
        soldier = makeTestSoldier(0, 0);
        soldier->team = team.get();
        team->soldiers.push_back(soldier.get());
        soldier->level = 0;
        soldier->setState(kStateResting, 0);
        // Due at once, so the first idle call in a test is a look and not a wait.
        soldier->reactionTimer.setPeriodDueNow(1);
        team->target = TargetRef{kTargetNothing};  // free to fire
    }
    // The borrowed rifle pointer is cleared before the soldier is destroyed, and the team drops
    // its raw pointer to him before he goes. The soldier is released before the team he points to,
    // and the clock and the soldier world are removed after both.
    void TearDown() override {
        installSoldierCombatWorld(nullptr);
        soldier->primaryWeapon = nullptr;
        team->soldiers.clear();
        soldier.reset();
        team.reset();
        periodicTimerClock = nullptr;
        installSoldierWorld(nullptr);
        clearAllIdRegistries();
    }
    // Kept apart from SetUp so that a test can also run a soldier with no combat world installed.
    void fight() {
        soldier->primaryWeapon = engagementStandInRifle();
        installSoldierCombatWorld(&combat);
    }

    enginetest::TestClock clock;
    EngagementSoldierWorld soldiers;
    EngagementCombatWorld combat;
    std::unique_ptr<Team> team;
    std::unique_ptr<Soldier> soldier;
};

TEST(SoldierEngagementRules, PressureOfOneOrLessNeverPinsAndFullPressureMostly) {
    EXPECT_EQ(pinnedChance(1.0f, false), 0.0f);
    EXPECT_EQ(pinnedChance(0.5f, true), 0.0f);
    EXPECT_NEAR(pinnedChance(100.0f, false), 0.786f, 0.001f);
    // The chance is not capped at 1. A draw is below 1, so any draw falls under it.
    EXPECT_GT(pinnedChance(100.0f, true), 1.0f) << "a wounded man at full pressure is always pinned";
}

TEST_F(SoldierEngagementTest, AWaitingOrderIsTakenWhenTheReactionIntervalRunsOutNotBefore) {
    soldier->reactionTimer.setPeriod(6000);
    // Replaces the due-now timer from SetUp: the next look is at 106000, so the first idle call
    // comes too early.
    soldier->reactionTimer.restartAt(clock.gameTime);
    EntityOrder stop;
    stop.kind = 24;
    soldier->queueOrder(stop);
    soldierIdleBehaviour(*soldier);
    EXPECT_EQ(soldier->queuedOrder.kind, 24u) << "he is still taking it in";
    // Reaches the due time exactly, which is enough. The order then moves from the queue to the
    // current slot, and kind 0 marks the queue as empty.
    clock.advance(6000);
    soldierIdleBehaviour(*soldier);
    EXPECT_EQ(soldier->queuedOrder.kind, 0u);
    EXPECT_EQ(soldier->currentOrder.kind, 24u);
}

TEST_F(SoldierEngagementTest, TheNextLookComesAfterTheLevelsReactionTimeShortenedWhenHeHasNotFired) {
    // A recruit who fired a moment ago looks again after his full 6000 ms,
    // one whose last shot is long past after 1800 ms; behind a set-up weapon
    // a tenth of either.
    fight();
    // Held fire and an unseen enemy keep him from starting an aim, so what the loop observes is
    // the interval alone.
    team->setHoldFireFlag(true);
    combat.choiceWorld.enemySeen = false;
    struct Case {
        uint32_t sinceFireMs;
        bool deployed;
        uint32_t periodMs;
    };
    // The factors multiply: 6000 x 0.3 = 1800 for a long silence, and a tenth for a deployed
    // weapon gives 600 and 180.
    for (const Case c : {Case{1000, false, 6000}, Case{60000, false, 1800}, Case{1000, true, 600},
                         Case{60000, true, 180}}) {
        soldiers.deployed = c.deployed;
        // Holding fire sends him into cover during the previous pass, so he is put back to rest
        // before he looks again.
        soldier->setState(kStateResting);
        soldier->lastFireTime = clock.gameTime - c.sinceFireMs;
        soldier->reactionTimer.setPeriodDueNow(1);
        soldierIdleBehaviour(*soldier);
        // The period was set to 1 just above, so any other value was chosen by this look. The due
        // time counts from now, not from the previous due time.
        EXPECT_EQ(soldier->reactionTimer.periodMs, c.periodMs) << c.sinceFireMs << " " << c.deployed;
        EXPECT_EQ(soldier->reactionTimer.dueMs, clock.gameTime + c.periodMs);
    }
}

TEST_F(SoldierEngagementTest, WithoutTheBattlesFightARestingSoldierOnlyTakesOrders) {
    // Either condition would put him on the ground once the fight is installed, as the next two
    // tests show. Without it he stays at rest.
    soldiers.pressure = 100.0f;
    team->setHoldFireFlag(true);
    soldierIdleBehaviour(*soldier);
    EXPECT_EQ(soldier->state, kStateResting);
}

TEST_F(SoldierEngagementTest, UnderHeavyPressureHeIsPinnedAndGoesProne) {
    fight();
    soldiers.pressure = 100.0f;
    combat.drawSource.value = 0.1f;  // below the chance of 0.786
    soldierIdleBehaviour(*soldier);
    EXPECT_EQ(soldier->posture, 2u);
    // The posture is already prone while the pinned state waits in pendingState until the posture
    // change is over.
    EXPECT_EQ(soldier->pendingState, uint32_t(kFightStatePinned)) << "down through the posture change";
    EXPECT_EQ(soldier->target.kind, uint32_t(kTargetNoneWanted)) << "a pinned man takes no target";
}

TEST_F(SoldierEngagementTest, WhenHisTeamHoldsItsFireHeTakesCoverProneInsteadOfATarget) {
    fight();
    team->setHoldFireFlag(true);
    // Pressure is 0 here, so pinning cannot be the reason he goes down. The choice is still
    // consulted, with the situation that finds no target, and cover follows from its refusal.
    soldierIdleBehaviour(*soldier);
    EXPECT_EQ(combat.choiceWorld.lastSituation, int32_t(kFireSituationNone)) << "held fire: the reluctant threshold";
    EXPECT_EQ(soldier->posture, 2u);
    EXPECT_EQ(soldier->pendingState, uint32_t(kFightStateCover));
}

TEST_F(SoldierEngagementTest, FreeToFireHeTakesTheVisibleEnemyAimsForTheAimTimeAndFires) {
    fight();
    // A single look does it all: it takes the target with its ammunition type and score, builds
    // the fire plan, enters aiming and starts the timer with the 1500 ms from aimTimeMs.
    soldierIdleBehaviour(*soldier);
    EXPECT_EQ(combat.choiceWorld.lastSituation, int32_t(kFireSituationLevelRule)) << "free fire: his level's threshold";
    ASSERT_EQ(soldier->target.kind, uint32_t(kTargetSoldier));
    EXPECT_EQ(soldier->targetAmmoType, 5u);
    EXPECT_FLOAT_EQ(soldier->engagementScore, 0.6f);
    ASSERT_FALSE(soldier->firePlan.empty());
    EXPECT_EQ(soldier->state, kFightStateAiming);
    EXPECT_EQ(soldier->actionTimer.periodMs, 1500u);

    clock.advance(1000);
    EXPECT_TRUE(aimStep(*soldier, combat)) << "still aiming";
    EXPECT_EQ(soldier->state, kFightStateAiming);
    // 1000 + 500 reaches the aim time exactly. aimStep returns true both while he aims and when he
    // passes on to firing; false is kept for an aim given up.
    clock.advance(500);
    EXPECT_TRUE(aimStep(*soldier, combat));
    EXPECT_EQ(soldier->state, kFightStateFiring);
    fireStep(*soldier, combat.firingWorld, false);
    EXPECT_EQ(combat.firingWorld.rounds, 1);
}

TEST_F(SoldierEngagementTest, AnEnemyHeKnowsOfButCannotSeeSendsHimToASpotOfHisCellThatSeesHim) {
    fight();
    combat.choiceWorld.enemyHidden = true;
    soldierIdleBehaviour(*soldier);
    EXPECT_EQ(combat.spotAskedFor.kind, uint32_t(kTargetSoldier)) << "a spot with a sight of the hidden enemy";
    EXPECT_EQ(soldier->state, kStateResting) << "none found: he stays";
    EXPECT_TRUE(soldier->moveQueue.empty());

    combat.spotFound = true;
    // The first look started a new interval, so the timer is made due again for the second one.
    soldier->reactionTimer.setPeriodDueNow(1);
    soldierIdleBehaviour(*soldier);
    ASSERT_EQ(soldier->moveQueue.size(), 1u);
    // The walk is one queued leg to the very point spotWithSight returned. The hidden enemy is not
    // kept as the target meanwhile.
    EXPECT_EQ(soldier->moveQueue[0].point, combat.spot);
    EXPECT_EQ(soldier->state, 6) << "a short walk within his cell";
    EXPECT_EQ(soldier->target.kind, uint32_t(kTargetNoneWanted)) << "he engages once he sees him";
}

TEST_F(SoldierEngagementTest, AnAimIsGivenUpWhenTheTargetIsLost) {
    fight();
    soldierIdleBehaviour(*soldier);
    // Without this check the false below could come from a soldier who never began to aim.
    ASSERT_EQ(soldier->state, kFightStateAiming);
    soldier->target = TargetRef{kTargetNoneWanted};
    EXPECT_FALSE(aimStep(*soldier, combat));
}

TEST_F(SoldierEngagementTest, ASpentPlanOfAnEmptyWeaponStartsAReloadThatTakesTheWeaponsTimeLessSevenSeconds) {
    fight();
    combat.reload.eligible = true;
    combat.reload.baseTimeMs = 9000;
    soldier->target.kind = kTargetSoldier;
    soldier->firePlan = {0};
    soldier->setState(kFightStateFiring);
    // The clip part accounts for 7000 of the 9000 ms, so the timer runs for 2000. The plan and the
    // target are both dropped, which leaves him free to choose anew.
    endFirePlan(*soldier, combat);
    EXPECT_EQ(soldier->state, kFightStateTimedReload);
    EXPECT_EQ(soldier->actionTimer.periodMs, 2000u);
    EXPECT_TRUE(soldier->firePlan.empty());
    EXPECT_EQ(soldier->target.kind, uint32_t(kTargetNoneWanted));

    // Needing an assistant and having none at hand: 8 s more instead.
    combat.reload.needsAssistant = true;
    // The previous call left him in the timed reload, so he is put back to firing. The missing
    // assistant adds to the whole base time: 9000 + 8000 = 17000, with no 7000 taken off.
    soldier->setState(kFightStateFiring);
    endFirePlan(*soldier, combat);
    EXPECT_EQ(soldier->actionTimer.periodMs, 17000u);

    // Nothing to reload with: he rests and looks again.
    combat.magazine = 0;
    soldier->setState(kFightStateFiring);
    endFirePlan(*soldier, combat);
    EXPECT_EQ(soldier->state, kStateResting);
}

TEST_F(SoldierEngagementTest, AQuickReloadOfAShortBaseTimeIsDoneInTheClipAlone) {
    fight();
    combat.reload.eligible = true;
    // Less than the 7000 ms taken off for the clip, so no timed part is left to follow.
    combat.reload.baseTimeMs = 5000;
    EXPECT_TRUE(beginReload(*soldier, combat));
    EXPECT_EQ(soldier->state, kFightStateReloadClip);
}

}  // namespace
