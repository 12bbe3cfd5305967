// What a team answers about its members and what it hands on to its squad.
#include <gtest/gtest.h>

#include <cmath>

#include "team_test_support.h"

using namespace teamtest;

namespace {

// Checks the answers a team works out from its members: averages, fatigue, speaker, leader, facing
// and centre, and those it takes from its squad. Facts are set per soldier in the environment and
// the team is asked directly, with members out of action usually left out of the result and a
// fallback when nobody remains. Many tests change facts step by step on one team, so the order of
// their checks matters.
class TeamMembersTest : public ::testing::Test {
protected:
    TeamTestScope scope;
    FakeTeamWorld& world = scope.world;
    TeamTestEnv& env = scope.env;
    SoldierFacts& facts(Soldier* s) { return env.soldiers[s]; }
};

TEST_F(TeamMembersTest, MemberAveragesTruncateAndFallBack) {
    struct Case {
        const char* name;
        std::vector<uint32_t> levels;
        std::vector<bool> inAction;
        float average;
        uint32_t count;
    };
    const Case cases[] = {
        {"1, 2, 2 average to 1", {1, 2, 2}, {true, true, true}, 1.0f, 3},
        {"out of action left out", {5, 1, 3}, {false, true, true}, 2.0f, 2},
        {"all out: the first one's", {4, 1, 1}, {false, false, false}, 4.0f, 0},
        {"empty team: 2", {}, {}, 2.0f, 0},
    };
    for (const Case& c : cases) {
        Team t(3, 1, specOfSide(0), 0.0f);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            Soldier* s = world.makeSoldier(uint32_t(i));
            // All three qualities get the same value, so one expected average serves three
            // functions.
            facts(s).level = facts(s).motivation = facts(s).fitness = c.levels[i];
            facts(s).inAction = c.inAction[i];
            world.joinTeam(s, &t, false);
        }
        // Starts at 99 so that a count of 0 must have been written by the call.
        uint32_t count = 99;
        EXPECT_EQ(t.averageLevel(&count), c.average) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(t.averageMotivation(nullptr), c.average) << c.name;
        EXPECT_EQ(t.averageFitness(nullptr), c.average) << c.name;
    }
}

TEST_F(TeamMembersTest, FatigueLevelSteps) {
    struct Case {
        int32_t fatigue;
        uint32_t level;
    };
    // Each limit is itself the start of the next level: 200000, 1800000, 3000000, 5000000 and
    // 6000000. Values below zero give 0 and there is nothing above 5.
    const Case cases[] = {{-5, 0},       {199999, 0},  {200000, 1},  {1799999, 1}, {1800000, 2},
                          {3000000, 3},  {4999999, 3}, {5000000, 4}, {6000000, 5}, {90000000, 5}};
    Team t(3, 1, specOfSide(0), 1.0f);
    Soldier* tired = world.makeSoldier(1);
    facts(tired).inAction = false;
    facts(tired).fatigue = 99999999;  // out of action: not counted
    world.joinTeam(tired, &t, false);
    for (const Case& c : cases) {
        facts(t.soldiers[0]).fatigue = c.fatigue;
        EXPECT_EQ(t.fatigueLevel(), c.level) << c.fatigue;
    }
    // The last case left the fit man at 90000000. The other's 99999999 would win if men out of
    // action were counted.
    EXPECT_EQ(t.maxFatigue(), 90000000);
}

// The steps build on each other. A pace once lowered stays on the waypoint, so run turns to quick
// and then to walk, and the two cases that expect no change depend on the pace reached before
// them.
TEST_F(TeamMembersTest, ARunningTeamSlowsForItsMostTiredManAndWalksWhenSpent) {
    // Order kinds of plain moves at speed classes 6 (run), 5 and 4 (walk).
    constexpr uint32_t kRun = 1, kQuick = 3, kWalk = 5;
    Team t(3, 1, specOfSide(0), 1.0f);
    for (uint32_t i = 0; i < 4; ++i) world.joinTeam(world.makeSoldier(i), &t, false);
    t.pushWaypoint(Waypoint::toCell(kRun, 50));
    // Half a second of the unit's paced checks: the speed check comes due once.
    const auto halfASecond = [&t] {
        // Ten steps of 50 ms make 500 ms. The global clock moves along with each step, since the
        // checks compare due times with it.
        for (int step = 0; step < 10; ++step) {
            unittest::UnitTestScope::now += 50;
            // The qualified name calls the Unit version directly, without virtual dispatch, so
            // nothing an override would add takes part.
            t.Unit::update(50);
        }
    };
    struct Step {
        const char* what;
        int32_t hardestFatigue;  // the most tired man's; the others are fresh
        uint32_t kindAfter;
    };
    const Step steps[] = {
        {"fresh men run", 0, kRun},
        {"a little tired (level 2) still run", 1800000, kRun},
        {"one man at level 3 slows the whole team", 3000000, kQuick},
        {"level 4 keeps the quick pace", 5000000, kQuick},
        {"spent (level 5): the team walks", 6000000, kWalk},
        {"a walk is not slowed further", 90000000, kWalk},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        // One tired man among five is enough, because the hardest fatigue decides and not an
        // average.
        facts(t.soldiers[2]).fatigue = st.hardestFatigue;
        halfASecond();
        EXPECT_EQ(t.waypoints.front().kind, st.kindAfter);
    }
    facts(t.soldiers[2]).inAction = false;
    // The last step left a walk, so the run is put back. The man's fatigue is still 90000000, and
    // only his being out of action explains that the pace holds.
    t.waypoints.front().kind = kRun;
    halfASecond();
    EXPECT_EQ(t.waypoints.front().kind, kRun) << "a man out of action is not waited for";
}

TEST_F(TeamMembersTest, SpeakerIsTheHighestRankAboveTheClassReached) {
    Team t(3, 1, specOfSide(0), 0.0f);
    // The second number is the rank: 5, 3 and 9. The highest belongs to c, whose class of 0 never
    // passes the threshold.
    Soldier* a = world.makeSoldier(1, 5);
    Soldier* b = world.makeSoldier(2, 3);
    Soldier* c = world.makeSoldier(3, 9);
    for (Soldier* s : {a, b, c}) world.joinTeam(s, &t, false);
    facts(a).roleClass = 1;
    facts(b).roleClass = 3;  // higher class, lower rank: does not take over
    facts(c).roleClass = 0;
    // Members are a (class 1), b (class 3), c (class 0): a and b lead the order.
    EXPECT_EQ(t.speakerSoldier(0, 0), a);
    // In command mode the threshold starts at 2: only b's class passes.
    EXPECT_EQ(t.speakerSoldier(1, 0), b);
    // State 90 makes b unfit to speak although he is still in action, and no other class passes
    // the threshold of 2.
    facts(b).state = 90;
    EXPECT_EQ(t.speakerSoldier(1, 0), nullptr);
    // The fallback is the leader while he is fit.
    EXPECT_EQ(t.speakerSoldier(1, 1), a);
    facts(a).inAction = false;
    EXPECT_EQ(t.speakerSoldier(1, 1), c);  // the first fit member leads now
    facts(c).state = 93;
    // With c in state 93 nobody is fit. The fallback then gives null, although the team's own
    // leader query would still name somebody.
    EXPECT_EQ(t.speakerSoldier(1, 1), nullptr);
}

// The choice goes down in three steps: the first fit member, then the first in action whatever his
// state, then simply the first.
TEST_F(TeamMembersTest, LeaderIsNeverNullWhileTheTeamHasMembers) {
    Team t(3, 1, specOfSide(0), 0.0f);
    EXPECT_EQ(t.leaderSoldier(), nullptr);
    Soldier* a = world.makeSoldier(0);
    Soldier* b = world.makeSoldier(1);
    Soldier* c = world.makeSoldier(2);
    for (Soldier* s : {a, b, c}) world.joinTeam(s, &t, false);
    EXPECT_EQ(t.leaderSoldier(), a);
    facts(a).state = 93;
    EXPECT_EQ(t.leaderSoldier(), b);
    facts(b).inAction = false;
    EXPECT_EQ(t.leaderSoldier(), c);
    facts(c).state = 90;
    // Here a is in state 93, b is out of action and c is in state 90. Nobody is fit, so the first
    // one still in action is taken.
    EXPECT_EQ(t.leaderSoldier(), a);  // first in action
    facts(a).inAction = facts(c).inAction = false;
    EXPECT_EQ(t.leaderSoldier(), a);  // first of all
    // Starts with an entry in the list to show that collecting replaces the contents and does not
    // append to them.
    std::vector<Soldier*> out{b};
    t.collectMembers(out, false);
    EXPECT_TRUE(out.empty());
    t.collectMembers(out, true);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(t.memberCount(false), 0u);
}

TEST_F(TeamMembersTest, SubunitsAndStrength) {
    Team t(4, 1, specOfSide(0), 1.0f);
    EXPECT_EQ(t.nominalStrength(), 3u);  // slot 4 after the gap does not count
    EXPECT_EQ(t.soldiers.size(), 3u);
    EXPECT_EQ(t.subunitCount(), 1u);
    EXPECT_EQ(t.subunit(0), &t);
    EXPECT_EQ(t.subunit(1), nullptr);
    EXPECT_EQ(t.soldierAt(-1), nullptr);
    // Three soldiers have the indexes 0 to 2, so 3 is the first beyond the end. Both ends give
    // null.
    EXPECT_EQ(t.soldierAt(3), nullptr);
    EXPECT_EQ(t.indexOf(t.soldiers[2]), 2u);
    // A soldier who is not found gives the largest 32-bit value, which must be compared before it
    // is used as an index.
    EXPECT_EQ(t.indexOf(nullptr), 4294967295u);
    facts(t.soldiers[1]).woundLevel = 2;
    EXPECT_EQ(t.unwoundedCount(), 2u);
}

TEST_F(TeamMembersTest, FacingByWeaponOrMeanDirection) {
    struct Case {
        const char* name;
        bool weapon, deployed;
        Vec3 first, second;
        float expected;
    };
    // The directions are brought to length 1 before they are added: (0, 1) and (-1, 0) give (-1,
    // 1), which is 135 degrees. Added as they are, (-1, 2) would give about 117. A sum of zero has
    // no direction and gives 0, and a negative angle is brought into the range from 0 to a full
    // turn.
    const Case cases[] = {
        {"deployed weapon decides", true, true, Vec3(1, 0, 0), Vec3(1, 0, 0), 2.5f},
        {"packed weapon: the mean", true, false, Vec3(0, 2, 0), Vec3(-1, 0, 0), 3.0f * 3.14159265f / 4.0f},
        {"opposite ways: 0", false, false, Vec3(0, 1, 0), Vec3(0, -1, 0), 0.0f},
        {"below the axis wraps", false, false, Vec3(0, -1, 0), Vec3(0, -3, 0), 3.0f * 3.14159265f / 2.0f},
    };
    for (const Case& c : cases) {
        Team t(2, 1, specOfSide(0), 0.0f);
        Soldier* a = world.makeSoldier(0);
        Soldier* b = world.makeSoldier(1);
        for (Soldier* s : {a, b}) world.joinTeam(s, &t, false);
        facts(a).facingDirection = c.first;
        facts(b).facingDirection = c.second;
        // The weapon is with the second member, so the search must go past the first. Its heading
        // of 2.5 is set in every case, and the flags alone decide whether it is used.
        facts(b).hasCrewServedWeapon = c.weapon;
        facts(b).crewWeaponDeployed = c.deployed;
        facts(b).crewWeaponHeading = 2.5f;
        EXPECT_NEAR(t.facing(), c.expected, 1e-5f) << c.name;
    }
}

TEST_F(TeamMembersTest, AnAssistantDoesNotCountAndAWeaponNeedingOneEndsTheSearch) {
    Team t(2, 1, specOfSide(0), 0.0f);
    Soldier* gunner = world.makeSoldier(0);
    Soldier* loader = world.makeSoldier(1);
    for (Soldier* s : {gunner, loader}) world.joinTeam(s, &t, false);
    facts(gunner).facingDirection = Vec3(0, 1, 0);
    facts(loader).facingDirection = Vec3(1, 0, 0);
    facts(loader).servedSoldier = gunner;
    // The loader serves the gunner and is left out, so the answer is the gunner's 90 degrees. With
    // both counted it would be 45.
    EXPECT_NEAR(t.facing(), 3.14159265f / 2.0f, 1e-5f);
    facts(gunner).firstWeaponNeedsAssistant = true;
    facts(gunner).heading = 0.7f;
    // A standing gunner whose weapon needs an assistant decides with his own heading. Once he
    // moves, the answer goes back to the mean direction.
    EXPECT_NEAR(t.facing(), 0.7f, 1e-6f);
    facts(gunner).moving = true;
    EXPECT_NEAR(t.facing(), 3.14159265f / 2.0f, 1e-5f);
}

TEST_F(TeamMembersTest, CentroidOfMembersInAction) {
    Team t(2, 1, specOfSide(0), 1.0f);
    for (size_t i = 0; i < 4; ++i) facts(t.soldiers[i]).position = Vec3(float(i) * 2, 10, 0);
    facts(t.soldiers[3]).inAction = false;
    Vec3 c;
    t.centroid(c);
    // The men stand at x 0, 2, 4 and 6. Without the fourth the mean is 6 / 3 = 2; with him it
    // would be 3.
    EXPECT_EQ(c.x, 2.0f);
    for (Soldier* s : t.soldiers) facts(s).inAction = false;
    t.centroid(c);
    EXPECT_EQ(c.x, 0.0f);  // the leader's (the first member's) position
}

TEST_F(TeamMembersTest, StatesAnswerCanActOrdersAndIdleness) {
    Team t(3, 1, specOfSide(0), 1.0f);
    Squad squad;
    // Runs one past each end of the states that can say yes, so that 0 and 17 are shown to answer
    // no to all three questions.
    for (int32_t s = 0; s <= 17; ++s) {
        t.state = s;
        const bool acts = (s >= 1 && s <= 10) || s == 13 || s == 15 || s == 16;
        const bool orders = (s >= 2 && s <= 7) || s == 11 || s == 13 || s == 15 || s == 16;
        const bool idle = (s >= 1 && s <= 6) || s == 8 || s == 9 || s == 15 || s == 16;
        t.parentSquad = nullptr;
        EXPECT_EQ(t.canAct(true), acts) << s;
        EXPECT_EQ(t.hasOrders(), orders) << s;
        EXPECT_EQ(t.isIdle(), idle) << s;
        t.parentSquad = &squad;
        // With the argument true, being in a squad forbids acting whatever the state. With false
        // the squad is ignored and the state alone decides.
        EXPECT_FALSE(t.canAct(true)) << s;
        EXPECT_EQ(t.canAct(false), acts) << s;
    }
}

// The squad's values differ from the team's in every field compared, so an answer shows which of
// the two it came from.
TEST_F(TeamMembersTest, SquadAnswersForItsTeamWhereverTheUnitIsAsked) {
    Team t(3, 1, specOfSide(0), 1.0f);
    Squad squad;
    squad.ownConditionLevel = 4;
    squad.ownStartDelay = 700;
    squad.ownDeployWeapon = 0;
    squad.ownVehicleFlag = 1;
    squad.holdFireFlag = 1;
    squad.situation.a = 3;
    squad.command = UnitCommand::face(1.5f);
    t.ownConditionLevel = 1;
    t.situation.a = 1;
    // Asked through the unit base, as the battle and the soldiers ask.
    Unit& unit = t;
    struct Answers {
        uint32_t condition;
        int32_t startDelay;
        uint8_t deployWeapon, vehicleFlag;
        bool holdsFire;
        uint32_t situationA;
    };
    const Answers own{1, 0, 1, 0, false, 1}, squads{4, 700, 0, 1, true, 3};
    // The cast gives both list entries the same pointer type, which the braced list needs.
    for (Squad* parent : {static_cast<Squad*>(nullptr), &squad}) {
        t.parentSquad = parent;
        const Answers& want = parent ? squads : own;
        SCOPED_TRACE(parent ? "in the squad" : "on its own");
        EXPECT_EQ(unit.conditionLevel(), want.condition);
        EXPECT_EQ(unit.startDelay(), want.startDelay);
        EXPECT_EQ(unit.deployWeapon(), want.deployWeapon);
        EXPECT_EQ(unit.vehicleFlag(), want.vehicleFlag);
        EXPECT_EQ(unit.holdsFire(0), want.holdsFire);
        UnitSituation situation;
        unit.situationRecord(situation);
        EXPECT_EQ(situation.a, want.situationA);
    }
    float angle = 0.0f;
    // The loop ended with the team in the squad, so this angle comes from the squad's command.
    // Asking also stores it as the team's ordered facing.
    ASSERT_TRUE(unit.commandAngle(angle, false, false));
    EXPECT_EQ(angle, 1.5f);
    EXPECT_EQ(t.orderedFacing, 1.5f);
    // A team in a squad is not intact on its own (the squad acts for it).
    t.state = 1;
    EXPECT_FALSE(static_cast<ForceMember&>(t).isIntact(true));
}

TEST_F(TeamMembersTest, RadioFlagsWithAVehicleToHelp) {
    Team t(2, 1, specOfSide(0), 1.0f);
    facts(t.soldiers[1]).gearFlags[1] = 1;
    facts(t.soldiers[2]).gearFlags[3] = 1;
    uint8_t flags[4];
    t.statusFlags(flags);
    // A flag is set if any member has it: the second man gives index 1, the third index 3.
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), (std::vector<uint8_t>{0, 1, 0, 1}));
    facts(t.soldiers[0]).gearFlags[0] = 1;
    t.statusFlags(flags);
    // Flag 0 on one man suppresses flag 1, although the second man still has his gear. Flag 3 is
    // not affected.
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), (std::vector<uint8_t>{1, 0, 0, 1}));
}

}  // namespace
