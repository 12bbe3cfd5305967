// Barbed wire across a team's way slows the men who cross it but does not stop
// them: a team ordered across a flat map through a band of wire running from
// edge to edge gets there, later than over the same ground without the wire.
#include <gtest/gtest.h>

#include <cstdio>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/route_fixture.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "units/team/team_states.h"

namespace {

// A battle phase whose turn is being computed (simulated, not replayed).
constexpr uint32_t kWireComputedTurnPhase = 11;
constexpr uint32_t kWireStepMs = 50;
// The obstacle row a wire's pieces write into the tiles they stand on.
constexpr uint32_t kWireObstacleClass = 4;
constexpr int32_t kWireBandY = 60, kWireBandDepth = 2;

class WireCrossingTest : public battletest::WithRiflemanTables<battletest::BattleFixture> {
protected:
    // Game milliseconds the team takes from its order to its arrival across an
    // 8 x 8 block flat map, with or without a wire band across its way; -1 when
    // it never arrives within twenty game minutes.
    int32_t crossingTime(bool wire) {
        env.setGameTime(10000);
        clock.gameTime = 10000;
        Battle& b = make(kWireComputedTurnPhase);
        auto* map = new BattleMap(8, 8, nullptr);  // the battle takes it
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        if (wire)
            for (int32_t y = kWireBandY; y < kWireBandY + kWireBandDepth; ++y)
                for (int32_t x = 0; x < map->tileRowLength; ++x) map->tile(x, y).setObstacleClass(kWireObstacleClass);
        map->markObstacleProximity();
        map->cellGrid.createSquareCells();
        routefix::linkSquareNeighbours(*map);
        Team* team = battletest::placeRifleTeam(b, spec, 3, Vec3(40.0f, 20.0f, 0.0f));
        if (!team) return -2;
        EntityOrder move;
        move.init(1, map->cellGrid.cellAtTile(40, 100).number, -1.0f);
        team->queueOrder(move);
        bool sent = false;
        const int32_t maxSteps = 20 * 60 * 1000 / int32_t(kWireStepMs);
        for (int32_t i = 0; i < maxSteps; ++i) {
            env.setGameTime(env.gameTime() + kWireStepMs);
            clock.advance(kWireStepMs);
            b.timerQueue.runFor(0);
            b.simulationStep(kWireStepMs);
            if (team->state == kTeamStateMovingToSpots) sent = true;
            if (sent && team->state == kTeamStateIdle) {
                bool across = true;
                for (const Soldier* s : team->soldiers) across = across && s->WorldObject::position.y > 90.0f;
                discard();
                return across ? i * int32_t(kWireStepMs) : -3;
            }
        }
        discard();
        return -1;
    }

    enginetest::TestClock clock;
    UnitSpec spec = battletest::rifleTeamSpec(1);
};

TEST_F(WireCrossingTest, ATeamCrossesWireAcrossItsWaySlowerThanOpenGround) {
    const int32_t open = crossingTime(false);
    const int32_t wired = crossingTime(true);
    std::printf("80 m across open ground: %d ms; through a wire band: %d ms\n", open, wired);
    ASSERT_GT(open, 0) << "the team crosses open ground";
    ASSERT_GT(wired, 0) << "wire slows the men, it does not stop them";
    EXPECT_GT(wired, open + 5000) << "working through the wire takes them longer";
}

}  // namespace
