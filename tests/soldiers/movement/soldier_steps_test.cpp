/*
 * Tests the single decisions a soldier takes along his route, without ticking the whole
 * simulation. A test fills moveQueue or the route cells, calls one method directly and reads the
 * state, posture and queue it leaves behind. States are bare numbers here: 9 turns toward a leg,
 * 12 starts it, 13 walks, 14 jumps, 16 and 17 wait, and 5 to 8 plan routes. A posture change can
 * come first and park the wanted state in pendingState, which is why several checks go through
 * settledState.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "soldiers/movement/movement_fixture.h"
#include "soldiers/states/soldier_states.h"

namespace {

using movetest::MovementTest;

class SoldierStepsTest : public MovementTest {};

// The state a soldier ends in once a posture change has played out.
int32_t settledState(const Soldier& s) { return s.state == kStatePostureTransition ? int32_t(s.pendingState) : s.state; }

// The soldier faces along x (heading 0), so the angle of the point is also the turn he needs. The
// sign must not matter: 60 and -60 degrees start the leg at once, 90, -90 and 180 turn first.
TEST_F(SoldierStepsTest, ALegBendingMoreThanSeventyDegreesIsTurnedFirst) {
    struct Case {
        float degrees;
        int32_t state;
    };
    const Case cases[] = {{90.0f, 9}, {-90.0f, 9}, {60.0f, 12}, {-60.0f, 12}, {0.0f, 12}, {180.0f, 9}};
    for (const Case& c : cases) {
        Soldier& s = addSoldier(Vec3(10, 10, 0), 0.0f);
        const float a = c.degrees * 3.14159265f / 180.0f;
        s.moveQueue.push_back(MovePoint{Vec3(10 + 5 * std::cos(a), 10 + 5 * std::sin(a), 0)});
        s.advanceMoveQueue();
        EXPECT_EQ(settledState(s), c.state) << c.degrees;
        EXPECT_EQ(s.posture, 0u) << c.degrees;
    }
}

TEST_F(SoldierStepsTest, CrawlingSoldiersStartTheirLegsProne) {
    orderTeam(2);
    Soldier& s = addSoldier(Vec3(10, 10, 0), 0.0f);
    s.moveQueue.push_back(MovePoint{Vec3(15, 10, 0)});
    s.advanceMoveQueue();
    EXPECT_EQ(s.posture, 2u);
    // Checked without settledState, because the transition itself matters here: the leg (12) has
    // to wait until he is prone.
    EXPECT_EQ(s.state, kStatePostureTransition);
    EXPECT_EQ(s.pendingState, 12u);
}

TEST_F(SoldierStepsTest, AReachedPointIsDroppedButOneOnAnotherStoreyIsNudged) {
    int storey = 0;
    // No Building object stands behind this pointer; it is just a non-null address that differs
    // from the soldier's own storey. Code reached from here may compare it but must not read
    // through it.
    Building* building = reinterpret_cast<Building*>(&storey);
    Soldier& s = addSoldier(Vec3(10, 10, 0), 0.0f);
    s.moveQueue.push_back(MovePoint{Vec3(10, 10, 3.0f), building, nullptr});
    s.moveQueue.push_back(MovePoint{Vec3(20, 10, 0)});
    s.advanceMoveQueue();
    ASSERT_EQ(s.moveQueue.size(), 2u);
    // The point lies 3 m above him at the same x and y, so the leg has no length in the plane. It
    // is moved 1 mm along x and kept, since dropping it would lose the change of storey.
    EXPECT_FLOAT_EQ(s.moveQueue.front().point.x, 10.001f);
    EXPECT_FLOAT_EQ(s.moveQueue.front().point.y, 10.0f);

    // The same spot without a building counts as reached, so the queue moves on to the next point.
    Soldier& t = addSoldier(Vec3(10, 10, 0), 0.0f);
    t.moveQueue.push_back(MovePoint{Vec3(10, 10, 0)});
    t.moveQueue.push_back(MovePoint{Vec3(20, 10, 0)});
    t.advanceMoveQueue();
    ASSERT_EQ(t.moveQueue.size(), 1u);
    EXPECT_EQ(t.moveQueue.front().point, Vec3(20, 10, 0));
}

TEST_F(SoldierStepsTest, ObstaclesAheadAreJumpedCloseAndApproachedFarAway) {
    // A wall across the way at x = 12 (tiles 12 cover 11.5 .. 12.5).
    paint(12, 0, 12, 30, kTerrainLowWall);
    ASSERT_TRUE(terrainTypeTable[kTerrainLowWall].obstacleGround) << "low walls are jumped";
    struct Case {
        float fromX;
        int32_t state;
        bool inserts;
    };
    const Case cases[] = {
        {10.2f, 14, false},  // the first sample on the wall lies within 1.9 m: jump
        {6.5f, 13, true},    // about 5 m short: walk to 1.71 m before it first
        {12.0f, 13, false},  // on the wall's tile already: not an obstacle
    };
    for (const Case& c : cases) {
        Soldier& s = addSoldier(Vec3(c.fromX, 10, 0), 0.0f);
        // Starting in posture 1 makes the jump case prove something: the posture has to change to
        // 0 before the jump.
        s.posture = 1;
        s.moveQueue.push_back(MovePoint{Vec3(20, 10, 0)});
        s.checkObstacleAhead();
        EXPECT_EQ(settledState(s), c.state) << c.fromX;
        if (c.state == 14) {
            EXPECT_EQ(s.posture, 0u) << "jumps standing";
        }
        // Walking legs start at once: the figure walks to the first point, which
        // leaves the queue.
        if (c.inserts) {
            // The inserted point lies 1.71 m before the first sample that hit the wall. Adding
            // that back must land on the wall's tile, 11.5 to 12.5, so he stops somewhere between
            // 9.79 and 10.79.
            const float x = s.motion.finalTarget.x + 1.71f;  // where the wall was seen
            EXPECT_GE(x, 11.5f);
            EXPECT_LT(x, 12.5f);
            EXPECT_FLOAT_EQ(s.motion.finalTarget.y, 10.0f);
            ASSERT_EQ(s.moveQueue.size(), 1u);
            EXPECT_EQ(s.moveQueue.front().point, Vec3(20, 10, 0));
        } else if (c.state == 13) {
            EXPECT_EQ(s.motion.finalTarget, Vec3(20, 10, 0));
        } else {
            EXPECT_EQ(s.moveQueue.size(), 1u) << "the jump keeps the point beyond the wall";
        }
    }
}

TEST_F(SoldierStepsTest, AFreshRouteIsNeverReplannedAndSoftBlocksWaitThenWalkOn) {
    world.blocked = true;
    world.hardBlock = true;
    Soldier& s = addSoldier(Vec3(10, 10, 0), 0.0f);
    s.moveQueue.push_back(MovePoint{Vec3(20, 10, 0)});
    s.moveQueue.push_back(MovePoint{Vec3(30, 10, 0)});
    s.moveStartTime = clock.gameTime;
    s.motion.moveTarget = Vec3(20, 10, 0);
    s.setState(13);
    // Only 750 ms after moveStartTime even a hard block must not trigger a new plan;
    // AHardBlockPlansTheRouteAgain lets 2000 ms pass instead.
    clock.advance(750);
    EXPECT_FALSE(s.checkReroute());
    EXPECT_EQ(s.state, 13);

    // Soft blocks: the soldier waits (16, then 17) and walks on once 1500 ms have passed.
    world.hardBlock = false;
    std::srand(1);
    int32_t seen16 = 0, seen17 = 0;
    bool walkedOn = false;
    // 200 checks of 50 ms give 10 s, room for several waits of 1500 ms.
    for (int i = 0; i < 200 && !walkedOn; ++i) {
        clock.advance(50);
        s.motion.moveTarget = Vec3(20, 10, float(i + 1));  // a new motion target every check
        const int32_t before = s.state;
        s.checkReroute();
        if (s.state == 16) ++seen16;
        if (s.state == 17) ++seen17;
        // The state from before the call is needed to catch the step from 17 to 13 within one
        // check; he also begins in 13, which must not count as walking on.
        if (before == 17 && s.state == 13) walkedOn = true;
    }
    EXPECT_GT(seen16, 0);
    EXPECT_GT(seen17, 0);
    EXPECT_TRUE(walkedOn);
}

TEST_F(SoldierStepsTest, AHardBlockPlansTheRouteAgain) {
    world.blocked = true;
    world.hardBlock = true;
    Soldier& s = addSoldier(Vec3(10, 10, 0), 0.0f);
    s.moveQueue.push_back(MovePoint{Vec3(20, 10, 0)});
    s.moveQueue.push_back(MovePoint{Vec3(30, 10, 0)});
    s.setState(13);
    s.moveStartTime = clock.gameTime;
    clock.advance(2000);
    bool replanned = false;
    // The clock stands still in this loop, so the changed moveTarget is what makes one check
    // differ from the one before.
    for (int i = 0; i < 50 && !replanned; ++i) {
        s.motion.moveTarget = Vec3(20, 10, float(i + 1));
        replanned = s.checkReroute();
    }
    ASSERT_TRUE(replanned);
    EXPECT_TRUE(s.state == 6 || s.state == 7) << s.state;
}

TEST_F(SoldierStepsTest, ANearTeamMatesRouteIsBorrowedNearestRadiusFirst) {
    // The farther mate, 12 m away, is added before the one at 4 m, so taking the first mate found
    // would borrow the wrong route.
    Soldier& far = addSoldier(Vec3(22, 10, 0));
    far.moveQueue.push_back(MovePoint{Vec3(40, 40, 0)});
    Soldier& near = addSoldier(Vec3(14, 10, 0));
    near.moveQueue.push_back(MovePoint{Vec3(30, 30, 0)});
    near.routeCells = {3, 4};
    Soldier& s = addSoldier(Vec3(10, 10, 0));
    ASSERT_TRUE(s.shareTeamMateRoute());
    ASSERT_EQ(s.moveQueue.size(), 1u);
    EXPECT_EQ(s.moveQueue.front().point, Vec3(30, 30, 0));
    EXPECT_EQ(s.routeCells, (std::vector<uint32_t>{3, 4}));
    near.moveQueue.clear();
    far.WorldObject::position = Vec3(40, 10, 0);
    Soldier& alone = addSoldier(Vec3(10, 12, 0));
    // He stands 2 m from the new soldier and still holds the route he borrowed, so it has to go or
    // it would be lent on. The route cells he and the near mate keep do not make them lenders.
    s.moveQueue.clear();
    EXPECT_FALSE(alone.shareTeamMateRoute()) << "nobody with a route within 20 m";
}

TEST_F(SoldierStepsTest, SecondPassCellsJoinInFrontOfTheRoute) {
    Soldier& s = addSoldier(Vec3(10, 10, 0));
    s.routeCells = {7, 8, 9};
    s.routeCellsAlt = {4, 5, 7};
    s.mergeRouteCells();
    // Cell 7 ends the second list and begins the first, and is kept once where the two meet.
    EXPECT_EQ(s.routeCells, (std::vector<uint32_t>{4, 5, 7, 8, 9}));
    EXPECT_TRUE(s.routeCellsAlt.empty());
    EXPECT_EQ(s.state, 5);
    EXPECT_TRUE(queue.contains(&s));
    Soldier& t = addSoldier(Vec3(10, 12, 0));
    t.setState(8);
    // With no cells in either list there is nothing to plan, so he goes back to rest (1) instead
    // of queueing in state 5.
    t.mergeRouteCells();
    EXPECT_EQ(settledState(t), 1);
}

}  // namespace
