// A member's fall: his team mates take the shock, the team's stress grows,
// and the squad (or, for a team on its own, the formation) hears of it.
#include <gtest/gtest.h>

#include <map>

#include "team_test_support.h"
#include "units/squad/squad.h"

using namespace teamtest;

namespace {

// Tests what a member's fall sets off, using a world that records shock points per man and the
// formations told instead of acting on them. onMemberFell() gives shock to the other members still
// in action, raises the team's stress, and passes the news up: to the squad if there is one,
// otherwise to the team's formation. The fixture installs this world for each test and owns the
// teams.
class CasualtyWorld : public FakeTeamWorld {
public:
    using FakeTeamWorld::FakeTeamWorld;
    void addShock(Soldier* s, int32_t points) override { shock[s] += points; }
    void formationCasualty(Formation* f, Unit* u) override { told.push_back({f, u}); }
    std::map<const Soldier*, int32_t> shock;
    std::vector<std::pair<Formation*, Unit*>> told;
};

class TeamCasualtyTest : public ::testing::Test {
protected:
    TeamCasualtyTest() { installTeamWorld(&world); }
    ~TeamCasualtyTest() override { installTeamWorld(nullptr); }
    Team* teamOf(uint32_t members) {
        teams.push_back(std::make_unique<Team>(0, uint32_t(teams.size() + 1), specOfSide(0), 0.0f));
        Team* t = teams.back().get();
        for (uint32_t i = 0; i < members; ++i) world.joinTeam(world.makeSoldier(i), t, false);
        return t;
    }

    // Must come before the world, which is built from scope.env.
    TeamTestScope scope;
    CasualtyWorld world{scope.env};
    std::vector<std::unique_ptr<Team>> teams;
};

TEST_F(TeamCasualtyTest, EveryOtherMemberInTheFightTakesTheShockOfAFall) {
    Team* t = teamOf(4);
    Soldier* fallen = t->soldiers[0];
    scope.env.soldiers[t->soldiers[3]].inAction = false;  // already down
    t->onMemberFell(fallen);
    // count() is used because operator[] would insert a zero entry and hide whether shock was ever
    // given.
    EXPECT_EQ(world.shock.count(fallen), 0u) << "not the fallen man himself";
    EXPECT_EQ(world.shock[t->soldiers[1]], 140);
    EXPECT_EQ(world.shock[t->soldiers[2]], 140);
    EXPECT_EQ(world.shock.count(t->soldiers[3]), 0u) << "nor a man already out of the fight";
}

TEST_F(TeamCasualtyTest, TheStressGrowsByADrawnShareOfTwoHundredAndTwentyFour) {
    // 140 x 1.6 scaled by a factor between 1/1.6 and 1.6.
    for (int i = 0; i < 20; ++i) {
        Team* t = teamOf(2);
        t->stressAccumulator = 10;
        t->onMemberFell(t->soldiers[0]);
        // The factor is drawn anew each time, hence the twenty rounds. 224 / 1.6 = 140 and 224 x
        // 1.6 = 358.4; the lower bound of 139 leaves one point for rounding.
        EXPECT_GE(t->stressAccumulator, 10 + 139);
        EXPECT_LE(t->stressAccumulator, 10 + 358);
    }
}

TEST_F(TeamCasualtyTest, ATeamOnItsOwnTellsItsFormation) {
    Team* t = teamOf(2);
    Formation* f = reinterpret_cast<Formation*>(&world);  // only compared
    t->formation = f;
    t->onMemberFell(t->soldiers[0]);
    ASSERT_EQ(world.told.size(), 1u);
    EXPECT_EQ(world.told[0].first, f);
    EXPECT_EQ(world.told[0].second, t);
    t->formation = nullptr;
}

TEST_F(TeamCasualtyTest, ATeamInASquadTellsTheSquadWhoseOtherTeamsTireAndNotTheFormation) {
    Squad squad;
    Team* hit = teamOf(2);
    Team* other = teamOf(3);
    hit->joinSquad(&squad, false);
    other->joinSquad(&squad, false);
    ASSERT_EQ(hit->parentSquad, &squad);
    // The team gets a formation of its own to show that the squad takes precedence: nothing may
    // reach it.
    hit->formation = reinterpret_cast<Formation*>(&world);
    const int32_t before = other->stressAccumulator;
    world.shock.clear();
    hit->onMemberFell(hit->soldiers[0]);
    EXPECT_TRUE(world.told.empty()) << "the squad has no formation; the team's own is not asked";
    EXPECT_GT(other->stressAccumulator, before) << "the squad's other team takes fatigue";
    // Men of the squad's other team take 40 points each, against 140 for those in the fallen man's
    // own team.
    for (Soldier* s : other->soldiers) EXPECT_EQ(world.shock[s], 40);
    EXPECT_EQ(world.shock[hit->soldiers[1]], 140);
    hit->formation = nullptr;
    // The squad goes before the teams: they forget it.
    squad.teams.clear();
    // The squad is local and is destroyed when the test returns, while the fixture's teams live
    // on, so both links to it are cleared.
    for (Team* t : {hit, other}) t->parentSquad = t->homeSquad = nullptr;
}

}  // namespace
