// Men out of the fight leave the field: the routed, the surrendered and those
// who left the battle once their removal delay is over; the fallen stay where
// they fell unless they fell aboard a vehicle, and a fallen man's grenade
// drops from his hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/time/periodic_timer.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"

namespace {

// The clock function takes no arguments, so the time it reports has to live outside the fixture.
uint32_t removalNow = 0;
uint32_t removalClock() { return removalNow; }

// The lists a soldier is placed in, last first.
class RemovalWorld : public SoldierWorld {
public:
    void placeSoldierInList(bool primary, Soldier* s) override { placed.push_back({s, primary}); }
    struct Placement {
        Soldier* soldier;
        bool primary;
    };
    std::vector<Placement> placed;
};

class RemovalDraws : public UniformSource {
public:
    float next01() override { return 0.5f; }
};

// A man out of the fight has no business choosing targets, aiming or firing. Those three calls
// abort, so a tick that reached them would end the test program at once.
class RemovalCombatWorld : public SoldierCombatWorld {
public:
    TargetChoiceWorld& choice() override { std::abort(); }
    SoldierAimWorld& aim() override { std::abort(); }
    SoldierFiringWorld& firing() override { std::abort(); }
    UniformSource& draws() override { return source; }
    void throwHeldGrenade(Soldier& s, const Vec3& release, const Vec3& target) override {
        dropped.push_back(release);
        droppedAt = target;
        // The hand is emptied here, by the world, and not by the code that asks for the drop.
        s.heldItem = nullptr;
    }
    RemovalDraws source;
    std::vector<Vec3> dropped;
    Vec3 droppedAt;
};

class SoldierRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        // The clock and both worlds are in place before the soldier is made, and his timer is then
        // started on that clock.
        periodicTimerClock = removalClock;
        removalNow = 100000;
        installSoldierWorld(&world);
        installSoldierCombatWorld(&combat);
        soldier = makeTestSoldier(0, 0);
        soldier->reactionTimer.setPeriod(10000000);
        soldier->reactionTimer.restartAt(removalNow);
    }
    void TearDown() override {
        soldier->carrier = nullptr;
        soldier->heldItem = nullptr;
        soldier.reset();
        installSoldierCombatWorld(nullptr);
        installSoldierWorld(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    // Out of the fight in the state since `since`.
    void outOfFight(int32_t state, uint32_t since) {
        soldier->setState(state);
        soldier->timeOutOfAction = since;
        // Setting active back to 1 and clearing the placements lets one soldier be used again for
        // the next state.
        soldier->active = 1;
        world.placed.clear();
    }
    void tickAt(uint32_t now) {
        // The clock moves before the update, so the tick sees the new time. It may also go
        // backwards between cases.
        removalNow = now;
        soldier->update(50);
    }

    RemovalWorld world;
    RemovalCombatWorld combat;
    std::unique_ptr<Soldier> soldier;
};

TEST_F(SoldierRemovalTest, TheRoutedTheSurrenderedAndThoseWhoLeftAreTakenOffAfterTheirDelay) {
    const int32_t states[] = {kStateRouted, kStateSurrendered, kStateLeftBattle};
    for (int32_t state : states) {
        SCOPED_TRACE(state);
        outOfFight(state, 50000);
        // One millisecond short of the delay, then exactly on it, which shows that the removal is
        // due at equality.
        tickAt(50000 + soldier->removalDelay - 1);
        EXPECT_EQ(soldier->active, 1) << "not before the delay is over";
        EXPECT_TRUE(world.placed.empty());
        tickAt(50000 + soldier->removalDelay);
        EXPECT_EQ(soldier->active, 0);
        ASSERT_EQ(world.placed.size(), 1u) << "he leaves the battle's soldiers taking part";
        EXPECT_EQ(world.placed[0].soldier, soldier.get());
        EXPECT_FALSE(world.placed[0].primary);
    }
}

TEST_F(SoldierRemovalTest, TheFallenStayWhereTheyFellUnlessAboardAVehicle) {
    outOfFight(kStateCasualty, 50000);
    // Ten times the delay, so it is his state and not the time that keeps him on the field.
    tickAt(50000 + 10 * soldier->removalDelay);
    EXPECT_EQ(soldier->active, 1) << "a body on the ground stays";
    EXPECT_TRUE(world.placed.empty());

    WorldObject seat;
    // A carrier that is not null is what makes the difference here; the same delay now applies to
    // him.
    soldier->carrier = &seat;
    tickAt(50000 + soldier->removalDelay - 1);
    EXPECT_EQ(soldier->active, 1);
    tickAt(50000 + soldier->removalDelay);
    EXPECT_EQ(soldier->active, 0) << "a man fallen aboard a vehicle is taken off it";
}

TEST_F(SoldierRemovalTest, AFallenMansGrenadeDropsWhereHeLies) {
    outOfFight(kStateCasualty, 50000);
    soldier->WorldObject::position = Vec3(12.0f, 34.0f, 1.0f);
    // Serves just as a pointer that is not null. It is the soldier's own address, so nothing may
    // read it as a grenade.
    soldier->heldItem = reinterpret_cast<Grenade*>(soldier.get());
    tickAt(51000);
    ASSERT_EQ(combat.dropped.size(), 1u);
    EXPECT_EQ(combat.dropped[0], soldier->WorldObject::position);
    // The target equals the release point, which is what makes it a drop.
    EXPECT_EQ(combat.droppedAt, soldier->WorldObject::position) << "dropped, not thrown";
    EXPECT_EQ(soldier->heldItem, nullptr);
}

// The state says casualty while the stamp of 0 says in action. The tick settles it for the state:
// the stamp becomes 1, not the current time, and the wound is raised to serious at least.
TEST_F(SoldierRemovalTest, AFallenManWithoutATimeOutOfActionIsOutAndHurtAllTheSame) {
    outOfFight(kStateCasualty, 0);
    soldier->woundLevel = 0;
    tickAt(51000);
    EXPECT_EQ(soldier->timeOutOfAction, 1u);
    EXPECT_FALSE(soldier->isInAction());
    EXPECT_EQ(soldier->woundLevel, kWoundSerious);
    outOfFight(kStateCasualty, 0);
    soldier->woundLevel = 3;
    tickAt(52000);
    EXPECT_EQ(soldier->woundLevel, 3u) << "a graver wound stays";
}

}  // namespace
