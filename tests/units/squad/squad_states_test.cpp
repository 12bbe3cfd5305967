// The squad's update: plain moves, the bounding advance, breaching, the
// leader check, start delays and holding fire.
#include <gtest/gtest.h>

#include "squad_test_support.h"
#include "units/orders/order_kinds.h"
#include "units/squad/squad_states.h"

using namespace squadtest;

namespace {

// The tests give a squad waypoints or a state, call update, and read the new state and the orders
// left in each team's queuedOrder. The teams themselves are not updated here, so an order stays
// until forgetTeamOrders clears it, which plays the part of teams that have carried it out. SetUp
// selects the execution phase because a waiting waypoint is not started in another one.
constexpr int32_t kSquadStatesExecution = 2;
constexpr uint32_t kSquadTickMs = 50;

class SquadStatesTest : public SquadFixture {
protected:
    void SetUp() override { env.phase = kSquadStatesExecution; }
    static Waypoint cellWaypoint(uint32_t kind, uint32_t cell) {
        Waypoint w;
        w.kind = kind;
        w.isCell = 1;
        w.cell = cell;
        return w;
    }
    // The teams take nothing from their queues here: what they were given stays.
    static void forgetTeamOrders(Squad& q) {
        // A default order has kind 0, which the squad takes as a team with nothing left to do.
        for (Team* t : q.teams) t->queuedOrder = EntityOrder();
    }
};

TEST_F(SquadStatesTest, AMoveOrderGoesToEveryTeamAndSlowKindsBecomeAdvances) {
    struct Case {
        uint32_t waypointKind, teamKind;
    };
    // Kind 11 moves at speed class 8, which a squad hands on as an advance (3).
    const Case cases[] = {{1, 1}, {3, 3}, {7, 7}, {11, 3}};
    for (const Case& c : cases) {
        Squad& q = squadOf({2, 2});
        q.pushWaypoint(cellWaypoint(c.waypointKind, 4321));
        q.update(kSquadTickMs);
        EXPECT_EQ(q.state, kSquadMoving) << c.waypointKind;
        for (Team* t : q.teams) {
            // The order's kind can differ from the waypoint's, but the cell is handed on
            // unchanged.
            EXPECT_EQ(t->queuedOrder.kind, c.teamKind) << c.waypointKind;
            EXPECT_EQ(t->queuedOrder.waypoint.cell, 4321u);
        }
    }
}

TEST_F(SquadStatesTest, NothingStartsOutsideTheExecutionPhaseOrDuringAStartDelay) {
    Squad& q = squadOf({2, 2});
    q.pushWaypoint(cellWaypoint(3, 10));
    // The waypoint stays queued through both halves of the test, so first the phase and then the
    // delay is the one thing holding the squad back.
    env.phase = 1;
    q.update(kSquadTickMs);
    EXPECT_EQ(q.state, kSquadIdle);
    env.phase = kSquadStatesExecution;
    q.ownStartDelay = 700;
    // One tick of 50 ms cannot use up a delay of 700 ms.
    q.update(kSquadTickMs);
    EXPECT_EQ(q.state, kSquadIdle);
    EXPECT_EQ(q.teams[0]->queuedOrder.kind, 0u);
}

TEST_F(SquadStatesTest, ABoundingAdvanceMeasuresRoutesThenMovesTheLongerRouteFirst) {
    Squad& q = squadOf({2, 2});
    Team* near = q.teams[0];
    Team* far = q.teams[1];
    env.soldiers[near->soldiers[0]].position = Vec3(20.0f, 28.0f, 0.0f);
    q.pushWaypoint(cellWaypoint(10, 777));
    q.update(kSquadTickMs);
    EXPECT_EQ(q.state, kSquadMeasuringRoutes);
    for (Team* t : q.teams) EXPECT_EQ(t->queuedOrder.kind, 17u) << "each team measures its route";
    forgetTeamOrders(q);

    // Nothing moves until every route is measured.
    near->routeLength = 40.0f;
    q.update(kSquadTickMs);
    EXPECT_EQ(q.state, kSquadMeasuringRoutes);
    // Now both lengths are known, 40 and 90, and the same update that notices it also sends the
    // first team off.
    far->routeLength = 90.0f;
    q.update(kSquadTickMs);
    EXPECT_EQ(q.state, kSquadBounding);
    EXPECT_EQ(far->queuedOrder.kind, 10u);
    EXPECT_EQ(far->queuedOrder.waypoint.cell, 777u);
    EXPECT_EQ(far->queuedOrder.argument, near->cell()) << "the cell of the team that covers";
    EXPECT_EQ(near->queuedOrder.kind, 0u) << "the other team waits";
    // The front of the queue is the next to move. The team just sent has gone to the back, where
    // it covers the other's coming bound.
    EXPECT_EQ(q.leapfrogQueue, (std::vector<Team*>{near, far}));

    // While the moving team has orders the squad waits; then the other bounds.
    q.update(kSquadTickMs);
    EXPECT_EQ(near->queuedOrder.kind, 0u);
    // Clearing the orders stands for the far team's arrival; without it the squad would go on
    // waiting.
    forgetTeamOrders(q);
    q.update(kSquadTickMs);
    EXPECT_EQ(near->queuedOrder.kind, 10u);
    EXPECT_EQ(near->queuedOrder.argument, far->cell());
    // The roles have changed over: the near team moves, the far one covers and is next in turn.
    EXPECT_EQ(q.leapfrogQueue, (std::vector<Team*>{far, near}));
}

TEST_F(SquadStatesTest, TheLastTeamOfABoundingAdvanceMakesAPlainAdvance) {
    Squad& q = squadOf({2, 2});
    q.pushWaypoint(cellWaypoint(10, 55));
    q.setState(kSquadBounding);
    // With a single team queued there is nobody to alternate with, so it gets an advance of kind 3
    // instead of a bound of kind 10, and the emptied queue ends the bounding state.
    q.leapfrogQueue = {q.teams[1]};
    q.update(kSquadTickMs);
    EXPECT_EQ(q.teams[1]->queuedOrder.kind, 3u);
    EXPECT_TRUE(q.leapfrogQueue.empty());
    EXPECT_EQ(q.state, kSquadMoving);
}

TEST_F(SquadStatesTest, ABoundingOrderForOneTeamIsAPlainAdvance) {
    Squad& q = squadOf({2});
    q.pushWaypoint(cellWaypoint(10, 12));
    q.update(kSquadTickMs);
    // Route measuring and bounding are skipped altogether, since one update already gives the
    // plain advance.
    EXPECT_EQ(q.teams[0]->queuedOrder.kind, 3u);
    EXPECT_EQ(q.waypoints.front().kind, 10u) << "the waypoint itself keeps its kind";
    EXPECT_EQ(q.state, kSquadMoving);
}

TEST_F(SquadStatesTest, ALeaderOutOfActionDropsTheOrdersInTheSameTick) {
    Squad& q = squadOf({2, 2});
    q.pushWaypoint(cellWaypoint(3, 10));
    q.setState(kSquadBounding);
    // State, waypoint and queued order are all set beforehand, so that one update has to clear
    // each of them.
    q.queuedOrder.kind = 3;
    for (Team* t : q.teams)
        for (Soldier* s : t->soldiers) env.soldiers[s].inAction = false;
    q.update(kSquadTickMs);
    EXPECT_EQ(q.state, kSquadIdle);
    EXPECT_TRUE(q.waypoints.empty());
    EXPECT_EQ(q.queuedOrder.kind, 0u);
}

// Actions that keep handing the squad on to each other stop at the bound
// within one update, and the next update starts afresh.
TEST_F(SquadStatesTest, StateChangesWithinOneUpdateStopAtTheBound) {
    // It is built over the fixture's environment, so it knows the soldiers whom the fixture's own
    // world creates.
    struct LoopingWorld : SquadTestWorld {
        using SquadTestWorld::SquadTestWorld;
        int posts = 0;
        // The idle squad's post at the corners sends it to wait for a breach,
        // which without a waypoint sends it back to idle.
        void postAtBuildingCorners(Unit& u) override {
            // Setting the state from inside the squad's own action makes the update go on with the
            // new state in the same call.
            ++posts;
            u.setState(kSquadBreaching);
        }
    } looping(env);
    installTeamWorld(&looping);
    Squad& q = squadOf({2, 2});
    // The counter is shared by the whole program and may already have been raised, so only its
    // growth is compared.
    const uint32_t before = squadStateLoopCapHits();
    q.update(kSquadTickMs);
    EXPECT_EQ(squadStateLoopCapHits(), before + 1);
    // Idle and breaching take turns, and only idle calls the post, so half the steps count. A
    // bound of 10 steps would give 5 posts in an update.
    EXPECT_EQ(looping.posts, int(kMaxSquadStateSteps / 2));
    q.update(kSquadTickMs);
    EXPECT_EQ(squadStateLoopCapHits(), before + 2);
    // The second update runs the full number of steps again, which shows that the bound is counted
    // anew in each call.
    EXPECT_EQ(looping.posts, int(kMaxSquadStateSteps));
    // The looping world is a local variable, while the squads are destroyed in TearDown, after
    // this body has ended. The fixture's world must be back by then. The checks above are EXPECTs,
    // which do not return early and skip this line.
    installTeamWorld(&world);
}

TEST_F(SquadStatesTest, ABreachNoTeamCanMakeBecomesAPlainMove) {
    Squad& q = squadOf({2, 2});
    q.pushWaypoint(cellWaypoint(12, 10));
    q.update(kSquadTickMs);
    // Here the waypoint itself is rewritten, unlike a bounding order for one team. The squad falls
    // back to idle, and the next update starts the waypoint as an ordinary move.
    EXPECT_EQ(q.waypoints.front().kind, 1u);
    EXPECT_EQ(q.state, kSquadIdle);
    q.update(kSquadTickMs);
    EXPECT_EQ(q.state, kSquadMoving);
}

TEST_F(SquadStatesTest, APositiveStartDelayNeverShortensOrReplacesWaitingForOrders) {
    Squad& q = squadOf({2, 2});
    q.pushWaypoint(cellWaypoint(3, 10));
    struct Case {
        int32_t before, asked, after;
    };
    // Of two positive delays the longer wins: 700 asked to become 200 stays 700, and 200 asked to
    // become 700 grows. The value -1 means waiting for orders, and a positive delay does not end
    // that.
    const Case cases[] = {{0, 700, 700}, {700, 200, 700}, {200, 700, 700}, {-1, 5000, -1}};
    for (const Case& c : cases) {
        q.ownStartDelay = c.before;
        q.setStartDelay(c.asked);
        EXPECT_EQ(q.ownStartDelay, c.after) << c.before << " asked " << c.asked;
    }
    // Zero is a stop and no delay: it replaces even the -1 left by the last case and drops the
    // waypoints.
    q.setStartDelay(0);
    EXPECT_EQ(q.ownStartDelay, 0);
    EXPECT_TRUE(q.waypoints.empty());
}

TEST_F(SquadStatesTest, StoppingAMovingSquadStopsItsTeamsThroughTheirOrders) {
    Squad& q = squadOf({2, 2});
    q.pushWaypoint(cellWaypoint(3, 10));
    q.update(kSquadTickMs);
    ASSERT_EQ(q.state, kSquadMoving);
    forgetTeamOrders(q);
    q.pushWaypoint(cellWaypoint(3, 10));
    q.setStartDelay(0);
    EXPECT_EQ(q.state, kSquadIdle);
    // The stop reaches the teams as a queued order of kind 24.
    for (Team* t : q.teams) EXPECT_EQ(t->queuedOrder.kind, 24u);
}

TEST_F(SquadStatesTest, TheHoldFireFlagClearsInEveryStateFromTwoUp) {
    Squad& q = squadOf({2, 2});
    q.holdFireFlag = 1;
    q.update(kSquadTickMs);
    EXPECT_EQ(q.holdFireFlag, 1) << "idle keeps it";
    q.pushWaypoint(cellWaypoint(3, 10));
    // The state is set directly so that the update meets a squad that is already moving.
    q.setState(kSquadMoving);
    q.teams[0]->queueOrder(EntityOrder());
    q.update(kSquadTickMs);
    EXPECT_EQ(q.holdFireFlag, 0);
}

TEST_F(SquadStatesTest, TheStateTableAnswersActingVehiclesAndFire) {
    Squad& q = squadOf({2, 2});
    const struct {
        int32_t state;
        bool canAct, transition, dismounting, holdsFire;
    } cases[] = {{kSquadIdle, true, false, false, false},   {kSquadBoarding, false, true, false, false},
                 {kSquadDismounting, true, true, true, false}, {kSquadBreaching, true, false, false, true},
                 {kSquadBreakUp, false, false, false, false},  {42, false, false, false, false}};
    // 42 is no known state and has to answer false to all four questions. Dismounting is the one
    // listed state that is a vehicle transition and still lets the squad act.
    for (const auto& c : cases) {
        // The field is assigned without setState, so the answers can depend only on the stored
        // number.
        q.state = c.state;
        EXPECT_EQ(q.canAct(), c.canAct) << c.state;
        EXPECT_EQ(q.inVehicleTransition(), c.transition) << c.state;
        EXPECT_EQ(q.isDismounting(), c.dismounting) << c.state;
        EXPECT_EQ(q.holdsFire(0), c.holdsFire) << c.state;
    }
}

TEST_F(SquadStatesTest, ASquadBuiltToBreakUpDoesSoAtItsFirstUpdate) {
    Squad q(kSplitAtStartRow, 1, specOfSide(0), 1.0f);
    const std::vector<Team*> teams = q.teams;
    q.update(kSquadTickMs);
    EXPECT_TRUE(q.teams.empty());
    EXPECT_FALSE(q.active);
    EXPECT_EQ(teams[0]->detachReason, 1);
    EXPECT_EQ(teams[1]->detachReason, 2);
    // The teams have left the squad's list, yet homeSquad still points to it.
    EXPECT_EQ(teams[0]->homeSquad, &q) << "the teams may rejoin it";
}

}  // namespace
