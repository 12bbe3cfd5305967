// The battle's small queries: the highlighted cells and the sight cache's reset.
#include "../battle_test_support.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

using namespace battletest;

namespace {

class BattleQueriesTest : public BattleFixture {};

TEST_F(BattleQueriesTest, EachHighlightedCellIsStoredOnceInItsFirstPlace) {
    std::vector<MapCell> cells(3);
    MapCell *a = &cells[0], *b = &cells[1], *c = &cells[2];
    struct Case {
        MapCell *x, *y, *z;
        MapCell *first, *second, *third;
    };
    const Case cases[] = {
        {a, a, a, a, nullptr, nullptr}, {a, b, c, a, b, c},       {a, b, a, a, b, nullptr},
        {a, b, b, a, b, nullptr},       {a, a, c, a, nullptr, c}, {nullptr, b, b, nullptr, b, nullptr},
    };
    Battle& battle = make(10);
    for (const Case& k : cases) {
        battle.setHighlightedObjects(nullptr, nullptr, nullptr);
        battle.redrawRequested = 0;
        battle.setHighlightedObjects(k.x, k.y, k.z);
        EXPECT_EQ(battle.highlightedCells[0], k.first);
        EXPECT_EQ(battle.highlightedCells[1], k.second);
        EXPECT_EQ(battle.highlightedCells[2], k.third);
        EXPECT_EQ(battle.redrawRequested, 1u);
    }
    // The same three again change nothing and ask for no redraw.
    battle.redrawRequested = 0;
    battle.setHighlightedObjects(a, b, c);
    battle.redrawRequested = 0;
    battle.setHighlightedObjects(a, b, c);
    EXPECT_EQ(battle.redrawRequested, 0u);
    // The step after drawing clears them.
    battle.afterDrawStep(false);
    EXPECT_EQ(battle.highlightedCells[0], nullptr);
}

// A sight cache that counts what the battle asks of it.
struct CountingSightCache : SightCache {
    int* clears;
    int* rebuilds;
    CountingSightCache(int* c, int* r) : clears(c), rebuilds(r) {}
    uint32_t entryCount() const override { return 5; }
    void clearCache() override { ++*clears; }
    void rebuild() override { ++*rebuilds; }
};

TEST_F(BattleQueriesTest, ResettingTheSightCacheEmptiesItOrRebuildsIt) {
    Battle& b = make(10);
    b.resetSightCache(false);
    EXPECT_EQ(b.lineOfSight, nullptr) << "no map, no cache";
    int clears = 0, rebuilds = 0;
    b.lineOfSight = std::make_unique<CountingSightCache>(&clears, &rebuilds);
    b.resetSightCache(false);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(rebuilds, 0);
    b.resetSightCache(true);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(rebuilds, 1);

    // A missing cache is made over the map.
    b.lineOfSight.reset();
    auto* map = new BattleMap(8, 8, nullptr);  // the battle takes it
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainGrass);
    b.lineOfSight.reset();
    b.resetSightCache(false);
    EXPECT_NE(b.lineOfSight, nullptr);
}

}  // namespace
