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

// Infantry may stand on the tile: not a footprint, not a wall, not water it
// cannot wade.
bool villageTileStandable(const BattleMap& map, int32_t x, int32_t y) {
    if (!map.tileInside(x, y)) return false;
    const uint32_t t = map.terrainAt(x, y);
    if (t == kTerrainBuildingFootprint || t == kTerrainTallWall || t == kTerrainLowWall) return false;
    return tileMovementCost(map.tile(x, y), 0) < kBlocking;
}

bool villageInsideBuilding(const Battle& b, const Vec3& p) {
    for (const Building* building : b.buildings)
        if (building->containsPoint(p.x, p.y)) return true;
    return false;
}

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

class VillageWalkTest : public battletest::BattleWithDataFixture {
protected:
    void SetUp() override {
        BattleWithDataFixture::SetUp();
        if (IsSkipped()) return;
        tables.soldierTypes = {{}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 2, 0}};
        installSoldierFigureTables(&tables);
        installTeamTypeTable(battletest::riflemanTeamTypes());
        spec.side = 1;
        spec.force = 1;
        spec.quality[0] = 3;
    }
    void TearDown() override {
        BattleWithDataFixture::TearDown();  // the battle goes first
        if (&soldierWorld() == &tracking) installSoldierWorld(nullptr);
        installTeamTypeTable({});
        installSoldierFigureTables(nullptr);
    }
    SoldierFigureTables tables;
    UnitSpec spec;
    VillageTrackingSoldierWorld tracking;


    enginetest::TestClock clock;
};

// Dry open ground round the point, far enough from any house for a team to
// stand in.
bool villageOpenAround(const Battle& b, const Vec3& p) {
    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
    for (int32_t dy = -4; dy <= 4; ++dy)
        for (int32_t dx = -4; dx <= 4; ++dx) {
            const int32_t tx = x + dx, ty = y + dy;
            if (!villageTileStandable(*b.map, tx, ty) || terrainTypeTable[b.map->terrainAt(tx, ty)].water) return false;
            if (villageInsideBuilding(b, Vec3(float(tx), float(ty), 0.0f))) return false;
        }
    return true;
}

Vec3 villageTeamCentre(const Team& t) {
    Vec3 c;
    for (const Soldier* s : t.soldiers) c = c + s->WorldObject::position / float(t.soldiers.size());
    return c;
}

// Two points 300 m apart on open ground with the village's middle (the mean
// of its houses) half-way between them: the walk crosses the village.
bool villageCrossing(const Battle& b, Vec3& from, Vec3& to) {
    if (b.buildings.empty()) return false;
    Vec3 middle;
    for (const Building* building : b.buildings)
        middle = middle + building->WorldObject::position / float(b.buildings.size());
    for (int32_t shift = 0; shift <= 60; shift += 12)
        for (int32_t degrees = 0; degrees < 360; degrees += 15) {
            const float a = float(degrees) * 3.14159265f / 180.0f;
            const Vec3 along(std::cos(a), std::sin(a), 0.0f), across(-std::sin(a), std::cos(a), 0.0f);
            const Vec3 centre = middle + across * float(shift);
            from = centre - along * 150.0f;
            to = centre + along * 150.0f;
            if (villageOpenAround(b, from) && villageOpenAround(b, to)) return true;
        }
    return false;
}

TEST_F(VillageWalkTest, ARifleTeamCrossesTheVillageToACell300MetresAway) {
    env.mode = env.stored = 1;
    installSoldierWorld(&tracking);  // the battle keeps a world installed before it
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    tracking.watched = &b;
    Vec3 from, to;
    ASSERT_TRUE(villageCrossing(b, from, to));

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
        const Vec3 c = villageTeamCentre(*team);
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
