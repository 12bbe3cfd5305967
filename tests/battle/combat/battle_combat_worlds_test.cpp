// The battle's answers to the fire code: a rifleman of one side sees a
// soldier of the other across open ground, his target choice takes him, he
// lays his rifle on him and fires, and the rounds leave as the battle's
// projectiles toward the enemy. The worlds come with the battle and go with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/phase_table.h"
#include "battle/services/battle_weapon_world.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/map_random.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/combat/target_choice.h"
#include "soldiers/animation/animation_request.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "support/test_soldier.h"
#include "units/fire/fire_decision.h"
#include "units/id_registry.h"
#include "soldiers/combat/soldier_engagement.h"
#include "units/team/team.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/items/grenade.h"
#include "weapons/projectile.h"
#include "weapons/weapon/small_arms.h"

namespace {

// A bolt-action rifle of the weapon table, firing its first listed round.
constexpr uint32_t kCombatRifleRow = 80;
// Near enough that a recruit's merit clears his threshold whatever the jitter.
constexpr float kCombatEnemyRange = 40.0f;

class BattleCombatTest : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        shooter->WorldObject::position = Vec3(100.0f, 100.0f, 0.0f);
        enemy->WorldObject::position = Vec3(100.0f + kCombatEnemyRange, 100.0f, 0.0f);
        friendly->WorldObject::position = Vec3(100.0f, 140.0f, 0.0f);
        rifle = SmallArms::ofRow(kCombatRifleRow, 0, 5, nullptr);
        rifle->owner = shooter.get();
        rifle->loadAmmunition(rifle->defaultAmmunitionType(), 5);
        shooter->primaryWeapon = rifle.get();
        shooter->level = 0;
    }
    void TearDown() override {
        if (battle) {
            battle->primarySoldiers.clear();
            battle->primaryEntities.clear();
        }
        shooter->primaryWeapon = nullptr;
        shooter->team = friendly->team = nullptr;
        BattleFixture::TearDown();
    }
    // The shooter's team has spotted everyone about him: the enemy and the
    // friend beside him are its contacts.
    Battle& start() {
        Battle& b = make(1);
        b.primarySoldiers = {shooter.get(), enemy.get(), friendly.get()};
        shooterTeam->tag.side = 0;
        shooterTeam->soldiers = {shooter.get(), friendly.get()};
        shooter->team = friendly->team = shooterTeam.get();
        shooterTeam->contacts = {enemy.get(), friendly.get()};
        return b;
    }
    // A 192 m dirt map the battle takes, reaching past everyone.
    static BattleMap* giveDirtMap(Battle& b) {
        auto* map = new BattleMap(24, 24, nullptr);
        if (b.map != map) {
            delete map;  // not taken
            return nullptr;
        }
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        return map;
    }
    EngagementChoice choose(Battle& b) {
        TargetChoiceRequest request;
        request.situation = kFireSituationLevelRule;
        EngagementChoice out;
        lastResult = chooseFireTarget(*shooter, b.combatWorlds->choice, request, out);
        return out;
    }
    Vec3 muzzle() const { return shooter->combatantPosition() + Vec3(0.5f, 0.0f, 1.3f); }
    // One rifle round from the shooter at the enemy's chest, carried into the
    // soldiers in 5 ms steps until it stops or is 2 m past him; true while it
    // flies on. round is null when it could not be fired.
    bool fireAtEnemysChest(Battle& b, Projectile*& round) {
        const Vec3 from = muzzle(), chest = combatAimPointOf(*enemy), line = chest - from;
        round = nullptr;
        if (!b.spawnProjectile(rifle->defaultAmmunitionType(), from, line * (760.0f / line.length()), enemy.get(), 0,
                               shooter.get(), 13, 0.0f, 0.0f))
            return false;
        round = b.projectiles.back();
        bool fliesOn = true;
        for (int step = 0; step < 100 && fliesOn && round->WorldObject::position.x < chest.x + 2.0f; ++step) {
            const Vec3 stepFrom = round->WorldObject::position;
            round->beginMove(5);
            fliesOn = carryRoundStepThroughSoldiers(b, *round, stepFrom, b.combatWorlds->hits);
        }
        return fliesOn;
    }
    std::unique_ptr<Soldier> shooter = makeTestSoldier(0, 0);
    std::unique_ptr<Soldier> enemy = makeTestSoldier(1, 0);
    std::unique_ptr<Soldier> friendly = makeTestSoldier(0, 1);
    std::unique_ptr<Team> shooterTeam = std::make_unique<Team>();
    std::unique_ptr<SmallArms> rifle;
    TargetChoiceResult lastResult = TargetChoiceResult::None;
};

TEST_F(BattleCombatTest, TheBattleInstallsTheFireWorldsAndTakesThemAwayAtItsEnd) {
    Battle& b = start();
    ASSERT_NE(b.combatWorlds, nullptr);
    EXPECT_EQ(&fireWorld(), &b.combatWorlds->fire);
    EXPECT_EQ(weaponWorld, static_cast<WeaponWorld*>(b.weaponServices.get()));
    b.primarySoldiers.clear();
    discard();
    EXPECT_EQ(typeid(fireWorld()), typeid(FireWorld));
    EXPECT_EQ(weaponWorld, nullptr);
}

TEST_F(BattleCombatTest, AStandInFireWorldInstalledFirstStays) {
    class StandInFireWorld : public FireWorld {};
    StandInFireWorld standIn;
    installFireWorld(&standIn);
    start();
    EXPECT_EQ(&fireWorld(), &standIn);
    battle->primarySoldiers.clear();
    discard();
    EXPECT_EQ(&fireWorld(), &standIn);
    installFireWorld(nullptr);
}

TEST_F(BattleCombatTest, TheContactsAreTheEnemiesInActionOnly) {
    Battle& b = start();
    std::vector<TargetContact> contacts;
    b.combatWorlds->choice.contacts(*shooter, contacts);
    ASSERT_EQ(contacts.size(), 1u) << "the friend beside him is no contact";
    EXPECT_EQ(contacts[0].ref.kind, uint32_t(kTargetSoldier));
    EXPECT_EQ(contacts[0].ref.target, reinterpret_cast<uintptr_t>(enemy.get()));
    enemy->timeOutOfAction = 5;
    b.combatWorlds->choice.contacts(*shooter, contacts);
    EXPECT_TRUE(contacts.empty()) << "a fallen enemy is no longer a contact";
}

TEST_F(BattleCombatTest, AnEnemyHisTeamHasNotSpottedIsNoContactHoweverOpenTheGround) {
    Battle& b = start();
    shooterTeam->contacts.erase(enemy.get());
    std::vector<TargetContact> contacts;
    b.combatWorlds->choice.contacts(*shooter, contacts);
    EXPECT_TRUE(contacts.empty()) << "he knows only whom his team has seen";
    choose(b);
    EXPECT_EQ(lastResult, TargetChoiceResult::None);
    // A soldier without a team knows of nobody.
    shooterTeam->contacts.insert(enemy.get());
    shooter->team = nullptr;
    b.combatWorlds->choice.contacts(*shooter, contacts);
    EXPECT_TRUE(contacts.empty());
}

TEST_F(BattleCombatTest, AnEnemyIsAContactOnlyWithinHisSightingRange) {
    Battle& b = start();
    enemy->level = 2;
    enemy->WorldObject::position = shooter->WorldObject::position + Vec3(500.0f, 0.0f, 0.0f);
    std::vector<TargetContact> contacts;
    b.combatWorlds->choice.contacts(*shooter, contacts);
    EXPECT_EQ(contacts.size(), 1u) << "standing, he is seen from 765 m";
    enemy->posture = 2;
    b.combatWorlds->choice.contacts(*shooter, contacts);
    EXPECT_TRUE(contacts.empty()) << "lying, from 415 m only";
    enemy->WorldObject::position = shooter->WorldObject::position + Vec3(400.0f, 0.0f, 0.0f);
    b.combatWorlds->choice.contacts(*shooter, contacts);
    EXPECT_EQ(contacts.size(), 1u);
}

TEST_F(BattleCombatTest, AReferenceToASoldierOutsideTheBattleNamesNobody) {
    Battle& b = start();
    std::unique_ptr<Soldier> stranger = makeTestSoldier(1, 2);
    TargetRef ref;
    ref.kind = kTargetSoldier;
    ref.target = reinterpret_cast<uintptr_t>(stranger.get());
    EXPECT_EQ(combatTargetSoldier(b, ref), nullptr);
    EXPECT_FALSE(b.combatWorlds->fire.candidateInAction(ref));
    ref.target = reinterpret_cast<uintptr_t>(enemy.get());
    EXPECT_EQ(combatTargetSoldier(b, ref), enemy.get());
}

TEST_F(BattleCombatTest, ARiflemanChoosesTheVisibleEnemyAimsAndFiresRoundsAtHim) {
    Battle& b = start();
    const EngagementChoice choice = choose(b);
    ASSERT_EQ(lastResult, TargetChoiceResult::Visible);
    EXPECT_EQ(choice.choice.target.target, reinterpret_cast<uintptr_t>(enemy.get()));
    EXPECT_EQ(choice.attackMeans, AttackMeans::Primary);
    EXPECT_EQ(choice.choice.ammunitionType, rifle->defaultAmmunitionType());

    shooter->target = choice.choice.target;
    shooter->targetAmmoType = choice.choice.ammunitionType;
    shooter->engagementScore = choice.choice.score;
    shooter->firePlan = {0, 0};
    ASSERT_TRUE(aimAtTarget(*shooter, b.combatWorlds->aim, true, true));
    // The aim lies near the enemy's chest, within what a recruit's errors allow.
    const Vec3 chest = combatAimPointOf(*enemy);
    EXPECT_LT((shooter->aimPoint - chest).length(), 0.25f * kCombatEnemyRange);

    const FireStepResult first = fireStep(*shooter, b.combatWorlds->firing, false);
    EXPECT_EQ(first.roundsFired, 1);
    ASSERT_EQ(b.projectiles.size(), 1u);
    const Projectile& round = *b.projectiles[0];
    EXPECT_EQ(round.firer, shooter.get());
    EXPECT_EQ(round.ammunitionType, rifle->defaultAmmunitionType());
    // It flies from the shooter toward the enemy.
    const Vec3 toEnemy = chest - shooter->combatantPosition();
    EXPECT_GT(round.velocity.x * toEnemy.x + round.velocity.y * toEnemy.y, 0.0f);
    EXPECT_LT(round.velocity.angleTo(toEnemy), 0.1f);
    EXPECT_EQ(rifle->roundsLoaded, 4);

    // The second entry of the plan fires the second round.
    const FireStepResult second = fireStep(*shooter, b.combatWorlds->firing, false);
    EXPECT_EQ(second.roundsFired, 1);
    EXPECT_EQ(b.projectiles.size(), 2u);
    EXPECT_EQ(b.weaponServices->shotsLaunched, 2u);
    EXPECT_TRUE(shooter->firePlan.empty());
}

TEST_F(BattleCombatTest, ARoundMeetsTheBodyOfHisPostureOnly) {
    const Vec3 feet = enemy->combatantPosition();
    Vec3 at;
    // A level line at chest height across his body.
    const Vec3 chestFrom = feet + Vec3(-5.0f, 0.0f, 1.3f), chestTo = feet + Vec3(5.0f, 0.0f, 1.3f);
    EXPECT_TRUE(roundMeetsSoldier(chestFrom, chestTo, *enemy, at));
    EXPECT_NEAR(at.x, feet.x, 1e-3f);
    EXPECT_FALSE(roundMeetsSoldier(chestFrom + Vec3(0.0f, 0.3f, 0.0f), chestTo + Vec3(0.0f, 0.3f, 0.0f), *enemy, at))
        << "a hand's breadth beside him";
    EXPECT_FALSE(roundMeetsSoldier(chestFrom + Vec3(0.0f, 0.0f, 1.0f), chestTo + Vec3(0.0f, 0.0f, 1.0f), *enemy, at));
    // The step must reach him: a step that ends short of him misses.
    EXPECT_FALSE(roundMeetsSoldier(chestFrom, feet + Vec3(-1.0f, 0.0f, 1.3f), *enemy, at));
    enemy->posture = 2;
    EXPECT_FALSE(roundMeetsSoldier(chestFrom, chestTo, *enemy, at)) << "lying, he is below the line";
    EXPECT_TRUE(roundMeetsSoldier(chestFrom - Vec3(0.0f, 0.0f, 1.2f), chestTo - Vec3(0.0f, 0.0f, 1.2f), *enemy, at));
}

TEST_F(BattleCombatTest, ARiflesRoundOnTheEnemyWoundsHim) {
    Battle& b = start();
    shooter->target.kind = kTargetSoldier;
    shooter->target.target = reinterpret_cast<uintptr_t>(enemy.get());
    shooter->firePlan = {0};
    ASSERT_TRUE(aimAtTarget(*shooter, b.combatWorlds->aim, true, true));
    fireStep(*shooter, b.combatWorlds->firing, false);
    ASSERT_EQ(b.projectiles.size(), 1u);
    Projectile& round = *b.projectiles[0];
    // Without protection a rifle round always wounds.
    const float speedBefore = round.speed();
    const bool fliesOn = strikeSoldierWithRound(round, *enemy, b.combatWorlds->hits);
    EXPECT_GE(enemy->woundLevel, kWoundLight);
    if (enemy->woundLevel >= kWoundSerious) {
        EXPECT_FALSE(enemy->isInAction());
        EXPECT_EQ(enemy->state, int32_t(kStateCasualty));
    }
    if (fliesOn) {
        EXPECT_LT(round.speed(), speedBefore);
        EXPECT_GT(round.speed(), 175.0f);
    }
}

// The wound records the soldiers post.
class WoundRecordJournal : public SoldierJournal {
public:
    struct Posted {
        uint32_t woundLevel, timeOutOfAction;
    };
    std::vector<Posted> wounds;
    void wound(uint16_t, uint32_t woundLevel, uint32_t timeOutOfAction) override {
        wounds.push_back({woundLevel, timeOutOfAction});
    }
};

// A round's launch record names its firer for the replay, and its blast his side:
// the battle's projectile world answers both. Before, it answered id 0 and side 2.
TEST_F(BattleCombatTest, TheProjectileWorldKnowsAFirersIdAndSide) {
    start();
    ASSERT_NE(projectileWorld, nullptr);
    const uint32_t id = projectileWorld->soldierId(*shooter);
    EXPECT_EQ(id, idToWire(shooter->id));
    EXPECT_NE(id, 0u);
    // A soldier made in the battle is found again by the id the record carries.
    const std::unique_ptr<Soldier> reinforcement = makeTestSoldier(1, 1);
    EXPECT_EQ(projectileWorld->findSoldier(projectileWorld->soldierId(*reinforcement)), reinforcement.get());
    EXPECT_EQ(projectileWorld->findSoldier(0), nullptr);
    EXPECT_EQ(projectileWorld->findSoldier(0x10000u + id), nullptr) << "an id beyond 16 bits names nobody";
    EXPECT_EQ(projectileWorld->soldierSide(*shooter), 0u);
    EXPECT_EQ(projectileWorld->soldierSide(*enemy), 1u);
}

TEST_F(BattleCombatTest, ARoundFlyingIntoTheEnemyWoundsHimAndTheJournalHearsOfIt) {
    Battle& b = start();
    WoundRecordJournal journal;
    installSoldierJournal(&journal);
    env.setGameTime(20000);
    const Vec3 chest = combatAimPointOf(*enemy);
    Projectile* round = nullptr;
    const bool fliesOn = fireAtEnemysChest(b, round);
    installSoldierJournal(nullptr);
    ASSERT_NE(round, nullptr);
    // Unprotected, he is always wounded.
    ASSERT_GE(enemy->woundLevel, kWoundLight);
    ASSERT_EQ(journal.wounds.size(), 1u);
    EXPECT_EQ(journal.wounds[0].woundLevel, enemy->woundLevel);
    EXPECT_EQ(journal.wounds[0].timeOutOfAction, enemy->timeOutOfAction);
    if (enemy->woundLevel >= kWoundSerious) {
        EXPECT_EQ(enemy->timeOutOfAction, 20000u);
        EXPECT_EQ(enemy->state, int32_t(kStateCasualty));
        EXPECT_EQ(enemy->posture, 2u);
    }
    EXPECT_EQ(enemy->WorldObject::position, Vec3(100.0f + kCombatEnemyRange, 100.0f, 0.0f)) << "he stays where he fell";
    if (!fliesOn) {
        EXPECT_NEAR(round->WorldObject::position.x, chest.x, 0.3f) << "the round stays in him";
    }
    EXPECT_EQ(shooter->woundLevel, kWoundNone) << "the round never strikes its firer";
}

// In daylight a side's rounds pass its own men: the friend standing in the
// line of fire is untouched and the enemy behind him takes the round.
TEST_F(BattleCombatTest, InDaylightARoundPassesTheFirersOwnManInItsWay) {
    Battle& b = start();
    friendly->WorldObject::position = Vec3(100.0f + 0.5f * kCombatEnemyRange, 100.0f, 0.0f);
    friendly->updateBounds();
    env.setGameTime(20000);
    Vec3 onFriend;
    ASSERT_TRUE(roundMeetsSoldier(muzzle(), combatAimPointOf(*enemy), *friendly, onFriend))
        << "the friend stands in the line of fire";
    Projectile* round = nullptr;
    fireAtEnemysChest(b, round);
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(friendly->woundLevel, kWoundNone) << "his own side's round passes him";
    EXPECT_GE(enemy->woundLevel, kWoundLight) << "and goes on into the enemy";
}

// The rounds read the light of the mission's sky at the battle's clock: at
// night a side's rounds pass only its men near the firer; without a sky the
// battle is in daylight.
TEST_F(BattleCombatTest, AtNightARoundPassesOnlyTheFirersOwnMenNearHim) {
    Battle& b = start();
    EXPECT_EQ(battleAmbientLight(b), 1.0f) << "no sky: daylight";
    // A new-moon night in January from 23:00; noon comes thirteen hours on.
    b.sky = std::make_unique<SkyBox>(2000, 1, 6, 0, 23.0f, 0.0f, 50.0f);
    env.setGameTime(3600000);
    const float night = battleAmbientLight(b);
    EXPECT_LT(night, 0.1f);
    ASSERT_NE(b.weaponServices, nullptr);
    EXPECT_EQ(b.weaponServices->ambientLight(), night) << "a shot's flash shows by the same light";
    EXPECT_LT(friendlySpareDistance(night), 150.0f);
    const Vec3 firer(0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(spareFriendlyTarget(Vec3(60.0f, 0.0f, 1.0f), firer, 0, 0, night)) << "near the firer";
    EXPECT_FALSE(spareFriendlyTarget(Vec3(160.0f, 0.0f, 1.0f), firer, 0, 0, night)) << "far from him in the dark";
    env.setGameTime(13u * 3600000u);
    const float noon = battleAmbientLight(b);
    EXPECT_TRUE(spareFriendlyTarget(Vec3(1600.0f, 0.0f, 1.0f), firer, 0, 0, noon)) << "in daylight always";
    b.sky.reset();
}

TEST_F(BattleCombatTest, TheFramesSweepCarriesEveryRoundIntoTheSoldiersOnItsStep) {
    Battle& b = start();
    const Vec3 chest = combatAimPointOf(*enemy);
    // One round about to cross his chest, one flying wide of everybody.
    for (float side : {0.0f, 30.0f}) {
        const Vec3 at = chest + Vec3(-1.0f, side, 0.0f);
        ASSERT_TRUE(b.spawnProjectile(rifle->defaultAmmunitionType(), at, Vec3(760.0f, 0.0f, 0.0f), nullptr, 0,
                                      shooter.get(), 13, 0.0f, 0.0f));
    }
    const std::vector<Vec3> before = roundPositionsBeforeMove(b);
    ASSERT_EQ(before.size(), 2u);
    for (Projectile* p : b.projectiles) p->WorldObject::position += Vec3(2.0f, 0.0f, 0.0f);
    carryRoundsThroughSoldiers(b, before, b.combatWorlds->hits);
    EXPECT_GE(enemy->woundLevel, kWoundLight);
    EXPECT_EQ(friendly->woundLevel, kWoundNone);
    EXPECT_EQ(shooter->woundLevel, kWoundNone);
}

TEST_F(BattleCombatTest, EachFramesSweepSeesTheMenWhereTheyStandNowNotWhereTheyStoodBefore) {
    Battle& b = start();
    const Vec3 chest = combatAimPointOf(*enemy);
    // A first frame with a round far from him: the men's places are taken.
    ASSERT_TRUE(b.spawnProjectile(rifle->defaultAmmunitionType(), chest + Vec3(-1.0f, 30.0f, 0.0f),
                                  Vec3(760.0f, 0.0f, 0.0f), nullptr, 0, shooter.get(), 13, 0.0f, 0.0f));
    std::vector<Vec3> before = roundPositionsBeforeMove(b);
    for (Projectile* p : b.projectiles) p->WorldObject::position += Vec3(2.0f, 0.0f, 0.0f);
    carryRoundsThroughSoldiers(b, before, b.combatWorlds->hits);
    ASSERT_EQ(enemy->woundLevel, kWoundNone);
    // He steps 20 m aside, into the path of the next frame's round there.
    enemy->WorldObject::position += Vec3(0.0f, -20.0f, 0.0f);
    const Vec3 moved = combatAimPointOf(*enemy);
    ASSERT_TRUE(b.spawnProjectile(rifle->defaultAmmunitionType(), moved + Vec3(-1.0f, 0.0f, 0.0f),
                                  Vec3(760.0f, 0.0f, 0.0f), nullptr, 0, shooter.get(), 13, 0.0f, 0.0f));
    Projectile* round = b.projectiles.back();
    before = roundPositionsBeforeMove(b);
    round->WorldObject::position += Vec3(2.0f, 0.0f, 0.0f);
    b.projectiles.front()->velocity = Vec3();  // the first one is done
    carryRoundsThroughSoldiers(b, before, b.combatWorlds->hits);
    EXPECT_GE(enemy->woundLevel, kWoundLight) << "met where he stands now";
}

TEST_F(BattleCombatTest, TheBattlesOwnProjectileStepWoundsTheSoldierARoundFliesThrough) {
    Battle& b = start();
    // The flight reads the engine's clock; here it steps with the battle's.
    const EngineClock savedClock = engineClock;
    engineClock = {[] { return battleEnv().gameTime(); }, [] { return battleEnv().gameDeltaMs(); },
                   [] { return battleEnv().wallClock(); }, [] { return battleEnv().frameDeltaMs(); }};
    env.setGameTime(20000);
    env.setGameDelta(5);
    const Vec3 chest = combatAimPointOf(*enemy);
    // 760 m/s for 5 ms carries the round 3.8 m: from 1 m short of him to well past.
    ASSERT_TRUE(b.spawnProjectile(rifle->defaultAmmunitionType(), chest + Vec3(-1.0f, 0.0f, 0.0f),
                                  Vec3(760.0f, 0.0f, 0.0f), nullptr, 0, shooter.get(), 13, 0.0f, 0.0f));
    b.projectileStep();
    engineClock = savedClock;
    EXPECT_GE(enemy->woundLevel, kWoundLight) << "the frame's flight must be tested against the soldiers it crossed";
    EXPECT_EQ(friendly->woundLevel, kWoundNone);
    EXPECT_EQ(shooter->woundLevel, kWoundNone);
}

TEST_F(BattleCombatTest, ARoundThatStrikesTheGroundEndsItsFlightAndLeavesTheBattle) {
    Battle& b = start();
    const EngineClock savedClock = engineClock;
    engineClock = {[] { return battleEnv().gameTime(); }, [] { return battleEnv().gameDeltaMs(); },
                   [] { return battleEnv().wallClock(); }, [] { return battleEnv().frameDeltaMs(); }};
    env.setGameTime(20000);
    env.setGameDelta(50);
    // Fired down at the ground well away from everybody.
    ASSERT_TRUE(b.spawnProjectile(rifle->defaultAmmunitionType(), Vec3(300.0f, 300.0f, 2.0f),
                                  Vec3(400.0f, 0.0f, -100.0f), nullptr, 0, shooter.get(), 13, 0.0f, 0.0f));
    for (int frame = 0; frame < 10 && !b.projectiles.empty(); ++frame) {
        env.setGameTime(env.gameTime() + 50);
        b.projectileStep();
    }
    engineClock = savedClock;
    EXPECT_TRUE(b.projectiles.empty()) << "a round in the ground flies no more";
}

TEST_F(BattleCombatTest, AGraveHitFellsHimWhereHeStoodWithTheFallClipAndRecord) {
    Battle& b = start();
    WoundRecordJournal journal;
    installSoldierJournal(&journal);
    env.setGameTime(30000);
    const Vec3 stood = enemy->WorldObject::position;
    takeHit(*enemy, kWoundGrave, shooter.get(), false, b.combatWorlds->hits);
    installSoldierJournal(nullptr);
    EXPECT_EQ(enemy->woundLevel, kWoundGrave);
    EXPECT_FALSE(enemy->isInAction());
    EXPECT_EQ(enemy->state, int32_t(kStateCasualty));
    EXPECT_EQ(enemy->posture, 2u);
    EXPECT_EQ(enemy->WorldObject::position, stood);
    // The fall: action clip 1 from the posture he stood in.
    const AnimationRequest fall = AnimationRequest::action(kAnimAction, 1, 0, 250);
    EXPECT_EQ(enemy->animation.category, fall.category);
    for (int w = 0; w < 5; ++w) EXPECT_EQ(enemy->animation.words[w], fall.words[w]) << "word " << w;
    ASSERT_EQ(journal.wounds.size(), 1u);
    EXPECT_EQ(journal.wounds[0].woundLevel, kWoundGrave);
    EXPECT_EQ(journal.wounds[0].timeOutOfAction, 30000u);
    // He is no longer anyone's contact.
    std::vector<TargetContact> contacts;
    b.combatWorlds->choice.contacts(*shooter, contacts);
    EXPECT_TRUE(contacts.empty());
}

TEST_F(BattleCombatTest, TrainedRiflemenOpenFireOnAnArmedEnemyStanding250MetresAway) {
    // The enemy carries a rifle like theirs: what he could do to the shooter
    // at that range (more when he aims at him) is what makes him worth the
    // rounds of an average man; a veteran takes him even when he looks away.
    std::unique_ptr<SmallArms> enemyRifle = SmallArms::ofRow(kCombatRifleRow, 0, 5, nullptr);
    enemy->primaryWeapon = enemyRifle.get();
    enemy->WorldObject::position = shooter->WorldObject::position + Vec3(250.0f, 0.0f, 0.0f);
    Battle& b = start();
    struct Case {
        uint32_t level;
        bool aimsAtHim;
    };
    for (const Case c : {Case{2, true}, Case{5, false}, Case{5, true}}) {
        shooter->level = c.level;
        enemy->target = TargetRef(c.aimsAtHim ? kTargetSoldier : kTargetNoneWanted);
        enemy->target.target = c.aimsAtHim ? reinterpret_cast<uintptr_t>(shooter.get()) : 0;
        for (int draw = 0; draw < 20; ++draw) {
            const EngagementChoice choice = choose(b);
            ASSERT_EQ(lastResult, TargetChoiceResult::Visible) << "level " << c.level << " draw " << draw;
            EXPECT_EQ(choice.choice.target.target, reinterpret_cast<uintptr_t>(enemy.get()));
        }
    }
    enemy->primaryWeapon = nullptr;
}

TEST_F(BattleCombatTest, AnArmedEnemysThreatIsHisWeaponsReachMoreSoWhenHeAimsAtTheShooter) {
    std::unique_ptr<SmallArms> enemyRifle = SmallArms::ofRow(kCombatRifleRow, 0, 5, nullptr);
    enemy->primaryWeapon = enemyRifle.get();
    Battle& b = start();
    FireQuery query;
    query.shooter = shooter.get();
    FireShooterFacts facts;
    TargetRef ref;
    ref.kind = kTargetSoldier;
    ref.target = reinterpret_cast<uintptr_t>(enemy.get());
    const FireThreatFacts idle = b.combatWorlds->fire.threatFacts(query, facts, ref);
    EXPECT_EQ(idle.levels[0], 3) << "close in, any man is dangerous";
    int32_t reach = 0;
    for (int i = 1; i < 7; ++i) reach = std::max(reach, idle.levels[i]);
    EXPECT_GT(reach, 0) << "his rifle reaches beyond the first band";
    EXPECT_EQ(idle.aim, FireThreatFacts::Aim::Nobody);
    enemy->target = TargetRef{kTargetSoldier};
    enemy->target.target = reinterpret_cast<uintptr_t>(shooter.get());
    EXPECT_EQ(b.combatWorlds->fire.threatFacts(query, facts, ref).aim, FireThreatFacts::Aim::Shooter);
    // Keeping his head down, he answers less at range.
    enemy->target = TargetRef{kTargetNoneWanted};
    enemy->GameEntity::state = 3;
    const FireThreatFacts down = b.combatWorlds->fire.threatFacts(query, facts, ref);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(down.levels[i], std::max(idle.levels[i] - 1, 0)) << "band " << i;
    enemy->primaryWeapon = nullptr;
}

TEST_F(BattleCombatTest, AHostileRoundPassingCloseAndAHitPutPressureOnTheTeam) {
    Battle& b = start();
    auto team = std::make_unique<Team>();
    team->tag.side = enemy->tag.side;
    enemy->team = team.get();
    team->soldiers.push_back(enemy.get());
    ASSERT_EQ(std::count(b.primaryTeams.begin(), b.primaryTeams.end(), team.get()), 1) << "a new team joins the list";
    // Rounds fly while the turn plays: pressure is stamped with the time then.
    b.phase = kContinuousRow;
    env.setGameTime(40000);
    const Vec3 chest = combatAimPointOf(*enemy);
    // Bursts of three flying past him and spent 20 m beyond.
    friendly->tag.side = enemy->tag.side;
    const struct {
        const char* what;
        Soldier* firer;
        float offset;
        bool presses;
    } bursts[] = {
        {"his own side's burst 2 m beside him", friendly.get(), 2.0f, false},
        {"a hostile burst 13 m off", shooter.get(), 13.0f, false},
        {"a hostile burst 2 m beside him", shooter.get(), 2.0f, true},
    };
    for (const auto& burst : bursts) {
        const size_t before = team->pressureEvents.events.size();
        for (int shot = 0; shot < 3; ++shot) {
            FireRecord fired;
            fired.firer = burst.firer;
            fired.muzzle = chest + Vec3(-20.0f, burst.offset, 0.0f);
            fired.targetPoint = fired.aimPoint = chest + Vec3(20.0f, burst.offset, 0.0f);
            fired.target.kind = kTargetNothing;
            fired.weapon = rifle.get();
            fired.ammunitionType = rifle->defaultAmmunitionType();
            const size_t launched = b.projectiles.size();
            b.weaponServices->launchShot(std::move(fired));
            ASSERT_EQ(b.projectiles.size(), launched + 1) << burst.what;
            Projectile& round = *b.projectiles.back();
            // Where the aim error put its end; only the distance from him matters.
            round.aimPoint = chest + Vec3(20.0f, burst.offset, 0.0f);
            round.hit.kind = ProjectileHit::Ends;
            round.resolveHit();
            ASSERT_TRUE(round.finished) << burst.what;
        }
        EXPECT_EQ(team->pressureEvents.events.size() - before, burst.presses ? 3u : 0u) << burst.what;
    }
    EXPECT_GT(team->pressureLevel(), 1.0f) << "a near miss tells";
    EXPECT_EQ(enemy->woundLevel, kWoundNone);
    const float afterMisses = team->pressureLevel();
    friendly->tag.side = 0;
    ASSERT_EQ(team->pressureEvents.events.size(), 3u) << "the near misses of one burst";
    // A hit shakes the team by about a third of the full pressure.
    takeHit(*enemy, kWoundLight, shooter.get(), false, b.combatWorlds->hits);
    EXPECT_NEAR(team->pressureLevel() - afterMisses, 33.0f, 33.0f * 0.2f);
    // Pressure older than the team's window no longer counts.
    env.setGameTime(40000 + team->pressureEvents.windowMs + 1);
    expireTeamPressure(*team, env.gameTime());
    EXPECT_TRUE(team->pressureEvents.events.empty());
    enemy->team = nullptr;
}

TEST_F(BattleCombatTest, AGrenadeTakenForAnEnemyCloseByIsThrownAtHimAndGoesOff) {
    uint32_t row = 0;
    for (uint32_t r = 1; r < kGrenadeRows && row == 0; ++r)
        if (grenadeTable[r].smoke == 0 && grenadeTable[r].fillerKg > 0.0f && grenadeTable[r].throwDistance >= 25.0f)
            row = r;
    ASSERT_NE(row, 0u) << "a hand grenade row";
    Grenade grenade(row, 0);
    grenade.setOwner(shooter.get());
    shooter->items.push_back(&grenade);
    // Beyond a prone throw (0.7 of the standing one) but within a kneeling one (0.85).
    const float reach = grenadeTable[row].throwDistance * 0.78f;
    enemy->WorldObject::position = shooter->WorldObject::position + Vec3(reach, 0.0f, 0.0f);
    Battle& b = start();
    env.setGameTime(50000);
    shooter->target.kind = kTargetSoldier;
    shooter->target.target = reinterpret_cast<uintptr_t>(enemy.get());
    shooter->attackMeans = uint32_t(AttackMeans::GrenadeItem);
    ASSERT_TRUE(startEngagement(*shooter, b.combatWorlds->fighting, true));
    // He throws from as low as still reaches: kneeling.
    EXPECT_EQ(shooter->posture, 1u);
    for (int tick = 0; tick < 100 && b.thrownGrenades.empty(); ++tick) {
        env.setGameTime(env.gameTime() + 50);
        shooter->update(50);
    }
    ASSERT_EQ(b.thrownGrenades.size(), 1u) << "thrown, state " << shooter->state;
    EXPECT_TRUE(shooter->items.empty());
    EXPECT_EQ(shooter->heldItem, nullptr);
    EXPECT_EQ(grenade.owner, nullptr);
    EXPECT_EQ(shooter->target.kind, uint32_t(kTargetNoneWanted));
    // It flies toward him: within the error of the throw (a quarter of the
    // length, 15 degrees) of his feet.
    const Vec3 toEnemy = enemy->combatantPosition() - shooter->combatantPosition();
    const Vec3 v = b.thrownGrenades[0]->velocity;
    EXPECT_LT(std::fabs(std::atan2(v.y, v.x) - std::atan2(toEnemy.y, toEnemy.x)), 0.27f);
    // It lands, its fuse runs out and it goes off. The flight reads the
    // engine's clock; here it steps with the battle's.
    const EngineClock savedClock = engineClock;
    engineClock = {[] { return battleEnv().gameTime(); }, [] { return battleEnv().gameDeltaMs(); },
                   [] { return battleEnv().wallClock(); }, [] { return battleEnv().frameDeltaMs(); }};
    env.setGameDelta(50);
    for (int tick = 0; tick < 400 && !b.thrownGrenades.empty(); ++tick) {
        env.setGameTime(env.gameTime() + 50);
        b.projectileStep();
    }
    engineClock = savedClock;
    EXPECT_TRUE(b.thrownGrenades.empty()) << "gone off and retired";
}

TEST_F(BattleCombatTest, WithNoEnemyInActionThereIsNothingToChoose) {
    enemy->timeOutOfAction = 5;
    Battle& b = start();
    choose(b);
    EXPECT_EQ(lastResult, TargetChoiceResult::None);
}

}  // namespace

namespace {
// A terrain type whose own ground hides a lying man best.
uint32_t deepCoverGround() {
    uint32_t best = 0;
    for (uint32_t t = 0; t < kTerrainTypeCount; ++t) {
        const auto lying = [](uint32_t type) {
            return terrainClassTable[uint32_t(terrainTypeTable[type].coverClass)].postureCover[2];
        };
        if (terrainTypeTable[t].coverClass > 0 && lying(t) > lying(best)) best = t;
    }
    return best;
}
}  // namespace

// A man at (8, 8): kneeling with a low wall 3 m toward the shooter, or lying
// in deep vegetation. The cover stops about its value's share of the rounds
// (a tenth fewer of the big ones), on the wall's tile low above its ground or
// 1 to 2 m in front of him, sounding as the covering ground does.
TEST(CoverStopsProjectile, ByTheCoverValueOnTheWallOrInFrontOfHim) {
    const uint32_t vegetation = deepCoverGround();
    ASSERT_NE(vegetation, 0u);
    struct Case {
        const char* what;
        uint32_t ground;
        bool wall;
        uint32_t posture;
        bool big;
    };
    const Case cases[] = {
        {"kneeling behind a low wall", kTerrainGrass, true, 1, false},
        {"kneeling behind a low wall, a big round", kTerrainGrass, true, 1, true},
        {"lying in deep vegetation", vegetation, false, 2, false},
        {"lying in deep vegetation, a big round", vegetation, false, 2, true},
        {"standing on open grass", kTerrainGrass, false, 0, false},
    };
    const Vec3 man(8.0f, 8.0f, 0.0f);
    const Vec3 from = man + Vec3(-100.0f, 0.0f, 0.5f), to = man + Vec3(-99.0f, 0.0f, 0.5f);
    for (const Case& c : cases) {
        BattleMap map(2, 2, nullptr);
        for (int32_t x = 0; x < 16; ++x)
            for (int32_t y = 0; y < 16; ++y) map.setTerrain(x, y, c.ground);
        if (c.wall) {
            map.setTerrain(5, 8, kTerrainLowWall);
            map.setEdgeClass(8, 8, 4, uint32_t(terrainTypeTable[kTerrainLowWall].spreadClass));
        }
        const float value = map.coverValue(from, to, man, c.posture) - (c.big ? 0.1f : 0.0f);
        MapRandom random(11);
        constexpr int kRounds = 2000;
        int stopped = 0;
        for (int i = 0; i < kRounds; ++i) {
            Vec3 point;
            uint32_t sound = 0;
            if (!coverStopsProjectile(map, random, c.big, from, to, man, c.posture, point, sound)) continue;
            ++stopped;
            EXPECT_NEAR(point.y, man.y, 1e-4f) << c.what;
            if (c.wall) {
                EXPECT_EQ(BattleMap::roundToTile(point.x), 5) << c.what << ": on the wall's tile";
                EXPECT_GE(point.z, 0.0f) << c.what;
                EXPECT_LE(point.z, 0.75f) << c.what;
                EXPECT_EQ(sound, coverKindTable[kTerrainLowWall].sound) << c.what;
            } else {
                EXPECT_GE(man.x - point.x, 1.0f) << c.what << ": in front of him";
                EXPECT_LE(man.x - point.x, 2.0f) << c.what;
                EXPECT_EQ(point.z, 0.0f) << c.what << ": on the ground";
                EXPECT_EQ(sound, coverKindTable[c.ground].sound) << c.what;
            }
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_NEAR(float(stopped) / kRounds, std::max(0.0f, value), 0.03f) << c.what;
    }
}

// A man lying in deep cover on the battle's map: of the rounds flown at him
// some reach him, but most stop in the ground 1 to 2 m in front of him.
TEST_F(BattleCombatTest, AManLyingInCoverIsSometimesSparedAndTheRoundStopsInFrontOfHim) {
    Battle& b = start();
    BattleMap* map = giveDirtMap(b);
    ASSERT_NE(map, nullptr);
    const uint32_t vegetation = deepCoverGround();
    const Vec3 feet = enemy->combatantPosition();
    for (int32_t dx = -3; dx <= 3; ++dx)
        for (int32_t dy = -3; dy <= 3; ++dy)
            b.map->setTerrain(BattleMap::roundToTile(feet.x) + dx, BattleMap::roundToTile(feet.y) + dy, vegetation);
    enemy->posture = 2;
    int stopped = 0, reached = 0;
    for (int shot = 0; shot < 60; ++shot) {
        const Vec3 muzzle = feet + Vec3(-20.0f, 0.0f, 0.2f);
        ASSERT_TRUE(b.spawnProjectile(rifle->defaultAmmunitionType(), muzzle, Vec3(760.0f, 0.0f, 0.0f), enemy.get(),
                                      0, shooter.get(), 13, 0.0f, 0.0f));
        Projectile& round = *b.projectiles.back();
        round.velocity = Vec3(760.0f, 0.0f, 0.0f);  // no spread: straight at his lying body
        bool fliesOn = true;
        for (int step = 0; step < 20 && fliesOn && round.WorldObject::position.x < feet.x + 2.0f; ++step) {
            const Vec3 from = round.WorldObject::position;
            round.beginMove(5);
            round.velocity = Vec3(760.0f, 0.0f, 0.0f);
            fliesOn = carryRoundStepThroughSoldiers(b, round, from, b.combatWorlds->hits);
        }
        if (round.hit.kind == ProjectileHit::Stop && round.hit.detail == kHitDetailGround &&
            feet.x - round.hit.point.x >= 1.0f && feet.x - round.hit.point.x <= 2.0f) {
            ++stopped;
            EXPECT_NEAR(round.hit.point.z, b.map->groundHeightAt(round.hit.point.x, round.hit.point.y), 1e-4f);
            EXPECT_EQ(round.hit.sound, coverKindTable[vegetation].sound);
        } else if (!fliesOn || round.WorldObject::position.x >= feet.x) {
            ++reached;
        }
        round.finished = true;
    }
    EXPECT_GT(reached, 0) << "his cover does not always hold";
    EXPECT_GT(stopped, 30) << "but it holds most rounds";
    EXPECT_EQ(stopped + reached, 60);
}

// A shot at a cell from anyone else (a vehicle's gun, a rider, a crew) goes
// through the battle's launch without the rifleman's aiming: its rounds know
// the cell all the same; a shot at a man or at a point names none.
TEST_F(BattleCombatTest, EveryShotLaunchedAtACellGivesItsRoundsTheCell) {
    Battle& b = start();
    BattleMap* map = giveDirtMap(b);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(b.weaponServices, nullptr);
    const uint32_t cell = map->cellAt(enemy->combatantPosition()).number;
    ASSERT_NE(cell, 0u);
    struct Case {
        const char* what;
        uint32_t kind;
        uintptr_t target;
        bool knowsCell;
    } cases[] = {{"at a cell", kTargetCell, cell, true},
                 {"at a man", kTargetSoldier, reinterpret_cast<uintptr_t>(enemy.get()), false},
                 {"at a point", kTargetNothing, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = b.projectiles.size();
        FireRecord shot;
        shot.firer = shooter.get();
        shot.muzzle = shooter->combatantPosition() + Vec3(0.0f, 0.0f, 1.5f);
        shot.targetPoint = combatAimPointOf(*enemy);
        shot.aimPoint = shot.targetPoint;
        shot.target.kind = c.kind;
        shot.target.target = c.target;
        shot.weapon = rifle.get();
        shot.ammunitionType = rifle->defaultAmmunitionType();
        b.weaponServices->launchShot(std::move(shot));
        ASSERT_EQ(b.projectiles.size(), before + 1);
        EXPECT_EQ(b.projectiles.back()->hasTargetCell, c.knowsCell);
        if (c.knowsCell) {
            EXPECT_EQ(b.projectiles.back()->targetCell, cell);
        }
    }
}

namespace {
struct StubBuilding : CellBuilding {
    uint32_t firstCellNumber() const override { return 1; }
    uint32_t storeyCount() const override { return 2; }
    void storeyCellPosition(uint32_t, const Vec3*, Vec3& out) const override { out = Vec3(); }
    float coverValue() const override { return 0.5f; }
    uint32_t listIndex() const override { return 0; }
};
}  // namespace

// Cells 1 and 2 are storeys of one house, cell 3 a storey of the next, cell 0
// open ground: a round aimed at a storey passes the house's men in its other
// storey only.
TEST(RoundAimedAtAStorey, PassesTheMenOfThatHouseInItsOtherCellsOnly) {
    BattleMap map(2, 2, nullptr);
    ASSERT_GE(map.cellGrid.size(), 4u);
    StubBuilding house, nextHouse;
    const CellBuilding* owners[4] = {nullptr, &house, &house, &nextHouse};
    for (uint32_t n = 1; n < 4; ++n) {
        map.cellGrid[n].terrain = 17;
        map.cellGrid[n].building = owners[n];
    }
    struct Case {
        const char* what;
        bool hasTargetCell;
        uint32_t targetCell;
        uint32_t standing;
        bool passes;
    };
    const Case cases[] = {
        {"the house's other storey", true, 1, 2, true},
        {"the storey aimed at", true, 1, 1, false},
        {"the next house", true, 1, 3, false},
        {"the open ground", true, 1, 0, false},
        {"aimed at open ground", true, 0, 2, false},
        {"no target cell", false, 1, 2, false},
        {"a cell beyond the grid", true, 1000000, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundPassesOthersOfTargetBuilding(map, c.hasTargetCell, c.targetCell, &map.cellGrid[c.standing]),
                  c.passes)
            << c.what;
    EXPECT_FALSE(roundPassesOthersOfTargetBuilding(map, true, 1, nullptr)) << "a man in no cell";
}

// A rifleman firing at a cell gives his round that cell; at a man, none.
TEST_F(BattleCombatTest, ARoundFiredAtACellKnowsItsTargetCell) {
    Battle& b = start();
    BattleMap* map = giveDirtMap(b);
    ASSERT_NE(map, nullptr);
    const uint32_t cell = map->cellAt(enemy->combatantPosition()).number;
    ASSERT_NE(cell, 0u);
    shooter->target.kind = kTargetCell;
    shooter->target.target = cell;
    b.combatWorlds->firing.fireRounds(*shooter, 1, false, false);
    ASSERT_EQ(b.projectiles.size(), 1u);
    EXPECT_TRUE(b.projectiles[0]->hasTargetCell);
    EXPECT_EQ(b.projectiles[0]->targetCell, cell);
    shooter->target.kind = kTargetSoldier;
    shooter->target.target = reinterpret_cast<uintptr_t>(enemy.get());
    b.combatWorlds->firing.fireRounds(*shooter, 1, false, false);
    ASSERT_EQ(b.projectiles.size(), 2u);
    EXPECT_FALSE(b.projectiles[1]->hasTargetCell);
}
