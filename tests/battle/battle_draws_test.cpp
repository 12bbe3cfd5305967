// The map's draws inside a battle (cell spots, cover cells, aim points, shots
// through vegetation) come from the battle's seeded generator: two battles of
// one seed draw alike whatever the system generator did in between.
#include <gtest/gtest.h>

#include <vector>

#include "battle_test_support.h"
#include "map/battle_map.h"
#include "map/cells/cell_spot.h"
#include "map/sight/target_ref.h"
#include "map/terrain/terrain_types.h"

namespace {

class BattleDrawsTest : public battletest::BattleFixture {};

// What a battle draws on a small dirt map it owns.
std::vector<int32_t> drawsOf(Battle& b) {
    auto* map = new BattleMap(4, 4, nullptr);  // the battle takes it
    EXPECT_EQ(b.map, map);
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
    map->cellGrid.createSquareCells();

    std::vector<int32_t> out;
    // Spots around a preferred point carry a draw each, as does a lone tile's score.
    const Vec3 preferred(12, 12, 0);
    std::vector<CellSpot> spots;
    map->listCellSpots(nullptr, map->cellGrid.cellAtTile(12, 12), nullptr, 2, false, 0, &preferred, spots);
    for (const CellSpot& s : spots) out.push_back(s.score);
    for (int k = 0; k < 8; ++k)
        out.push_back(map->tileSpotScore(nullptr, 28, 28, map->cellGrid.cellAtTile(28, 28), 0, 0));
    // An aim offset over a cell, with no generator of the caller's own.
    TargetRef aim;
    aim.kind = 3;
    aim.target = 5;
    for (int k = 0; k < 8; ++k) {
        aim.pickAimOffset(*map, nullptr);
        out.push_back(aim.dx);
        out.push_back(aim.dy);
    }
    for (int k = 0; k < 8; ++k) out.push_back(mapRandomBelow(1000));
    return out;
}

TEST_F(BattleDrawsTest, TwoBattlesOfOneSeedDrawAlikeWhateverTheSystemGeneratorDid) {
    const auto runs = runsOfSeeds(901, 902, drawsOf);
    ASSERT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
}

TEST(MapDraws, AWholeNumberBelowNStaysInRange) {
    for (int32_t n : {1, 2, 5, 10, 1000}) {
        std::vector<int> seen(size_t(n), 0);
        for (int k = 0; k < 4000; ++k) {
            const int32_t v = mapRandomBelow(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            ++seen[size_t(v)];
        }
        if (n <= 10) {
            for (int v = 0; v < n; ++v) EXPECT_GT(seen[size_t(v)], 0) << n << " " << v;
        }
    }
    EXPECT_EQ(mapRandomBelow(0), 0);
    EXPECT_EQ(mapRandomBelow(-3), 0);
}

}  // namespace
