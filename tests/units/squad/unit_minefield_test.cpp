// A squad or team clearing a minefield on its way: the work its men do in a
// step, the move on once the field is marked, and the state actions that
// drive the step.
#include <gtest/gtest.h>

#include "squad_test_support.h"
#include "units/team/team_states.h"

using namespace squadtest;

namespace {

// These tests run the mine-clearing step of a team or squad against a fake world that records the
// work it receives. A unit whose front waypoint is of kind 13 hands over one amount of work per
// step, drawn from its men in action, their level and the pressure on them. While the step returns
// false, state and waypoint stay as they are. When it returns true the waypoint has become kind 7,
// if there was one, and the unit has entered the state passed in. The first tests call the step
// directly, the last two reach it through update().
constexpr uint32_t kFieldCell = 5;

class UnitMinefieldTest : public SquadFixture {
protected:
    unittest::SoldierToken fieldToken;
    Minefield* field = reinterpret_cast<Minefield*>(&fieldToken);

    void SetUp() override {
        env.phase = 2;
        env.deltaMs = 1000;
        // Cell 5 is the one cell where these tests register a field, so a waypoint to cell 6 finds
        // none.
        env.minefieldCells[kFieldCell] = field;
        // Far more work than the direct steps add up to (about 10,900 over the whole case table),
        // so no case finishes the field by accident.
        env.clearingWorkNeeded = 1000000;
    }
    static Waypoint mineWaypoint(uint32_t cell = kFieldCell) { return Waypoint::toCell(13, cell); }
    Team* teamOnField(uint32_t men, uint32_t level) {
        Team* t = teamWith(men, 1);
        // Each man gets the same level, so the divisor in the expected work belongs to that level
        // alone.
        for (Soldier* s : t->soldiers) facts(s).level = level;
        t->setState(kTeamStateMineTask);
        t->pushWaypoint(mineWaypoint());
        return t;
    }
    static void press(Team* t, float level) {
        // Old events are dropped first, so the pressure comes from this single event.
        t->pressureEvents.events.clear();
        t->pressureEvents.events.push_back({level, 0});
    }
};

TEST_F(UnitMinefieldTest, TheWorkOfAStepFollowsTheMenTheirLevelAndThePressure) {
    struct Case {
        uint32_t men, level;
        float pressure;
        uint32_t outOfAction;
        int32_t work;
    };
    // Fractions are cut off, not rounded: 1000 x 2 / 0.85 is 2352.94 and counts as 2352.
    const Case cases[] = {
        {4, 2, 0.0f, 0, 4000},    // 1000 ms x 4 / 1.0
        {2, 0, 0.0f, 0, 1176},    // 1000 x 2 / 1.7
        {4, 5, 50.0f, 0, 3333},   // 1000 x 4 / 0.6 x 0.5
        {4, 3, 0.0f, 2, 2352},    // two men out of action: 1000 x 2 / 0.85
        {3, 2, 100.0f, 0, 0},     // pressed to the limit nothing gets done
    };
    for (const Case& c : cases) {
        Team* t = teamOnField(c.men, c.level);
        for (uint32_t i = 0; i < c.outOfAction; ++i) facts(t->soldiers[i]).inAction = false;
        press(t, c.pressure);
        env.clearingSteps.clear();
        EXPECT_FALSE(t->clearMinefieldStep(kTeamStateIdle)) << c.men << " men, level " << c.level;
        ASSERT_EQ(env.clearingSteps.size(), 1u);
        EXPECT_EQ(env.clearingSteps[0], c.work) << c.men << " men, level " << c.level << ", pressure " << c.pressure;
        EXPECT_EQ(t->state, kTeamStateMineTask) << "the work goes on";
        EXPECT_EQ(t->waypoints.front().kind, 13u);
    }
}

TEST_F(UnitMinefieldTest, OnceTheFieldIsMarkedTheUnitMovesOnThroughTheCell) {
    Team* t = teamOnField(4, 2);
    env.clearingWorkNeeded = 10000;
    // Starts at 1 because the call that returns true never enters the loop body: 4000 and 8000
    // return false, 12000 passes 10000 on the third call. The bound of 10 ends the test if the
    // work never finishes.
    uint32_t steps = 1;
    while (!t->clearMinefieldStep(kTeamStateIdle)) {
        ASSERT_LT(++steps, 10u);
    }
    EXPECT_EQ(steps, 3u) << "4000 ms of work a step against 10000";
    EXPECT_EQ(t->state, kTeamStateIdle);
    EXPECT_EQ(t->waypoints.front().kind, 7u);
}

TEST_F(UnitMinefieldTest, WithNoFieldOnTheCellOrNoWaypointTheWorkHasEnded) {
    Team* t = teamWith(3, 1);
    t->setState(kTeamStateMineTask);
    t->pushWaypoint(mineWaypoint(kFieldCell + 1));
    EXPECT_TRUE(t->clearMinefieldStep(kTeamStateIdle));
    EXPECT_TRUE(env.clearingSteps.empty());
    EXPECT_EQ(t->waypoints.front().kind, 7u);
    EXPECT_EQ(t->state, kTeamStateIdle);

    // A team with no waypoint at all must also end the task and change state, without relying on a
    // front waypoint.
    Team* u = teamWith(3, 2);
    u->setState(kTeamStateMineTask);
    EXPECT_TRUE(u->clearMinefieldStep(kTeamStateIdle));
    EXPECT_EQ(u->state, kTeamStateIdle);
}

TEST_F(UnitMinefieldTest, AUnitThatCannotActDoesNoWork) {
    Team* t = teamOnField(4, 2);
    t->active = 0;
    // False here means only that the task has not ended; it does not prove that work was done.
    EXPECT_FALSE(t->clearMinefieldStep(kTeamStateIdle));
    EXPECT_TRUE(env.clearingSteps.empty());
    EXPECT_EQ(t->state, kTeamStateMineTask);
    EXPECT_EQ(t->waypoints.front().kind, 13u);
}

// The team's mine task used to hand on to a queued order only after the
// work was done, and never cleared anything: the team stood on the field.
TEST_F(UnitMinefieldTest, ATeamInItsMineTaskClearsTheFieldThenGoesIdle) {
    Team* t = teamOnField(4, 2);
    env.clearingWorkNeeded = 8000;
    // The 50 passed to update() does not set the amount of work: the step uses env.deltaMs, 1000,
    // so four men give 4000 per update.
    t->update(50);
    EXPECT_EQ(env.clearingSteps.size(), 1u);
    EXPECT_EQ(t->state, kTeamStateMineTask);
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateIdle) << "two steps of 4000 ms mark the field";
    EXPECT_EQ(t->waypoints.front().kind, 7u);
}

TEST_F(UnitMinefieldTest, ASquadClearsTheFieldWithAllItsTeamsMen) {
    Squad& q = squadOf({3, 3});
    q.pushWaypoint(mineWaypoint());
    q.setState(kSquadClearingMines);
    // Two steps of 6000. The squad adds up the men of both teams in one entry rather than one per
    // team.
    env.clearingWorkNeeded = 12000;
    q.update(50);
    ASSERT_EQ(env.clearingSteps.size(), 1u);
    EXPECT_EQ(env.clearingSteps[0], 6000) << "six men of level 2 for a second";
    EXPECT_EQ(q.state, kSquadClearingMines);
    q.update(50);
    EXPECT_NE(q.state, kSquadClearingMines);
    EXPECT_EQ(q.state, kSquadMoving) << "idle again, the squad sets off through the cell in the same update";
    ASSERT_FALSE(q.waypoints.empty());
    EXPECT_EQ(q.waypoints.front().kind, 7u);
}

}  // namespace
