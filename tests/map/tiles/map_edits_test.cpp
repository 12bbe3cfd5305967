#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math/shape.h"
#include "map/battle_map.h"
#include "map/tiles/map_edits.h"
#include "map/terrain/terrain_types.h"

namespace {

// A journal that keeps every posted edit in order, as the battle's queue would.
struct RecordingJournal : MapEditJournal {
    bool records = true, restores = true, replay = false;
    struct Edit {
        int kind;  // 95 tile terrain, 92 restore, 91 crater
        TileRestore tile;
        Vec3 position;
        float diameter = 0;
    };
    std::vector<Edit> edits;
    bool recordsEdits() const override { return records; }
    bool writesRestores() const override { return restores; }
    bool replayingToTurnEnd() const override { return replay; }
    void postTileTerrain(int32_t x, int32_t y, uint32_t type) override {
        Edit e{95, {}, {}, 0};
        e.tile.x = x;
        e.tile.y = y;
        e.tile.terrain = uint16_t(type);
        edits.push_back(e);
    }
    void postTileRestore(const TileRestore& r) override { edits.push_back({92, r, {}, 0}); }
    void postCrater(const Vec3& p, float d) override { edits.push_back({91, {}, p, d}); }
    int count(int kind) const {
        int n = 0;
        for (const Edit& e : edits) n += e.kind == kind;
        return n;
    }
};

struct Installed {
    explicit Installed(MapEditJournal* j) { setMapEditJournal(j); }
    ~Installed() { setMapEditJournal(nullptr); }
};

OrientedBox boxOf(float x0, float x1, float y0, float y1) {
    OrientedBox b;
    b.set(Vec3(0.5f * (x0 + x1), 0.5f * (y0 + y1), 0.5f), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), x1 - x0, y1 - y0,
          1.0f);
    return b;
}

std::unique_ptr<BattleMap> dirtMap() {
    auto m = std::make_unique<BattleMap>(4, 4, nullptr);
    for (int32_t cy = 0; cy < m->cellRows; ++cy)
        for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, kTerrainDirt);
    m->cellGrid.createSquareCells();
    return m;
}

}  // namespace

TEST(MapEdits, CraterDecalFollowsTheShareOfCraterableSamples) {
    // A crater of diameter 2.2 at a sample holds the sample and its four
    // neighbours (5 inside); 1.05 at the midpoint of two samples holds 2; a
    // diameter 2.1 at the centre of a unit square holds its 4 corners.
    struct Case {
        Vec3 at;
        float diameter;
        int craterable;  // how many of the samples inside keep dirt (the rest a wall)
        bool decal;
    };
    const Case cases[] = {
        {{20.0f, 20.0f, 0}, 2.2f, 2, false},  // 5 inside, 2 < 3
        {{20.0f, 20.0f, 0}, 2.2f, 3, true},   // 5 inside, 3 >= 3
        {{20.5f, 20.5f, 0}, 2.1f, 2, true},   // 4 inside, 2 >= 2
        {{20.5f, 20.0f, 0}, 1.05f, 2, true},  // 2 inside, all
        {{20.5f, 20.0f, 0}, 1.05f, 1, false},  // 2 inside, not all
    };
    for (const Case& c : cases) {
        auto m = dirtMap();
        // Walls everywhere near, then the first `craterable` samples inside back to dirt.
        std::vector<std::pair<int32_t, int32_t>> inside;
        for (int32_t i = 17; i <= 23; ++i)
            for (int32_t j = 17; j <= 23; ++j) {
                m->setTerrain(i, j, kTerrainTallWall);
                const float dx = float(i) - c.at.x, dy = float(j) - c.at.y;
                if (std::sqrt(dx * dx + dy * dy) < c.diameter * 0.5f) inside.push_back({i, j});
            }
        for (int k = 0; k < c.craterable; ++k) m->setTerrain(inside[size_t(k)].first, inside[size_t(k)].second, kTerrainDirt);
        RecordingJournal j;
        Installed in(&j);
        const CraterResult r = m->makeCrater(c.at, c.diameter);
        EXPECT_TRUE(r.dug);
        EXPECT_EQ(r.decal, c.decal) << c.diameter << " " << inside.size();
        // A decal lies in the records of the block under the crater, sized to it.
        size_t decals = 0;
        for (const TerrainPatchRecord& rec : m->patchRecords)
            for (const TerrainDecal& d : rec.decals) {
                ++decals;
                EXPECT_EQ(d.textureName, "crater");
                EXPECT_EQ(d.meshFlag, 1);
                EXPECT_EQ(d.textureMode, 1);
                EXPECT_NEAR(d.bounds.maxX - d.bounds.minX, c.diameter * std::sqrt(2.0f), c.diameter * 0.42f);
                EXPECT_LE(d.bounds.minX, c.at.x);
                EXPECT_GE(d.bounds.maxX, c.at.x);
            }
        EXPECT_EQ(decals, c.decal ? 1u : 0u);
        EXPECT_EQ(j.count(91), 1);
        EXPECT_EQ(m->sampleMarks.size(), size_t(c.craterable));
    }
}

TEST(MapEdits, CratersDigOnceAndNeverDeeperThanTheDeepestCap) {
    auto m = dirtMap();
    RecordingJournal j;
    Installed in(&j);
    // No sample within the radius: nothing happens at all.
    EXPECT_FALSE(m->makeCrater({20.5f, 20.5f, 0}, 0.5f).dug);
    // Far away, or of no finite size: nothing either.
    EXPECT_FALSE(m->makeCrater({3e30f, -3e30f, 0}, 5.0f).dug);
    EXPECT_FALSE(m->makeCrater({20, 20, 0}, INFINITY).dug);
    EXPECT_TRUE(j.edits.empty());
    EXPECT_TRUE(m->sampleMarks.empty());

    ASSERT_TRUE(m->makeCrater({20, 20, 0}, 4.0f).dug);
    const float centre = m->sampleHeight(20, 20);
    EXPECT_NEAR(centre, -2.0f * 0.4f, 1e-5f);  // cap depth r x f on hard ground
    EXPECT_EQ(m->terrainAt(20, 20), 8u);
    m->makeCrater({20, 20, 0}, 3.0f);  // smaller: no deeper
    EXPECT_EQ(m->sampleHeight(20, 20), centre);
    m->makeCrater({20, 20, 0}, 6.0f);  // larger: to its own cap
    EXPECT_NEAR(m->sampleHeight(20, 20), -3.0f * 0.4f, 1e-5f);
    EXPECT_NEAR(m->sampleMarks[std::make_pair(20, 20)], 1.2f, 1e-5f);
    // One restore per tile in the phase, however many craters dug it.
    EXPECT_EQ(j.count(92), int(m->changedTiles.size()));
}

TEST(MapEdits, RepaintWidensAOneTileBoxAndSavesEachTileOnce) {
    auto m = dirtMap();
    for (int32_t y = 10; y <= 20; ++y)
        for (int32_t x = 8; x <= 12; ++x) m->setTerrain(x, y, kTerrainLowWall);
    RecordingJournal j;
    Installed in(&j);
    // A box one tile wide along x (x 10.0 .. 10.4), y 12 .. 16.
    const OrientedBox box = boxOf(10.0f, 10.4f, 12.0f, 16.0f);
    m->repaintObstacleTiles(kTerrainDirt, box);
    int repainted = 0;
    for (int32_t x = 8; x <= 12; ++x)
        for (int32_t y = 10; y <= 20; ++y) repainted += m->terrainAt(x, y) == kTerrainDirt;
    EXPECT_EQ(m->terrainAt(9, 13), uint32_t(kTerrainDirt));
    EXPECT_EQ(m->terrainAt(11, 13), uint32_t(kTerrainDirt));
    EXPECT_EQ(m->terrainAt(8, 13), uint32_t(kTerrainLowWall));
    EXPECT_EQ(m->terrainAt(12, 13), uint32_t(kTerrainLowWall));
    EXPECT_EQ(repainted % 3, 0);  // three columns
    EXPECT_EQ(j.count(95), repainted);
    EXPECT_EQ(j.count(92), repainted);
    // Edited again in the same phase: terrain records again, no new restores.
    for (int32_t y = 10; y <= 20; ++y) m->setTerrain(10, y, kTerrainLowWall);
    m->repaintObstacleTiles(kTerrainDirt, box);
    EXPECT_EQ(j.count(92), repainted);
    EXPECT_GT(j.count(95), repainted);
    // In play mode 4 on the host no restores are written.
    RecordingJournal host;
    host.restores = false;
    Installed in2(&host);
    auto m2 = dirtMap();
    m2->setTerrain(10, 13, kTerrainLowWall);
    m2->repaintObstacleTiles(kTerrainDirt, box);
    EXPECT_EQ(host.count(95), 1);
    EXPECT_EQ(host.count(92), 0);
}

TEST(MapEdits, RecordedEditsReplayedOntoASecondMapGiveTheSameGround) {
    auto played = dirtMap();
    auto copy = dirtMap();
    for (BattleMap* m : {played.get(), copy.get()})
        for (int32_t y = 30; y <= 40; ++y) m->setTerrain(30, y, kTerrainLowWall);
    RecordingJournal j;
    {
        Installed in(&j);
        played->makeCrater({12, 12, 0}, 5.0f);
        played->makeCrater({14, 13, 0}, 3.0f);
        played->repaintObstacleTiles(kTerrainDirt,
                                     boxOf(30.0f, 30.3f, 31.0f, 38.0f));
        played->makeCrater({30, 35, 0}, 2.5f);
    }
    // Replaying: craters and tile terrain in order, with nothing journaled again.
    for (const auto& e : j.edits) {
        if (e.kind == 91) copy->makeCrater(e.position, e.diameter);
        if (e.kind == 95) copy->setTileTerrain(e.tile.x, e.tile.y, e.tile.terrain);
    }
    EXPECT_EQ(played->sampleMarks, copy->sampleMarks);
    for (int32_t y = 0; y < played->tileRows; ++y)
        for (int32_t x = 0; x < played->tileRowLength; ++x) {
            ASSERT_EQ(played->terrainAt(x, y), copy->terrainAt(x, y)) << x << "," << y;
            ASSERT_EQ(played->sampleHeight(x, y), copy->sampleHeight(x, y)) << x << "," << y;
        }
    // The restores put the played map back to the turn's start.
    for (auto it = j.edits.rbegin(); it != j.edits.rend(); ++it)
        if (it->kind == 92) played->applyTileRestore(it->tile);
    auto start = dirtMap();
    for (int32_t y = 30; y <= 40; ++y) start->setTerrain(30, y, kTerrainLowWall);
    EXPECT_TRUE(played->sampleMarks.empty());
    for (int32_t y = 0; y < played->tileRows; ++y)
        for (int32_t x = 0; x < played->tileRowLength; ++x) {
            ASSERT_EQ(played->terrainAt(x, y), start->terrainAt(x, y)) << x << "," << y;
            ASSERT_EQ(played->sampleHeight(x, y), start->sampleHeight(x, y)) << x << "," << y;
        }
    // Restores from outside input stay on the grid.
    TileRestore bad;
    bad.x = 100000;
    bad.y = -3;
    played->applyTileRestore(bad);
}

TEST(MapEdits, CraterDecalRuleByCounts) {
    // Three samples inside a crater (a sample and two neighbours on one side):
    // two craterable ones leave a decal, as do two of four; two of five do not.
    auto m = dirtMap();
    for (int32_t i = 17; i <= 23; ++i)
        for (int32_t j = 17; j <= 23; ++j) m->setTerrain(i, j, kTerrainTallWall);
    m->setTerrain(20, 20, kTerrainDirt);
    m->setTerrain(21, 20, kTerrainDirt);
    // Centre (20.4, 20.4), radius 0.8: (20, 20), (21, 20) and (20, 21) lie within.
    const CraterResult r = m->makeCrater({20.4f, 20.4f, 0}, 1.6f);
    EXPECT_TRUE(r.dug);
    EXPECT_TRUE(r.decal) << "3 inside, 2 craterable";
}

TEST(MapEdits, TreeFallsAtThePointElseTheNearest) {
    auto m = dirtMap();
    m->setTreeFallAt(5, 5, 0.5f);  // no trees: nothing happens
    for (const Vec3& p : {Vec3(10, 10, 0), Vec3(20, 20, 0), Vec3(20.2f, 20.1f, 0), Vec3(40, 8, 0)}) {
        auto t = std::make_unique<MapTree>();
        t->position = p;
        m->trees.push_back(std::move(t));
    }
    // Within 0.1 squared of a tree the first such tree in the list is taken at once.
    m->setTreeFallAt(20.1f, 20.05f, 0.5f);
    EXPECT_EQ(m->trees[1]->fallFraction, 0.5f);
    EXPECT_EQ(m->trees[2]->fallFraction, 0.0f);
    // Otherwise the nearest; fractions are clamped into [0, 1].
    m->setTreeFallAt(37, 9, 3.0f);
    EXPECT_EQ(m->trees[3]->fallFraction, 1.0f);
    m->setTreeFallAt(11, 11, -2.0f);
    EXPECT_EQ(m->trees[0]->fallFraction, 0.0f);
    m->setTreeFallAt(11, 11, 0.25f);
    EXPECT_EQ(m->trees[0]->fallFraction, 0.25f);
    m->setTreeFallAt(11, 11, NAN);
    EXPECT_EQ(m->trees[0]->fallFraction, 0.0f);
}
