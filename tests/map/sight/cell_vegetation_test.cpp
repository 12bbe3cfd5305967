// The summary of the cells' vegetation that sight lines read: every answer must
// be the one the walk reading each cell gives, to the bit, whatever the cells'
// terrain and ground levels went through since the summary was built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "map/sight/cell_vegetation.h"
#include "map/sight/line_of_sight.h"
#include "map/sight_fixture.h"
#include "map/terrain/terrain_types.h"

namespace vegetationtest {

int32_t rounded(float c) { return static_cast<int32_t>(static_cast<double>(c) + 0.5); }

// The ground and vegetation test as a walk reading every height sample and every
// cell's own record along the line.
bool plainClearOfTerrain(const BattleMap& m, const Vec3& a, const Vec3& b, float& factor) {
    factor = 1.0f;
    GridLineWalker walk;
    walk.start(rounded(a.x), rounded(a.y), rounded(b.x), rounded(b.y), false, false);
    const int32_t t = walk.major;
    const float inverse = t > 0 ? 1.0f / static_cast<float>(t) : 0.0f;
    for (int32_t k = t - 1; k > 0; --k) {
        walk.step();
        const int32_t x = std::clamp(walk.x, 0, m.samplesX - 1), y = std::clamp(walk.y, 0, m.samplesY - 1);
        if (m.sampleHeight(x, y) >= b.z + static_cast<float>(k) * inverse * (a.z - b.z)) return false;
    }
    const MapCell& ca = m.cellGrid.cellAtTile(std::clamp(rounded(a.x), 0, m.samplesX - 1),
                                              std::clamp(rounded(a.y), 0, m.samplesY - 1));
    const MapCell& cb = m.cellGrid.cellAtTile(std::clamp(rounded(b.x), 0, m.samplesX - 1),
                                              std::clamp(rounded(b.y), 0, m.samplesY - 1));
    GridLineWalker cells;
    cells.start(ca.cellX, ca.cellY, cb.cellX, cb.cellY, false, false);
    const int32_t steps = cells.major;
    if (steps <= 0) return true;
    const int32_t lo = std::min(cells.spanX, cells.spanY), hi = std::max(cells.spanX, cells.spanY);
    const float stretch = static_cast<float>(std::sqrt((double(lo) / hi) * (double(lo) / hi) + 1.0));
    const float inverseStretch = 1.0f / stretch;
    const float cellInverse = 1.0f / static_cast<float>(steps);
    for (int32_t k = steps - 1; k > 0; --k) {
        cells.step();
        if (cells.x < 0 || cells.y < 0 || cells.x >= m.cellsPerRow || cells.y >= m.cellRows) continue;
        const size_t i = size_t(cells.y) * size_t(m.cellsPerRow) + size_t(cells.x);
        const MapCell& cell = m.cellGrid[uint32_t(i)];
        const TerrainType& type = terrainTypeTable[cell.terrain < kTerrainTypeCount ? cell.terrain : 0];
        if (type.vegetationHeight == 0.0f) continue;
        const float ground = i < m.cellGroundLevel.size() ? m.cellGroundLevel[i] : 0.0f;
        if (type.vegetationHeight + ground >= b.z + static_cast<float>(k) * cellInverse * (a.z - b.z)) {
            factor = factor * type.vegetationSightFactor * inverseStretch;
            if (factor <= 0.1f) return false;
        }
    }
    return true;
}

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// An end anywhere on the map or a little off it, low over the ground, so that
// most lines run through the vegetation.
Vec3 drawnEnd(const BattleMap& m, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Vec3 p(-8.0f + unit(rng) * (m.mapWidth + 16.0f), -8.0f + unit(rng) * (m.mapHeight + 16.0f), 0.0f);
    if (rng() % 4 == 0) p.x = float(8 * int32_t(rng() % uint32_t(m.mapWidth / 8.0f + 1.0f)));  // on a cell edge
    const float ground = m.sampleHeight(std::clamp(rounded(p.x), 0, m.samplesX - 1),
                                        std::clamp(rounded(p.y), 0, m.samplesY - 1));
    p.z = ground + 0.5f + 6.0f * unit(rng) * unit(rng);
    return p;
}

// One edit of what the summary is read from: a cell's terrain set, the square
// cells made anew from the tiles, or the ground moved and its levels measured.
void edit(BattleMap& m, std::mt19937& rng) {
    const uint32_t woods[] = {kTerrainDirt, kTerrainGrass, 1, 14, 62, 76, 101, 104};
    const int32_t cx = int32_t(rng() % uint32_t(m.cellsPerRow)), cy = int32_t(rng() % uint32_t(m.cellRows));
    switch (rng() % 3) {
        case 0: m.cellGrid[uint32_t(cy * m.cellsPerRow + cx)].terrain = woods[rng() % 8]; break;
        case 1:
            m.fillSquare(cx, cy, woods[rng() % 8]);
            m.cellGrid.createSquareCells();
            break;
        default:
            for (int32_t j = 8 * cy; j < 8 * cy + 8; ++j)
                for (int32_t i = 8 * cx; i < 8 * cx + 8; ++i) m.setSampleHeight(i, j, m.sampleHeight(i, j) + 3.0f);
            m.regionChanged(8 * cx, 8 * cy, 8 * cx + 7, 8 * cy + 7, false, false, false);
            m.computeCellGroundLevels();
            break;
    }
}

}  // namespace vegetationtest

TEST(CellVegetation, SightLinesThroughTheSummaryAnswerAsTheWalkOverTheCells) {
    using namespace vegetationtest;
    for (uint32_t seed : {61u, 67u}) {
        sightfix::SightMap s = sightfix::makeSightMap(8, seed);  // 128 m
        BattleMap& m = *s.map;
        std::mt19937 rng(seed);
        int fromSummary = 0, dimmed = 0, blocked = 0;
        for (int n = 0; n < 20000; ++n) {
            // Edits between lines, with or without the summary brought up to date after.
            if (n % 40 == 0) edit(m, rng);
            if (n % 40 == 20 && rng() % 4 != 0) m.cellVegetation.refresh(m);
            fromSummary += m.cellVegetation.current(m);
            const Vec3 a = drawnEnd(m, rng), b = drawnEnd(m, rng);
            float got = -1.0f, want = -1.0f;
            const bool clear = m.lineClearOfTerrain(sightfix::lineQuery(a, b), got);
            ASSERT_EQ(clear, plainClearOfTerrain(m, a, b, want))
                << seed << " line " << n << ": (" << a.x << ", " << a.y << ", " << a.z << ") to (" << b.x << ", "
                << b.y << ", " << b.z << ")";
            ASSERT_EQ(bits(got), bits(want)) << seed << " line " << n;
            dimmed += clear && got < 1.0f;
            blocked += !clear && got < 1.0f;
        }
        EXPECT_GT(fromSummary, 8000) << seed;
        EXPECT_GT(dimmed, 600) << seed;
        EXPECT_GT(blocked, 40) << seed;
    }
}

TEST(CellVegetation, EveryEntryIsItsCellsMeasureAndGoesStaleWithItsSources) {
    sightfix::SightMap s = sightfix::makeSightMap(4, 71);
    BattleMap& m = *s.map;
    ASSERT_TRUE(m.cellVegetation.current(m));  // measured with the ground levels
    const size_t count = size_t(m.cellsPerRow) * size_t(m.cellRows);
    for (size_t i = 0; i < count; ++i) {
        const CellVegetation::Entry want = CellVegetation::measure(m, i);
        EXPECT_EQ(vegetationtest::bits(m.cellVegetation[i].top), vegetationtest::bits(want.top)) << i;
        EXPECT_EQ(m.cellVegetation[i].sightFactor, want.sightFactor) << i;
    }
    // Nothing grows on dirt: a top no line is at or under; reeds stand over the ground.
    MapCell& cell = m.cellGrid[5];
    cell.terrain = kTerrainDirt;
    EXPECT_FALSE(m.cellVegetation.current(m));
    m.cellVegetation.refresh(m);
    EXPECT_TRUE(std::isnan(m.cellVegetation[5].top));
    cell.terrain = 101u;
    m.cellVegetation.refresh(m);
    EXPECT_EQ(m.cellVegetation[5].top, terrainTypeTable[101].vegetationHeight + m.cellGroundLevel[5]);
    // Setting a terrain to what it was already changes nothing.
    cell.terrain = 101u;
    EXPECT_TRUE(m.cellVegetation.current(m));
    // Cells made anew, or the grid's ground levels reset, leave it stale.
    m.cellGrid.createSquareCells();
    EXPECT_FALSE(m.cellVegetation.current(m));
    m.cellVegetation.refresh(m);
    m.createCellGrid(BattleMap::GridContents::Adopted);
    EXPECT_FALSE(m.cellVegetation.current(m));
}

TEST(CellVegetation, TheCacheSeesAnEditOfACellsTerrainOnceItsAnswersAreCleared) {
    BattleMap m(4, 4, nullptr);  // flat dirt, 64 m
    for (int32_t cy = 0; cy < m.cellRows; ++cy)
        for (int32_t cx = 0; cx < m.cellsPerRow; ++cx) m.fillSquare(cx, cy, kTerrainDirt);
    m.cellGrid.createSquareCells();
    m.computeCellGroundLevels();
    LineOfSight los(m, nullptr);
    // Along a row of cells, prone eyes: nothing dims over dirt.
    const Vec3 a(12.0f, 20.0f, 0.0f), b(44.0f, 20.0f, 0.0f);
    float f = 0.0f;
    ASSERT_TRUE(los.check(a, 0, nullptr, b, 0, nullptr, 0, 0, &f));
    EXPECT_EQ(f, 1.0f);
    // Tall reeds in a cell between: the line through them dims as the walk says.
    m.cellGrid[uint32_t(2 * m.cellsPerRow + 3)].terrain = 101u;
    los.clearCache();
    ASSERT_TRUE(los.check(a, 0, nullptr, b, 0, nullptr, 0, 0, &f));
    EXPECT_TRUE(m.cellVegetation.current(m));  // the cache brought the summary up to date
    EXPECT_LT(f, 1.0f);
}
