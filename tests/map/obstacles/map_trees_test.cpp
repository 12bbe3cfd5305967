// Trees, bushes, placed models and scenario craters laid when a map is built.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "map/battle_map.h"
#include "map/obstacles/map_trees.h"
#include "map/terrain/terrain_types.h"
#include "map/square_grid.h"
#include "support/village_map.h"

namespace {

using TreeSpot = std::tuple<float, float, uint32_t, uint32_t>;  // x, y, kind, rank

std::vector<TreeSpot> spots(const BattleMap& map) {
    std::vector<TreeSpot> out;
    for (const auto& t : map.trees) out.emplace_back(t->position.x, t->position.y, t->kind, t->rank);
    return out;
}

size_t treesInSquare(const BattleMap& map, int32_t sx, int32_t sy) {
    size_t n = 0;
    for (const auto& t : map.trees)
        if (int32_t(t->position.x) / 8 == sx && int32_t(t->position.y) / 8 == sy) ++n;
    return n;
}

}  // namespace

TEST(TreeTables, DensityRowsAndKinds) {
    struct Case {
        uint32_t d, count, kind, stamp, centre;
    };
    const Case cases[] = {{1, 1, 0, 13, 0}, {2, 2, 0, 13, 0}, {3, 3, 0, 13, 0}, {4, 1, 0, 13, 1},
                          {29, 1, 7, 13, 0}, {33, 1, 8, 14, 0}, {43, 3, 10, 14, 0}, {44, 1, 10, 14, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        const TreeDensityRow& r = treeDensityTable[c.d];
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.stampedTerrain, c.stamp);
        EXPECT_EQ(r.centre, c.centre);
    }
    EXPECT_EQ(treeDensityTable[0].count, 0u);
    EXPECT_EQ(resolveTreeKind(6), 0u);  // "tree7" is not usable
    EXPECT_EQ(resolveTreeKind(7), 0u);
    EXPECT_EQ(resolveTreeKind(8), 8u);
    EXPECT_EQ(resolveTreeKind(99), 0u);
    // What a tree stamps is neither ground for another tree nor allowed beside one.
    for (uint32_t t : {13u, 14u}) {
        EXPECT_EQ(terrainTypeTable[t].treeGround, 0);
        EXPECT_EQ(terrainTypeTable[t].treeNeighbour, 0);
    }
}

TEST(ScatterTrees, SameTreesOnEveryLoadWhateverTheRandomStateBefore) {
    auto squares = squaresOf(3, 3);
    for (auto& s : squares) s.treeDensity = uint32_t(s.x * 7 + s.y * 3) % 45;
    auto build = [&](unsigned seed) {
        std::srand(seed);
        for (int i = 0; i < 17; ++i) (void)std::rand();
        auto map = std::make_unique<BattleMap>(3, 3, nullptr);
        map->scatterTrees(squares);
        return map;
    };
    auto a = build(1), b = build(987654);
    ASSERT_FALSE(a->trees.empty());
    EXPECT_EQ(spots(*a), spots(*b));
    // The tiles under them were stamped alike.
    for (const auto& t : a->trees) {
        const int32_t x = int32_t(t->position.x), y = int32_t(t->position.y);
        EXPECT_TRUE(a->terrainAt(x, y) == kTerrainTree || a->terrainAt(x, y) == kTerrainBush);
        EXPECT_EQ(a->terrainAt(x, y), b->terrainAt(x, y));
    }
}

TEST(ScatterTrees, CentreFlagUnusableKindsAndClearedSquares) {
    auto squares = squaresOf(2, 2);
    BattleMap map(2, 2, nullptr);
    // Density 4: one tree, at the centre when it can stand there.
    squareAt(squares, 2, 0, 0).treeDensity = 4;
    // Density 4 with a road at the centre: still one tree, elsewhere.
    squareAt(squares, 2, 2, 0).treeDensity = 4;
    map.setTerrain(20, 4, 4);
    // Density 25 asks for "tree7": "tree1" trees come.
    squareAt(squares, 2, 0, 2).treeDensity = 25;
    // Roads everywhere: no tree at all.
    squareAt(squares, 2, 2, 2).treeDensity = 3;
    map.fillSquare(2, 2, 4);
    map.scatterTrees(squares);

    ASSERT_EQ(treesInSquare(map, 0, 0), 1u);
    ASSERT_EQ(treesInSquare(map, 2, 0), 1u);
    ASSERT_EQ(treesInSquare(map, 0, 2), 1u);
    EXPECT_EQ(treesInSquare(map, 2, 2), 0u);
    for (const auto& t : map.trees) {
        const int32_t sx = int32_t(t->position.x) / 8, sy = int32_t(t->position.y) / 8;
        if (sx == 0 && sy == 0) {
            EXPECT_EQ(t->position.x, 4.0f);
            EXPECT_EQ(t->position.y, 4.0f);
        }
        if (sx == 2 && sy == 0) {
            EXPECT_FALSE(t->position.x == 20.0f && t->position.y == 4.0f);
        }
        if (sx == 0 && sy == 2) {
            EXPECT_EQ(t->kind, 0u);
        }
    }
}

TEST(ScatterTrees, ThreeObjectSquaresInsideAWoodPlaceTwo) {
    // A 6 x 6 wood of density 3: the edge squares keep three objects, the inner
    // 4 x 4 place two.
    auto squares = squaresOf(3, 3, 3);
    BattleMap map(3, 3, nullptr);
    map.scatterTrees(squares);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const bool edge = x == 0 || y == 0 || x == 5 || y == 5;
            EXPECT_EQ(treesInSquare(map, x, y), edge ? 3u : 2u);
        }
    // No two trees of a square stand side by side.
    for (const auto& a : map.trees)
        for (const auto& b : map.trees) {
            if (a == b) continue;
            const float dx = std::abs(a->position.x - b->position.x), dy = std::abs(a->position.y - b->position.y);
            EXPECT_FALSE(dx <= 1.0f && dy <= 1.0f);
        }
}

TEST(ScatterTrees, FortyTreesOfOneBlockAreRanked) {
    std::vector<std::unique_ptr<MapTree>> trees;
    for (uint32_t i = 0; i < 40; ++i) {
        auto t = std::make_unique<MapTree>();
        t->position = Vec3(float(i % 20), float(i / 20), 0);
        t->rank = 2 - i % 3;  // the numbers the scattering gives
        trees.push_back(std::move(t));
    }
    // One tree in the next block starts a rank count of its own.
    auto other = std::make_unique<MapTree>();
    other->position = Vec3(30, 1, 0);
    other->rank = 2;
    MapTree* lone = other.get();
    trees.push_back(std::move(other));
    rankTrees(trees);
    std::vector<uint32_t> ranks;
    for (const auto& t : trees)
        if (t.get() != lone) ranks.push_back(t->rank);
    ASSERT_EQ(ranks.size(), 40u);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(ranks[i], std::min(i, 26u)) << i;
    EXPECT_EQ(lone->rank, 0u);
}

TEST(ScatterTrees, TreesGiveCoverToTheirCellsAndFillTheQuadtree) {
    auto squares = squaresOf(2, 2, 3);
    BattleMap map(2, 2, nullptr);
    map.scatterTrees(squares);
    map.assignTreesToCells();
    ASSERT_FALSE(map.treeQuadtree.empty());
    size_t covered = 0;
    for (uint32_t n = 0; n < map.cellGrid.size(); ++n) {
        const MapCell& c = map.cellGrid[n];
        EXPECT_LE(c.coverObjectCount, 3u);
        covered += c.coverObjectCount;
        if (c.coverObjectCount) {
            EXPECT_GT(c.coverFactor(map), 0.0f);
        }
    }
    EXPECT_EQ(covered, map.trees.size());
    const MapTree& t = *map.trees.front();
    EXPECT_NE(map.tallestTreeNear(t.position, 1.0f), nullptr);
    EXPECT_GT(t.heightAboveGround(), 0.0f);
    // A felled tree gives no cover and lets everything through.
    MapTree& felled = *map.trees.back();
    felled.setFallFraction(3.0f);
    EXPECT_EQ(felled.fallFraction, 1.0f);
    EXPECT_EQ(felled.protection(), 0.0f);
    EXPECT_EQ(felled.damageFraction(), 1.0f);
}

namespace {
struct BlastHost : MapHost {
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    bool detonateScenarioCrater(const Vec3& at, float casing, float charge) override {
        blasts.push_back({at, casing, charge});
        return true;
    }
    struct Blast {
        Vec3 at;
        float casing, charge;
    };
    std::vector<Blast> blasts;
};
}  // namespace

TEST(ScenarioCraters, DensityThreeGivesTwelveToEighteenSmallCratersSameOnEveryLoad) {
    auto squares = squaresOf(3, 3);
    for (auto& s : squares) s.craterDensity = 3;
    const auto a = scenarioCraterBlasts(squares);
    std::srand(4242);
    const auto b = scenarioCraterBlasts(squares);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].size, b[i].size);
    }
    std::map<std::pair<int32_t, int32_t>, int32_t> perSquare;
    for (const CraterBlast& c : a) {
        EXPECT_GE(c.size, 0.55f);
        EXPECT_LE(c.size, 0.69f);
        ++perSquare[{int32_t(c.x / 8), int32_t(c.y / 8)}];
    }
    ASSERT_EQ(perSquare.size(), squares.size());
    std::set<int32_t> counts;
    for (const auto& [sq, n] : perSquare) {
        EXPECT_GE(n, 12);
        EXPECT_LE(n, 18);
        counts.insert(n);
    }
    EXPECT_GT(counts.size(), 1u) << "each square draws its own count";
    // Large craters have the fixed sizes of their rows.
    auto big = squaresOf(1, 1);
    big[0].craterDensity = 9;
    for (const CraterBlast& c : scenarioCraterBlasts(big)) EXPECT_FLOAT_EQ(c.size, 13.67f);
}

TEST(ScenarioCraters, TheBattleDetonatesThemOrTheMapDigsThem) {
    auto squares = squaresOf(2, 2);
    squareAt(squares, 2, 1, 1).craterDensity = 5;
    {
        BattleMap map(2, 2, nullptr);
        map.placeScenarioCraters(squares, 0.5f);
        EXPECT_FALSE(map.sampleMarks.empty()) << "a 1.8 kg charge digs a crater";
        EXPECT_EQ(map.placingCraters, 0);
        EXPECT_EQ(map.groundFactor, 0.5f);
    }
    BlastHost host;
    setMapHost(&host);
    BattleMap map(2, 2, nullptr);
    map.placeScenarioCraters(squares, 0.5f);
    setMapHost(nullptr);
    const auto expected = scenarioCraterBlasts(squares);
    ASSERT_EQ(host.blasts.size(), expected.size());
    ASSERT_FALSE(expected.empty());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(host.blasts[i].charge, expected[i].size);
        EXPECT_FLOAT_EQ(host.blasts[i].casing, 6.0f * expected[i].size);
        EXPECT_EQ(host.blasts[i].at.x, expected[i].x);
    }
    EXPECT_TRUE(map.sampleMarks.empty()) << "the battle's blast dug them";
}

// The village scenario as a battle builds it: the same trees on every load (host
// and client build with the same map seed), and ground layers that show its
// grass, roads and fields.
TEST(VillageMapDecoration, SameTreesOnEveryLoadAndItsGroundLayers) {
    const auto& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
    if (bytes.empty()) GTEST_SKIP() << "the default data is not built";
    std::srand(5);
    auto a = villagemap::buildMap(bytes);
    std::srand(77777);
    for (int i = 0; i < 31; ++i) (void)std::rand();
    auto b = villagemap::buildMap(bytes);
    ASSERT_TRUE(a && b);
    ASSERT_GT(a->trees.size(), 20u) << "the orchard and the woods";
    EXPECT_EQ(spots(*a), spots(*b));
    uint32_t ranks[kTreeRankCount] = {};
    for (const auto& t : a->trees) ++ranks[std::min(t->rank, kTreeRankCount - 1)];
    EXPECT_GT(ranks[0], 0u);
    EXPECT_FALSE(a->treeQuadtree.empty());

    EXPECT_GE(a->layerCount, 3);
    EXPECT_EQ(a->layerWeights.size(), size_t(a->layerCount - 1) * size_t(a->sampleCount));
    // The painted weights were turned into blend textures: every patch that
    // shows more than one layer has one 16 x 16 mask per layer above its first,
    // and some patches show the roads and fields over the grass.
    size_t blended = 0;
    ASSERT_EQ(a->patchRecords.size(), a->patches.size());
    for (size_t p = 0; p < a->patches.size(); ++p) {
        const size_t used = a->patchRecords[p].usedLayers.size();
        ASSERT_GE(used, 1u) << p;
        EXPECT_EQ(a->patches[p]->blendPixels.size(), used - 1) << p;
        if (used >= 2) ++blended;
    }
    EXPECT_GT(blended, 0u);
    EXPECT_GT(a->overview.texelsX, 0);
}

// A tree keeps its detail level while the camera stays within 1.4 times of a
// threshold on either side; past that it takes the level the distance asks for.
TEST(TreeDetail, LevelsChangeOnlyWellPastTheirThresholds) {
    struct Case {
        int32_t current;
        float distance;
        int32_t next;
    };
    const Case cases[] = {
        {2, 50.0f, 2},  {2, 69.9f, 2},  {2, 70.1f, 3},   // moving out past 50 m
        {3, 49.9f, 3},  {3, 35.8f, 3},  {3, 35.6f, 2},   // moving back in
        {3, 7.2f, 2},   {3, 7.0f, 1},                    // from afar straight to the near model
        {1, 13.9f, 1},  {1, 14.1f, 2},  {1, 300.0f, 4},  // and straight out to the far one
        {4, 200.0f, 4}, {4, 143.0f, 4}, {4, 142.8f, 3},
        {2, 0.5f, 1},                                    // in still air the finest is never asked for
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextTreeDetail(c.current, c.distance, false), c.next) << c.current << " at " << c.distance;
}

// The thresholds themselves: 1 nearer than 10 m, 4 from 200 m; the finest
// level only within the wind's or the fall's reach, and 1 instead with
// reduced detail.
TEST(TreeDetail, TheFinestLevelIsForTheWindsAndTheFallsReachOnly) {
    struct Case {
        float distance;
        float finestWithin;
        bool reduced;
        int32_t level;
    };
    const Case cases[] = {
        {9.99f, 0.0f, false, 1}, {10.0f, 0.0f, false, 2}, {49.9f, 0.0f, false, 2}, {50.0f, 0.0f, false, 3},
        {199.9f, 0.0f, false, 3}, {200.0f, 0.0f, false, 4}, {5.9f, 6.0f, false, 0}, {6.0f, 6.0f, false, 1},
        {5.9f, 6.0f, true, 1},   {300.0f, 6.0f, false, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(treeDetailForDistance(c.distance, c.reduced, c.finestWithin), c.level) << c.distance << " " << c.finestWithin;
    // Wind of strength 4 reaches 6 m; a tree at fall 0.5 is seen finest within 17 m.
    EXPECT_FLOAT_EQ(treeFinestDetailWithin(4.0f, 0.0f), 6.0f);
    EXPECT_NEAR(treeFinestDetailWithin(0.0f, 0.5f), 17.0f, 1e-4f);
    EXPECT_FLOAT_EQ(treeFinestDetailWithin(0.0f, 0.0f), 0.0f);
    // A falling tree moves to its finest level as the camera comes within reach.
    EXPECT_EQ(nextTreeDetail(1, 12.0f, false, treeFinestDetailWithin(0.0f, 0.5f)), 0);
    EXPECT_EQ(nextTreeDetail(2, 12.0f, true, treeFinestDetailWithin(0.0f, 0.5f)), 1);
}

// The far model goes once the tree has lost 0.4355 of itself; the nearer
// ones stay until it is felled.
TEST(TreeDetail, TheFarModelGoesEarlyInTheFall) {
    struct Case {
        float fall;
        int32_t level;
        bool drawn;
    };
    const Case cases[] = {{0.0f, 4, true},  {0.43f, 4, true},  {0.4355f, 4, false}, {0.7f, 4, false},
                          {0.7f, 0, true},  {0.99f, 3, true},  {1.0f, 0, false},    {1.0f, 3, false}};
    for (const Case& c : cases) EXPECT_EQ(treeDrawnAtDetail(c.fall, c.level), c.drawn) << c.fall << " " << c.level;
}

// A tree falling apart loses its crown at the finest level from 0.65 and at
// the coarser ones from 0.5525; its trunk stays until it is felled.
TEST(TreeDetail, AFallingTreeShedsItsCrown) {
    struct Case {
        float fall;
        int32_t level;
        bool shown;
    };
    const Case cases[] = {{0.0f, 0, true},  {0.6f, 0, true},  {0.65f, 0, false}, {0.7f, 0, false},
                          {0.55f, 1, true}, {0.56f, 1, false}, {0.56f, 3, false}, {0.3f, 3, true}};
    for (const Case& c : cases) EXPECT_EQ(treeCrownShown(c.fall, c.level), c.shown) << c.fall << " " << c.level;
}
