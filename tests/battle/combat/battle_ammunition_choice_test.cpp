// The battle's answers to a weapon weighing its rounds against a target: a
// wall, hedge or fence piece standing in the target's map cell, and how likely
// a round striking a vehicle is to knock it out.
#include <gtest/gtest.h>

#include <set>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/obstacles/linear_obstacle.h"
#include "weapons/ammunition/ammunition_choice.h"
#include "weapons/ammunition_table.h"

namespace {

constexpr uint32_t kRifleBall = 3;         // rifle ball, no filler
constexpr uint32_t kHighExplosive75 = 22;  // 75 mm shell, 0.67 kg filler

class BattleAmmunitionChoiceTest : public battletest::BattleWithDataFixture {
protected:
    // The cell the choice looks at for a point: that of the tile it rounds to.
    static const MapCell& cellOf(const BattleMap& map, const Vec3& p) {
        return map.cellGrid.cellAtTile(int32_t(p.x + 0.5f), int32_t(p.y + 0.5f));
    }
    static bool pieceNamesCell(const LinearObstacle& piece, const MapCell& c) {
        return piece.cellId == c.number || (!c.isStoreyCell() && c.alternate >= 0 && piece.cellId == uint32_t(c.alternate));
    }
};

TEST_F(BattleAmmunitionChoiceTest, AStandingObstaclePieceInTheTargetsCellIsAMapObjectUntilItFalls) {
    Battle& b = make(1);
    ASSERT_TRUE(setUpVillage(b));
    ASSERT_TRUE(b.combatWorlds);
    const AmmunitionChoiceWorld& world = b.combatWorlds->ammunition;
    BattleMap& map = *b.map;
    ASSERT_FALSE(map.obstacles.empty()) << "the village has its walls and hedges";

    // A piece whose own centre rounds into the cell it is listed under.
    LinearObstacle* piece = nullptr;
    for (const auto& p : map.obstacles)
        if (p && !p->destroyed && pieceNamesCell(*p, cellOf(map, p->WorldObject::position))) {
            piece = p.get();
            break;
        }
    ASSERT_NE(piece, nullptr);
    const Vec3 at = piece->WorldObject::position;
    EXPECT_TRUE(world.mapObjectAt(at));

    // Every piece of that cell fallen: nothing stands there any more.
    const MapCell& cell = cellOf(map, at);
    for (const auto& p : map.obstacles)
        if (p && pieceNamesCell(*p, cell)) p->destroyed = 1;
    EXPECT_FALSE(world.mapObjectAt(at));

    // Open ground: a cell no piece names.
    std::set<uint32_t> named;
    for (const auto& p : map.obstacles)
        if (p) named.insert(p->cellId);
    bool found = false;
    for (float x = 12.0f; x < float(map.tileRowLength) - 12.0f && !found; x += 8.0f)
        for (float y = 12.0f; y < float(map.tileRows) - 12.0f && !found; y += 8.0f) {
            const MapCell& c = cellOf(map, Vec3(x, y, 0.0f));
            if (named.count(c.number) || (c.alternate >= 0 && named.count(uint32_t(c.alternate)))) continue;
            found = true;
            EXPECT_FALSE(world.mapObjectAt(Vec3(x, y, 0.0f)));
        }
    EXPECT_TRUE(found);
}

TEST_F(BattleAmmunitionChoiceTest, WithoutAMapNoPointHasAMapObject) {
    Battle& b = make(1);
    ASSERT_TRUE(b.combatWorlds);
    EXPECT_FALSE(b.combatWorlds->ammunition.mapObjectAt(Vec3(100.0f, 100.0f, 0.0f)));
}

// The chance follows the round's impact energy at 45 degrees: a 75 mm shell's
// filler alone knocks a vehicle out (capped at 1), a rifle ball hardly ever,
// and more surely the faster it strikes.
TEST_F(BattleAmmunitionChoiceTest, AVehiclesKillChanceFollowsTheRoundsImpactEnergy) {
    Battle& b = make(1);
    ASSERT_TRUE(b.combatWorlds);
    const AmmunitionChoiceWorld& world = b.combatWorlds->ammunition;
    struct Case {
        uint32_t row;
        float speed, low, high;
    };
    const Case cases[] = {
        {kHighExplosive75, 400.0f, 1.0f, 1.0f},
        {kHighExplosive75, 50.0f, 1.0f, 1.0f},
        {kRifleBall, 800.0f, 0.0001f, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " at " << c.speed);
        float chance = -1.0f;
        ASSERT_TRUE(world.vehicleKillChance(ammunitionTableRow(c.row), c.speed, chance));
        EXPECT_GE(chance, c.low);
        EXPECT_LE(chance, c.high);
    }
    float slow = 0.0f, fast = 0.0f;
    ASSERT_TRUE(world.vehicleKillChance(ammunitionTableRow(kRifleBall), 400.0f, slow));
    ASSERT_TRUE(world.vehicleKillChance(ammunitionTableRow(kRifleBall), 900.0f, fast));
    EXPECT_GT(fast, slow);
}

}  // namespace
