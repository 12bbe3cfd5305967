// A team taking up its orders: the state machine and its bound, the route
// planned as a sliced task, the cell rating, and the walk's hand-over to the
// soldiers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "team_move_support.h"
#include "map/sight/target_ref.h"
#include "soldiers/states/soldier_states.h"
#include "units/team/team_cell_rating.h"
#include "units/team/team_map_access.h"

using namespace teammove;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

class TeamMovingTest : public ::testing::Test {
protected:
    MoveScope scope;
    MoveWorld& world = scope.world;
    TeamTestEnv& env = scope.base.env;
    std::unique_ptr<BattleMap> map;

    void makeFlatMap(int32_t blocks) {
        map = flatMap(blocks);
        finishCells(*map);
    }
    // A team of three standing on the tiles around (x, y).
    std::unique_ptr<Team> teamAt(int32_t x, int32_t y) {
        auto t = std::make_unique<Team>(1, 1, specOfSide(0), 1.0f);
        for (size_t i = 0; i < t->soldiers.size(); ++i) standAt(env, *map, t->soldiers[i], x + int32_t(i), y);
        return t;
    }
    void runQueueUntilDone() {
        for (int i = 0; i < 1000 && !scope.queue.queuedTasks().empty(); ++i) scope.queue.runFor(0);
    }
};

TEST_F(TeamMovingTest, FacingCurveValuesAheadAsideDiagonallyBehindAndBehind) {
    const struct {
        float degrees;
        int32_t value;
    } cases[] = {{0, 0}, {45, 15}, {90, 95}, {135, 100}, {180, 50}, {67.5f, 55}, {-90, 95}};
    for (const auto& c : cases) EXPECT_EQ(facingCurveValue(c.degrees * kPi / 180.0f), c.value) << c.degrees;
}

TEST_F(TeamMovingTest, RatingOfNeighbourCellsAgainstTheFacing) {
    makeFlatMap(4);
    auto t = teamAt(100, 100);  // far from the cells rated: nobody crowds them
    const uint32_t ref = cellNumber(*map, 3, 3);
    const struct {
        int32_t dx, dy;
        int32_t curve;
    } cases[] = {{1, 0, 0}, {0, 1, 95}, {-1, 1, 100}, {-1, 0, 50}, {0, -1, 95}};
    for (const auto& c : cases) {
        const uint32_t cand = cellNumber(*map, 3 + c.dx, 3 + c.dy);
        // Without a facing every reachable cell starts from 999; the facing
        // replaces that start with the curve, all else equal.
        const int32_t withFacing = t->rateCell(cand, ref, false, false, 0.0f);
        const int32_t without = t->rateCell(cand, ref, false, false, -1.0f);
        EXPECT_EQ(withFacing - without, c.curve - 999) << c.dx << "," << c.dy;
    }
    // The reference cell itself: 50 plus its cover, whatever the facing.
    const int32_t self = t->rateCell(ref, ref, false, false, 0.0f);
    EXPECT_EQ(self, t->rateCell(ref, ref, false, false, 2.0f));
    EXPECT_EQ(self, int32_t(50.0f + map->cellGrid[ref].coverFactor(*map) * 150.0f));
    // A cell the reference has no link to is ruled out.
    MapCell& refCell = map->cellGrid[ref];
    const uint32_t far = cellNumber(*map, 4, 3);
    refCell.removeLinkTo(far);
    EXPECT_EQ(t->rateCell(far, ref, false, false, 0.0f), -1000);
}

// While deploying, a cell in another zone of the side is ruled out before its
// link is looked at; one in the same zone without a link is ruled out as such.
TEST_F(TeamMovingTest, WhileDeployingACellOfAnotherZoneIsRuledOutFirst) {
    makeFlatMap(4);
    auto t = teamAt(100, 100);
    const uint32_t ref = cellNumber(*map, 3, 3), inZone = cellNumber(*map, 4, 3), outside = cellNumber(*map, 3, 4);
    map->zones[1].cells = {{3, 3}, {4, 3}};  // side 0's first zone
    struct Case {
        const char* what;
        bool deploying;
        uint32_t candidate;
        bool unlink;
        uint32_t side;
        int32_t expected;  // 0: rated as usual
    };
    const Case cases[] = {
        {"deploying, another zone", true, outside, false, 0, -9999},
        {"deploying, another zone and no link", true, outside, true, 0, -9999},
        {"deploying, same zone, no link", true, inZone, true, 0, -1000},
        {"deploying, same zone", true, inZone, false, 0, 0},
        {"not deploying, another zone", false, outside, false, 0, 0},
        {"the other side has no zone there", true, outside, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        finishCells(*map);
        if (c.unlink) map->cellGrid[ref].removeLinkTo(c.candidate);
        t->tag.side = c.side;
        world.deployment = c.deploying;
        const int32_t rated = t->rateCell(c.candidate, ref, false, false, -1.0f);
        if (c.expected != 0) {
            EXPECT_EQ(rated, c.expected);
        } else {
            EXPECT_GE(rated, 999) << "a reachable cell starts from 999 without a facing";
        }
        // The reference cell itself is never ruled out.
        EXPECT_GE(t->rateCell(ref, ref, false, false, -1.0f), 50);
    }
    world.deployment = false;
}

TEST_F(TeamMovingTest, CrowdingBySoldiersOfOtherTeamsCancelsTheBonus) {
    makeFlatMap(4);
    auto t = teamAt(100, 100);
    const uint32_t ref = cellNumber(*map, 3, 3), cand = cellNumber(*map, 3, 4);
    struct NearWorld : MoveWorld {
        using MoveWorld::MoveWorld;
        std::vector<Soldier*> near;
        void collectSoldiersNearCell(uint32_t, float, std::vector<Soldier*>& out) const override { out = near; }
    } nearWorld(env);
    installTeamWorld(&nearWorld);
    const int32_t empty = t->rateCell(cand, ref, false, false, -1.0f);
    nearWorld.near = {t->soldiers[0]};
    EXPECT_EQ(t->rateCell(cand, ref, false, false, -1.0f), empty);
    Team other(1, 2, specOfSide(0), 1.0f);
    nearWorld.near = {t->soldiers[0], other.soldiers[0]};
    EXPECT_EQ(t->rateCell(cand, ref, false, false, -1.0f), empty - 50);
    installTeamWorld(&world);
}

TEST_F(TeamMovingTest, MeasuringRouteOfThreeCellsKeepsOneAndOfTwoKeepsNone) {
    makeFlatMap(4);
    const struct {
        int32_t endX;
        size_t kept;
    } cases[] = {{2, 1}, {1, 0}};
    for (const auto& c : cases) {
        auto t = teamAt(4, 4);  // cell (0, 0)
        t->currentOrder.argument = cellNumber(*map, c.endX, 0);
        t->setState(kTeamStatePlanThenReplan);
        runQueueUntilDone();
        EXPECT_EQ(t->GameTimer::state, uint32_t(kRouteStatusReady));
        EXPECT_EQ(t->route.size(), c.kept) << c.endX;
    }
}

TEST_F(TeamMovingTest, ThreatOctantFacesTheMapCentreWithoutContacts) {
    // No map: the environment's 800 m square answers.
    auto t = std::make_unique<Team>(1, 1, specOfSide(0), 1.0f);
    t->contacts.clear();  // its own members are known to it
    t->sightings.clear();
    for (Soldier* s : t->soldiers) env.soldiers[s].position = Vec3(400.0f, 400.0f, 0.0f);
    EXPECT_EQ(t->threatOctant(), 2);  // exactly at the centre: the vector (0, 1)
    for (Soldier* s : t->soldiers) env.soldiers[s].position = Vec3(100.0f, 100.0f, 0.0f);
    EXPECT_EQ(t->threatOctant(), 1);
    for (Soldier* s : t->soldiers) env.soldiers[s].position = Vec3(700.0f, 400.0f, 0.0f);
    EXPECT_EQ(t->threatOctant(), 4);
}

TEST_F(TeamMovingTest, OlderSightingsWeighLessAndCurrentContactsComeFirst) {
    auto t = std::make_unique<Team>(1, 1, specOfSide(0), 1.0f);
    for (Soldier* s : t->soldiers) env.soldiers[s].position = Vec3(100.0f, 100.0f, 0.0f);
    t->contacts.clear();
    t->sightings.clear();
    TeamTestScope::setNow(100000);
    FakeCombatant* a = world.makeCombatant(CombatantKind::Soldier, 1, Vec3());
    FakeCombatant* b = world.makeCombatant(CombatantKind::Soldier, 1, Vec3());
    // Seen 10 s ago 10 m east, and 20 s ago 10 m west and 10 m north: at
    // half weight the mean lies north-east (octant 1); at equal weight it
    // would lie due north (octant 2).
    t->sightings[a] = Sighting{Vec3(110.0f, 100.0f, 0.0f), 90000};
    t->sightings[b] = Sighting{Vec3(90.0f, 110.0f, 0.0f), 80000};
    EXPECT_EQ(t->threatOctant(), 1);
    t->sightings[b].time = 90000;
    EXPECT_EQ(t->threatOctant(), 2);
    // A current contact that is a target puts the sightings aside.
    FakeCombatant* c = world.makeCombatant(CombatantKind::Soldier, 1, Vec3(100.0f, 50.0f, 0.0f));
    t->contacts.insert(c);
    EXPECT_EQ(t->threatOctant(), 6);
}

TEST_F(TeamMovingTest, RouteTaskRunsInSlicesUnderTheBudget) {
    makeFlatMap(16);  // 256 m
    // Woods across the middle make the search work for its route.
    for (int32_t y = 20; y < 236; ++y)
        for (int32_t x = 120; x < 124; ++x) map->setTerrain(x, y, kTerrainTallWall);
    finishCells(*map);
    auto t = teamAt(10, 128);
    const uint32_t goal = cellNumber(*map, 30, 16);
    t->appendWaypoint(Waypoint::toCell(1, goal));
    routefix::SteppingClock clock;  // one ms passes at every reading
    t->setState(kTeamStatePlanRoute);
    ASSERT_TRUE(t->GameTimer::isQueued());
    uint32_t slices = 0;
    while (!scope.queue.queuedTasks().empty() && slices < 100000) {
        scope.queue.runFor(3);
        ++slices;
    }
    EXPECT_GT(slices, 3u);
    ASSERT_EQ(t->GameTimer::state, uint32_t(kRouteStatusReady));
    ASSERT_GE(t->route.size(), 2u);
    EXPECT_EQ(t->route.front(), map->cellGrid.cellAtTile(10, 128).number);
    EXPECT_EQ(t->route.back(), goal);
    for (size_t i = 1; i < t->route.size(); ++i)
        EXPECT_GE(map->cellGrid[t->route[i - 1]].findLink(t->route[i]), 0) << i;
}

TEST_F(TeamMovingTest, OrderedTeamPlansRouteAndSendsEverySoldierToOwnTileInTheCell) {
    map = flatMap(4);
    // The destination cell (5, 5) holds deep water along its west edge and a
    // wall in its north-east corner: no soldier may be sent onto either.
    for (int32_t y = 40; y < 48; ++y)
        for (int32_t x = 40; x < 42; ++x) map->setTerrain(x, y, kTerrainWater);
    for (int32_t x = 44; x < 48; ++x) map->setTerrain(x, 47, kTerrainTallWall);
    finishCells(*map);
    auto t = teamAt(4, 4);
    const uint32_t dest = cellNumber(*map, 5, 5);
    EntityOrder move;
    move.init(1, dest, -1.0f);
    t->queueOrder(move);
    t->update(50);
    EXPECT_EQ(t->state, kTeamStatePlanRoute);
    runQueueUntilDone();
    EXPECT_EQ(t->GameTimer::state, uint32_t(kRouteStatusReady));
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateMovingToSpots);
    ASSERT_FALSE(t->route.empty());
    EXPECT_EQ(t->route.back(), dest);
    ASSERT_EQ(t->spots.size(), 3u);
    std::set<std::pair<int32_t, int32_t>> tiles;
    for (size_t i = 0; i < 3; ++i) {
        const CellSpot& s = t->spots[i];
        EXPECT_EQ(world.lastOrder(t->soldiers[i]), 23u) << i;
        EXPECT_EQ(map->cellGrid.cellAtTile(s.x, s.y).number, dest) << i;
        EXPECT_NE(map->terrainAt(s.x, s.y), uint32_t(kTerrainWater)) << i;
        EXPECT_NE(map->terrainAt(s.x, s.y), uint32_t(kTerrainTallWall)) << i;
        tiles.insert({s.x, s.y});
    }
    EXPECT_EQ(tiles.size(), 3u);
    // The team waits while its soldiers walk; once they have all arrived the
    // route is dropped and the team idles.
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateMovingToSpots);
    world.walking.clear();
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateIdle);
    EXPECT_TRUE(t->route.empty());
}

TEST_F(TeamMovingTest, ArrivalWaitsWhileASoldierIsStillWalking) {
    makeFlatMap(4);
    auto t = teamAt(4, 4);
    t->route = {0};
    t->setState(kTeamStateMovingToSpots);
    world.busy.insert(t->soldiers[1]);
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateMovingToSpots);
    world.busy.clear();
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateIdle);
}

TEST_F(TeamMovingTest, NoRouteLeavesTheTeamIdleWithoutWaypoints) {
    makeFlatMap(4);
    auto t = teamAt(4, 4);
    // The goal cell is cut off from every neighbour.
    const uint32_t goal = cellNumber(*map, 6, 6);
    map->cellGrid.unlinkAll(map->cellGrid[goal]);
    t->appendWaypoint(Waypoint::toCell(1, goal));
    t->setState(kTeamStatePlanRoute);
    runQueueUntilDone();
    EXPECT_EQ(t->GameTimer::state, uint32_t(kRouteStatusNone));
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateIdle);
    EXPECT_TRUE(t->waypoints.empty());
}

TEST_F(TeamMovingTest, MoveOrderOutsideExecutionWaitsWithItsWaypoint) {
    makeFlatMap(4);
    env.phase = 1;
    auto t = teamAt(4, 4);
    t->currentOrder.init(1, cellNumber(*map, 3, 3), -1.0f);
    EXPECT_TRUE(t->executeOrder());
    EXPECT_EQ(t->state, kTeamStateIdle);
    ASSERT_EQ(t->waypoints.size(), 1u);
    EXPECT_EQ(t->waypoints[0].cell, cellNumber(*map, 3, 3));
    // Once execution runs, the idle update sets it off.
    env.phase = 2;
    t->update(50);
    EXPECT_EQ(t->state, kTeamStatePlanRoute);
}

// A crew in the vehicle it owns leaves the waypoint to the vehicle, which
// drives there; riders who do not own their vehicle set off as a team.
TEST_F(TeamMovingTest, AMoveOrderOfACrewInItsOwnVehicleLeavesTheWaypointToTheVehicle) {
    makeFlatMap(4);
    char vehicleToken = 0;
    Vehicle* ridden = reinterpret_cast<Vehicle*>(&vehicleToken);
    for (const bool owns : {true, false}) {
        auto t = teamAt(4, 4);
        for (Soldier* s : t->soldiers) env.soldiers[s].vehicle = ridden;
        world.owned[ridden] = owns;
        t->currentOrder.init(1, cellNumber(*map, 3, 3), -1.0f);
        EXPECT_TRUE(t->executeOrder()) << owns;
        ASSERT_EQ(t->waypoints.size(), 1u) << owns;
        EXPECT_EQ(t->waypoints[0].cell, cellNumber(*map, 3, 3)) << owns;
        EXPECT_EQ(t->state, owns ? kTeamStateIdle : kTeamStatePlanRoute) << owns;
        if (owns) {
            // The idle update does not set the team off on foot either.
            t->update(50);
            EXPECT_EQ(t->state, kTeamStateIdle);
            EXPECT_EQ(t->waypoints.size(), 1u);
            EXPECT_FALSE(t->GameTimer::isQueued());
        }
        for (Soldier* s : t->soldiers) env.soldiers[s].vehicle = nullptr;
    }
}

TEST_F(TeamMovingTest, BrokenTeamDropsItsOrders) {
    makeFlatMap(4);
    auto t = teamAt(4, 4);
    t->appendWaypoint(Waypoint::toCell(1, 9));
    EntityOrder move;
    move.init(1, 12, -1.0f);
    t->queueOrder(move);
    t->setState(kTeamStateMovingToSpots);
    for (Soldier* s : t->soldiers) env.soldiers[s].inAction = false;
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateIdle);
    EXPECT_TRUE(t->waypoints.empty());
    EXPECT_EQ(t->queuedOrder.kind, 0u);
    EXPECT_EQ(t->routeLength, 0.0f);
}

TEST_F(TeamMovingTest, StartDelayZeroStopsEverySoldier) {
    makeFlatMap(4);
    auto t = teamAt(4, 4);
    t->appendWaypoint(Waypoint::toCell(1, 9));
    t->setState(kTeamStatePlanRoute);
    t->setStartDelay(0);
    EXPECT_EQ(t->state, kTeamStateIdle);
    EXPECT_TRUE(t->waypoints.empty());
    EXPECT_FALSE(t->GameTimer::isQueued());
    for (Soldier* s : t->soldiers) EXPECT_EQ(world.lastOrder(s), 24u);
}

TEST_F(TeamMovingTest, StateChangesRunOnInTheSameUpdateUpToTheBound) {
    makeFlatMap(4);
    auto t = teamAt(4, 4);
    // Riding with the squad without a vehicle falls back to idle, and the idle
    // action runs in the same update.
    t->crewAssignmentPending = 0;
    int cornerPosts = 0;
    world.onCorners = [&](Team&) { ++cornerPosts; };
    t->setState(kTeamStateRidingWithSquad);
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateIdle);
    EXPECT_EQ(cornerPosts, 1);
    // Actions that keep handing on to each other stop at the bound.
    world.onCorners = [](Team& team) { team.setState(kTeamStateMineTask); };
    world.onMineStep = [](Team& team) {
        team.setState(kTeamStateTimedTask);
        return false;
    };
    const uint32_t before = teamStateLoopCapHits();
    t->update(50);
    EXPECT_EQ(teamStateLoopCapHits(), before + 1);
}

TEST_F(TeamMovingTest, FirstTeamKeepsTheSquadCellAndAnotherTakesASideCell) {
    makeFlatMap(4);
    Squad squad;
    auto first = teamAt(100, 100);
    auto second = teamAt(110, 100);
    first->parentSquad = second->parentSquad = &squad;
    world.squads[&squad] = {first.get(), second.get()};
    const uint32_t d = cellNumber(*map, 3, 3);
    uint32_t cell = d;
    EXPECT_FALSE(first->chooseDestinationCell(cell, false, true, 0.0f));
    EXPECT_EQ(cell, d);
    EXPECT_TRUE(second->chooseDestinationCell(cell, false, true, 0.0f));
    // Facing east, the best cells lie diagonally behind (north-west or south-west).
    const MapCell& c = map->cellGrid[cell];
    EXPECT_EQ(int32_t(c.cellX), 2);
    EXPECT_NE(int32_t(c.cellY), 3);
}

TEST_F(TeamMovingTest, SquadTeamTakesItsPositionWhenMovingAtASquadSpeed) {
    makeFlatMap(4);
    Squad squad;
    auto first = teamAt(4, 4);
    auto second = teamAt(8, 4);
    first->parentSquad = second->parentSquad = &squad;
    world.squads[&squad] = {first.get(), second.get()};
    uint32_t cell = cellNumber(*map, 3, 3);
    EXPECT_FALSE(second->takeSquadPosition(cell, false, true, 7, -1.0f));
    EXPECT_FALSE(second->takeSquadPosition(cell, false, false, 2, -1.0f));
    // Coming from the south-west, the facing is north-east; the team moves off the squad's cell.
    EXPECT_TRUE(second->takeSquadPosition(cell, false, true, 2, -1.0f));
    EXPECT_NE(cell, cellNumber(*map, 3, 3));
}

TEST_F(TeamMovingTest, ABoundingTeamAppendsAtMostSevenCellsPerLeg) {
    makeFlatMap(8);
    struct BoundWorld : MoveWorld {
        using MoveWorld::MoveWorld;
        int dropped = 0;
        void squadDropLastSecondTeam(Squad*) override { ++dropped; }
    } bound(env);
    installTeamWorld(&bound);
    Squad squad;
    auto first = teamAt(100, 4);
    auto t = teamAt(4, 4);
    t->parentSquad = first->parentSquad = &squad;
    // The squad's first team keeps the squad's cells as they are.
    bound.squads[&squad] = {t.get(), first.get()};
    const struct {
        int32_t goalX;
        size_t appended;
        int dropped;
    } cases[] = {{12, 7, 0}, {3, 3, 1}};
    for (const auto& c : cases) {
        t->route = {cellNumber(*map, 0, 0)};
        t->waypoints.clear();
        t->pushWaypoint(Waypoint::toCell(1, cellNumber(*map, c.goalX, 0)));
        bound.dropped = 0;
        t->state = kTeamStateReplan;
        t->onStateChanged(kTeamStateIdle, kTeamStateReplan);
        runQueueUntilDone();
        EXPECT_EQ(t->route.size(), 1 + c.appended) << c.goalX;
        EXPECT_EQ(bound.dropped, c.dropped) << c.goalX;
        EXPECT_TRUE(t->waypoints.empty());
    }
    installTeamWorld(&world);
}

TEST_F(TeamMovingTest, ARouteToObjectsOnlyEndsTheTaskAndTheTeamIdles) {
    makeFlatMap(4);
    auto t = teamAt(4, 4);
    Waypoint toVehicle = Waypoint::toCell(2, 0);
    toVehicle.isCell = 0;
    t->pushWaypoint(toVehicle);
    t->setState(kTeamStatePlanRoute);
    runQueueUntilDone();
    EXPECT_EQ(t->GameTimer::state, uint32_t(kRouteStatusPending));  // untouched
    EXPECT_TRUE(t->waypoints.empty());
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateIdle);
}

TEST_F(TeamMovingTest, SpeedClassColumnsAgreeWithTheSoldiersTable) {
    // The team keeps its own copy of two columns of the soldiers' table.
    for (uint32_t c = 0; c < kSpeedClassCount; ++c) {
        EXPECT_EQ(speedClassTakesSquadPosition(c), speedClassTable[c].ownPositionAroundSquad != 0) << c;
        EXPECT_EQ(speedClassUsesFirstSearchVariant(c), speedClassTable[c].routeSearchVariant != 0) << c;
    }
}

TEST_F(TeamMovingTest, TeamCrossesAWalledWoodedMapAndEveryTileIsOneToStandOn) {
    map = routefix::makeObstacleMap(24, 11);  // 384 m of walls, water, woods and mud
    // The destination: the first cell east of 320 m whose square is dry ground.
    uint32_t dest = 0;
    for (int32_t cx = 40; cx < 47 && dest == 0; ++cx) {
        const MapCell& c = map->cellGrid.cellAtTile(cx * 8 + 4, 190);
        if (map->terrainAt(cx * 8 + 4, 190) != kTerrainWater && c.linkCount() >= 3) dest = c.number;
    }
    ASSERT_NE(dest, 0u);
    auto t = teamAt(20, 190);
    EntityOrder move;
    move.init(1, dest, -1.0f);
    t->queueOrder(move);
    t->update(50);
    routefix::SteppingClock clock;
    for (int i = 0; i < 100000 && !scope.queue.queuedTasks().empty(); ++i) scope.queue.runFor(2);
    ASSERT_EQ(t->GameTimer::state, uint32_t(kRouteStatusReady));
    t->update(50);
    ASSERT_EQ(t->state, kTeamStateMovingToSpots);
    EXPECT_EQ(t->route.back(), dest);
    // The route steps only along links infantry may take.
    for (size_t i = 1; i < t->route.size(); ++i) {
        const int32_t l = map->cellGrid[t->route[i - 1]].findLink(t->route[i]);
        ASSERT_GE(l, 0) << i;
        EXPECT_NE(map->cellGrid[t->route[i - 1]].links[uint32_t(l)].cost[0], kLinkImpassable) << i;
    }
    std::set<std::pair<int32_t, int32_t>> tiles;
    for (const CellSpot& s : t->spots) {
        EXPECT_EQ(map->cellGrid.cellAtTile(s.x, s.y).number, dest);
        EXPECT_LT(tileMovementCost(map->tile(s.x, s.y), 0), 9999) << s.x << "," << s.y;
        tiles.insert({s.x, s.y});
    }
    EXPECT_EQ(tiles.size(), t->spots.size());
}

}  // namespace
