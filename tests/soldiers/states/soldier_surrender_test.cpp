// A pinned man of a broken unit gives up when an enemy is close and no
// friend stands by him: he drops his weapons, kneels in state 90 and waits;
// an enemy close to him then takes him (out of the fight, the enemy his
// captor), a friend near keeps him waiting, and with no enemy about he gets up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"
#include "units/team/team.h"

namespace {

// The time that every timer in these tests reads. SetUp points periodicTimerClock at
// surrenderClock, so time stands still until a test assigns this variable; the 50 passed to
// update() does not move it.
uint32_t surrenderNow = 0;
uint32_t surrenderClock() { return surrenderNow; }

// Turns a small number into a distinct non-null address, for example 2 into 128. No weapon lies
// behind it, so it may be compared or used as a map key but must not be dereferenced. Callers test
// for 0 first, where 0 means an empty slot.
Weapon* standIn(uintptr_t n) { return reinterpret_cast<Weapon*>(n * 64); }

// Weapons as the battle answers for them, and the cues said.
class SurrenderSoldierWorld : public SoldierWorld {
public:
    float pressure = 0.0f;
    // A null entry and a missing entry both answer as no owner. Indexing with [] in a test also
    // inserts null, so a weapon has to be given an owner beforehand if a later null is to prove
    // that it was dropped.
    std::map<const Weapon*, Soldier*> owners;
    std::vector<const Weapon*> deployed, pistols, crewServed;
    // Log of cues in the order they were said, kept for the whole test; the last argument of
    // playSoundCue is not recorded.
    std::vector<std::pair<const Soldier*, uint32_t>> cues;
    float unitPressure(const Unit&) const override { return pressure; }
    bool weaponDeployed(const Weapon* w) const override { return has(deployed, w); }
    bool weaponIsPistol(const Weapon* w) const override { return has(pistols, w); }
    bool weaponCrewServed(const Weapon* w) const override { return has(crewServed, w); }
    Soldier* weaponOwner(const Weapon* w) const override {
        auto it = owners.find(w);
        return it == owners.end() ? nullptr : it->second;
    }
    void setWeaponOwner(Weapon* w, Soldier* s) override { owners[w] = s; }
    void playSoundCue(Soldier& s, uint32_t cue, uint32_t) override { cues.emplace_back(&s, cue); }

private:
    static bool has(const std::vector<const Weapon*>& v, const Weapon* w) {
        for (const Weapon* x : v)
            if (x == w) return true;
        return false;
    }
};

class SurrenderDraws : public UniformSource {
public:
    // With every draw the same, a chance becomes a plain threshold: 0.3 succeeds against 1/2 each
    // time, and periods spread by random draws come out as exact numbers.
    float value = 0.3f;
    float next01() override { return value; }
};

// The fight: only the draws and the battle's search for enemies about.
class SurrenderCombatWorld : public SoldierCombatWorld {
public:
    SurrenderDraws drawSource;
    bool enemyAbout = false;
    // Target choice, aiming and firing have no part in surrendering. If a change makes the soldier
    // reach for one of them, the test stops at once instead of running on with a made-up answer.
    TargetChoiceWorld& choice() override { std::abort(); }
    SoldierAimWorld& aim() override { std::abort(); }
    SoldierFiringWorld& firing() override { std::abort(); }
    UniformSource& draws() override { return drawSource; }
    // Looks at neither the soldier nor the contacts placed by place(). A search narrower than 150
    // finds nobody even with enemyAbout set, so the flag shows only that the wide search was made.
    bool enemiesNear(const Soldier&, float radius) const override { return enemyAbout && radius >= 150.0f; }
};

// The battle's side of leaving the fight: the marker's cause.
class SurrenderHitWorld : public SoldierHitWorld {
public:
    SurrenderDraws source;
    std::vector<OutOfActionCause> markers;
    uint32_t nowMs() const override { return surrenderNow; }
    UniformSource& draws() override { return source; }
    void addCasualtyMarker(Soldier&, OutOfActionCause cause) override { markers.push_back(cause); }
};

// Holds one soldier under test, one enemy and one friend. The tests steer him through the team's
// condition level and contacts, the stub worlds and the timers, then call trySurrender() or a
// single update() and look at his state.
class SoldierSurrenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the soldiers are made, so that each test hands out ids from empty
        // registries.
        clearAllIdRegistries();
        periodicTimerClock = surrenderClock;
        surrenderNow = 200000;
        installSoldierWorld(&world);
        installSoldierCombatWorld(&combat);
        team = std::make_unique<Team>();
        // Level 5 is the broken unit; the first test's table shows that neither 4 nor 6 lets a man
        // give up.
        team->ownConditionLevel = 5;
        soldier = makeTestSoldier(0, 0);
        soldier->team = team.get();
        soldier->motivation = 2;
        team->soldiers.push_back(soldier.get());
        enemy = makeTestSoldier(1, 0);
        friendly = makeTestSoldier(0, 1);
        soldier->primaryWeapon = standIn(1);
        world.owners[standIn(1)] = soldier.get();
        // At rest he does not look for targets during the test.
        soldier->reactionTimer.setPeriod(10000000);
        // Next due at 200000 + 10000000 = 10200000 ms, far past any time these tests set.
        soldier->reactionTimer.restartAt(surrenderNow);
    }
    // The team's lists hold plain pointers, so they are emptied before the soldiers are destroyed.
    // The team goes after the soldiers that point to it, and the worlds and the clock stay
    // installed until all of them are gone.
    void TearDown() override {
        team->contacts.clear();
        team->soldiers.clear();
        soldier->carrier = nullptr;
        soldier.reset();
        enemy.reset();
        friendly.reset();
        team.reset();
        installSoldierCombatWorld(nullptr);
        installSoldierWorld(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    // Contacts of the team at distances east of the soldier (negative: none).
    void place(float enemyAt, float friendAt) {
        soldier->WorldObject::position = Vec3(500.0f, 500.0f, 0.0f);
        // Rebuilt on each call, so that a contact from an earlier case does not linger. A man left
        // out keeps his old position but is unknown to the team.
        team->contacts.clear();
        if (enemyAt >= 0.0f) {
            enemy->WorldObject::position = Vec3(500.0f + enemyAt, 500.0f, 0.0f);
            team->contacts.insert(enemy.get());
        }
        // The friend stands along y while the enemy stands along x, so each distance is measured
        // from the soldier and can be chosen independently of the other.
        if (friendAt >= 0.0f) {
            friendly->WorldObject::position = Vec3(500.0f, 500.0f + friendAt, 0.0f);
            team->contacts.insert(friendly.get());
        }
    }
    // Pinned down (state 4), the pinned timer due.
    void pin() {
        soldier->posture = 2;
        soldier->setState(kFightStatePinned);
        soldier->actionTimer.setPeriodDueNow(1);
    }
    // Surrendering (state 90), the wait over.
    void surrendering() {
        // Enters the state without trySurrender(), so he still holds his rifle and has said no cue
        // for giving up.
        soldier->setState(kStateSurrendering);
        soldier->actionTimer.setPeriodDueNow(1);
    }
    bool said(const Soldier* s, uint32_t cue) const {
        for (const auto& c : world.cues)
            if (c.first == s && c.second == cue) return true;
        return false;
    }

    SurrenderSoldierWorld world;
    SurrenderCombatWorld combat;
    std::unique_ptr<Team> team;
    std::unique_ptr<Soldier> soldier, enemy, friendly;
};

// Calls trySurrender() directly, with no timer involved. Pairs of rows bracket the limits: 74.9 m
// succeeds and 80 m fails for the enemy, while a friend at 20 m prevents it and one at 30 m does
// not.
TEST_F(SoldierSurrenderTest, OnlyABrokenUnitsManOnFootWithAnEnemyCloseAndNoFriendByHimGivesUp) {
    struct Case {
        const char* what;
        uint32_t condition, motivation;
        bool riding;
        float enemyAt, friendAt;
        bool givesUp;
    };
    const Case cases[] = {
        {"broken, enemy at 50 m, alone", 5, 2, false, 50.0f, -1.0f, true},
        {"enemy just inside 75 m", 5, 0, false, 74.9f, -1.0f, true},
        {"shaken but not broken", 4, 2, false, 50.0f, -1.0f, false},
        {"out of touch is not broken", 6, 2, false, 50.0f, -1.0f, false},
        {"motivation 5 never gives up", 5, 5, false, 50.0f, -1.0f, false},
        {"riding a vehicle", 5, 2, true, 50.0f, -1.0f, false},
        {"enemy beyond 75 m", 5, 2, false, 80.0f, -1.0f, false},
        {"no enemy known", 5, 2, false, -1.0f, -1.0f, false},
        {"a friend within 24.75 m", 5, 2, false, 50.0f, 20.0f, false},
        {"a friend farther off", 5, 2, false, 50.0f, 30.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        team->ownConditionLevel = c.condition;
        soldier->motivation = c.motivation;
        soldier->carrier = c.riding ? static_cast<WorldObject*>(enemy.get()) : nullptr;
        // A case in which he gives up leaves his hands empty and the rifle in the second slot.
        // Without rearming him and clearing that slot, the next case would start from the wrong
        // weapons.
        soldier->primaryWeapon = standIn(1);
        soldier->secondaryWeapon = nullptr;
        soldier->setState(kStateResting);
        place(c.enemyAt, c.friendAt);
        EXPECT_EQ(soldier->trySurrender(), c.givesUp);
        EXPECT_EQ(soldier->state, c.givesUp ? kStateSurrendering : kStateResting);
        // Comparing two truth values checks both directions: the rifle is gone if he gave up and
        // still in hand if he did not.
        EXPECT_EQ(soldier->primaryWeapon == nullptr, c.givesUp) << "his hands are empty only when he gives up";
    }
}

TEST_F(SoldierSurrenderTest, GivingUpEmptiesHisHandsAndWaitsAboutNinetySeconds) {
    world.deployed.push_back(standIn(2));
    soldier->secondaryWeapon = standIn(2);  // a set-up piece he served
    // Recorded so that the null owner checked below can only come from the piece being given up.
    world.owners[standIn(2)] = soldier.get();
    place(50.0f, -1.0f);
    ASSERT_TRUE(soldier->trySurrender());
    EXPECT_EQ(soldier->primaryWeapon, nullptr);
    EXPECT_EQ(soldier->secondaryWeapon, standIn(1)) << "the rifle is slung";
    EXPECT_EQ(world.owners[standIn(2)], nullptr) << "the deployed piece is left where it stands";
    // randomFactor(0.3) from draws 0.3, 0.3: 1 / 1.09 (the second draw below 1/2).
    EXPECT_NEAR(double(soldier->actionTimer.periodMs), 90000.0 / 1.09, 1.0);
    EXPECT_TRUE(said(soldier.get(), 351)) << "a draw of 0.3 is below the cue's chance of 1/2";
    EXPECT_TRUE(soldier->isInAction()) << "he is not yet taken";
    // He still counts as in action here, so it is the surrender itself that keeps him from being a
    // target.
    EXPECT_FALSE(soldier->isTargetFor(1, false, 0)) << "nobody shoots a man with his hands up";
}

TEST_F(SoldierSurrenderTest, APinnedManOfABrokenUnitSurrendersWhenHisPinnedWaitEnds) {
    world.pressure = 100.0f;  // pinned with chance 0.786 against draws of 0.3
    place(50.0f, -1.0f);
    pin();
    soldier->update(50);
    EXPECT_EQ(soldier->state, kStateSurrendering);

    // Second half with the same man: pressure and the enemy at 50 m are unchanged, so only the
    // condition level differs. His rifle is put back because the surrender above took it from his
    // hands.
    team->ownConditionLevel = 4;
    soldier->primaryWeapon = standIn(1);
    pin();
    soldier->update(50);
    EXPECT_EQ(soldier->state, kFightStatePinned) << "a shaken unit's man stays down and fights on";
}

TEST_F(SoldierSurrenderTest, AnEnemyCloseTakesHimPrisonerAsHisCaptor) {
    place(60.0f, -1.0f);
    surrendering();
    SurrenderHitWorld hits;
    // Adds a hit world to the fixture's fight. SurrenderCombatWorld does not override hits(), and
    // the next test relies on that to cover capture without one.
    struct WithHits : SurrenderCombatWorld {
        SoldierHitWorld* battleHits = nullptr;
        SoldierHitWorld* hits() override { return battleHits; }
    } fight;
    fight.battleHits = &hits;
    installSoldierCombatWorld(&fight);
    soldier->update(50);
    EXPECT_FALSE(soldier->isInAction());
    EXPECT_EQ(soldier->state, kStateSurrendered);
    EXPECT_EQ(soldier->fallenFlag, 1) << "counted as routed or surrendered";
    EXPECT_EQ(soldier->tag.soldierId, uint32_t(enemy->SoldierIdHandle::id)) << "the enemy is his captor";
    // Stops the test on a wrong count, because the next line reads the first marker.
    ASSERT_EQ(hits.markers.size(), 1u);
    EXPECT_EQ(hits.markers[0], OutOfActionCause::Surrender);
    EXPECT_TRUE(said(enemy.get(), 334)) << "the captor calls the capture";
    // surrendering() bypassed trySurrender(), so this cue was not left over from giving up.
    EXPECT_TRUE(said(soldier.get(), 351));
    // hits and fight end with this test body, but the soldiers live until TearDown, so the
    // fixture's own world has to be back in place by then.
    installSoldierCombatWorld(&combat);
}

TEST_F(SoldierSurrenderTest, WithoutTheBattlesHitWorldHeStillLeavesTheFight) {
    place(60.0f, -1.0f);
    surrendering();
    soldier->update(50);
    EXPECT_EQ(soldier->state, kStateSurrendered);
    EXPECT_EQ(soldier->timeOutOfAction, surrenderNow);
}

TEST_F(SoldierSurrenderTest, AFriendWithinSixtyMetresKeepsHimWaitingAboutTenSeconds) {
    // At 40 m this friend would be too far off to stop him giving up, where the limit is 24.75 m,
    // yet he is near enough to prevent the capture. The two checks use different radii.
    place(60.0f, 40.0f);
    surrendering();
    soldier->update(50);
    EXPECT_EQ(soldier->state, kStateSurrendering);
    EXPECT_TRUE(soldier->isInAction());
    // About 9174.3 ms, from the same draws as the ninety-second wait. The new period must also
    // have been started again, or the timer would still be due.
    EXPECT_NEAR(double(soldier->actionTimer.periodMs), 10000.0 / 1.09, 1.0);
    EXPECT_FALSE(soldier->actionTimer.isDue());
}

TEST_F(SoldierSurrenderTest, WithNoEnemyCloseHeWaitsWhileOneIsAboutAndAloneElseGetsUp) {
    struct Case {
        const char* what;
        bool enemyAbout;
        float friendAt;
        int32_t state;
    };
    const Case cases[] = {
        {"an enemy about, nobody near", true, -1.0f, kStateSurrendering},
        {"an enemy about, a friend near", true, 20.0f, kStateResting},
        {"no enemy about", false, -1.0f, kStateResting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        combat.enemyAbout = c.enemyAbout;
        place(120.0f, c.friendAt);  // the enemy contact beyond 99.75 m
        // Puts him back into state 90 for each case. The second case ends at rest, so without this
        // the third would find him resting already and prove nothing.
        surrendering();
        soldier->update(50);
        EXPECT_EQ(soldier->state, c.state);
        EXPECT_TRUE(soldier->isInAction());
    }
}

TEST_F(SoldierSurrenderTest, NothingHappensBeforeHisWaitIsOver) {
    place(10.0f, -1.0f);
    soldier->setState(kStateSurrendering);
    soldier->actionTimer.setPeriod(90000);
    // Due at 290000 while the clock stays at 200000. The enemy at 10 m is well within capture
    // range, so only the running timer holds the capture back.
    soldier->actionTimer.restartAt(surrenderNow);
    soldier->update(50);
    EXPECT_EQ(soldier->state, kStateSurrendering);
    EXPECT_TRUE(soldier->isInAction());
}

TEST_F(SoldierSurrenderTest, ASavedBattleKeepsTheSurrenderingManWaitingWithHisHandsUp) {
    place(50.0f, -1.0f);
    ASSERT_TRUE(soldier->trySurrender());
    // Copied now, because the soldier who owns the timer is destroyed before the comparison.
    const uint32_t due = soldier->actionTimer.dueMs;
    MemoryStream out(2048);
    soldier->writeSaved(out);
    const std::vector<uint8_t> bytes(out.data(), out.data() + out.size());
    // The team keeps a plain pointer to him, which has to go before he is destroyed.
    team->soldiers.clear();
    soldier.reset();  // the loaded soldier takes the id back

    MemoryStream in(uint32_t(bytes.size()));
    in.write(bytes.data(), uint32_t(bytes.size()));
    // Writing leaves the stream at its end; the loading constructor must read from the first byte.
    in.rewind();
    soldier = std::make_unique<Soldier>(in, Soldier::kNewestDataVersion);
    ASSERT_TRUE(soldier->savedRecordComplete);
    // The test joins the loaded man to the team again by hand. The team object was never
    // destroyed, so its contacts still include the enemy at 50 m who captures him below.
    soldier->team = team.get();
    team->soldiers.push_back(soldier.get());
    EXPECT_EQ(soldier->state, kStateSurrendering);
    EXPECT_EQ(soldier->actionTimer.dueMs, due);
    EXPECT_TRUE(soldier->isInAction());

    // When his wait is over the enemy close by takes him.
    soldier->reactionTimer.setPeriod(10000000);
    // SetUp quieted the timer of the destroyed soldier, so the loaded one needs the same
    // treatment.
    soldier->reactionTimer.restartAt(surrenderNow);
    // Set to exactly the due time, which also shows that a timer counts as due at that moment and
    // not only after it.
    surrenderNow = due;
    soldier->update(50);
    EXPECT_EQ(soldier->state, kStateSurrendered);
}

// The weapons put away: which slot each ends in, and what is left behind.
TEST_F(SoldierSurrenderTest, StowingWeaponsMovesThemBackASlot) {
    struct Case {
        const char* what;
        // Numbers for standIn(), with 0 for an empty slot; the want fields below use the same
        // scheme.
        uintptr_t primary, secondary, third;
        bool pistolInHand, emptyHands;
        uintptr_t wantPrimary, wantSecondary, wantThird;
        bool thirdDropped;
    };
    const Case cases[] = {
        {"a rifle alone goes on the back", 1, 0, 0, false, false, 0, 1, 0, false},
        {"a rifle in hand with a second weapon is kept", 1, 2, 0, false, false, 1, 2, 0, false},
        {"a pistol goes to the third slot", 1, 2, 0, true, false, 0, 2, 1, false},
        {"empty hands: rifle back, second weapon third", 1, 2, 0, false, true, 0, 1, 2, false},
        {"three weapons: the third is dropped", 1, 2, 3, false, true, 0, 1, 2, true},
        {"nothing in hand: nothing moves", 0, 2, 3, false, true, 0, 2, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.pistols.clear();
        if (c.pistolInHand) world.pistols.push_back(standIn(1));
        soldier->primaryWeapon = c.primary ? standIn(c.primary) : nullptr;
        soldier->secondaryWeapon = c.secondary ? standIn(c.secondary) : nullptr;
        soldier->thirdWeapon = c.third ? standIn(c.third) : nullptr;
        // Given back to him in every case, even when the third slot is empty. The fifth case drops
        // weapon 3 and clears its owner, so without this the sixth would see a drop that never
        // happened.
        world.owners[standIn(3)] = soldier.get();
        // With three weapons and emptyHands set, 1, 2, 3 becomes 0, 1, 2: weapon 3 loses its
        // owner, 2 takes the third slot and 1 the second. With nothing in hand the other slots
        // stay as they are.
        soldier->stowWeapons(c.emptyHands);
        EXPECT_EQ(soldier->primaryWeapon, c.wantPrimary ? standIn(c.wantPrimary) : nullptr);
        EXPECT_EQ(soldier->secondaryWeapon, c.wantSecondary ? standIn(c.wantSecondary) : nullptr);
        EXPECT_EQ(soldier->thirdWeapon, c.wantThird ? standIn(c.wantThird) : nullptr);
        EXPECT_EQ(world.owners[standIn(3)] == nullptr, c.thirdDropped);
    }
}

}  // namespace
