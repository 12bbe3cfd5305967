// A team's pressure: its level over time, the window its members' levels
// give, the expiry of old events and the movement that keeps it up.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "team_test_support.h"

using namespace teamtest;

namespace {

// Builds small teams with chosen member levels, moves a test clock and checks the pressure that
// results, on whole teams and on a bare queue. Events enter through addPressure, addFirePressure
// or addCasualtyPressure, which put a weight on the team's queue, and pressureLevel turns queue
// and clock into one figure. Clock and phase must be set before an event is added, because they
// decide its time stamp. The fixture owns the teams, while the soldiers' facts sit in the shared
// test environment.
class TeamPressureTest : public ::testing::Test {
protected:
    TeamTestScope scope;
    FakeTeamWorld& world = scope.world;
    TeamTestEnv& env = scope.env;
    // The constructor gives this kind of team no soldiers of its own, so the list alone sets the
    // head count and an empty list yields an empty team.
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
    // Declared after scope, so the teams are destroyed before the world and environment they use.
    // Holding them by pointer keeps earlier teams in place when the vector grows.
    std::vector<std::unique_ptr<Team>> teams;
};

TEST_F(TeamPressureTest, HalfAPointOfPressureReadsOneForThreeMinutes) {
    Team* t = teamOfLevels({2});
    // Phase 2 stamps the event with the clock, here 10000; phase 1 would stamp it 0.
    env.phase = 2;
    TeamTestScope::setNow(10000);
    t->addPressure(false, 0.5f);
    TeamTestScope::setNow(20000);
    EXPECT_FLOAT_EQ(t->pressureLevel(), 1.0f);
    TeamTestScope::setNow(10000 + 179999);
    EXPECT_FLOAT_EQ(t->pressureLevel(), 1.0f);
    // The hold ends at an age of exactly 180000 ms: one millisecond earlier the 0.5 still reads as
    // 1.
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

// With true the amount is divided by the head count, 2.0 / 4 = 0.5. A team with nobody in it
// queues nothing, so no division by zero arises.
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
    // Both members get the same leadership, so it does not matter which of them is the speaker:
    // 46000 x 0.6 = 27600, and below 46000 x 1.2 = 55200.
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
    // An event as old as the window goes too: 16000 - 1000 = 15000 drops the first, while 16000 -
    // 10000 = 6000 keeps the second.
    q.expire(16000);
    ASSERT_EQ(q.events.size(), 1u);
    EXPECT_EQ(q.events.front().time, 10000u);
    // The clock went back before the first event: all of them go.
    q.expire(5000);
    EXPECT_TRUE(q.events.empty());
    // Movement queues a tiny weight, which renews the last event's time and hardly changes the
    // level.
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
    // Each shot is shared by two men, 20 / 2 = 10, so six of them give 60.
    for (int shot = 0; shot < 6; ++shot) t->addPressure(true, 20.0f);
    EXPECT_FLOAT_EQ(t->pressureLevel(), 60.0f);
    // The window of two level-2 soldiers (30 s each, leadership 0) passes;
    // the team's jobs drop the events, and the last one's hold ends 180 s on.
    for (uint32_t now = 10000; now <= 10000 + 200000; now += 500) {
        TeamTestScope::setNow(now);
        // Expiry happens in these jobs, so the clock advances in steps with a call at each. The
        // loop ends at 210000, past the end of the hold at 190000.
        t->runPeriodicJobs();
    }
    EXPECT_EQ(t->pressureEvents.events.size(), 0u);
    EXPECT_FLOAT_EQ(t->pressureLevel(), 0.0f);
}

}  // namespace

namespace {

// A round whose weight and sight line the test sets per man.
class ScriptedFire : public PassingFire {
public:
    bool hostile = true;
    std::map<const Soldier*, float> weights;
    std::set<const Soldier*> seen;
    bool isNotFromSide(uint32_t) const override { return hostile; }
    float nearMissWeight(const Soldier& s) const override {
        auto it = weights.find(&s);
        // A soldier without an entry counts as not near.
        return it == weights.end() ? 0.0f : it->second;
    }
    bool seesSoldier(const Soldier& s) const override { return seen.count(&s) != 0; }
};

struct FirePressureCase {
    const char* what;
    bool hostile;
    std::vector<float> weights;  // per member
    std::vector<bool> seen;      // per member
    std::vector<bool> inAction;  // per member
    float scale;
    float expectedShare;  // the queued event's weight; < 0: none queued
};

// The sum takes the men in sight, but the divisor is the men in action, seen or not: 2.0 / 2 where
// one of two is hidden. A man out of action still adds his weight, so three weights of 2.0 divided
// by two give 3.0. A sum of zero queues no event, whatever the scale.
TEST_F(TeamPressureTest, FirePressureSumsTheMenInSightAndSharesIt) {
    const FirePressureCase cases[] = {
        {"weights of men in sight, scaled, shared by four", true, {2.0f, 0.9f, 0.0f, 1.5f}, {true, true, true, true},
         {true, true, true, true}, 2.0f, (2.0f + 0.9f + 1.5f) * 2.0f / 4.0f},
        {"own side's round", false, {2.0f, 2.0f}, {true, true}, {true, true}, 1.0f, -1.0f},
        {"a man out of sight does not count", true, {2.0f, 3.0f}, {true, false}, {true, true}, 1.0f, 2.0f / 2.0f},
        {"nobody in sight", true, {2.0f, 3.0f}, {false, false}, {true, true}, 1.0f, -1.0f},
        {"nobody near", true, {0.0f, 0.0f}, {true, true}, {true, true}, 3.0f, -1.0f},
        {"shared by the men in action only", true, {2.0f, 2.0f, 2.0f}, {true, true, true}, {true, true, false}, 1.0f,
         6.0f / 2.0f},
    };
    for (const FirePressureCase& c : cases) {
        std::vector<uint32_t> levels(c.weights.size(), 2u);
        // A fresh team per case starts with an empty queue, so no event of an earlier case is
        // counted again.
        Team* t = teamOfLevels(levels);
        ScriptedFire fire;
        fire.hostile = c.hostile;
        for (size_t i = 0; i < c.weights.size(); ++i) {
            const Soldier* s = t->soldiers[i];
            fire.weights[s] = c.weights[i];
            if (c.seen[i]) fire.seen.insert(s);
            env.soldiers[t->soldiers[i]].inAction = c.inAction[i];
        }
        t->addFirePressure(fire, c.scale);
        if (c.expectedShare < 0.0f) {
            EXPECT_TRUE(t->pressureEvents.events.empty()) << c.what;
        } else {
            ASSERT_EQ(t->pressureEvents.events.size(), 1u) << c.what;
            EXPECT_FLOAT_EQ(t->pressureEvents.events.back().weight, c.expectedShare) << c.what;
        }
    }
}

// Zero and negative counts leave the queue alone; six casualties give 6 x 2 = 12, which three men
// share as 4.0.
TEST_F(TeamPressureTest, CasualtyPressureIsTwicePerCasualtySharedByTheMen) {
    Team* t = teamOfLevels({2, 2, 2});
    t->addCasualtyPressure(0);
    t->addCasualtyPressure(-4);
    EXPECT_TRUE(t->pressureEvents.events.empty());
    t->addCasualtyPressure(6);
    ASSERT_EQ(t->pressureEvents.events.size(), 1u);
    EXPECT_FLOAT_EQ(t->pressureEvents.events.back().weight, 12.0f / 3.0f);
}

}  // namespace
