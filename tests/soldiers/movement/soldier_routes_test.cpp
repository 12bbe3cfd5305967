/*
 * Follows a soldier's move queue from the order to the finished route. moveTo queues the bare
 * destination, picks a planning state and enters him in the timer queue; the planning run then
 * turns that into points, which are smoothed, skipped when already within reach, and saved with
 * him. Most tests call one of these steps directly and compare the queue before and after. Those
 * that need a certain planner set its state by hand and call runRoutePlanning themselves, so no
 * tick is needed.
 */
#include <gtest/gtest.h>

#include "core/io/stream.h"
#include "soldiers/movement/movement_fixture.h"

namespace {

using movetest::MovementTest;

class SoldierRoutesTest : public MovementTest {};

// Reduces the queue to its positions, so that two routes can be compared with one equality check.
std::vector<Vec3> pointsOf(const Soldier& s) {
    std::vector<Vec3> out;
    for (const MovePoint& m : s.moveQueue) out.push_back(m.point);
    return out;
}

TEST_F(SoldierRoutesTest, AnOverlongSearchResultLeavesTheFirstHundredPoints) {
    Soldier& s = addSoldier(Vec3(10, 10, 0));
    std::vector<uint32_t> nodes;
    // Nodes run along rows of 100 tiles, so the first hundred are row 0 with x from 0 to 99. That
    // is why the last point kept must have x = 99. The list is one node over the limit of 10000.
    for (uint32_t i = 0; i < 10001; ++i) nodes.push_back(tileKey(int32_t(i % 100), int32_t(i / 100)));
    s.appendRouteNodes(Soldier::RouteStatus::Found, nodes);
    ASSERT_EQ(s.moveQueue.size(), 100u);
    EXPECT_EQ(s.moveQueue[99].point.x, 99.0f);
    // Exactly at the limit nothing is cut; a search that found nothing adds nothing.
    s.moveQueue.clear();
    nodes.pop_back();
    s.appendRouteNodes(Soldier::RouteStatus::Found, nodes);
    EXPECT_EQ(s.moveQueue.size(), 10000u);
    s.appendRouteNodes(Soldier::RouteStatus::Nothing, nodes);
    EXPECT_EQ(s.moveQueue.size(), 10000u);
}

TEST_F(SoldierRoutesTest, MoveToTheOriginChangesNothing) {
    Soldier& s = addSoldier(Vec3(10, 10, 0));
    const int32_t before = s.state;
    // Zero x and y are refused even with a height of 3, so the height does not make it a
    // destination.
    EXPECT_FALSE(s.moveTo(Vec3(0, 0, 3), 0));
    EXPECT_EQ(s.state, before);
    EXPECT_TRUE(s.moveQueue.empty());
}

TEST_F(SoldierRoutesTest, MoveToChoosesThePlannerByDistance) {
    struct Case {
        Vec3 to;
        int32_t state;
    };
    // The distances are 20 m, 40.1 m and 40.5 m. The last one runs along y, so both axes are
    // covered.
    const Case cases[] = {{Vec3(30, 10, 0), 6}, {Vec3(50.1f, 10, 0), 7}, {Vec3(10, 50.5f, 0), 7}};
    for (const Case& c : cases) {
        Soldier& s = addSoldier(Vec3(10, 10, 0));
        ASSERT_TRUE(s.moveTo(c.to, 0));
        EXPECT_EQ(s.state, c.state) << c.to.x << "," << c.to.y;
        // Until the planner has had its turn the queue holds just the destination.
        ASSERT_EQ(s.moveQueue.size(), 1u);
        EXPECT_EQ(s.routeStatus(), Soldier::RouteStatus::Running);
        EXPECT_TRUE(queue.contains(&s));
    }
}

TEST_F(SoldierRoutesTest, SmoothingDropsTheMiddleOfAStraightRunUnlessAWallCrossesIt) {
    paint(0, 0, 100, 100, kTerrainGrass);
    Soldier& s = addSoldier(Vec3(5, 20, 0));
    auto line = [&] {
        s.moveQueue.clear();
        for (float x : {10.0f, 30.0f, 50.0f}) s.moveQueue.push_back(MovePoint{Vec3(x, 20, 0)});
    };
    // From 10 to 50 is 40 m in a clear line, so the point at 30 can go. The wall painted next at x
    // = 40 cuts that same line.
    line();
    s.smoothMoveQueue();
    EXPECT_EQ(pointsOf(s), (std::vector<Vec3>{Vec3(10, 20, 0), Vec3(50, 20, 0)}));
    paint(40, 15, 40, 25, kTerrainTallWall);
    line();
    s.smoothMoveQueue();
    EXPECT_EQ(s.moveQueue.size(), 3u);
    // Too long a stretch keeps its middle point too.
    paint(40, 15, 40, 25, kTerrainGrass);
    s.moveQueue.clear();
    // Here the ends are 60 m apart with nothing between them, so length alone keeps the middle
    // point.
    for (float x : {10.0f, 40.0f, 70.0f}) s.moveQueue.push_back(MovePoint{Vec3(x, 20, 0)});
    s.smoothMoveQueue();
    EXPECT_EQ(s.moveQueue.size(), 3u);
}

TEST_F(SoldierRoutesTest, WithoutRouteCellsTheRouteCellPlanOnlySmooths) {
    Soldier& s = addSoldier(Vec3(5, 20, 0));
    for (float x : {10.0f, 30.0f, 50.0f}) s.moveQueue.push_back(MovePoint{Vec3(x, 20, 0)});
    s.setState(5);
    ASSERT_TRUE(s.runRoutePlanning(0, false));
    EXPECT_EQ(s.routeStatus(), Soldier::RouteStatus::Found);
    EXPECT_EQ(pointsOf(s), (std::vector<Vec3>{Vec3(10, 20, 0), Vec3(50, 20, 0)}));
}

TEST_F(SoldierRoutesTest, TheFinePathGoesAroundAWallAndEndsAtThePoint) {
    paint(20, 12, 20, 28, kTerrainTallWall);
    Soldier& s = addSoldier(Vec3(10, 20, 0));
    ASSERT_TRUE(s.moveTo(Vec3(30, 20, 0), 0));
    // At 20 m moveTo has chosen state 6, so the state is replaced before planning.
    s.setState(7);  // the plain fine path
    ASSERT_TRUE(s.runRoutePlanning(0, false));
    ASSERT_EQ(s.routeStatus(), Soldier::RouteStatus::Found);
    ASSERT_GE(s.moveQueue.size(), 2u);
    EXPECT_EQ(s.moveQueue.back().point, Vec3(30, 20, 0));
    for (const MovePoint& m : s.moveQueue) EXPECT_TRUE(m.point.y < 12.0f || m.point.y > 28.0f || m.point.x != 20.0f) << "around the wall";
}

TEST_F(SoldierRoutesTest, SkippingAheadDropsThePointsWithinReach) {
    Soldier& s = addSoldier(Vec3(0.5f, 0.5f, 0));
    // He stands at 0.5, so the points are 1.5, 4.5, 8.5, 13.5 and 19.5 m away. The first two are
    // dropped and 8.5 m is out of reach.
    for (float x : {2.0f, 5.0f, 9.0f, 14.0f, 20.0f}) s.moveQueue.push_back(MovePoint{Vec3(x, 0.5f, 0)});
    s.skipReachedPoints();
    EXPECT_EQ(pointsOf(s).front(), Vec3(9, 0.5f, 0));
    // One point always stays.
    s.moveQueue.assign(1, MovePoint{Vec3(1, 0.5f, 0)});
    s.skipReachedPoints();
    EXPECT_EQ(s.moveQueue.size(), 1u);
}

TEST_F(SoldierRoutesTest, NearTheEndOnlyWithOnePointLeftWithinReach) {
    Soldier& s = addSoldier(Vec3(10, 10, 0));
    // 1.7 m counts as near and 1.9 m does not. With two points left even 0.5 m is not the end.
    s.moveQueue.assign(1, MovePoint{Vec3(11.7f, 10, 0)});
    EXPECT_TRUE(s.isNearMoveEnd());
    s.moveQueue.assign(1, MovePoint{Vec3(11.9f, 10, 0)});
    EXPECT_FALSE(s.isNearMoveEnd());
    s.moveQueue.assign(2, MovePoint{Vec3(10.5f, 10, 0)});
    EXPECT_FALSE(s.isNearMoveEnd());
}

TEST_F(SoldierRoutesTest, APlannedMoveQueueRoundTripsInTheSavedRecord) {
    paint(20, 12, 20, 28, kTerrainTallWall);
    Soldier& s = addSoldier(Vec3(10, 20, 0));
    ASSERT_TRUE(s.moveTo(Vec3(30, 20, 0), 0));
    s.setState(7);
    ASSERT_TRUE(s.runRoutePlanning(0, false));
    const std::vector<Vec3> planned = pointsOf(s);
    ASSERT_GE(planned.size(), 2u);
    MemoryStream out(1024);
    s.writeSaved(out);
    // The team holds plain pointers to its soldiers, so its list is emptied before they are
    // destroyed.
    team->soldiers.clear();
    soldiers.clear();  // the loaded soldier takes the id back
    MemoryStream in(out.size());
    in.write(out.data(), out.size());
    // Writing leaves the stream at its end; the loading constructor must start from the beginning.
    in.rewind();
    Soldier loaded(in, Soldier::kNewestDataVersion);
    ASSERT_TRUE(loaded.savedRecordComplete);
    loaded.resolveLinksAfterLoad();
    EXPECT_EQ(pointsOf(loaded), planned);
}

}  // namespace
