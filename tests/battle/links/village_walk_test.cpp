// A rifle team of the village battle ordered to a cell about 300 m away across
// the village: the battle's computed turn walks it there, and every soldier
// ends in the destination cell on his own tile, outside every building
// footprint and wall and out of water too deep to wade.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/links/village_crossing.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "battle/forces/battle_force_maker.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/tables/team_types.h"
#include "structures/building.h"
#include "units/game_entity.h"
#include "units/team/team_states.h"

namespace {

constexpr uint32_t kVillageWalkStepMs = 50;
// The order kind of a plain move at the quick pace (speed class 5); the team
// is ordered to run (kind 1).
constexpr uint32_t kVillageQuickKind = 3;

using villagetest::villageInsideBuilding;
using villagetest::villageTileStandable;

// The battle's soldier world with an eye on the walk: every moving soldier's
// tick asks it for his excess load, and it notes where he stood then, so the
// test sees the path walked inside the computed minute and not only where
// each minute ended.
class VillageTrackingSoldierWorld : public LinkedSoldierWorld {
public:
    void placeSoldierInList(bool primary, Soldier* s) override {
        if (battleInstance) battleInstance->placeSoldierInList(primary, s);
    }
    float excessLoadKg(const Soldier& s) const override {
        if (watched && watched->map && s.team == team) {
            ++samples;
            const Vec3 p = s.WorldObject::position;
            const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
            if (firstFault.empty() && (!villageTileStandable(*watched->map, x, y) || villageInsideBuilding(*watched, p)))
                firstFault = "soldier " + std::to_string(s.slotIndex()) + " stood at " + std::to_string(p.x) + "," +
                             std::to_string(p.y);
        }
        return 0.0f;
    }
    const Battle* watched = nullptr;
    const Team* team = nullptr;
    mutable uint32_t samples = 0;
    mutable std::string firstFault;
};

constexpr uint32_t kVillageTeamRow = battletest::kRiflemanTeamRow, kVillageTeamSize = battletest::kRiflemanTeamSize;

class VillageWalkTest : public battletest::WithRiflemanTables<battletest::BattleWithDataFixture> {
protected:
    void TearDown() override {
        WithRiflemanTables::TearDown();  // the battle goes first
        if (&soldierWorld() == &tracking) installSoldierWorld(nullptr);
    }
    UnitSpec spec = battletest::rifleTeamSpec(1);
    VillageTrackingSoldierWorld tracking;


    enginetest::TestClock clock;
};

TEST_F(VillageWalkTest, ARifleTeamCrossesTheVillageToACell300MetresAway) {
    env.mode = env.stored = 1;
    installSoldierWorld(&tracking);  // the battle keeps a world installed before it
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    tracking.watched = &b;
    Vec3 from, to;
    ASSERT_TRUE(villagetest::villageCrossing(b, 300.0f, from, to));  // the walk crosses the village

    // A rifle team of the battle's own making stands on one side of the
    // village and is ordered across it in the orders phase.
    Team* team = b.forceMaker->makeTeam(1.0f, kVillageTeamRow, 7, spec);
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->soldiers.size(), size_t(kVillageTeamSize));
    b.forceMaker->placeUnit(*team, from, 0.0f);
    tracking.team = team;
    const uint32_t dest = b.map->cellGrid.cellAtTile(BattleMap::roundToTile(to.x), BattleMap::roundToTile(to.y)).number;
    EntityOrder move;
    move.init(1, dest, -1.0f);
    team->queueOrder(move);

    // Computed minutes, each replayed frame by frame: nobody stands in a
    // house, a wall or deep water in any frame. The team runs until its men
    // tire (within the first minute), then goes on at the quick pace, a
    // little over half a metre a second without the battle's clips: 300 m
    // and the detours round the houses fit in twelve minutes.
    bool arrived = false, slowed = false;
    int minutes = 0;
    for (; minutes < 12 && !arrived; ++minutes) {
        b.endPhase(false);  // the minute is computed, then replayed
        for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
            env.setGameTime(env.gameTime() + kVillageWalkStepMs);
            clock.advance(kVillageWalkStepMs);
            b.update(kVillageWalkStepMs);
            b.afterDrawStep(false);
            for (Soldier* s : team->soldiers) {
                const Vec3 p = s->WorldObject::position;
                ASSERT_TRUE(villageTileStandable(*b.map, BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y)))
                    << "minute " << minutes << " soldier " << s->slotIndex() << " at " << p.x << "," << p.y;
                ASSERT_FALSE(villageInsideBuilding(b, p)) << "minute " << minutes << " at " << p.x << "," << p.y;
            }
        }
        b.endPhase(false);  // on to orders
        slowed = slowed || (!team->waypoints.empty() && team->waypoints.front().kind == kVillageQuickKind);
        const Vec3 c = battletest::teamMiddle(*team);
        arrived = team->state == kTeamStateIdle && team->waypoints.empty() && std::hypot(c.x - to.x, c.y - to.y) < 24.0f;
    }
    EXPECT_GT(tracking.samples, 1000u) << "the walk was watched";
    EXPECT_EQ(tracking.firstFault, "") << "nobody walks through a house, a wall or deep water";
    EXPECT_TRUE(slowed) << "the running team tired and slowed to the quick pace";
    ASSERT_TRUE(arrived) << "the team did not cross from " << from.x << "," << from.y << " to " << to.x << "," << to.y;
    std::printf("village walk: %.0f,%.0f to %.0f,%.0f within %d computed minutes\n", double(from.x), double(from.y),
                double(to.x), double(to.y), minutes);

    // Every soldier in one cell next to the ordered one (or in it), on a
    // tile of his own, outside the houses, walls and deep water.
    std::set<std::pair<int32_t, int32_t>> tiles;
    std::set<uint32_t> cells;
    for (Soldier* s : team->soldiers) {
        const Vec3 p = s->WorldObject::position;
        const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
        SCOPED_TRACE(::testing::Message() << "soldier " << s->slotIndex() << " at " << p.x << "," << p.y);
        cells.insert(b.map->cellGrid.cellAtTile(x, y).number);
        EXPECT_TRUE(villageTileStandable(*b.map, x, y));
        EXPECT_FALSE(villageInsideBuilding(b, p));
        tiles.insert({x, y});
    }
    EXPECT_EQ(cells.size(), 1u) << "all in the destination cell";
    const uint32_t endCell = *cells.begin();
    EXPECT_TRUE(endCell == dest || b.map->cellGrid[dest].findLink(endCell) >= 0) << endCell << " for " << dest;
    EXPECT_EQ(tiles.size(), team->soldiers.size()) << "each on his own tile";
}

}  // namespace
