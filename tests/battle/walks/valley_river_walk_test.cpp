// The wooded valley's river has no ford and no bridge: a rifle team on the
// western bank ordered to a cell on the far bank is refused (its route finds no
// way over) and never wades in, while the same team ordered along its own bank
// walks there. Computed minutes replayed frame by frame, as the battle plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/game_entity.h"
#include "units/tables/team_types.h"
#include "units/team/team_states.h"

namespace {

constexpr uint32_t kValleyStepMs = 50;
// A tile infantry cannot enter at all: water too deep to wade, among others.
constexpr int32_t kValleyImpassableCost = 9999;

bool valleyTileImpassable(const BattleMap& map, int32_t x, int32_t y) {
    return !map.tileInside(x, y) || tileMovementCost(map.tile(x, y), 0) >= kValleyImpassableCost;
}

bool valleyDeepWater(const BattleMap& map, int32_t x, int32_t y) {
    return map.tileInside(x, y) && terrainTypeTable[map.terrainAt(x, y)].water &&
           valleyTileImpassable(map, x, y);
}

// The first and last deep-water tile of the river in a tile row (the widest run
// of it near the map's middle); false when the row holds none.
bool valleyRiverInRow(const BattleMap& map, int32_t y, int32_t& west, int32_t& east) {
    const int32_t middle = map.tileRowLength / 2;
    int32_t best = -1;
    for (int32_t d = 0; d < map.tileRowLength / 2 && best < 0; ++d)
        for (int32_t x : {middle - d, middle + d})
            if (best < 0 && valleyDeepWater(map, x, y)) best = x;
    if (best < 0) return false;
    west = east = best;
    while (valleyDeepWater(map, west - 1, y)) --west;
    while (valleyDeepWater(map, east + 1, y)) ++east;
    return true;
}

// Whether deep water lies on the row between two x positions: a soldier on the
// far side of it from where his team started has crossed the river.
bool valleyWaterBetween(const BattleMap& map, int32_t y, int32_t x0, int32_t x1) {
    for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
        if (valleyDeepWater(map, x, y)) return true;
    return false;
}

// A dry point with room round it for a team.
bool valleyOpenAround(const BattleMap& map, int32_t x, int32_t y) {
    for (int32_t dy = -4; dy <= 4; ++dy)
        for (int32_t dx = -4; dx <= 4; ++dx)
            if (valleyTileImpassable(map, x + dx, y + dy) || terrainTypeTable[map.terrainAt(x + dx, y + dy)].water)
                return false;
    return true;
}

class ValleyRiverWalkTest : public battletest::WithRiflemanTables<battletest::BattleWithDataFixture> {
protected:
    // The valley scenario of the data set, set up and started; false without it.
    static bool startValley(Battle& b) {
        if (!setUpScenario(b, "wooded valley")) return false;
        b.startFromScenario(false);
        return true;
    }
    // A team of the battle's making placed at the point and given a move to the cell.
    Team* orderedTeam(Battle& b, const Vec3& from, uint32_t destCell) {
        Team* team = battletest::placeRifleTeam(b, spec, 7, from);
        if (!team) return nullptr;
        EntityOrder move;
        move.init(1, destCell, -1.0f);
        team->queueOrder(move);
        return team;
    }
    // Computed minutes replayed frame by frame; every soldier's tile is checked
    // in every frame against the river between him and `fromX`.
    void playMinutes(Battle& b, const Team& team, int minutes, int32_t fromX) {
        for (int m = 0; m < minutes; ++m) {
            b.endPhase(false);  // the minute is computed, then replayed
            for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
                env.setGameTime(env.gameTime() + kValleyStepMs);
                clock.advance(kValleyStepMs);
                b.update(kValleyStepMs);
                b.afterDrawStep(false);
                for (const Soldier* s : team.soldiers) {
                    const Vec3 p = s->WorldObject::position;
                    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
                    ASSERT_FALSE(valleyTileImpassable(*b.map, x, y))
                        << "minute " << m << " soldier " << s->slotIndex() << " at " << p.x << "," << p.y;
                    ASSERT_FALSE(valleyWaterBetween(*b.map, y, fromX, x))
                        << "minute " << m << " soldier " << s->slotIndex() << " crossed to " << p.x << "," << p.y;
                }
            }
            b.endPhase(false);  // on to orders
        }
    }
    static Vec3 teamCentre(const Team& t) {
        Vec3 c;
        for (const Soldier* s : t.soldiers) c = c + s->WorldObject::position / float(t.soldiers.size());
        return c;
    }

    UnitSpec spec = battletest::rifleTeamSpec(1);
    enginetest::TestClock clock;
};

// The river in the row, and open ground on its western bank and beyond it on the
// eastern; false when the valley has no such row.
bool valleyBanks(const BattleMap& map, int32_t& row, int32_t& westX, int32_t& eastX) {
    for (int32_t shift = 0; shift < map.tileRows / 4; shift += 16)
        for (int32_t y : {map.tileRows / 2 + shift, map.tileRows / 2 - shift}) {
            int32_t w = 0, e = 0;
            if (!valleyRiverInRow(map, y, w, e)) continue;
            int32_t wx = -1, ex = -1;
            for (int32_t d = 20; d <= 60 && (wx < 0 || ex < 0); d += 4) {
                if (wx < 0 && valleyOpenAround(map, w - d, y)) wx = w - d;
                if (ex < 0 && valleyOpenAround(map, e + d, y)) ex = e + d;
            }
            if (wx < 0 || ex < 0) continue;
            row = y;
            westX = wx;
            eastX = ex;
            return true;
        }
    return false;
}

TEST_F(ValleyRiverWalkTest, ATeamOrderedOverTheRiverIsRefusedAndNeverWadesIn) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startValley(b)) GTEST_SKIP() << "no valley map in the data";
    const BattleMap& map = *b.map;
    int32_t row = 0, westX = 0, eastX = 0;
    ASSERT_TRUE(valleyBanks(map, row, westX, eastX)) << "the valley has a river with dry banks";
    // The river runs the whole length of the map: every row holds deep water, so
    // there is no way round it.
    for (int32_t y = 0; y < map.tileRows; y += 8) {
        int32_t w = 0, e = 0;
        ASSERT_TRUE(valleyRiverInRow(map, y, w, e)) << "row " << y << " has a ford or a gap";
    }

    const Vec3 from(float(westX), float(row), 0.0f);
    const uint32_t far = map.cellGrid.cellAtTile(eastX, row).number;
    Team* team = orderedTeam(b, from, far);
    ASSERT_NE(team, nullptr);
    playMinutes(b, *team, 2, westX);

    // Refused: idle, no waypoint, no route; every soldier still on his own bank
    // near where he started.
    EXPECT_EQ(team->state, kTeamStateIdle);
    EXPECT_TRUE(team->waypoints.empty());
    EXPECT_TRUE(team->route.empty());
    const Vec3 c = teamCentre(*team);
    EXPECT_LT(std::hypot(c.x - from.x, c.y - from.y), 12.0f) << "the team stays where it stood";
}

TEST_F(ValleyRiverWalkTest, TheSameTeamWalksAlongItsOwnBank) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startValley(b)) GTEST_SKIP() << "no valley map in the data";
    const BattleMap& map = *b.map;
    int32_t row = 0, westX = 0, eastX = 0;
    ASSERT_TRUE(valleyBanks(map, row, westX, eastX));
    // A cell 48 m up the western bank, with the river still east of it.
    const Vec3 from(float(westX), float(row), 0.0f);
    int32_t toY = -1;
    for (int32_t dy = 48; dy <= 96 && toY < 0; dy += 8)
        if (valleyOpenAround(map, westX, row + dy) && !valleyWaterBetween(map, row + dy, westX, westX - 8))
            toY = row + dy;
    ASSERT_GE(toY, 0);
    const uint32_t dest = map.cellGrid.cellAtTile(westX, toY).number;
    Team* team = orderedTeam(b, from, dest);
    ASSERT_NE(team, nullptr);
    playMinutes(b, *team, 3, westX);
    EXPECT_EQ(team->state, kTeamStateIdle);
    const Vec3 c = teamCentre(*team);
    EXPECT_LT(std::hypot(c.x - float(westX), c.y - float(toY)), 16.0f)
        << "the team walked up its bank (centre " << c.x << "," << c.y << ")";
}

}  // namespace
