// The team's crew-served weapon: the crew, set-up and pack-up advice, parts
// spread over the members, the operator of a served object, hand-overs.
#include <gtest/gtest.h>

#include "team_test_support.h"

using namespace teamtest;

namespace {

// Checks who mans, sets up, packs and takes over a team's crew-served weapon. A WeaponToken local
// to the test stands behind the weapon, and the world gives it to the soldier of a chosen slot
// while the team is built. It must therefore be registered before the Team is constructed, whereas
// its facts can be changed afterwards because the team reads them anew on each call.
class TeamCrewTest : public ::testing::Test {
protected:
    TeamTestScope scope;
    FakeTeamWorld& world = scope.world;
    TeamTestEnv& env = scope.env;
    SoldierFacts& facts(Soldier* s) { return env.soldiers[s]; }
};

TEST_F(TeamCrewTest, TheCrewIsNeverLargerThanTheTeam) {
    WeaponToken mg;
    mg.facts.crewSize = 3;
    mg.facts.deployed = true;
    // One kind per crew position: 2 is the place of the weapon's holder, 3 that of the leader, and
    // 1 is filled by score.
    mg.positionKinds = {2, 1, 1};
    world.weaponBySlot[1] = weaponOf(mg);
    Team t(2, 1, specOfSide(0), 1.0f);
    Soldier* holder = t.soldiers[1];
    // The high cost of losing his items keeps the holder when the team is cut down. Without it he
    // might be dropped, and the weapon with him.
    world.itemCosts[holder] = 99999.0f;  // the holder must stay
    t.reduceToStrength(2);
    ASSERT_EQ(t.soldiers.size(), 2u);
    // He was at index 1 and is now first, so the man in front of him is among those who left.
    ASSERT_EQ(t.soldiers[0], holder);
    std::vector<Soldier*> crew;
    EXPECT_EQ(t.assignCrew(crew, true), weaponOf(mg));
    // The weapon asks for three men and two are left, so the crew is the whole team. The role each
    // man gets is his index in the crew.
    EXPECT_EQ(crew, t.soldiers);
    EXPECT_EQ(world.crewRoles[holder], 0u);
    EXPECT_EQ(world.crewRoles[t.soldiers[1]], 1u);
}

TEST_F(TeamCrewTest, HolderAsLeaderLeavesTheLeadersPositionToTheBestScore) {
    WeaponToken mortar;
    mortar.facts.crewSize = 3;
    mortar.positionKinds = {3, 2, 1};
    world.weaponBySlot[0] = weaponOf(mortar);
    Team t(2, 1, specOfSide(0), 1.0f);
    // Only the first member has a class above 0, which makes him the speaker as well as the holder
    // of the mortar.
    for (size_t i = 0; i < 4; ++i) facts(t.soldiers[i]).roleClass = i == 0 ? 1 : 0;
    world.crewScores = {{t.soldiers[1], 12}, {t.soldiers[2], 20}, {t.soldiers[3], 0}};
    std::vector<Soldier*> crew;
    ASSERT_EQ(t.assignCrew(crew, false), weaponOf(mortar));
    // Position 0 (leader) takes the speaker, who is the holder; position 1 (holder)
    // then stays empty and is filled from the scores: 20 first, then 12.
    EXPECT_EQ(crew, (std::vector<Soldier*>{t.soldiers[0], t.soldiers[2], t.soldiers[1]}));
    // Role 99 means no place in the crew: three places went to the holder and the scores 20 and
    // 12, so the man with score 0 is left over.
    EXPECT_EQ(world.crewRoles[t.soldiers[3]], 99u);
    // Not set up and only a deployed weapon asked for: the holder keeps role 0.
    crew.clear();
    // The second call also undoes the first: the man who had role 1 goes back to 99, so roles from
    // an earlier assignment do not linger.
    EXPECT_EQ(t.assignCrew(crew, true), nullptr);
    EXPECT_EQ(world.crewRoles[t.soldiers[0]], 0u);
    EXPECT_EQ(world.crewRoles[t.soldiers[2]], 99u);
}

TEST_F(TeamCrewTest, PackAdviceByClassAndDistance) {
    WeaponToken mg;
    mg.facts.liftable = true;
    mg.facts.needsParts = true;
    world.weaponBySlot[0] = weaponOf(mg);
    Team t(3, 1, specOfSide(0), 1.0f);
    facts(t.soldiers[0]).position = Vec3(0, 0, 0);
    struct Case {
        uint32_t packClass;
        float distance;
        uint32_t advice;
    };
    // Each limit is tried from both sides: class 2 changes from 1 to 2 at 12 m, class 1 at 35 m.
    // Class 3 gives 2 even at 1 m, and class 4 gives 0.
    const Case cases[] = {{2, 10.0f, 1}, {2, 12.0f, 2}, {1, 34.0f, 1}, {1, 35.0f, 2}, {3, 1.0f, 2}, {4, 1.0f, 0}};
    for (const Case& c : cases) {
        mg.facts.packClass = c.packClass;
        t.waypoints.clear();
        t.pushWaypoint(Waypoint::toCell(3, 7, 1.0f));
        // The distance is measured from the soldier at the origin to cell 7, the target of the
        // waypoint just pushed.
        env.cellPositions[7] = Vec3(c.distance, 0, 0);
        EXPECT_EQ(t.packAdvice(), c.advice) << c.packClass << " " << c.distance;
    }
    t.waypoints.clear();
    // The loop left the class at 4, which gave 0 with a move ahead, so the 2 here comes from the
    // missing waypoint.
    EXPECT_EQ(t.packAdvice(), 2u);  // no move: pack whatever the class
    mg.facts.needsParts = false;
    mg.facts.deployed = true;
    EXPECT_EQ(t.packAdvice(), 1u);
    // Once the world part is stowed there is nothing left to pack, and the advice falls from 1 to
    // 0.
    mg.facts.worldPartStowed = true;
    EXPECT_EQ(t.packAdvice(), 0u);
}

TEST_F(TeamCrewTest, DeployReadiness) {
    WeaponToken gun;
    world.weaponBySlot[0] = weaponOf(gun);
    Team t(3, 1, specOfSide(0), 1.0f);
    struct Case {
        const char* name;
        bool liftable, hasParts, deployed, stowed, inAction;
        uint32_t readiness;
    };
    // A liftable weapon gives 1 when packed with its parts at hand, and 2 when parts are missing.
    // A heavy one gives 2 once stowed. Being set up, or having its world part out of action, gives
    // 0.
    const Case cases[] = {
        {"liftable, packed", true, true, false, false, true, 1},
        {"liftable, set up", true, true, true, false, true, 0},
        {"heavy, stowed", false, true, false, true, true, 2},
        {"heavy, not stowed", false, true, false, false, true, 0},
        {"parts missing but carried", true, false, false, false, true, 2},
        {"world part out of action", true, true, false, false, false, 0},
    };
    for (const Case& c : cases) {
        gun.facts.liftable = c.liftable;
        gun.facts.hasRequiredParts = c.hasParts;
        gun.facts.deployed = c.deployed;
        gun.facts.worldPartStowed = c.stowed;
        gun.facts.worldPartInAction = c.inAction;
        EXPECT_EQ(t.deployReadiness(), c.readiness) << c.name;
    }
    // A heavy gun of a team in a squad is set up by the squad's flag, not the team's.
    gun.facts = CrewWeaponFacts{};
    gun.facts.liftable = false;
    gun.facts.worldPartStowed = true;
    Squad squad;
    t.parentSquad = &squad;
    // The two flags are set against each other, first 1 and 0, then 0 and 1, so the result shows
    // which of them was read.
    t.ownDeployWeapon = 1;
    squad.ownDeployWeapon = 0;
    EXPECT_EQ(t.deployReadiness(), 0u);
    squad.ownDeployWeapon = 1;
    t.ownDeployWeapon = 0;
    EXPECT_EQ(t.deployReadiness(), 2u);
    // The squad is declared after the team and so is destroyed first. Clearing the pointer keeps
    // the team from pointing at a dead squad during its own destruction.
    t.parentSquad = nullptr;
}

// Parts are dealt from the end of the list to members in action: the fourth man is out, the third
// takes part 4, the second part 3, and the first keeps the remaining 1 and 2.
TEST_F(TeamCrewTest, PackingSpreadsThePartsFromTheLastMember) {
    WeaponToken mg;
    mg.facts.deployed = true;
    mg.parts = {1, 2, 3, 4};
    world.weaponBySlot[0] = weaponOf(mg);
    Team t(2, 1, specOfSide(0), 1.0f);
    facts(t.soldiers[3]).inAction = false;
    t.state = 8;
    t.packUpWeapon(true);
    EXPECT_FALSE(mg.facts.deployed);
    EXPECT_EQ(world.carried[t.soldiers[2]], (std::multiset<uint32_t>{4}));
    EXPECT_EQ(world.carried[t.soldiers[1]], (std::multiset<uint32_t>{3}));
    EXPECT_EQ(world.carried[t.soldiers[0]], (std::multiset<uint32_t>{1, 2}));
    EXPECT_EQ(world.carried.count(t.soldiers[3]), 0u);
    for (Soldier* s : t.soldiers) EXPECT_EQ(world.crewRoles[s], 99u);
    // The team was put in state 8 before packing, and finishing the packing brings it back to 1.
    EXPECT_EQ(t.state, 1);
}

TEST_F(TeamCrewTest, OperatorIsReplacedFromFourMetres) {
    Team t(2, 1, specOfSide(0), 1.0f);
    // Only the address matters, as the identity of the served object. Its value is not read.
    static int object = 0;
    const void* gun = &object;
    Soldier* op = t.soldiers[0];
    facts(op).servedObject = gun;
    world.weaponCosts = {{t.soldiers[1], 30.0f}, {t.soldiers[2], 10.0f}, {t.soldiers[3], 20.0f}};
    struct Case {
        float distance;
        bool replaced;
    };
    for (const Case c : {Case{3.9f, false}, Case{4.0f, true}}) {
        // Set again for each case, because a replacement changes who serves the object.
        facts(op).servedObject = gun;
        facts(op).position = Vec3(c.distance, 0, 0);
        world.served.clear();
        t.timers[8].dueMs = unittest::UnitTestScope::now;
        t.timers[8].periodMs = 6000;
        t.rotateOperator(gun);
        // The timer moves on by its period of 6000 whether or not the operator was replaced, so a
        // refusal also waits for the next turn.
        EXPECT_EQ(t.timers[8].dueMs, unittest::UnitTestScope::now + 6000);
        if (!c.replaced) {
            EXPECT_TRUE(world.served.empty());
            continue;
        }
        ASSERT_EQ(world.served.size(), 2u);
        // The order matters: the old operator lets go first, then the cheapest member, with cost
        // 10 against 20 and 30, takes over. The object never has two operators.
        EXPECT_EQ(world.served[0], std::make_pair(op, static_cast<const void*>(nullptr)));
        EXPECT_EQ(world.served[1], std::make_pair(t.soldiers[2], gun));
    }
    // Not due: nothing happens.
    world.served.clear();
    t.rotateOperator(gun);
    EXPECT_TRUE(world.served.empty());
}

TEST_F(TeamCrewTest, CheapestPickupAndHandOver) {
    Team t(2, 1, specOfSide(0), 1.0f);
    int32_t cost = -1;
    world.weaponCosts = {{t.soldiers[0], 99999.0f}, {t.soldiers[1], 99999.0f},
                         {t.soldiers[2], 99999.0f}, {t.soldiers[3], 99999.0f}};
    EXPECT_EQ(t.cheapestPickup(nullptr, nullptr, nullptr, &cost), nullptr);
    // A cost of 99999 counts as unable. With no candidate the output is left as it was, so the
    // caller's -1 survives.
    EXPECT_EQ(cost, -1);
    world.weaponCosts[t.soldiers[2]] = 12.0f;
    world.weaponCosts[t.soldiers[3]] = 12.0f;
    // Both men cost 12, and a tie goes to the one who comes first in the team.
    EXPECT_EQ(t.cheapestPickup(nullptr, nullptr, nullptr, &cost), t.soldiers[2]);
    EXPECT_EQ(cost, 12);
    // The third argument leaves that man out of the search, and the last pointer may be null when
    // the cost is not wanted.
    EXPECT_EQ(t.cheapestPickup(nullptr, nullptr, t.soldiers[2], nullptr), t.soldiers[3]);
    // A leaver without crew-served weapon in the team and without items hands nothing.
    t.crewAssignmentPending = 0;
    t.handOverWeapons(t.soldiers[0]);
    EXPECT_TRUE(world.transfers.empty());
    EXPECT_EQ(t.crewAssignmentPending, 0);
    world.carried[t.soldiers[0]] = {9};
    t.handOverWeapons(t.soldiers[0]);
    ASSERT_EQ(world.transfers.size(), 1u);
    // With one item to pass on, the receiver is the cheapest member, the same man the pickup
    // search chose. The hand-over also marks the crew for reassignment.
    EXPECT_EQ(world.transfers[0], std::make_pair(t.soldiers[0], t.soldiers[2]));
    EXPECT_EQ(t.crewAssignmentPending, 1);
}

}  // namespace
