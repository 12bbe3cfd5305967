// The squad's construction, its list of teams, rebalancing and formations.
#include <gtest/gtest.h>

#include "squad_test_support.h"

using namespace squadtest;

namespace {

// Checks how a squad is built from a table row, how teams join, leave and are evened out, and how
// it moves between formations. Links run both ways: the squad lists its teams, and each team
// points to its parent squad and its home squad, so the tests look at both ends after a change.
// The state a squad starts in is settled while it is constructed, so the test world has to be
// prepared before that. Formations are mere pointer values, and the world records the joins and
// leaves.
class SquadObjectTest : public SquadFixture {};

TEST_F(SquadObjectTest, ASquadBuildsItsTeamsInOrderAndOnlyTheFirstTakesTheName) {
    UnitSpec spec = specOfSide(1);
    spec.name = "Able";
    Squad q(kThreeTeamRow, 4, spec, 1.0f);
    ASSERT_EQ(q.teams.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // Team numbers start at 1 while the list starts at 0. Rejoining relies on these numbers to
        // find a team's old place.
        EXPECT_EQ(q.teams[i]->number, i + 1);
        EXPECT_EQ(q.teams[i]->parentSquad, &q);
        EXPECT_EQ(q.teams[i]->homeSquad, &q);
    }
    EXPECT_EQ(q.teams[0]->teamType, 2);
    EXPECT_EQ(q.teams[1]->teamType, 1);
    EXPECT_EQ(q.teams[2]->teamType, 3);
    EXPECT_EQ(q.teams[0]->name, "Able");
    EXPECT_EQ(q.teams[1]->name, "");
    EXPECT_EQ(q.memberCount(false), 4u + 3u + 1u);
    EXPECT_TRUE(q.active);
    EXPECT_EQ(q.state, kSquadIdle);
    // At full strength, 1.0, the soldiers present equal the nominal 4 + 3 + 1 = 8.
    EXPECT_EQ(q.nominalStrength(), 8u);
}

TEST_F(SquadObjectTest, SquadsBuiltToActAsTeamsOrHoldingACrewWeaponBreakUpFirst) {
    {
        Squad q(kSplitAtStartRow, 1, specOfSide(0), 1.0f);
        EXPECT_EQ(q.state, kSquadBreakUp);
    }
    // The second team's third slot holds a crew-served weapon; the row does
    // not ask to break up.
    WeaponToken gun;
    // Slots count from 0, so index 2 is the third. The weapon must be in the world before the
    // squad is built, because the constructor picks the state from it.
    world.weaponBySlot[2] = weaponOf(gun);
    Squad q(kTwoTeamRow, 1, specOfSide(0), 1.0f);
    EXPECT_EQ(q.state, kSquadBreakUp);
}

TEST_F(SquadObjectTest, ASquadOfNoSoldiersEndsInactive) {
    // A strength of 0 leaves the teams without soldiers, and the constructor itself must then mark
    // the squad inactive.
    Squad q(kTwoTeamRow, 1, specOfSide(0), 0.0f);
    EXPECT_FALSE(q.active);
}

TEST_F(SquadObjectTest, ReleasingOneOfTwoTeamsLetsTheOtherGoAndEmptiesTheSquad) {
    Squad& q = squadOf({3, 3});
    Team* first = q.teams[0];
    Team* second = q.teams[1];
    Formation* f = reinterpret_cast<Formation*>(uintptr_t(64));
    q.formation = f;
    q.pushWaypoint(Waypoint());
    q.command.kind = kCommandFace;
    // When the second team leaves, one team would remain, so the squad lets that go as well and
    // then drops its waypoints, command and formation. The team that asked keeps its reason 2; the
    // one let go gets reason 1.
    second->leaveSquad(2, false);
    EXPECT_TRUE(q.teams.empty());
    EXPECT_FALSE(q.active);
    EXPECT_TRUE(q.waypoints.empty());
    EXPECT_EQ(q.command.kind, uint32_t(kCommandNone));
    EXPECT_EQ(q.formation, nullptr);
    EXPECT_EQ(first->parentSquad, nullptr);
    EXPECT_EQ(first->detachReason, 1);
    EXPECT_EQ(second->detachReason, 2);
}

TEST_F(SquadObjectTest, ForgettingATeamTakesItOutOfTheBoundingQueueOnly) {
    Squad& q = squadOf({2, 2});
    q.leapfrogQueue = {q.teams[1], q.teams[0]};
    q.forgetTeam(q.teams[1]);
    // Both the queue and the list held the team; it must vanish from the queue while the list
    // still has its two teams.
    EXPECT_EQ(q.leapfrogQueue, (std::vector<Team*>{q.teams[0]}));
    EXPECT_EQ(q.teams.size(), 2u);
}

TEST_F(SquadObjectTest, AddingAListedTeamPostsNothingButWakesTheSquad) {
    Squad& q = squadOf({2, 2});
    // Recording starts after the squad is built, so nothing posted during construction is counted.
    env.recording = true;
    q.active = 0;
    q.addTeam(q.teams[0]);
    // Message 7 goes with a team that is new to the list and message 1 with waking the squad. A
    // listed team therefore gives no 7 and one 1, and the third team brings the first 7.
    EXPECT_EQ(env.postedCount(7), 0u);
    EXPECT_TRUE(q.active);
    EXPECT_EQ(env.postedCount(1), 1u);
    Team* third = teamWith(1, 3);
    q.addTeam(third);
    EXPECT_EQ(env.postedCount(7), 1u);
}

TEST_F(SquadObjectTest, RebalancingEvensOutTheTeams) {
    struct Case {
        std::vector<uint32_t> before, after;
    };
    const Case cases[] = {
        {{5, 1}, {6, 0}},        // seven or fewer: all into the first team
        {{6, 2}, {3, 5}},        // a difference of 4 ends as 2 the other way
        {{2, 6}, {5, 3}},
        {{4, 5}, {4, 5}},        // a difference of 1 stays
        {{3, 3, 2}, {4, 4, 0}},  // the third team's soldiers go to the smaller of the first two
        {{7, 7, 2}, {7, 7, 2}},
    };
    for (const Case& c : cases) {
        Squad& q = squadOf(c.before);
        // The list is copied beforehand because a team emptied by the rebalancing may drop out of
        // the squad, and its count of 0 is still to be compared.
        const std::vector<Team*> list = q.teams;
        q.rebalanceTeams();
        std::vector<uint32_t> counts;
        for (Team* t : list) counts.push_back(t->memberCount(false));
        // For 6 and 2, three soldiers move where two would have levelled the teams, giving 3 and
        // 5. For 3, 3 and 2, the third team's soldiers go one to each of the others.
        EXPECT_EQ(counts, c.after) << c.before[0] << "+" << c.before[1];
    }
}

TEST_F(SquadObjectTest, DroppingFromAnEmptyBoundingQueueIsHarmless) {
    Squad& q = squadOf({2, 2});
    q.dropLastSecondTeam();
    EXPECT_TRUE(q.leapfrogQueue.empty());
    q.leapfrogQueue = {q.teams[0], q.teams[1]};
    q.dropLastSecondTeam();
    // The entry at the back goes and the one at the front stays.
    EXPECT_EQ(q.leapfrogQueue, (std::vector<Team*>{q.teams[0]}));
}

TEST_F(SquadObjectTest, JoiningTheSameSquadOrOneOfTheOtherSideChangesNothing) {
    Squad& q = squadOf({2, 2});
    Team* t = q.teams[0];
    // The waypoint is a marker: it must still be there after the team joins the squad it already
    // belongs to.
    t->pushWaypoint(Waypoint());
    t->joinSquad(&q, false);
    EXPECT_EQ(t->waypoints.size(), 1u);
    // The last argument puts this team on side 1, while the squad's teams are on side 0.
    Team* enemy = teamWith(2, 1, 1);
    enemy->joinSquad(&q, false);
    EXPECT_EQ(enemy->parentSquad, nullptr);
    EXPECT_EQ(q.teams.size(), 2u);
}

TEST_F(SquadObjectTest, ASquadLeavesItsFormationBeforeJoiningAnother) {
    Squad& q = squadOf({2, 2});
    Formation* a = reinterpret_cast<Formation*>(uintptr_t(64));
    Formation* b = reinterpret_cast<Formation*>(uintptr_t(128));
    q.joinFormation(a, false, nullptr, false);
    q.joinFormation(b, false, nullptr, false);
    EXPECT_EQ(q.formation, b);
    // The first formation is remembered and not replaced by the second. The single leave recorded
    // is for the old one, made on the way to the new.
    EXPECT_EQ(q.firstFormation, a);
    ASSERT_EQ(world.formationLeaves.size(), 1u);
    EXPECT_EQ(world.formationLeaves[0].first, a);
    EXPECT_EQ(world.formationJoins.back().first, b);
    // Of the other side: refused.
    world.formationSides[reinterpret_cast<Formation*>(uintptr_t(256))] = 1;
    q.joinFormation(reinterpret_cast<Formation*>(uintptr_t(256)), false, nullptr, false);
    EXPECT_EQ(q.formation, b);
}

TEST_F(SquadObjectTest, ASplitOffTeamJoiningItsHomeSquadAgainIsListedInOrder) {
    Squad& q = squadOf({2, 2, 2});
    Team* middle = q.teams[1];
    // With three teams, one leaving still leaves two, so the squad lives on, unlike the squad of
    // two above.
    middle->leaveSquad(3, false);
    EXPECT_EQ(q.teams.size(), 2u);
    middle->joinSquad(&q, false);
    // A team simply appended would be found at index 2 instead.
    EXPECT_EQ(q.teams[1], middle) << "kept sorted by team number";
}

}  // namespace
