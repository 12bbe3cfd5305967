// Soldiers joining and leaving in member order, disbanding, squads and
// formations, and the membership questions.
#include <gtest/gtest.h>

#include "team_test_support.h"

using namespace teamtest;

namespace {

// Checks how soldiers enter and leave a team, and how the team itself moves between squads and
// formations. Joins go through the world, which keeps both sides of the link, while the lists of
// formation joins and leaves record the order in which the team changed hands. Later tests ask the
// questions that depend on that membership, such as roles, link level and contact class.
class TeamMembershipTest : public ::testing::Test {
protected:
    TeamTestScope scope;
    FakeTeamWorld& world = scope.world;
    TeamTestEnv& env = scope.env;
    SoldierFacts& facts(Soldier* s) { return env.soldiers[s]; }
    // Makes distinct pointers that serve as identities to compare. No Formation object lies behind
    // them, so nothing may read through them.
    Formation* formation(uintptr_t n) { return reinterpret_cast<Formation*>(n * 16); }
};

TEST_F(TeamMembershipTest, MemberOrderLeadersFirstThenOwnSoldiersThenSlot) {
    Team t(2, 1, specOfSide(0), 0.0f);
    Team elsewhere(3, 2, specOfSide(0), 0.0f);
    Soldier* rifle2 = world.makeSoldier(2);
    Soldier* rifle1 = world.makeSoldier(1);
    // The soldier of slot 2 joins before the one of slot 1, so the expected order must come from
    // sorting and not from arrival.
    world.joinTeam(rifle2, &t, false);
    world.joinTeam(rifle1, &t, false);
    EXPECT_EQ(t.soldiers, (std::vector<Soldier*>{rifle1, rifle2}));
    Soldier* leader = world.makeSoldier(5);
    // The class is set before joining, because the place in the list is chosen at that moment.
    facts(leader).roleClass = 2;
    world.joinTeam(leader, &t, false);
    EXPECT_EQ(t.soldiers, (std::vector<Soldier*>{leader, rifle1, rifle2}));
    // A newcomer from another team goes after the team's own riflemen, whatever his slot.
    Soldier* newcomer = world.makeSoldier(0);
    // His slot is 0, the lowest of all, yet he goes last because his first team is another one.
    // The same fact makes him an attached soldier below.
    facts(newcomer).firstTeam = &elsewhere;
    world.joinTeam(newcomer, &t, false);
    EXPECT_EQ(t.soldiers, (std::vector<Soldier*>{leader, rifle1, rifle2, newcomer}));
    std::vector<Soldier*> attached;
    t.collectAttachedSoldiers(attached);
    EXPECT_EQ(attached, (std::vector<Soldier*>{newcomer}));
}

TEST_F(TeamMembershipTest, OwnSideMembersAreKnownContactsUnlessAllIsVisible) {
    struct Case {
        uint32_t teamSide, mode;
        bool allVisible, known;
    };
    // In mode 0 side 1 is the computer's and does not record its own men, while in mode 2 the same
    // side does. When everyone is visible the record is not kept even for side 0.
    const Case cases[] = {{0, 0, false, true}, {1, 0, false, false}, {1, 2, false, true}, {0, 0, true, false}};
    for (const Case& c : cases) {
        world.everyoneVisible = c.allVisible;
        env.mode = c.mode;
        Team t(3, 1, specOfSide(c.teamSide), 0.0f);
        Soldier* s = world.makeSoldier(0, 1, c.teamSide);
        world.joinTeam(s, &t, false);
        EXPECT_EQ(t.contacts.count(world.soldierCombatant(s)) == 1, c.known) << c.teamSide << c.mode;
        EXPECT_EQ(t.sightings.count(world.soldierCombatant(s)) == 1, c.known);
    }
}

TEST_F(TeamMembershipTest, RemovingTheLastSoldierDisbandsTheTeam) {
    Squad squad;
    Formation* squadFormation = formation(1);
    squad.formation = squadFormation;
    Team t(3, 1, specOfSide(0), 1.0f);
    t.parentSquad = &squad;
    TeamTestScope::setNow(50000);
    env.recording = true;
    // He is the team's only soldier, so his removal also ends its activity, its squad membership
    // and its formation entry.
    t.removeSoldier(t.soldiers[0]);
    EXPECT_FALSE(t.active);
    EXPECT_EQ(t.parentSquad, nullptr);
    // The timer starts at the clock value of 50000 set above, which ties its start to the moment
    // of disbanding.
    EXPECT_EQ(t.timers[7].startMs, 50000u);
    // Entered into the squad's formation behind the squad, then taken out of it.
    ASSERT_EQ(world.formationJoins.size(), 1u);
    EXPECT_EQ(world.formationJoins[0].first, squadFormation);
    ASSERT_EQ(world.formationLeaves.size(), 1u);
    EXPECT_EQ(t.formation, nullptr);
    EXPECT_EQ(env.postedCount(9), 1u);
    EXPECT_EQ(env.postedCount(10), 1u);
    // A stranger's removal changes nothing but is still posted.
    Soldier* stranger = world.makeSoldier();
    t.removeSoldier(stranger);
    // The count for type 10 rises from 1 to 2, so the record is written without first checking
    // that the soldier was a member.
    EXPECT_EQ(env.postedCount(10), 2u);
    EXPECT_FALSE(t.disbandIfEmpty());  // already inactive
}

// A formation change from inside a squad takes three steps: into the squad's formation, out of it,
// then into the new one. Skipping the second would leave the team listed twice.
TEST_F(TeamMembershipTest, JoiningAnotherFormationFromASquadListsTheTeamOnce) {
    Squad squad;
    squad.formation = formation(1);
    Team t(3, 1, specOfSide(0), 1.0f);
    t.parentSquad = &squad;
    t.joinFormation(formation(2), false, nullptr, false);
    EXPECT_EQ(t.formation, formation(2));
    EXPECT_EQ(t.parentSquad, nullptr);
    // In the squad's formation on leaving the squad, out of it again before the new one.
    std::vector<std::pair<const Formation*, const Unit*>> joins{{formation(1), &t}, {formation(2), &t}};
    EXPECT_EQ(world.formationJoins, joins);
    std::vector<std::pair<const Formation*, const Unit*>> leaves{{formation(1), &t}};
    EXPECT_EQ(world.formationLeaves, leaves);
    // The first formation is the one entered on leaving the squad, and the later change to the
    // second does not overwrite it.
    EXPECT_EQ(t.firstFormation, formation(1));
    // The other side's formation, or the one it is in, changes nothing.
    world.formationSides[formation(3)] = 1;
    t.joinFormation(formation(3), false, nullptr, false);
    t.joinFormation(formation(2), false, nullptr, false);
    EXPECT_EQ(t.formation, formation(2));
    // Both refused calls must leave the list of joins at 2, so they do not even leave and enter
    // again.
    EXPECT_EQ(world.formationJoins.size(), 2u);
}

TEST_F(TeamMembershipTest, LeavingTheSquadCarriesItsCommandAndReason) {
    Squad squad;
    squad.command = UnitCommand::face(0.5f);
    squad.holdFireFlag = 1;
    Team t(3, 1, specOfSide(0), 1.0f);
    t.parentSquad = &squad;
    t.leaveSquad(4, true);
    EXPECT_EQ(t.detachReason, 4);
    // The team had no such command itself. It takes the squad's along with the hold-fire flag, so
    // it carries on as ordered after the split.
    EXPECT_EQ(t.command.kind, uint32_t(kCommandFace));
    EXPECT_EQ(t.holdFireFlag, 1);
    EXPECT_TRUE(world.formationJoins.empty());  // silent
    t.leaveSquad(7, false);                     // no squad: nothing
    // The reason is still 4 and not 7, so a call without a squad leaves the earlier reason in
    // place.
    EXPECT_EQ(t.detachReason, 4);
}

TEST_F(TeamMembershipTest, PurgeDropsForeignMembersAndAdoptsUnlinkedOnes) {
    Team t(2, 1, specOfSide(0), 1.0f);
    Team other(3, 2, specOfSide(0), 0.0f);
    Soldier* foreign = t.soldiers[1];
    Soldier* unlinked = t.soldiers[2];
    // Only the soldier's own link is changed. He stays in the first team's list, which is the
    // mismatch that the purge resolves.
    facts(foreign).team = &other;
    facts(unlinked).team = nullptr;
    t.purgeForeignSoldiers();
    EXPECT_FALSE(t.hasSoldier(foreign));
    EXPECT_TRUE(t.hasSoldier(unlinked));
    // Four men less the one who belongs elsewhere. The man without a team is kept, and his link is
    // set to this team.
    EXPECT_EQ(t.soldiers.size(), 3u);
    EXPECT_EQ(facts(unlinked).team, &t);
}

TEST_F(TeamMembershipTest, CheckSoldierRole) {
    Squad home;
    Team bearers(5, 1, specOfSide(0), 1.0f);
    Soldier* observer = bearers.soldiers[0];
    Soldier* bearer = bearers.soldiers[1];
    facts(observer).observerRole = true;
    EXPECT_TRUE(bearers.checkSoldierRole(observer));
    bearers.command.kind = kCommandTargetUnit;
    // A command aimed at a unit takes the role away from the bearer, and a facing command gives it
    // back.
    EXPECT_FALSE(bearers.checkSoldierRole(bearer));
    bearers.command = UnitCommand::face(1.0f);  // kind 2
    EXPECT_TRUE(bearers.checkSoldierRole(bearer));
    // Under the computer's control (the other side in a local game) it does not.
    Team theirs(5, 2, specOfSide(1), 1.0f);
    theirs.command = UnitCommand::face(1.0f);
    EXPECT_FALSE(theirs.checkSoldierRole(theirs.soldiers[1]));
    // A long-range observer in a team without a squad keeps the others' role.
    Team crew(2, 1, specOfSide(0), 1.0f);
    facts(crew.soldiers[3]).longRangeObserver = true;
    EXPECT_TRUE(crew.checkSoldierRole(crew.soldiers[0]));
    // Only the long-range observer himself loses the role; the first member of the same crew still
    // has it.
    EXPECT_FALSE(crew.checkSoldierRole(crew.soldiers[3]));
    // With a home squad: never, observers included.
    bearers.homeSquad = &home;
    EXPECT_FALSE(bearers.checkSoldierRole(observer));
    EXPECT_FALSE(bearers.checkSoldierRole(bearer));
}

TEST_F(TeamMembershipTest, BestLinkLevel) {
    // This table of functions is global and outlives the fixture, so the test sets it back to null
    // at its end.
    soldierTypeFacts.roleLinkLevel = [](uint32_t role, bool) -> uint32_t { return role == 2 ? 3 : 1; };
    Team t(2, 1, specOfSide(0), 1.0f);
    facts(t.soldiers[2]).linkLevel[0] = 2;
    facts(t.soldiers[2]).radioClass[1] = 4;
    uint64_t who = 0;
    int32_t radio = 0;
    // The third man's own level of 2 beats the 1 that his role gives, so he is the one reported,
    // together with his radio class of 4.
    EXPECT_EQ(t.bestLinkLevel(false, &who, &radio, true), 2u);
    EXPECT_EQ(who, env.soldierFacts(t.soldiers[2]).id);
    EXPECT_EQ(radio, 4);
    // The headquarters' first member counts with the headquarters role.
    Formation* f = formation(4);
    t.formation = f;
    world.headquarters = &t;
    // As headquarters the first member counts with role 2, whose level 3 beats the third man's 2.
    EXPECT_EQ(t.bestLinkLevel(false, nullptr, nullptr, false), 3u);
    world.forceLink = 1;
    world.headquarters = nullptr;
    // The forced link yields 0 although the third man still has his level of 2, so it overrides
    // the members.
    EXPECT_EQ(t.bestLinkLevel(false, nullptr, nullptr, false), 0u);
    world.forceLink = 0;
    t.supportAsset = std::make_unique<FakeSupport>();
    // The forced link is off again, so this 0 comes from the support asset alone.
    EXPECT_EQ(t.bestLinkLevel(false, nullptr, nullptr, false), 0u);
    soldierTypeFacts.roleLinkLevel = nullptr;
}

TEST_F(TeamMembershipTest, HeadquartersAboveEchelonFiveIsContactClass19) {
    Team t(2, 1, specOfSide(0), 1.0f);
    EXPECT_EQ(t.contactClass(), 0u);
    t.formation = formation(5);
    world.headquarters = &t;
    world.echelon = 5;
    EXPECT_EQ(t.contactClass(), 0u);
    // At echelon 5 the team already counts as headquarters, so the class of 0 is due to the
    // echelon and not to a missing link.
    EXPECT_TRUE(t.isFormationHeadquarters(false));
    world.echelon = 6;
    EXPECT_EQ(t.contactClass(), 19u);
    // The kind code follows the contact class here, so both give 19 from echelon 6.
    EXPECT_EQ(t.kindCode(), 19u);
}

}  // namespace
