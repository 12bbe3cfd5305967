// Breaking up, splitting a team off, regrouping and pooling ammunition.
#include <gtest/gtest.h>

#include <cmath>

#include "squad_test_support.h"

using namespace squadtest;

namespace {

// A squad of chosen team sizes is split, broken up, regrouped or made to pool its rounds, and the
// tests then read the teams, their detachReason and the orders sent through the environment. A
// team that leaves loses its parentSquad and carries a reason that tells how it went. Teams that
// are checked after leaving are remembered beforehand, because the squad drops them from its list.
class SquadSplitTest : public SquadFixture {};

TEST_F(SquadSplitTest, SplitOffTeamsTakeTheirShareOfTheSoldiers) {
    struct Case {
        uint32_t kind;
        std::vector<uint32_t> sizes;
        uint32_t leaving;  // index of the team that splits off
        uint32_t expected;
    };
    const Case cases[] = {
        {3, {6, 6}, 0, 6},     // half of twelve
        {4, {6, 6}, 1, 5},     // 2 + max(0, 12 - 2 - 14 + 7)
        {5, {4, 3}, 1, 2},
        {3, {3, 3, 3}, 0, 3},  // (9 + 2) / 3
    };
    for (const Case& c : cases) {
        Squad& q = squadOf(c.sizes);
        Team* a = q.teams[c.leaving];
        // The returned pointer is the team that left, and its detachReason repeats the kind of the
        // order.
        EXPECT_EQ(q.reorganise(c.kind, false), a) << "kind " << c.kind;
        EXPECT_EQ(a->memberCount(false), c.expected) << "kind " << c.kind;
        EXPECT_EQ(a->parentSquad, nullptr);
        EXPECT_EQ(a->detachReason, int32_t(c.kind));
    }
}

TEST_F(SquadSplitTest, SplittingATwoTeamSquadLeavesNoSquad) {
    Squad& q = squadOf({4, 4});
    Team* a = q.teams[0];
    Team* b = q.teams[1];
    q.reorganise(3, false);
    EXPECT_TRUE(q.teams.empty());
    EXPECT_FALSE(q.active);
    EXPECT_EQ(a->detachReason, 3);
    // One team alone does not stay a squad, so the remaining team is released as well, with reason
    // 1 instead of the order's kind.
    EXPECT_EQ(b->detachReason, 1);
}

TEST_F(SquadSplitTest, FourSoldiersDoNotSplitButTheOrderStillTravels) {
    Squad& q = squadOf({2, 2});
    env.forwarding = true;
    EXPECT_EQ(q.reorganise(4, false), nullptr);
    EXPECT_EQ(q.teams.size(), 2u);
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, 41);
    // The order goes out even though the split was refused; the last of its three bytes is the
    // kind that was asked for.
    EXPECT_EQ(env.sent[0].payload.size(), 3u);
    EXPECT_EQ(env.sent[0].payload[2], 4);
    // Kind 6 does nothing at all.
    EXPECT_EQ(q.reorganise(6, false), nullptr);
    EXPECT_EQ(env.sent.size(), 1u);
}

TEST_F(SquadSplitTest, AThirdTeamSmallerThanTheSecondTakesTheUnwanted) {
    Squad& q = squadOf({2, 5, 1});
    Team* c = q.teams[2];
    // Kind 4: team 2 leaves with two; its others go to the third team while it is smaller.
    q.reorganise(4, false);
    // The third team began with one man, so a count of two proves that at least one was handed
    // over. How the others are shared out is left open.
    EXPECT_GE(c->memberCount(true), 2u);
}

TEST_F(SquadSplitTest, BreakingUpLetsEveryTeamGoWithTheFirstReleased) {
    Squad& q = squadOf({2, 2, 2});
    const std::vector<Team*> teams = q.teams;
    env.forwarding = true;
    q.splitIntoTeams(false, false);
    EXPECT_TRUE(q.teams.empty());
    EXPECT_FALSE(q.active);
    EXPECT_EQ(teams[0]->detachReason, 1);
    EXPECT_EQ(teams[1]->detachReason, 2);
    EXPECT_EQ(teams[2]->detachReason, 2);
    // One order covers the whole break-up; the teams send none of their own.
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, 40);
}

TEST_F(SquadSplitTest, PoolingFavoursLoadedWeaponsAndLeavesTheRestToTheStrongest) {
    Squad& q = squadOf({2, 1});
    Soldier* loadedMan = q.teams[0]->soldiers[0];
    Soldier* lightMan = q.teams[0]->soldiers[1];
    Soldier* other = q.teams[1]->soldiers[0];
    world.loaded[loadedMan][7] = 30;
    world.loaded[lightMan][7] = 1;
    world.tallies[loadedMan][7] = 50;
    world.tallies[lightMan][7] = 50;
    world.tallies[other][9] = 20;  // nobody fires type 9
    // The spare room makes him the one who receives rounds that no weapon uses.
    facts(other).spareCapacityKg = 9.0f;
    q.poolAmmunition();
    // Shares of 100 by the weights 30^0.4 and 1, truncated; the round left
    // over goes to the first in order.
    const float w30 = std::pow(30.0f, 0.4f);
    // 30^0.4 is about 3.90, so one unit of weight is worth 100 / 4.90 = 20.4 rounds: the light man
    // gets 20, the other 79 and the leftover round, 80. The small addition keeps a share just
    // below a whole number from losing a round.
    const int32_t lightShare = int32_t(1.0f * (100.0f / (w30 + 1.0f)) + 0.001f);
    EXPECT_EQ(world.tallies[lightMan][7], lightShare);
    EXPECT_EQ(world.tallies[loadedMan][7], 100 - lightShare);
    EXPECT_GT(world.tallies[loadedMan][7], world.tallies[lightMan][7]);
    EXPECT_EQ(world.tallies[other][7], 0);
    EXPECT_EQ(world.tallies[other][9], 20);
}

TEST_F(SquadSplitTest, ReturningSoldiersGoBackToTheTeamsTheyStartedIn) {
    Squad& q = squadOf({3, 3});
    Team* first = q.teams[0];
    Team* second = q.teams[1];
    Soldier* wanderer = first->soldiers[2];
    // Joining takes him off his old team's list, so his present team no longer tells where he
    // started.
    world.joinTeam(wanderer, second, false);
    ASSERT_EQ(second->memberCount(true), 4u);
    q.regroupSoldiers();
    EXPECT_EQ(facts(wanderer).team, first);
    EXPECT_EQ(first->memberCount(true), 3u);
}

}  // namespace
