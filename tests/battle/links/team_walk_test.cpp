// A real team of real soldiers in a battle, ordered to a cell across a small
// flat map: the team hands each soldier his move through the linked worlds,
// the battle's simulation step walks them, and the team counts as arrived only
// once every soldier stands on his own tile in the destination cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/forces/battle_force_worlds.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/route_fixture.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/game_entity.h"
#include "units/tables/team_types.h"
#include "units/team/team_states.h"

namespace {

constexpr uint32_t kWalkTeamRow = battletest::kRiflemanTeamRow, kWalkTeamSize = battletest::kRiflemanTeamSize;
// A battle phase whose turn is being computed (simulated, not replayed).
constexpr uint32_t kWalkComputedTurnPhase = 11;
constexpr uint32_t kWalkStepMs = 50;

class TeamWalkTest : public battletest::WithRiflemanTables<battletest::BattleFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        env.setGameTime(10000);
        clock.gameTime = 10000;
    }

    // A battle in a computed turn over flat dirt of blocks x blocks (16 m
    // squares), every cell linked to its neighbours.
    Battle& makeBattle(int32_t blocks) {
        Battle& b = make(kWalkComputedTurnPhase);
        auto* map = new BattleMap(blocks, blocks, nullptr);  // the battle takes it
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        map->markObstacleProximity();
        map->cellGrid.createSquareCells();
        routefix::linkSquareNeighbours(*map);
        EXPECT_EQ(b.map, map);
        return b;
    }

    // One battle tick: the clocks move on, the route planners take their
    // turn, then every unit and soldier of the battle is updated.
    void step(Battle& b) {
        env.setGameTime(env.gameTime() + kWalkStepMs);
        clock.advance(kWalkStepMs);
        b.timerQueue.runFor(0);
        b.simulationStep(kWalkStepMs);
    }

    uint32_t cellOf(const BattleMap& map, const Vec3& p) const {
        return map.cellGrid.cellAtTile(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y)).number;
    }

    enginetest::TestClock clock;
    UnitSpec spec = battletest::rifleTeamSpec(1);
};

TEST_F(TeamWalkTest, TheBattleInstallsTheTeamWorldThatAnswersForItsSoldiers) {
    Battle& b = makeBattle(8);
    ASSERT_EQ(typeid(teamWorld()), typeid(BattleTeamWorld));
    Team* team = b.forceMaker->makeTeam(1.0f, kWalkTeamRow, 3, spec);
    ASSERT_NE(team, nullptr);
    b.forceMaker->placeUnit(*team, Vec3(20.0f, 20.0f, 0.0f), 0.0f);
    Soldier* s = team->soldiers[1];
    TeamWorld& world = teamWorld();

    EXPECT_EQ(world.map(), b.map);
    EXPECT_EQ(world.soldierRouteNodeId(s), s->routeNodeId());
    EXPECT_FALSE(world.soldierIsBusy(s));
    Vec3 end;
    EXPECT_FALSE(world.soldierCurrentDestination(s, end)) << "he is going nowhere";

    // A queued move order makes him busy before he has taken a step.
    EntityOrder walk;
    walk.kind = 23;
    s->queueOrder(walk);
    EXPECT_TRUE(world.soldierIsBusy(s));
    s->queuedOrder.kind = 0;

    // At rest he takes an order handed to him when his reaction interval
    // runs out, not before; a stop then leaves no order behind.
    EntityOrder stop;
    stop.kind = 24;
    s->reactionTimer.setPeriod(4000);
    s->reactionTimer.restartAt(periodicTimerNow());
    world.queueSoldierOrder(s, stop);
    s->update(kWalkStepMs);
    EXPECT_EQ(s->queuedOrder.kind, 24u) << "still thinking it over";
    s->reactionTimer.setPeriodDueNow(4000);
    s->update(kWalkStepMs);
    EXPECT_EQ(s->queuedOrder.kind, 0u);
    EXPECT_EQ(s->currentOrder.kind, 24u);

    // Placing stands him on the point's ground with his heading set.
    world.stopSoldierMoving(s);
    world.placeSoldierAt(s, Vec3(40.5f, 33.0f, 0.0f), true);
    world.setSoldierHeading(s, 1.25f);
    EXPECT_FLOAT_EQ(s->WorldObject::position.x, 40.5f);
    EXPECT_FLOAT_EQ(s->WorldObject::position.y, 33.0f);
    EXPECT_NEAR(s->heading(), 1.25f, 1e-4f);
    EXPECT_TRUE(s->moveQueue.empty());

    // The phase: a computed turn neither deploys nor plans.
    EXPECT_FALSE(world.phaseAllowsDeployment());
    EXPECT_EQ(world.phasePlanningValue(), 0u);

    // Soldiers near a cell's centre, and the nodes other units stand on.
    const uint32_t here = cellOf(*b.map, s->WorldObject::position);
    std::vector<Soldier*> near;
    world.collectSoldiersNearCell(here, 8.0f, near);
    EXPECT_NE(std::find(near.begin(), near.end(), s), near.end());
    std::set<uint32_t> occupied;
    world.collectOccupiedNodes(here, nullptr, nullptr, occupied);
    EXPECT_EQ(occupied.count(s->routeNodeId()), 1u);
    occupied.clear();
    world.collectOccupiedNodes(here, nullptr, team, occupied);
    EXPECT_TRUE(occupied.empty()) << "the team's own members do not count";
}

TEST_F(TeamWalkTest, PhasesAnswerDeploymentAndPlanning) {
    const struct {
        uint32_t phase;
        bool deployment;
        uint32_t planning;
    } cases[] = {{1, true, 2}, {10, false, 1}, {kWalkComputedTurnPhase, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        make(c.phase);
        EXPECT_EQ(teamWorld().phaseAllowsDeployment(), c.deployment);
        EXPECT_EQ(teamWorld().phasePlanningValue(), c.planning);
        discard();
    }
}

TEST_F(TeamWalkTest, AnOrderedTeamsSoldiersWalkToTheirOwnTilesBeforeTheTeamArrives) {
    Battle& b = makeBattle(8);  // 128 m square
    Team* team = b.forceMaker->makeTeam(1.0f, kWalkTeamRow, 3, spec);
    ASSERT_NE(team, nullptr);
    b.forceMaker->placeUnit(*team, Vec3(20.0f, 20.0f, 0.0f), 0.0f);
    std::map<Soldier*, Vec3> start;
    for (Soldier* s : team->soldiers) start[s] = s->WorldObject::position;

    // About 110 m away across the map.
    const uint32_t dest = b.map->cellGrid.cellAtTile(100, 100).number;
    EntityOrder move;
    move.init(1, dest, -1.0f);
    team->queueOrder(move);

    int sentAt = -1, arrivedAt = -1;
    const int kWalkMaxSteps = 20 * 60 * 1000 / int(kWalkStepMs);  // twenty game minutes
    for (int i = 0; i < kWalkMaxSteps && arrivedAt < 0; ++i) {
        step(b);
        if (sentAt < 0 && team->state == kTeamStateMovingToSpots) {
            sentAt = i;
            for (Soldier* s : team->soldiers) EXPECT_TRUE(teamWorld().soldierIsBusy(s)) << "he is on his way";
        }
        if (sentAt >= 0 && team->state == kTeamStateIdle) arrivedAt = i;
    }
    ASSERT_GE(sentAt, 0) << "the team never sent its soldiers";
    ASSERT_GE(arrivedAt, 0) << "the team never arrived";

    // At the team's arrival every soldier stands in the destination cell, on
    // a tile of his own; each walked most of the way.
    std::set<std::pair<int32_t, int32_t>> tiles;
    for (Soldier* s : team->soldiers) {
        const Vec3 p = s->WorldObject::position;
        EXPECT_EQ(cellOf(*b.map, p), dest) << "soldier " << s->slotIndex() << " at " << p.x << "," << p.y;
        const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
        tiles.insert({x, y});
        EXPECT_FALSE(teamWorld().soldierIsBusy(s));
        EXPECT_GT((p - start[s]).length(), 90.0f);
    }
    EXPECT_EQ(tiles.size(), team->soldiers.size());
    // Over 90 m at no more than a run's 6 m/s takes well over 15 s of game time.
    EXPECT_GT(uint32_t(arrivedAt - sentAt) * kWalkStepMs, 15000u);
}

}  // namespace
