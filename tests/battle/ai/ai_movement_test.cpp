// A computer group's moves: the route searches of a launch, the two waves,
// the waypoint chosen along each route, the movement kinds and the close
// assault, and that no order leads a unit where a player could not send it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "ai_test_world.h"
#include "battle/ai/ai_group.h"
#include "battle/ai/ai_task.h"

namespace {

using aitest::aiArea;
using aitest::AiTestUnit;
using aitest::AiTestWorld;

class AiMovementTest : public ::testing::Test {
protected:
    // A group of n units in a column at x = 1 moving to an area on the far side.
    AiGroup& columnGroup(int32_t n, int32_t speed, const CellSet& area) {
        AiPlan step;
        step.destination = area;
        step.speed = speed;
        world.queues.push(1, 0, step);
        AiGroup& g = world.group(1, 0);
        for (int32_t i = 0; i < n; ++i) g.addUnit(&world.addUnit(1, 0, 1, 1 + 2 * i));
        g.assignDestinations();
        return g;
    }
    uint32_t unitsWithOrders(const AiGroup& g) {
        uint32_t n = 0;
        for (const auto& m : g.members) n += world.of(*m.unit).waypoints.empty() ? 0u : 1u;
        return n;
    }
    AiTestWorld world{20};
};

TEST_F(AiMovementTest, TenUnitsFourBusyAtSpeedTwoMoveTwoInTheSecondWave) {
    world.finish();
    AiGroup& g = columnGroup(10, 2, aiArea(30, 0, 36, 30));
    for (int i = 0; i < 4; ++i) world.of(*g.members[size_t(i)].unit).waypoints.push_back(Waypoint::toCell(1, 0));
    g.launchMoveTasks();
    EXPECT_EQ(g.firstWave, 0);
    EXPECT_EQ(g.secondWave, 2);
    EXPECT_EQ(g.tasks.size(), 6u);
    ASSERT_TRUE(g.tasksRunning);
    g.finishMoveTasks();
    EXPECT_FALSE(g.tasksRunning);
    EXPECT_EQ(unitsWithOrders(g), 4u + 2u);
    // A unit not ready to advance keeps its place in the second wave but does not move.
    for (auto& m : g.members) world.of(*m.unit).waypoints.clear();
    for (auto& m : g.members) world.of(*m.unit).ready = false;
    g.launchMoveTasks();
    EXPECT_EQ(g.firstWave, 2);
    g.finishMoveTasks();
    EXPECT_EQ(unitsWithOrders(g), 2u) << "only the first wave moves unasked";
}

TEST_F(AiMovementTest, AtSpeedFourEveryUnitGoesStraightToTheEndOfItsRoute) {
    world.finish();
    AiGroup& g = columnGroup(5, 4, aiArea(30, 0, 36, 30));
    g.launchMoveTasks();
    EXPECT_EQ(g.firstWave, 5);
    g.finishMoveTasks();
    for (const auto& m : g.members) {
        const auto& w = world.of(*m.unit).waypoints;
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].cell, m.destination->number) << "the route's last cell";
        EXPECT_EQ(w[0].kind, 1u);
        EXPECT_EQ(m.unit->ownDeployWeapon, 0) << "on the move its heavy weapon is not set up";
    }
}

TEST_F(AiMovementTest, OnFootTheWaypointIsABoundAlongTheRouteNotItsEnd) {
    world.finish();
    world.mode = 0;
    AiGroup& g = columnGroup(1, 2, aiArea(36, 20, 37, 21));
    g.launchMoveTasks();
    ASSERT_EQ(g.tasks.size(), 1u);
    AiTask& t = *g.tasks[0];
    ASSERT_TRUE(t.done);
    ASSERT_GE(t.path.size(), 10u);
    g.finishMoveTasks();
    const auto& w = world.of(*g.members[0].unit).waypoints;
    ASSERT_EQ(w.size(), 1u);
    const MapCell& bound = world.testMap->cellGrid[w[0].cell];
    const int32_t dx = int32_t(bound.cellX) - 1;
    // About 50 m (six or seven cells) in continuous play, well short of the 280 m route.
    EXPECT_GE(dx, 3);
    EXPECT_LE(dx, 12);
    EXPECT_EQ(w[0].kind, 3u) << "speed 2, one team, not suppressed: kind 3";
}

TEST_F(AiMovementTest, NoWaypointLeadsIntoWaterAndAUnitWithoutARouteStaysPut) {
    // A lake right across the map; the destination area partly in water too.
    world.water(14, 0, 18, 39);
    world.water(30, 10, 39, 12);
    world.finish();
    AiGroup& g = columnGroup(4, 4, aiArea(28, 8, 33, 14));
    for (const auto& m : g.members) {
        ASSERT_NE(m.destination, nullptr);
        EXPECT_TRUE(m.destination->isPassable(*world.testMap, 0)) << "never a cell in the water";
    }
    g.launchMoveTasks();
    g.finishMoveTasks();
    // The lake cuts the map in two: no route, so no orders at all.
    EXPECT_EQ(unitsWithOrders(g), 0u);
}

TEST_F(AiMovementTest, EveryBoundOnTheWayRoundALakeStandsOnDryLand) {
    world.water(14, 4, 18, 39);
    world.finish();
    AiGroup& g = columnGroup(3, 2, aiArea(30, 20, 33, 23));
    for (int launch = 0; launch < 24; ++launch) {
        g.launchMoveTasks();
        g.finishMoveTasks();
        for (auto& m : g.members) {
            auto& st = world.of(*m.unit);
            for (const Waypoint& wp : st.waypoints) {
                ASSERT_LT(wp.cell, world.testMap->cellGrid.size());
                ASSERT_TRUE(world.testMap->cellGrid[wp.cell].isPassable(*world.testMap, 0)) << wp.cell;
                st.cell = wp.cell;  // the unit walks there
            }
            st.waypoints.clear();
        }
    }
    for (const auto& m : g.members) {
        const MapCell& c = world.testMap->cellGrid[world.of(*m.unit).cell];
        EXPECT_GE(c.cellX, 19) << "round the lake to the far side";
    }
}

TEST_F(AiMovementTest, OneCloseUnitWithGrenadesAssaultsAndNobodyElseMoves) {
    world.finish();
    AiPlan step;
    step.destination = aiArea(30, 30, 31, 31);
    step.speed = 4;
    world.queues.push(1, 0, step);
    AiGroup& g = world.group(1, 0);
    AiTestUnit& distant = world.addUnit(1, 0, 1, 1);
    AiTestUnit& close = world.addUnit(1, 0, 25, 30);
    g.addUnit(&distant);
    g.addUnit(&close);
    g.assignDestinations();
    world.of(close).assaultItems = true;
    g.launchMoveTasks();
    g.finishMoveTasks();
    ASSERT_EQ(world.of(close).waypoints.size(), 1u);
    EXPECT_EQ(world.of(close).waypoints[0].kind, 12u);
    EXPECT_EQ(close.ownDeployWeapon, 0) << "the assault goes in with the heavy weapon packed";
    EXPECT_EQ(world.of(close).waypoints[0].cell, g.members[1].destination->number);
    EXPECT_TRUE(world.of(distant).waypoints.empty());
    // Without the far unit's long route the waves are given as usual.
    g.forgetUnit(&distant);
    world.of(close).waypoints.clear();
    g.launchMoveTasks();
    g.finishMoveTasks();
    ASSERT_EQ(world.of(close).waypoints.size(), 1u);
    EXPECT_EQ(world.of(close).waypoints[0].kind, 1u);
}

TEST_F(AiMovementTest, APathOfOneCellGivesNoOrder) {
    world.finish();
    AiTask t(world, nullptr, &world.cell(3, 3), false);
    t.path = {world.cellNumber(3, 3)};
    t.cost = 0.0f;
    t.issueMove(4);  // no unit, one cell: nothing
    AiTestUnit& u = world.addUnit(1, 0, 3, 3);
    AiTask t2(world, &u, &world.cell(3, 3), false);
    t2.path = {world.cellNumber(3, 3)};
    t2.cost = 0.0f;
    t2.issueMove(4);
    EXPECT_TRUE(world.of(u).waypoints.empty());
}

// A world in which some units drive vehicles that can no longer move.
class AiStuckVehicleWorld : public AiTestWorld {
public:
    AiStuckVehicleWorld() : AiTestWorld(20) {}
    Vehicle* vehicleOf(const Unit& u) const override {
        auto it = rides.find(&u);
        return it == rides.end() ? nullptr : it->second;
    }
    bool controls(const Vehicle* v, const Unit* u, bool) const override { return v && vehicleOf(*u) == v; }
    int32_t mobilityStatus(const Vehicle* v) const override { return stuck.count(v) ? 2 : 0; }
    void leaveImmobilisedVehicle(Unit& u, std::vector<Unit*>& left) override {
        left.push_back(&u);
        bailedOut.push_back(&u);
    }
    std::map<const Unit*, Vehicle*> rides;
    std::set<const Vehicle*> stuck;
    std::vector<Unit*> bailedOut;
};

// A unit whose vehicle is immobilised gets out instead of searching a route it
// can never drive; its crew sat in the wreck for the rest of the battle.
TEST(AiMovementVehicles, TheCrewOfAnImmobilisedVehicleGetsOutAndSearchesNoRoute) {
    AiStuckVehicleWorld world;
    world.finish();
    AiPlan step;
    step.destination = aiArea(30, 0, 36, 30);
    world.queues.push(1, 0, step);
    AiGroup& g = world.group(1, 0);
    AiTestUnit& stuckCrew = world.addUnit(1, 0, 1, 1);
    AiTestUnit& driving = world.addUnit(1, 0, 1, 5);
    // Stand-ins for two vehicles: only compared, never looked into.
    alignas(8) static char hulls[2][8];
    Vehicle* wreck = reinterpret_cast<Vehicle*>(&hulls[0]);
    Vehicle* sound = reinterpret_cast<Vehicle*>(&hulls[1]);
    world.rides = {{&stuckCrew, wreck}, {&driving, sound}};
    g.addUnit(&stuckCrew);
    g.addUnit(&driving);
    g.assignDestinations();
    ASSERT_NE(g.members[0].destination, nullptr);
    world.stuck.insert(wreck);  // knocked immobile on the way
    g.launchMoveTasks();
    ASSERT_EQ(world.bailedOut.size(), 1u);
    EXPECT_EQ(world.bailedOut[0], &stuckCrew);
    ASSERT_EQ(g.tasks.size(), 1u) << "only the sound vehicle searches a route";
    EXPECT_EQ(g.tasks[0]->unit, &driving);
}

TEST(AiMovementKinds, SpeedSuppressionAndDistanceChooseTheKind) {
    struct Case {
        int32_t speed;
        bool vehicle;
        float dist, suppression;
        uint32_t subunits;
        float u;
        uint32_t kind;
    };
    const Case cases[] = {
        {0, false, 10.0f, 0.0f, 1, 0.5f, 7},   // a short bound at speed 0 crawls
        {0, false, 100.0f, 0.0f, 1, 0.5f, 1},  // a long one runs
        {0, false, 100.0f, 0.0f, 2, 0.5f, 10}, // a squad bounds by teams
        {0, false, 100.0f, 1.0f, 1, 0.5f, 7},  // suppressed: crawls
        {1, false, 15.0f, 0.0f, 1, 0.5f, 7},
        {1, false, 100.0f, 5.0f, 1, 0.5f, 1},
        {1, true, 100.0f, 0.0f, 1, 0.5f, 3},
        {2, false, 50.0f, 0.0f, 1, 0.5f, 3},
        {2, false, 50.0f, 10.0f, 1, 0.5f, 1},
        {2, false, 50.0f, 30.0f, 1, 0.5f, 7},
        {2, false, 50.0f, 30.0f, 2, 0.5f, 10},
        {2, true, 50.0f, 0.0f, 1, 0.5f, 1},
        {3, false, 50.0f, 40.0f, 2, 0.5f, 1},
        {3, false, 50.0f, 60.0f, 1, 0.5f, 7},
        {4, false, 50.0f, 60.0f, 1, 0.5f, 1},
        {9, false, 50.0f, 0.0f, 3, 0.5f, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aiMovementKind(c.speed, c.vehicle, c.dist, c.suppression, c.subunits, c.u), c.kind)
            << "speed " << c.speed << " dist " << c.dist << " suppression " << c.suppression;
}

}  // namespace
