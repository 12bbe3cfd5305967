// A team's pressure: its level over time, the window its members' levels
// give, the expiry of old events and the movement that keeps it up.
#include <gtest/gtest.h>

#include "team_test_support.h"

using namespace teamtest;

namespace {

class TeamPressureTest : public ::testing::Test {
protected:
    TeamTestScope scope;
    FakeTeamWorld& world = scope.world;
    TeamTestEnv& env = scope.env;
    Team* teamOfLevels(std::vector<uint32_t> levels) {
        teams.push_back(std::make_unique<Team>(0, 1, specOfSide(0), 0.0f));
        Team* t = teams.back().get();
        for (uint32_t level : levels) {
            Soldier* s = world.makeSoldier();
            env.soldiers[s].level = level;
            world.joinTeam(s, t, false);
        }
        return t;
    }
    std::vector<std::unique_ptr<Team>> teams;
};

TEST_F(TeamPressureTest, HalfAPointOfPressureReadsOneForThreeMinutes) {
    Team* t = teamOfLevels({2});
    env.phase = 2;
    TeamTestScope::setNow(10000);
    t->addPressure(false, 0.5f);
    TeamTestScope::setNow(20000);
    EXPECT_FLOAT_EQ(t->pressureLevel(), 1.0f);
    TeamTestScope::setNow(10000 + 179999);
    EXPECT_FLOAT_EQ(t->pressureLevel(), 1.0f);
    TeamTestScope::setNow(10000 + 180000);
    EXPECT_FLOAT_EQ(t->pressureLevel(), 0.5f);
}

TEST_F(TeamPressureTest, OutsideTheTurnAnEventCountsFromTimeNought) {
    Team* t = teamOfLevels({2});
    env.phase = 1;
    TeamTestScope::setNow(50000);
    t->addPressure(false, 3.0f);
    EXPECT_EQ(t->pressureEvents.events.back().time, 0u);
    EXPECT_FLOAT_EQ(t->pressureLevel(), 3.0f);
}

TEST_F(TeamPressureTest, PerMemberPressureIsShared) {
    Team* t = teamOfLevels({2, 2, 2, 2});
    t->addPressure(true, 2.0f);
    EXPECT_FLOAT_EQ(t->pressureEvents.events.back().weight, 0.5f);
    Team* empty = teamOfLevels({});
    empty->addPressure(true, 2.0f);
    EXPECT_TRUE(empty->pressureEvents.events.empty());
}

TEST_F(TeamPressureTest, TheWindowComesFromTheMembersLevels) {
    EXPECT_EQ(teamOfLevels({})->pressureWindowMs(), 30000u);
    // (80000 + 12000) x the speaker's factor / 2: 1.0 at leadership 0, 0.6 at +2, 1.2 at -2.
    Team* t = teamOfLevels({0, 5});
    EXPECT_EQ(t->pressureWindowMs(), 46000u);
    for (Soldier* s : t->soldiers) env.soldiers[s].leadership = 2;
    EXPECT_EQ(t->pressureWindowMs(), 27600u);
    for (Soldier* s : t->soldiers) env.soldiers[s].leadership = -2;
    EXPECT_EQ(t->pressureWindowMs(), 55200u);
}

TEST_F(TeamPressureTest, ExpiryDropsOldEventsAndAQueueFromTheFuture) {
    PressureQueue q;
    q.windowMs = 15000;
    q.push(1.0f, 1000);
    q.push(2.0f, 10000);
    q.expire(16000);
    ASSERT_EQ(q.events.size(), 1u);
    EXPECT_EQ(q.events.front().time, 10000u);
    // The clock went back before the first event: all of them go.
    q.expire(5000);
    EXPECT_TRUE(q.events.empty());
    q.noteMovement(7000);
    EXPECT_EQ(q.lastEventTime, 7000u);
    EXPECT_FLOAT_EQ(q.events.back().weight, 0.0001f);
}

}  // namespace

namespace {

TEST_F(TeamPressureTest, PressureFromFireFallsAgainWhenTheFireStops) {
    Team* t = teamOfLevels({2, 2});
    env.phase = 2;
    TeamTestScope::setNow(10000);
    for (int shot = 0; shot < 6; ++shot) t->addPressure(true, 20.0f);
    EXPECT_FLOAT_EQ(t->pressureLevel(), 60.0f);
    // The window of two level-2 soldiers (30 s each, leadership 0) passes;
    // the team's jobs drop the events, and the last one's hold ends 180 s on.
    for (uint32_t now = 10000; now <= 10000 + 200000; now += 500) {
        TeamTestScope::setNow(now);
        t->runPeriodicJobs();
    }
    EXPECT_EQ(t->pressureEvents.events.size(), 0u);
    EXPECT_FLOAT_EQ(t->pressureLevel(), 0.0f);
}

}  // namespace
