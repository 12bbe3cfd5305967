// Handling a weapon with a team mate: the gunner whose assistant reloads for
// him lowers the weapon, waits while his partner works and raises it again;
// the assistant's clips; settling at a crew post; loading a braced weapon
// alone; and the reload that hands the assistant his orders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "core/time/periodic_timer.h"
#include "soldiers/combat/reloading.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"
#include "units/team/team.h"

namespace {

uint32_t crewNow = 0;
uint32_t crewClock() { return crewNow; }

Weapon* standInWeapon() { return reinterpret_cast<Weapon*>(uintptr_t(128)); }

// The gunner's weapon needs an assistant, and the assistant is the partner.
class CrewWorld : public SoldierWorld {
public:
    Soldier* assistant = nullptr;
    bool manning = false;
    bool weaponNeedsAssistant(const Weapon*) const override { return true; }
    Soldier* teamAssistantOf(const Team&, const Soldier&) const override { return assistant; }
    bool isManningDeployedWeapon(const Soldier&) const override { return manning; }
};

class CrewDraws : public UniformSource {
public:
    float next01() override { return 0.25f; }
};

class CrewCombatWorld : public SoldierCombatWorld {
public:
    CrewDraws source;
    ReloadFacts reload;
    TargetChoiceWorld& choice() override { std::abort(); }
    SoldierAimWorld& aim() override { std::abort(); }
    SoldierFiringWorld& firing() override { std::abort(); }
    UniformSource& draws() override { return source; }
    ReloadFacts reloadFacts(const Soldier&) const override { return reload; }
    int32_t reloadPrimary(Soldier&) override { return 30; }
};

class SoldierCrewBehaviourTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        periodicTimerClock = crewClock;
        crewNow = 300000;
        installSoldierWorld(&world);
        installSoldierCombatWorld(&combat);
        team = std::make_unique<Team>();
        gunner = makeTestSoldier(0, 0);
        assistant = makeTestSoldier(0, 1);
        for (Soldier* s : {gunner.get(), assistant.get()}) {
            s->team = team.get();
            team->soldiers.push_back(s);
            s->setState(kStateResting, 0);
            s->reactionTimer.setPeriod(10000000);
            s->reactionTimer.restartAt(crewNow);
        }
        gunner->primaryWeapon = standInWeapon();
        world.assistant = assistant.get();
        combat.reload.eligible = true;
        combat.reload.baseTimeMs = 5000;  // a quick reload: done by hand or by the assistant
    }
    void TearDown() override {
        gunner->primaryWeapon = nullptr;
        team->soldiers.clear();
        gunner.reset();
        assistant.reset();
        team.reset();
        installSoldierCombatWorld(nullptr);
        installSoldierWorld(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    // One tick of 100 ms of the soldier, the clock moved on (and further when asked).
    static void tick(Soldier& s, uint32_t moreMs = 0) {
        crewNow += 100 + moreMs;
        s.update(100);
    }

    CrewWorld world;
    CrewCombatWorld combat;
    std::unique_ptr<Team> team;
    std::unique_ptr<Soldier> gunner, assistant;
};

TEST_F(SoldierCrewBehaviourTest, AnAssistantStandingByLoadsWhileTheGunnerLowersHisWeapon) {
    ASSERT_TRUE(beginReload(*gunner, combat));
    EXPECT_EQ(gunner->state, kFightStateLoweredForLoader);
    EXPECT_EQ(assistant->queuedOrder.kind, 21u) << "the assistant is told to load";

    // Busy elsewhere, he is no help: the gunner reloads by hand.
    gunner->setState(kStateResting);
    assistant->queuedOrder = {};
    assistant->setState(kFightStateFiring);
    ASSERT_TRUE(beginReload(*gunner, combat));
    EXPECT_EQ(gunner->state, kFightStateReloadClip);
    EXPECT_EQ(assistant->queuedOrder.kind, 0u);
}

TEST_F(SoldierCrewBehaviourTest, TheGunnerWaitsInStateTwentySevenUntilHisPartnerIsDone) {
    gunner->setState(27);
    assistant->setState(31);  // working the weapon
    tick(*gunner);
    EXPECT_EQ(gunner->state, 27);
    EXPECT_FLOAT_EQ(gunner->clipBlend, 1.0f);

    assistant->setState(kStateResting);
    EntityOrder load;
    load.kind = 21;
    assistant->queueOrder(load);
    tick(*gunner);
    EXPECT_EQ(gunner->state, 27) << "an order to load still waiting counts as work";

    assistant->queuedOrder = {};
    tick(*gunner);
    EXPECT_NE(gunner->state, 27) << "the weapon comes up";

    world.assistant = nullptr;
    gunner->setState(27);
    tick(*gunner);
    EXPECT_EQ(gunner->state, kStateResting) << "without a partner he rests";
}

TEST_F(SoldierCrewBehaviourTest, TheClipStatesRunThroughToRest) {
    // Without clips each clip ends at once: a tick runs several states.
    struct Chain {
        int32_t from, to;
        bool byAssistant;
    };
    // Lowered for the loader and raised again; the assistant's loading
    // clips; the braced weapon loaded alone, then the wait of state 15.
    const Chain chains[] = {{25, kStateResting, false}, {31, kStateResting, true}, {94, kFightStateAfterAim, false}};
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.from);
        Soldier& s = c.byAssistant ? *assistant : *gunner;
        s.setState(c.from);
        for (int i = 0; i < 20 && s.state != c.to; ++i) tick(s);
        EXPECT_EQ(s.state, c.to);
    }
    EXPECT_GE(gunner->actionTimer.periodMs, 250u) << "after the braced load: half a second, drawn";
    EXPECT_LE(gunner->actionTimer.periodMs, 1000u);
}

TEST_F(SoldierCrewBehaviourTest, TheAssistantOrderedToLoadWaitsForTheGunnerToLowerTheWeapon) {
    world.assistant = nullptr;
    assistant->setState(30);
    tick(*assistant);
    EXPECT_EQ(assistant->state, kStateResting) << "no holder of a crew weapon: nothing to load";
}

TEST_F(SoldierCrewBehaviourTest, AManSettlingAtACrewPostRestsAfterTheSettlingTime) {
    for (int32_t state : {48, 49}) {
        SCOPED_TRACE(state);
        gunner->setState(state);
        gunner->actionTimer.setPeriod(800);
        gunner->actionTimer.restartAt(crewNow);
        tick(*gunner);
        EXPECT_EQ(gunner->state, state) << "not before the timer";
        tick(*gunner, 700);
        EXPECT_EQ(gunner->state, 50);
        EXPECT_EQ(gunner->actionTimer.periodMs, 1370u);
        tick(*gunner, 900);
        EXPECT_EQ(gunner->state, 50);
        tick(*gunner, 300);
        EXPECT_EQ(gunner->state, kStateResting);
    }
}

TEST_F(SoldierCrewBehaviourTest, AfterHandlingAWeaponOnlyTheGunnerGoesOn) {
    // Out of the fight's reach, so that at rest he does not look for targets.
    installSoldierCombatWorld(nullptr);
    assistant->crewRole = 1;
    assistant->setState(47);
    tick(*assistant);
    EXPECT_EQ(assistant->state, kStateResting);
    EXPECT_NE(assistant->reactionTimer.periodMs, 10000000u) << "his reaction fell due at once and he looked about";
    installSoldierCombatWorld(&combat);

    gunner->crewRole = 0;
    gunner->setState(47);
    for (int i = 0; i < 4 && gunner->state == 47; ++i) tick(*gunner);
    EXPECT_EQ(gunner->state, kStateResting) << "nothing planned: he rests";
}

TEST_F(SoldierCrewBehaviourTest, ABracedWeaponIsLoadedAtTheCrewsSustainedRate) {
    combat.reload.braced = true;
    combat.reload.bracedRates.sustainedRate = 80.0f;
    combat.reload.bracedRates.crewEfficiency = 1.0f;
    combat.reload.bracedRates.rateOfFire = 550.0f;
    combat.reload.bracedRates.magazineSize = 50;
    combat.reload.bracedRates.aimTimeMs = 1000;
    // With the assistant standing by: he is ordered to feed it and the gunner waits (state 15).
    ASSERT_TRUE(beginReload(*gunner, combat));
    EXPECT_EQ(gunner->state, kFightStateAfterAim);
    EXPECT_EQ(assistant->queuedOrder.kind, 25u);
    BracedReload expected = combat.reload.bracedRates;
    expected.loaderRateFactor = soldierLevelValue(assistant->level, kLevelSustainedRate);
    EXPECT_EQ(gunner->actionTimer.periodMs, uint32_t(bracedReloadWaitMs(expected)));

    // Alone he loads it himself through the clips of state 94.
    world.assistant = nullptr;
    gunner->setState(kStateResting);
    ASSERT_TRUE(beginReload(*gunner, combat));
    EXPECT_EQ(gunner->state, kFightStateLoadingAlone);
    world.manning = true;
    gunner->setState(kStateResting);
    ASSERT_TRUE(beginReload(*gunner, combat));
    EXPECT_EQ(gunner->state, kFightStateAfterAim) << "at a deployed crew weapon he stays at it";
}

TEST(BracedReloadWait, FollowsTheSustainedRateAndNeverDividesByZero) {
    BracedReload in;
    in.sustainedRate = 80.0f;  // x 1.1 / 0.8 = 110 a minute
    in.crewEfficiency = 1.0f;
    in.loaderRateFactor = 1.0f;
    in.rateOfFire = 600.0f;    // 100 ms between rounds
    in.magazineSize = 50;
    in.aimTimeMs = 250;
    // 60000 / 110 = 545.45 ms; less 100 ms: 445 per round x 50 = 22250; less 1000.
    EXPECT_EQ(bracedReloadWaitMs(in), 21250);
    in.crewEfficiency = 0.0f;  // counts as 0.1: ten times slower
    EXPECT_EQ(bracedReloadWaitMs(in), -1000 + 50 * int32_t(60000.0f / 11.0f - 100.0f));
    in.sustainedRate = 0.0f;
    EXPECT_EQ(bracedReloadWaitMs(in), 1);
    in.sustainedRate = 80.0f;
    in.crewEfficiency = 1.0f;
    in.rateOfFire = 1.0f;  // below 2 it does not count
    EXPECT_EQ(bracedReloadWaitMs(in), -1000 + 50 * 545);
}

}  // namespace
