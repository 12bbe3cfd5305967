#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "map/battle_map.h"
#include "map/obstacles/map_trees.h"
#include "map/sight/line_of_sight.h"
#include "map/terrain/sample_tops.h"
#include "map/terrain/terrain_types.h"
#include "map/sight_fixture.h"

namespace {

using sightfix::SightTree;

// A flat map (4 blocks, 64 m) of dirt with its cells.
std::unique_ptr<BattleMap> flatMap() {
    auto m = std::make_unique<BattleMap>(4, 4, nullptr);
    for (int32_t cy = 0; cy < m->cellRows; ++cy)
        for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, kTerrainDirt);
    m->cellGrid.createSquareCells();
    m->computeCellGroundLevels();
    return m;
}

using sightfix::lineQuery;

// A battle whose map objects let a fixed share through, with a clock the test moves.
struct TestWorld : SightWorld {
    uint32_t time = 100;
    float clearance = 1.0f;
    bool bridge = false;
    uint32_t now() const override { return time; }
    float segmentClearanceThroughObjects(const Line&, bool& endFlag) const override {
        endFlag = false;
        return clearance;
    }
    bool isPointOnAnyBridge(const Line&) const override { return bridge; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Sight lines against the ground

TEST(SightLine, HeightSamplesBlockFromEqualityAndNeighboursAlwaysPass) {
    auto m = flatMap();
    float f = 0.0f;
    // Neighbouring tiles: nothing lies strictly between, whatever the ground.
    m->setSampleHeight(11, 10, 50.0f);
    EXPECT_TRUE(m->lineClearOfTerrain(lineQuery({10, 10, 1}, {11, 10, 1}), f));
    // A sample between the ends at exactly the line's height blocks.
    m->setSampleHeight(11, 10, 1.0f);
    EXPECT_FALSE(m->lineClearOfTerrain(lineQuery({10, 10, 1}, {12, 10, 1}), f));
    EXPECT_EQ(f, 1.0f);
    m->setSampleHeight(11, 10, 0.999f);
    EXPECT_TRUE(m->lineClearOfTerrain(lineQuery({10, 10, 1}, {12, 10, 1}), f));
    // The end tiles themselves are never tested.
    m->setSampleHeight(11, 10, 0.0f);
    m->setSampleHeight(10, 10, 50.0f);
    EXPECT_TRUE(m->lineClearOfTerrain(lineQuery({10, 10, 1}, {12, 10, 1}), f));
}

TEST(SightLine, VegetationDimsByItsFactorAndTheDiagonalStretch) {
    auto m = flatMap();
    // Marsh with 1.8 m reeds (sight factor 0.3) on the cell between two cells.
    m->fillSquare(2, 2, 101);
    m->cellGrid.createSquareCells();
    m->computeCellGroundLevels();
    float f = 0.0f;
    // Straight along x at 1 m: dims by 0.3 and stays visible.
    EXPECT_TRUE(m->lineClearOfTerrain(lineQuery({12, 20, 1}, {28, 20, 1}), f));
    EXPECT_NEAR(f, 0.3f, 1e-6f);
    // Diagonally at 45 degrees: 0.3 x 0.7071.
    EXPECT_TRUE(m->lineClearOfTerrain(lineQuery({12, 12, 1}, {28, 28, 1}), f));
    EXPECT_NEAR(f, 0.3f * 0.70710678f, 1e-5f);
    // Above the reeds nothing dims.
    EXPECT_TRUE(m->lineClearOfTerrain(lineQuery({12, 20, 5}, {28, 20, 5}), f));
    EXPECT_EQ(f, 1.0f);
    // Two marsh cells in a row: 0.09 blocks.
    m->fillSquare(3, 2, 101);
    m->cellGrid.createSquareCells();
    EXPECT_FALSE(m->lineClearOfTerrain(lineQuery({12, 20, 1}, {36, 20, 1}), f));
    EXPECT_NEAR(f, 0.09f, 1e-6f);
}

TEST(SightLine, TreesDimByTheirSeeThroughAndFallFraction) {
    struct Case {
        std::vector<std::pair<float, float>> trees;  // see-through, fall fraction
        bool clear;
        float factor;
    };
    const Case cases[] = {
        {{{0.3f, 0.0f}}, true, 0.3f},
        {{{0.3f, 0.5f}}, true, 0.5625f},
        {{{0.3f, 1.0f}}, true, 1.0f},  // fully fallen: ignored
        {{{0.45f, 0.0f}, {0.45f, 0.0f}, {0.45f, 0.0f}}, false, 0.091125f},
    };
    for (const Case& c : cases) {
        auto m = flatMap();
        sightfix::SightMap holder;
        MapCell& cell = m->cellGrid.cellAtTile(20, 20);
        for (const auto& t : c.trees) {
            holder.trees.push_back(std::make_unique<SightTree>(Vec3(20, 20, 0), 10.0f, 2.0f, t.first, t.second));
            cell.coverObjects[cell.coverObjectCount++] = holder.trees.back().get();
        }
        float f = 0.0f;
        EXPECT_EQ(m->lineThroughCellCover(lineQuery({4, 20, 1.5f}, {36, 20, 1.5f}), f), c.clear);
        EXPECT_NEAR(f, c.factor, 1e-5f);
        // A line passing beside the trees is not dimmed.
        EXPECT_TRUE(m->lineThroughCellCover(lineQuery({4, 4, 1.5f}, {36, 4, 1.5f}), f));
        EXPECT_EQ(f, 1.0f);
    }
}

// The map's own trees hand the sight test their standing see-through value and
// their fall separately: tree1 (see-through 0.8) half fallen keeps
// 0.8 + 0.2 x 0.375 = 0.875 of the line, not its damaged value weighed again.
TEST(SightLine, ARealTreeCountsItsFallOnce) {
    struct Case {
        float fall;
        float factor;
    };
    const Case cases[] = {{0.0f, 0.8f}, {0.5f, 0.875f}, {0.999f, 0.8f + 0.2f * 0.75f * 0.999f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        auto m = flatMap();
        MapTree tree(0, *m, 0, 20, 20);
        ASSERT_EQ(tree.passThrough, 0.8f);
        tree.setFallFraction(c.fall);
        MapCell& cell = m->cellGrid.cellAtTile(20, 20);
        cell.coverObjects[cell.coverObjectCount++] = &tree;
        float f = 0.0f;
        EXPECT_TRUE(m->lineThroughCellCover(lineQuery({4, 20, 1.5f}, {36, 20, 1.5f}), f));
        EXPECT_NEAR(f, c.factor, 1e-6f) << "fall " << c.fall;
    }
}

// ---------------------------------------------------------------------------
// The staged, cached service

TEST(LineOfSight, ClassesAreClampedAndOneCellIsVisible) {
    auto m = flatMap();
    TestWorld w;
    LineOfSight los(*m, &w);
    float f = -1.0f;
    uint8_t flag = 9;
    EXPECT_TRUE(los.check({10, 10, 0}, 2, nullptr, {11, 11, 0}, 2, nullptr, 0, 0, &f, &flag));
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(los.entryCount(), 0u);

    EXPECT_TRUE(los.check({4, 4, 0}, 7, nullptr, {40, 40, 0}, -1, nullptr, 0, 0));
    const uint64_t tests = los.stageTests();
    EXPECT_GT(tests, 0u);
    // (5, 0) is the same question: answered from the final record.
    EXPECT_TRUE(los.check({4, 4, 0}, 5, nullptr, {40, 40, 0}, 0, nullptr, 0, 0));
    EXPECT_EQ(los.stageTests(), tests);
    EXPECT_EQ(los.entryCount(), 1u);
    // Swapped ends share the entry.
    EXPECT_TRUE(los.check({40, 40, 0}, 0, nullptr, {4, 4, 0}, 5, nullptr, 0, 0));
    EXPECT_EQ(los.entryCount(), 1u);
}

TEST(LineOfSight, FactorThresholdAndOutputScale) {
    struct Case {
        float clearance;
        bool visible;
        float output;
    };
    const Case cases[] = {{0.1f, false, 0.0f}, {0.55f, true, 0.5f}, {1.0f, true, 1.0f}, {0.0f, false, 0.0f}};
    for (const Case& c : cases) {
        auto m = flatMap();
        TestWorld w;
        w.clearance = c.clearance;
        LineOfSight los(*m, &w);
        float f = -1.0f;
        EXPECT_EQ(los.check({4, 4, 0}, 1, nullptr, {40, 40, 0}, 1, nullptr, 0, 0, &f), c.visible) << c.clearance;
        EXPECT_NEAR(f, c.output, 1e-4f) << c.clearance;
    }
}

TEST(LineOfSight, CacheAnswersMonotonicallyAndAClearedCacheAnswersFresh) {
    auto m = flatMap();
    TestWorld w;
    LineOfSight los(*m, &w);
    const Vec3 a(4, 4, 0), b(40, 40, 0);
    ASSERT_TRUE(los.check(a, 2, nullptr, b, 3, nullptr, 0, 0));
    uint64_t tests = los.stageTests();
    // Visible for (2, 3): every higher class of either end is known.
    for (auto [ca, cb] : {std::pair{4, 3}, {2, 5}, {2, 3}}) {
        EXPECT_TRUE(los.check(a, ca, nullptr, b, cb, nullptr, 0, 0));
        EXPECT_EQ(los.stageTests(), tests) << ca << "," << cb;
    }
    EXPECT_TRUE(los.check(a, 2, nullptr, b, 2, nullptr, 0, 0));
    EXPECT_GT(los.stageTests(), tests);

    // Blocked for (2, 3): every lower class is known blocked.
    auto hill = flatMap();
    for (int32_t y = 0; y < hill->samplesY; ++y) hill->setSampleHeight(22, y, 2.0f);
    LineOfSight blocked(*hill, &w);
    ASSERT_FALSE(blocked.check(a, 2, nullptr, b, 3, nullptr, 0, 0));
    tests = blocked.stageTests();
    for (auto [ca, cb] : {std::pair{1, 3}, {2, 1}, {0, 0}}) {
        EXPECT_FALSE(blocked.check(a, ca, nullptr, b, cb, nullptr, 0, 0));
        EXPECT_EQ(blocked.stageTests(), tests) << ca << "," << cb;
    }
    // A higher eye sees over the ridge.
    EXPECT_TRUE(blocked.check(a, 5, nullptr, b, 3, nullptr, 0, 0));

    // Cleared: no entries, and the same questions get the same answers by testing.
    blocked.clearCache();
    EXPECT_EQ(blocked.entryCount(), 0u);
    tests = blocked.stageTests();
    EXPECT_FALSE(blocked.check(a, 2, nullptr, b, 3, nullptr, 0, 0));
    EXPECT_GT(blocked.stageTests(), tests);
    EXPECT_TRUE(blocked.check(a, 5, nullptr, b, 3, nullptr, 0, 0));
}

TEST(LineOfSight, ABridgeChangeStalesOnlyTheFinalAndBridgeRecords) {
    auto m = flatMap();
    TestWorld w;
    LineOfSight los(*m, &w);
    const Vec3 a(4, 4, 0), b(40, 40, 0);
    ASSERT_TRUE(los.check(a, 1, nullptr, b, 1, nullptr, 0, 0));
    const uint64_t tests = los.stageTests();
    w.time = 200;
    w.bridge = true;
    los.bridgesChanged();
    w.time = 300;
    EXPECT_FALSE(los.check(a, 1, nullptr, b, 1, nullptr, 0, 0));
    EXPECT_EQ(los.stageTests(), tests + 1);  // the bridge stage alone
    EXPECT_EQ(los.stageEpochs()[0], 200u);
    EXPECT_EQ(los.stageEpochs()[4], 200u);
    EXPECT_EQ(los.stageEpochs()[1], 0u);
}

// Started anew, a used cache keeps its memory but answers, and tests its
// stages, exactly as a newly made one: no entry, no change noted before, no count.
TEST(LineOfSight, StartedAnewItAnswersAsANewCache) {
    auto hill = flatMap();
    for (int32_t y = 0; y < hill->samplesY; ++y) hill->setSampleHeight(22, y, 2.0f);
    TestWorld w;
    LineOfSight used(*hill, &w);
    const Vec3 a(4, 4, 0), b(40, 40, 0), c(50, 8, 0);
    ASSERT_FALSE(used.check(a, 2, nullptr, b, 3, nullptr, 0, 0));
    // Changes noted at the very time the questions below are asked: kept,
    // they would empty every record made in that millisecond.
    w.time = 300;
    used.bridgesChanged();
    used.buildingsChanged();
    used.startAnew();
    EXPECT_EQ(used.entryCount(), 0u);
    EXPECT_EQ(used.stageTests(), 0u);
    for (uint32_t e : used.stageEpochs()) EXPECT_EQ(e, 0u);

    LineOfSight fresh(*hill, &w);
    struct Ask {
        Vec3 from;
        int32_t classFrom;
        Vec3 to;
        int32_t classTo;
    };
    const Ask asks[] = {{a, 2, b, 3}, {a, 1, b, 3}, {a, 5, b, 3}, {a, 2, b, 3}, {c, 1, b, 1}, {a, 5, b, 3}};
    for (const Ask& q : asks) {
        const bool seenFresh = fresh.check(q.from, q.classFrom, nullptr, q.to, q.classTo, nullptr, 0, 0);
        const bool seenUsed = used.check(q.from, q.classFrom, nullptr, q.to, q.classTo, nullptr, 0, 0);
        EXPECT_EQ(seenUsed, seenFresh) << q.classFrom << "," << q.classTo;
        EXPECT_EQ(used.stageTests(), fresh.stageTests()) << q.classFrom << "," << q.classTo;
        EXPECT_EQ(used.entryCount(), fresh.entryCount());
    }
}

TEST(LineOfSight, ThePoolIsCappedByClearing) {
    auto m = flatMap();
    LineOfSight los(*m, nullptr, 4);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(los.check({2.0f + float(i), 4, 0}, 1, nullptr, {50, 50, 0}, 1, nullptr, 0, 0));
        EXPECT_LE(los.entryCount(), 4u);
    }
    EXPECT_GE(los.bucketCount(), LineOfSight::kMinimumBuckets);
}

// The table starts small and doubles as pairs come; every pair it held before
// a doubling is still found after it, with the answer it had.
TEST(LineOfSight, TheTableGrowsAsPairsComeAndEveryPairIsFoundAfter) {
    auto hill = flatMap();
    for (int32_t y = 0; y < hill->samplesY; ++y) hill->setSampleHeight(22, y, 2.0f);
    LineOfSight los(*hill, nullptr);
    ASSERT_EQ(los.bucketsInUse(), LineOfSight::kFirstBucketsInUse);
    ASSERT_LT(los.bucketsInUse(), los.bucketCount());
    // More first ends than 3/8 of the first slots: the table must double at least once.
    std::vector<Vec3> ends;
    for (float y = 2.0f; y < 34.0f; y += 0.25f)
        for (float x = 2.0f; x < 62.0f; x += 0.25f) ends.push_back({x, y, 0.0f});
    ASSERT_GT(ends.size(), size_t(LineOfSight::kFirstBucketsInUse) * 3 / 8);
    const Vec3 far(40.0f, 60.0f, 0.0f);
    std::vector<bool> first;
    for (const Vec3& e : ends) {
        const uint32_t before = los.bucketsInUse();
        first.push_back(los.check(e, 1, nullptr, far, 1, nullptr, 0, 0));
        ASSERT_LE(uint64_t(los.entryCount()) * 8, uint64_t(los.bucketsInUse()) * 3) << "crowded after " << e.x;
        ASSERT_TRUE(los.bucketsInUse() == before || los.bucketsInUse() == 2 * before);
    }
    EXPECT_EQ(los.entryCount(), ends.size());
    EXPECT_GT(los.bucketsInUse(), LineOfSight::kFirstBucketsInUse);
    EXPECT_NE(std::count(first.begin(), first.end(), true), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), false), 0) << "the ridge hides some of them";
    // Asked again: every answer from the table, none tested anew.
    const uint64_t tests = los.stageTests();
    for (size_t i = 0; i < ends.size(); ++i)
        ASSERT_EQ(los.check(ends[i], 1, nullptr, far, 1, nullptr, 0, 0), bool(first[i])) << i;
    EXPECT_EQ(los.stageTests(), tests);
    EXPECT_EQ(los.entryCount(), ends.size());
    // Cleared, the table keeps the slots it uses and holds nothing.
    const uint32_t inUse = los.bucketsInUse();
    los.clearCache();
    EXPECT_EQ(los.bucketsInUse(), inUse);
    EXPECT_EQ(los.entryCount(), 0u);
    EXPECT_EQ(los.check(ends[0], 1, nullptr, far, 1, nullptr, 0, 0), bool(first[0]));
    EXPECT_GT(los.stageTests(), tests);
}

// ---------------------------------------------------------------------------
// The reference check: the staged, cached answer against a brute-force walk of the
// samples, the vegetation and the trees along the same line.

namespace {

struct BruteAnswer {
    bool visible;
    float factor;  // running factor before the output scale
};

// Every tile and cell strictly between the ends, walked with its own integer steps.
template <class Visit>
void walkBetween(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit visit) {
    const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int32_t major = std::max(dx, dy), minor = std::min(dx, dy);
    const int32_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int32_t error = major / 2, x = x0, y = y0;
    for (int32_t i = 1; i < major; ++i) {
        error += minor;
        const bool both = error >= major;
        if (both) error -= major;
        if (dx >= dy) {
            x += sx;
            if (both) y += sy;
        } else {
            y += sy;
            if (both) x += sx;
        }
        visit(x, y, major - i, major);
    }
}

// Whether every height sample strictly between the ends' tiles lies below the line.
bool samplesClear(const BattleMap& m, const Vec3& a, const Vec3& b) {
    auto round = [](float c) { return int32_t(double(c) + 0.5); };
    bool clear = true;
    walkBetween(round(a.x), round(a.y), round(b.x), round(b.y), [&](int32_t x, int32_t y, int32_t k, int32_t t) {
        const float line = b.z + float(k) * (1.0f / float(t)) * (a.z - b.z);
        if (m.sampleHeight(std::clamp(x, 0, m.samplesX - 1), std::clamp(y, 0, m.samplesY - 1)) >= line) clear = false;
    });
    return clear;
}

BruteAnswer bruteForce(const BattleMap& m, const Vec3& a, const Vec3& b) {
    auto round = [](float c) { return int32_t(double(c) + 0.5); };
    if (!samplesClear(m, a, b)) return {false, 0.0f};
    const MapCell& ca = m.cellGrid.cellAtTile(round(a.x), round(a.y));
    const MapCell& cb = m.cellGrid.cellAtTile(round(b.x), round(b.y));
    const int32_t ex = std::abs(int32_t(cb.cellX) - ca.cellX), ey = std::abs(int32_t(cb.cellY) - ca.cellY);
    const float stretch = std::max(ex, ey) == 0
                              ? 1.0f
                              : float(std::sqrt(std::pow(double(std::min(ex, ey)) / std::max(ex, ey), 2) + 1.0));
    float vegetation = 1.0f, cover = 1.0f;
    const Line line = Line::fromPoints(a, b);
    walkBetween(ca.cellX, ca.cellY, cb.cellX, cb.cellY, [&](int32_t cx, int32_t cy, int32_t k, int32_t t) {
        const MapCell& c = m.cellGrid[uint32_t(cy * m.cellsPerRow + cx)];
        const TerrainType& type = terrainTypeTable[c.terrain];
        const float z = b.z + float(k) * (1.0f / float(t)) * (a.z - b.z);
        if (type.vegetationHeight != 0.0f &&
            type.vegetationHeight + m.cellGroundLevel[size_t(cy * m.cellsPerRow + cx)] >= z && vegetation > 0.1f)
            vegetation = vegetation * type.vegetationSightFactor * (1.0f / stretch);
        if (cover <= 0.1f) return;
        for (uint32_t i = 0; i < c.coverObjectCount; ++i) {
            Sphere s;
            Capsule body;
            float see = 0, fall = 0;
            Vec3 hit;
            if (c.coverObjects[i]->sightShape(s, body, see, fall) && fall != 1.0f && s.intersectLine(line, hit) &&
                body.intersectsSegment(line))
                cover = cover * (see + (1.0f - see) * 0.75f * fall);
        }
    });
    if (vegetation <= 0.1f) return {false, 0.0f};
    if (cover <= 0.1f) return {false, 0.0f};
    const float quantized = float(uint16_t(vegetation * 65535.0f + 0.5f)) / 65535.0f *
                            (float(uint16_t(cover * 65535.0f + 0.5f)) / 65535.0f);
    return {quantized > 0.1f, quantized};
}

}  // namespace

// Ends keep their eye class (soldiers of fixed posture) unless mixedClasses; then
// the cache answers one class pair from records another pair wrote, whose factors
// were found for lower eyes: they may not turn a line that is visible for these
// eyes to blocked.
void referenceCheck(sightfix::SightMap& s, bool mixedClasses) {
    BattleMap& m = *s.map;
    LineOfSight los(m, nullptr);
    LineOfSight fresh(m, nullptr);
    std::set<uint64_t> firstMeetings;
    int factorsCompared = 0;
    const float scale = 32.0f;  // the key scale of a 256 m map: 2^k <= 16383 / 256
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(1.0f, 254.0f);
    // Ends drawn from a small set so that pairs and classes meet the cache again.
    std::vector<Vec3> ends;
    for (int i = 0; i < 120; ++i) ends.emplace_back(coord(rng), coord(rng), 0.0f);
    int visibleCount = 0, compared = 0;
    for (int n = 0; n < 1000; ++n) {
        const size_t ip = rng() % ends.size(), ir = rng() % ends.size();
        const Vec3 p = ends[ip], r = ends[ir];
        const int32_t cp = mixedClasses ? int32_t(rng() % 6) : int32_t(ip % 6);
        const int32_t cr = mixedClasses ? int32_t(rng() % 6) : int32_t(ir % 6);
        for (int order = 0; order < 2; ++order) {
            const Vec3& first = order ? r : p;
            const Vec3& second = order ? p : r;
            const int32_t c1 = order ? cr : cp, c2 = order ? cp : cr;
            float f = -1.0f;
            const bool got = los.check(first, c1, nullptr, second, c2, nullptr, 0, 0, &f);

            // The same ends by hand: moved half a key step, on the ground, raised.
            auto end = [&](const Vec3& v, int32_t c) {
                Vec3 e((v.x * scale + 0.5f) / scale, (v.y * scale + 0.5f) / scale, 0.0f);
                e.z = m.groundHeightAt(e.x, e.y) + eyeHeightTable[size_t(c)];
                return e;
            };
            Vec3 ea = end(first, c1), eb = end(second, c2);
            if (&m.cellAt(ea) == &m.cellAt(eb)) {
                EXPECT_TRUE(got);
                continue;
            }
            auto key = [&](const Vec3& e) {
                return (uint32_t(int32_t(e.x * scale + 0.5f)) << 14) | uint32_t(int32_t(e.y * scale + 0.5f));
            };
            // Moved points key one step up; the key of the original point orders the pair.
            if (key(first) > key(second)) std::swap(ea, eb);
            const BruteAnswer want = bruteForce(m, ea, eb);
            if (std::fabs(want.factor - 0.1f) < 1e-3f) continue;  // too close to the threshold to judge
            EXPECT_EQ(got, want.visible) << n << " order " << order << " classes " << c1 << "," << c2 << " f " << f
                                         << " want " << want.factor;
            // A record answers every higher class with the factor found for its own:
            // factors compare where a second service meets the pair for the first time.
            const uint64_t pair = (uint64_t(std::min(key(first), key(second))) << 32) | std::max(key(first), key(second));
            if (firstMeetings.insert(pair).second) {
                float exact = -1.0f;
                EXPECT_EQ(fresh.check(first, c1, nullptr, second, c2, nullptr, 0, 0, &exact), want.visible);
                if (want.visible) {
                    EXPECT_NEAR(exact, std::clamp((want.factor - 1.0f) / 0.9f + 1.0f, 0.0f, 1.0f), 1e-3f) << n;
                    EXPECT_LE(f, exact + 1e-6f);  // the cache answers no better than the exact question
                }
                ++factorsCompared;
            }
            visibleCount += got;
            ++compared;
        }
    }
    EXPECT_GT(compared, 1500);
    EXPECT_GT(factorsCompared, 500);
    EXPECT_GT(visibleCount, 100);
    EXPECT_LT(visibleCount, compared - 100);
}

TEST(LineOfSight, StagedCachedAnswersEqualABruteForceWalk) {
    sightfix::SightMap s = sightfix::makeSightMap(16, 41);  // 256 m
    referenceCheck(s, false);
}

TEST(LineOfSight, CachedAnswersForOtherClassesEqualABruteForceWalk) {
    for (uint32_t seed : {43u, 53u}) {
        sightfix::SightMap s = sightfix::makeSightMap(16, seed);
        referenceCheck(s, true);
    }
    // The same over ground and vegetation alone.
    sightfix::SightMap s = sightfix::makeSightMap(16, 59);
    for (MapCell& c : s.map->cellGrid.cells) c.coverObjectCount = 0;
    referenceCheck(s, true);
}

// ---------------------------------------------------------------------------
// The block tops the ground walk passes runs of samples with: every answer must
// be the one a walk of every sample gives.

namespace {

// Ground of every kind of relief for the walk: long waves, a rough surface,
// lone spikes and flat stretches, on dirt (nothing grows to dim the line).
std::unique_ptr<BattleMap> roughMap(int32_t blocks, std::mt19937& rng) {
    auto m = std::make_unique<BattleMap>(blocks, blocks, nullptr);
    for (int32_t cy = 0; cy < m->cellRows; ++cy)
        for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, kTerrainDirt);
    m->cellGrid.createSquareCells();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t j = 0; j < m->samplesY; ++j)
        for (int32_t i = 0; i < m->samplesX; ++i) {
            float h = 6.0f * std::sin(0.05f * float(i)) + 4.0f * std::sin(0.07f * float(j) + 1.0f);
            if (i > m->samplesX / 2) h += 0.6f * unit(rng);           // rough
            if (j < m->samplesY / 4) h = 2.0f;                       // flat
            if (rng() % 97 == 0) h += 3.0f + 10.0f * unit(rng);      // spikes
            m->setSampleHeight(i, j, h);
        }
    m->computeCellGroundLevels();
    return m;
}

// An end of a drawn line: anywhere, on a cell or block edge, on the map's
// edge or off the map, at a height from below the ground to high above it.
Vec3 drawnEnd(const BattleMap& m, std::mt19937& rng, const Vec3* other) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float w = m.mapWidth, hgt = m.mapHeight;
    Vec3 p(unit(rng) * w, unit(rng) * hgt, 0.0f);
    switch (rng() % 8) {
        case 0: p.x = float(8 * int32_t(rng() % uint32_t(w / 8.0f + 1.0f))); break;   // on a cell edge
        case 1: p.y = float(16 * int32_t(rng() % uint32_t(hgt / 16.0f + 1.0f))); break; // on a block edge
        case 2: if (other) p.x = other->x; break;                                      // straight along y
        case 3: if (other) p.y = other->y; break;                                      // straight along x
        case 4: if (other) p = *other; break;                                          // no length
        case 5: p.x = -20.0f + unit(rng) * (w + 40.0f); p.y = -20.0f + unit(rng) * (hgt + 40.0f); break;  // off the map
        case 6: p.x = unit(rng) < 0.5f ? 0.0f : w; break;                              // on the map's edge
        default: break;
    }
    const float ground = m.sampleHeight(std::clamp(int32_t(p.x + 0.5f), 0, m.samplesX - 1),
                                        std::clamp(int32_t(p.y + 0.5f), 0, m.samplesY - 1));
    p.z = ground - 1.0f + 8.0f * unit(rng) * unit(rng);
    return p;
}

}  // namespace

TEST(SightLine, BlockTopsGiveTheAnswersOfTheWalkOfEverySample) {
    std::mt19937 rng(11);
    for (int32_t blocks : {1, 3, 8}) {
        auto m = roughMap(blocks, rng);
        int clear = 0, blocked = 0;
        for (int n = 0; n < 20000; ++n) {
            // Some ground moves between lines, as craters and restores move it,
            // with or without the region's refresh after it.
            if (n % 50 == 0) {
                const int32_t i = int32_t(rng() % uint32_t(m->samplesX)), j = int32_t(rng() % uint32_t(m->samplesY));
                const float h = m->sampleHeight(i, j) + (rng() % 2 ? 6.0f : -6.0f);
                m->setSampleHeight(i, j, h);
                if (rng() % 2) m->regionChanged(i, j, i, j, false, false, false);
            }
            const Vec3 a = drawnEnd(*m, rng, nullptr);
            const Vec3 b = drawnEnd(*m, rng, &a);
            float f = 0.0f;
            const bool got = m->lineClearOfTerrain(lineQuery(a, b), f);
            ASSERT_EQ(got, samplesClear(*m, a, b)) << blocks << " line " << n << ": (" << a.x << ", " << a.y << ", "
                                                   << a.z << ") to (" << b.x << ", " << b.y << ", " << b.z << ")";
            (got ? clear : blocked)++;
        }
        EXPECT_GT(clear, 3000) << blocks;
        EXPECT_GT(blocked, 3000) << blocks;
    }
}

TEST(SightLine, ALineJustAboveASampleInAPassedBlockStillSeesItsTop) {
    // Runs are judged by the line's lower end: a line sloping down onto a lone
    // sample that reaches it to the last bit, anywhere along the run.
    for (int32_t x = 1; x < 64; ++x) {
        auto fresh = flatMap();
        const Vec3 a(0.0f, 21.0f, 9.0f), b(64.0f, 21.0f, 1.0f);
        const float line = b.z + float(64 - x) * (1.0f / 64.0f) * (a.z - b.z);
        fresh->setSampleHeight(x, 21, line);
        float f = 0.0f;
        EXPECT_FALSE(fresh->lineClearOfTerrain(lineQuery(a, b), f)) << x;
        fresh->setSampleHeight(x, 21, std::nextafter(line, -1.0f));
        fresh->regionChanged(x, 21, x, 21, false, false, false);
        EXPECT_TRUE(fresh->lineClearOfTerrain(lineQuery(a, b), f)) << x;
    }
}

namespace {

// A trench whose surface stands a fixed height over the ground near it.
struct RaisedTrench : MapTrench {
    Vec3 at;
    float surface;
    RaisedTrench(const Vec3& p, float s) : at(p), surface(s) {}
    Vec3 worldPosition() const override { return at; }
    bool surfaceHeightAt(float, float, float& h) const override {
        h = surface;
        return true;
    }
};

struct RaisedTrenchHost : MapHost {
    std::vector<const MapTrench*> list;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    const std::vector<const MapTrench*>& trenches() const override { return list; }
};

}  // namespace

TEST(SightLine, PointsClearOfGroundAnswerAsEveryPointAsked) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t blocks : {2, 8}) {
        auto m = roughMap(blocks, rng);
        RaisedTrenchHost host;
        std::vector<RaisedTrench> trenches;
        for (int k = 0; k < 3; ++k) {
            const float x = unit(rng) * m->mapWidth, y = unit(rng) * m->mapHeight;
            trenches.emplace_back(Vec3(x, y, 0.0f), m->heightAt(x, y) + 3.0f);
        }
        for (const RaisedTrench& t : trenches) host.list.push_back(&t);
        int clear = 0, blocked = 0;
        for (int n = 0; n < 20000; ++n) {
            setMapHost(n % 2 ? &host : nullptr);
            if (n % 50 == 0) {
                const int32_t i = int32_t(rng() % uint32_t(m->samplesX)), j = int32_t(rng() % uint32_t(m->samplesY));
                m->setSampleHeight(i, j, m->sampleHeight(i, j) + (rng() % 2 ? 6.0f : -6.0f));
                if (rng() % 2) m->regionChanged(i, j, i, j, false, false, false);
            }
            Vec3 a = drawnEnd(*m, rng, nullptr), b = drawnEnd(*m, rng, &a);
            a.z = m->heightAt(a.x, a.y) + 3.0f * unit(rng);
            b.z = m->heightAt(b.x, b.y) + 3.0f * unit(rng);
            const int32_t count = n % 7 == 0 ? int32_t(rng() % 5) : 24;
            bool want = true;
            for (int32_t i = 1; i < count; ++i) {
                const float t = float(i) / float(count);
                const Vec3 p = a + (b - a) * t;
                if (m->groundHeightAt(p.x, p.y) > p.z) want = false;
            }
            const bool got = m->pointsClearOfGround(a, b, count);
            ASSERT_EQ(got, want) << blocks << " line " << n << ": (" << a.x << ", " << a.y << ", " << a.z << ") to ("
                                 << b.x << ", " << b.y << ", " << b.z << ") count " << count;
            (got ? clear : blocked)++;
        }
        setMapHost(nullptr);
        EXPECT_GT(clear, 3000) << blocks;
        EXPECT_GT(blocked, 3000) << blocks;
    }
}

TEST(SampleTops, EachTopIsItsBlocksHighestSample) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-5.0f, 5.0f);
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{17, 33}, std::pair{64, 5}, std::pair{129, 129}}) {
        FloatGrid g(w, h, true);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) g.ref(x, y) = unit(rng);
        SampleTops tops;
        tops.build(g);
        auto check = [&](const char* when) {
            ASSERT_TRUE(tops.covers(w, h));
            for (int32_t level = 0; level < SampleTops::kLevels; ++level) {
                const int32_t size = 1 << SampleTops::kShift[level];
                ASSERT_EQ(tops.blocksX(level), (w + size - 1) / size);
                ASSERT_EQ(tops.blocksY(level), (h + size - 1) / size);
                for (int32_t by = 0; by < tops.blocksY(level); ++by)
                    for (int32_t bx = 0; bx < tops.blocksX(level); ++bx) {
                        float top = -1e30f;
                        for (int32_t y = by * size; y < std::min(h, (by + 1) * size); ++y)
                            for (int32_t x = bx * size; x < std::min(w, (bx + 1) * size); ++x) top = std::max(top, g.get(x, y));
                        ASSERT_EQ(tops.top(level, bx, by), top) << when << " " << w << "x" << h << " level " << level;
                    }
            }
        };
        check("built");
        // A lowered sample and a raised one, then their region measured anew.
        const int32_t x = w / 2, y = h / 2;
        g.ref(x, y) = 100.0f;
        tops.raise(x, y, 100.0f);
        check("raised");
        g.ref(x, y) = -100.0f;
        tops.raise(x, y, -100.0f);
        EXPECT_EQ(tops.top(0, x >> SampleTops::kShift[0], y >> SampleTops::kShift[0]), 100.0f);  // still above
        tops.refresh(g, x, y, x, y);
        check("refreshed");
    }
}

TEST(VisualRange, WeatherLightAndTheDevicesRange) {
    struct NightWorld : SightWorld {
        float missionVisibility(bool clear) const override { return clear ? 2000.0f : 800.0f; }
        float ambientLightFactor() const override { return 0.25f; }
    } night;
    struct Case {
        VisionDeviceRow row;
        bool clamp;
        float range;
    };
    const Case cases[] = {
        {{0, 100.0f, 300.0f}, false, 200.0f},   // the weather's visibility times the light
        {{0, 100.0f, 300.0f}, true, 300.0f},    // never below the device's range
        {{0, 100.0f, 1500.0f}, true, 800.0f},   // nor above the weather's visibility
        {{1, 100.0f, 300.0f}, false, 2000.0f},  // a clear-weather device ignores weather and light
        {{1, 100.0f, 3000.0f}, true, 2000.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(visualRange(&night, c.row, c.clamp), c.range) << int(c.row.clearWeather) << c.clamp;
        const Vec3 a(10, 10, 0);
        EXPECT_TRUE(withinVisualRange(&night, a, a + Vec3(0.0f, c.range, 0.0f), c.row, c.clamp));
        EXPECT_FALSE(withinVisualRange(&night, a, a + Vec3(0.0f, c.range + 1.0f, 0.0f), c.row, c.clamp));
    }
    // Without a battle world: daylight and the default visibility.
    EXPECT_FLOAT_EQ(visualRange(nullptr, {0, 0.0f, 100.0f}, false), SightWorld::kDefaultVisibility);
}

TEST(LineOfSight, OneAgainstManyAnswersAsOneByOne) {
    sightfix::SightMap s = sightfix::makeSightMap(16, 47);
    BattleMap& m = *s.map;
    std::mt19937 rng(5);
    std::vector<const MapCell*> cells;
    for (int i = 0; i < 80; ++i) cells.push_back(&m.cellGrid.cellAtTile(int32_t(rng() % 250), int32_t(rng() % 250)));
    cells.push_back(cells.front());  // a pair in one cell
    LineOfSight single(m, nullptr), batched(m, nullptr);
    std::vector<uint8_t> answers(cells.size());
    uint32_t visibleCount = 0;
    for (uint32_t round = 0; round < 2; ++round)  // from an empty cache, then from a warm one
        for (size_t i = 0; i < 40; ++i) {
            const int32_t ca = int32_t((i + round) % 6), cb = int32_t((i * 7 + round) % 6);
            batched.checkCellsAgainst(*cells[i], ca, cells.data(), uint32_t(cells.size()), cb, 0, 0,
                                      reinterpret_cast<bool*>(answers.data()));
            for (size_t j = 0; j < cells.size(); ++j) {
                const bool v = single.checkCells(*cells[i], ca, *cells[j], cb, 0, 0);
                ASSERT_EQ(bool(answers[j]), v) << i << " " << j << " round " << round;
                visibleCount += v;
            }
        }
    EXPECT_EQ(single.entryCount(), batched.entryCount());
    EXPECT_EQ(single.stageTests(), batched.stageTests());
    EXPECT_GT(visibleCount, 100u);
    EXPECT_LT(visibleCount, 2u * 40u * uint32_t(cells.size()) - 100u);
    batched.checkCellsAgainst(*cells[0], 2, cells.data(), 0, 2, 0, 0, nullptr);  // nothing asked
}

namespace {

// Smoke that the test thickens and thins: what passes is 1 - smoke, blocked
// below the asked threshold.
struct SmokeWorld : TestWorld {
    float smoke = 0.0f;
    bool obscurationAlongSegment(const Line&, uint32_t mode, float threshold, float& factor) const override {
        factor = mode == 0 ? 1.0f : 1.0f - smoke;
        return threshold > factor;
    }
};

// The share of sight a cache answers at the world's time, refreshed first as
// the battle does before every question that looks at smoke.
float smokeAnswer(LineOfSight& los, SmokeWorld& w, uint32_t time, float smoke) {
    w.time = time;
    w.smoke = smoke;
    los.refreshObscuration();
    float f = -1.0f;
    los.check({4, 4, 0}, 1, nullptr, {40, 40, 0}, 1, nullptr, 0, 2, &f);
    return f;
}

}  // namespace

// A smoke answer holds from wherever in its five-second period of the game
// clock it was made up to the period's end, and no longer.
TEST(LineOfSight, ASmokeAnswerHoldsToTheEndOfItsPeriodOfTheClock) {
    auto m = flatMap();
    SmokeWorld w;
    LineOfSight los(*m, &w);
    struct Ask {
        uint32_t time;
        float smoke;
        float answer;  // the share of sight answered
    };
    const Ask asks[] = {
        {5000, 0.0f, 1.0f},   // made at the very start of the period
        {7000, 0.5f, 1.0f},   // the smoke came, the period's answer holds
        {9999, 0.5f, 1.0f},   // to its last millisecond
        {10000, 0.5f, 0.4444f},  // the next period asks the smoke anew
        {12500, 0.0f, 0.4444f},
        {15001, 0.0f, 1.0f},
    };
    for (const Ask& a : asks)
        EXPECT_NEAR(smokeAnswer(los, w, a.time, a.smoke), a.answer, 1e-3f) << "at " << a.time;
}

// A battle that goes on after being saved answers about smoke as the battle
// loaded from the save, whose cache is new: whenever either cache was first
// asked, their smoke answers expire at the same moments.
TEST(LineOfSight, AKeptCacheAndOneMadeAtTheSaveGiveTheSameSmokeAnswers) {
    auto m = flatMap();
    SmokeWorld w;
    LineOfSight kept(*m, &w);
    // The battle before the save: smoke answers made in the period the save
    // falls in, before it.
    smokeAnswer(kept, w, 3000, 0.0f);
    smokeAnswer(kept, w, 5200, 0.0f);
    smokeAnswer(kept, w, 5300, 0.5f);
    w.time = 6000;
    kept.forgetObscuration();
    LineOfSight loaded(*m, &w);
    // The smoke comes and goes after the save; both caches are asked alike.
    uint32_t differing = 0;
    for (uint32_t t = 6000, i = 0; t < 40000; t += 700, ++i) {
        const float smoke = (i / 3) % 2 ? 0.6f : 0.0f;
        const float fromKept = smokeAnswer(kept, w, t, smoke);
        const float fromLoaded = smokeAnswer(loaded, w, t, smoke);
        EXPECT_EQ(fromKept, fromLoaded) << "at " << t;
        if (std::fabs(fromKept - (1.0f - smoke - 0.1f) / 0.9f) > 1e-3f) ++differing;
    }
    // The answers were kept for their periods, not asked anew each time.
    EXPECT_GT(differing, 0u);
    EXPECT_EQ(kept.stageEpochs()[6], loaded.stageEpochs()[6]);
}

// A smoke answer made in a period before the period's first refresh outlives
// that refresh; forgetting the smoke (as a save does) still forgets it.
TEST(LineOfSight, ForgettingTheSmokeForgetsAnAnswerThatOutlivedARefresh) {
    auto m = flatMap();
    SmokeWorld w;
    LineOfSight los(*m, &w);
    // Asked without a refresh, as the battle does while no smoke stands.
    w.time = 21000;
    w.smoke = 0.0f;
    float f = -1.0f;
    los.check({4, 4, 0}, 1, nullptr, {40, 40, 0}, 1, nullptr, 0, 2, &f);
    ASSERT_NEAR(f, 1.0f, 1e-4f);
    EXPECT_NEAR(smokeAnswer(los, w, 21100, 0.5f), 1.0f, 1e-4f) << "the period's answer holds";
    w.time = 21150;
    los.forgetObscuration();
    EXPECT_NEAR(smokeAnswer(los, w, 21200, 0.5f), 0.4444f, 1e-3f) << "asked anew";
}

// Forgetting the smoke keeps every other answer the cache holds.
TEST(LineOfSight, ForgettingTheSmokeKeepsTheOtherAnswers) {
    auto m = flatMap();
    SmokeWorld w;
    LineOfSight los(*m, &w);
    smokeAnswer(los, w, 1000, 0.5f);
    const uint64_t tests = los.stageTests();
    los.forgetObscuration();
    // Only the smoke stage is asked again, and it answers the smoke of now.
    EXPECT_NEAR(smokeAnswer(los, w, 1100, 0.0f), 1.0f, 1e-4f);
    EXPECT_EQ(los.stageTests(), tests + 1);
    EXPECT_EQ(los.entryCount(), 1u);
}

// A bocage row near an end: the map-object stage reports its flag for the
// classes it answered, and the final answers report the same flags after it,
// whatever the world says meanwhile.
TEST(LineOfSight, AFinalAnswerReportsTheMapObjectFlagOfItsClass) {
    struct FlagWorld : TestWorld {
        bool nearEnd = true;
        float segmentClearanceThroughObjects(const Line&, bool& endFlag) const override {
            endFlag = nearEnd;
            return 0.8f;
        }
    };
    auto m = flatMap();
    FlagWorld w;
    LineOfSight los(*m, &w);
    uint8_t flag = 9;
    // Asked from class 2: the flag lands on classes 2..5 of the first end.
    ASSERT_TRUE(los.check({4, 4, 0}, 2, nullptr, {40, 40, 0}, 1, nullptr, 0, 0, nullptr, &flag));
    EXPECT_EQ(flag, 1);
    w.nearEnd = false;
    const uint64_t tests = los.stageTests();
    struct Case {
        int32_t classA;
        uint8_t flag;
    };
    // Classes 3 and 5 are answered from the final records; class 1 is asked anew
    // and, the world having changed, writes no flag on classes 1..5.
    for (const Case& c : {Case{3, 1}, Case{5, 1}, Case{2, 1}}) {
        flag = 9;
        EXPECT_TRUE(los.check({4, 4, 0}, c.classA, nullptr, {40, 40, 0}, 1, nullptr, 0, 0, nullptr, &flag));
        EXPECT_EQ(flag, c.flag) << c.classA;
    }
    EXPECT_EQ(los.stageTests(), tests);
    flag = 9;
    EXPECT_TRUE(los.check({4, 4, 0}, 1, nullptr, {40, 40, 0}, 1, nullptr, 0, 0, nullptr, &flag));
    EXPECT_EQ(flag, 0);
    EXPECT_GT(los.stageTests(), tests);
    for (int32_t classA = 1; classA <= 5; ++classA) {
        flag = 9;
        EXPECT_TRUE(los.check({4, 4, 0}, classA, nullptr, {40, 40, 0}, 1, nullptr, 0, 0, nullptr, &flag));
        EXPECT_EQ(flag, 0) << classA;
    }
}

// Held ends are placed once; a release forgets them, so that ground raised
// after it lifts the eye of the next question.
TEST(LineOfSight, HeldEndsAreForgottenWhenReleased) {
    auto m = flatMap();
    TestWorld w;
    LineOfSight los(*m, &w);
    // A 1 m bump halfway hides a lying man's eye (0.35 m) from another.
    m->setSampleHeight(30, 10, 1.0f);
    const Vec3 eye(10.0f, 10.0f, 0.0f), target(50.0f, 10.0f, 0.0f);
    los.holdEnds();
    EXPECT_FALSE(los.check(eye, 0, nullptr, target, 0, nullptr, 0, 0));
    EXPECT_FALSE(los.check(eye, 0, nullptr, target, 0, nullptr, 0, 0));
    los.releaseEnds();
    // The eye's ground raised to 5 m: he sees over the bump.
    for (int32_t y = 8; y <= 12; ++y)
        for (int32_t x = 8; x <= 12; ++x) m->setSampleHeight(x, y, 5.0f);
    los.clearCache();
    los.holdEnds();
    los.holdEnds();  // holds nest
    EXPECT_TRUE(los.check(eye, 0, nullptr, target, 0, nullptr, 0, 0));
    los.releaseEnds();
    los.releaseEnds();
    los.releaseEnds();  // one release too many is harmless
    LineOfSight fresh(*m, &w);
    EXPECT_TRUE(fresh.check(eye, 0, nullptr, target, 0, nullptr, 0, 0));
}
