// Trenches: the shape table and its turns, the surface grid, spotting, saving
// and digging into the map.
#include "field_works_fixture.h"

#include "map/obstacles/map_trees.h"

using namespace fieldtest;

namespace {

class Trenches : public FieldWorksTest {
protected:
    Trench& trenchAt(float x, float y, uint32_t variant, uint32_t turns, uint32_t side = 0) {
        auto t = std::make_unique<Trench>(side);
        t->position = Vec3(x, y, 0.0f);
        t->setShape(variant, turns, true);
        Trench& r = *t;
        host.adoptTrench(std::move(t));
        return r;
    }
};

}  // namespace

TEST(TrenchShapes, FourOpeningsLookTheSameFromEverySide) {
    for (uint32_t turns = 1; turns < 4; ++turns)
        for (int32_t r = 0; r < 10; ++r)
            for (int32_t c = 0; c < 10; ++c)
                EXPECT_EQ(trenchGridCode(9, turns, c, r), trenchGridCode(9, 0, c, r)) << turns << " " << c << " " << r;
}

TEST(TrenchShapes, AQuarterTurnRunsAStraightTrenchNorthSouth) {
    // Straight along x: floor in the two middle rows; turned: in the two middle columns.
    for (int32_t k = 1; k < 9; ++k) {
        EXPECT_EQ(trenchGridCode(0, 0, k, 4), kTrenchFloor);
        EXPECT_EQ(trenchGridCode(0, 0, k, 5), kTrenchFloor);
        EXPECT_EQ(trenchGridCode(0, 1, 4, k), kTrenchFloor);
        EXPECT_EQ(trenchGridCode(0, 1, 5, k), kTrenchFloor);
        EXPECT_EQ(trenchGridCode(0, 1, k, 0), kTrenchNone);
    }
    // The shapes' openings as listed.
    EXPECT_EQ(trenchShapeTable[6].ends[2], 6u);
    EXPECT_EQ(trenchShapeTable[6].ends[3], 8u);
}

TEST_F(Trenches, SettingTheSameShapeAgainChangesNothing) {
    Trench t(0);
    EXPECT_EQ(t.quarterTurns, Trench::kTurnsUnset);
    EXPECT_TRUE(t.setShape(3, 2, false));
    EXPECT_EQ(t.variant, 3u);
    EXPECT_EQ(t.quarterTurns, 2u);
    EXPECT_FALSE(t.setShape(3, 2, true));
    EXPECT_FALSE(t.setShape(5, 1, false));  // set already, not forced
    EXPECT_TRUE(t.setShape(5, 1, true));
    EXPECT_EQ(t.variant, 5u);
    EXPECT_EQ(t.quarterTurns, 1u);
    // Its own square's terrain: rim, slope and floor markers, 108 outside.
    Trench straight(0);
    straight.setShape(0, 0, true);
    EXPECT_EQ(straight.tileTerrain(3, 4), 9u);
    EXPECT_EQ(straight.tileTerrain(3, 5), 10u);
    EXPECT_EQ(straight.tileTerrain(3, 6), 20u);
    EXPECT_EQ(straight.tileTerrain(3, 0), kTrenchKeepsTerrain);
}

TEST_F(Trenches, TheSurfaceIsBlendedFromTheSamplesAroundAPoint) {
    Trench t(0);
    EXPECT_FALSE(t.surfaceHeightAt(0.0f, 0.0f, *std::make_unique<float>()));
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) t.surface[i][j] = float(i * 10 + j);
    float h = 0.0f;
    ASSERT_TRUE(t.surfaceHeightAt(0.0f, 0.0f, h));
    EXPECT_FLOAT_EQ(h, (44.0f + 45.0f + 54.0f + 55.0f) / 4.0f);
    ASSERT_TRUE(t.surfaceHeightAt(-4.5f, -4.5f, h));
    EXPECT_FLOAT_EQ(h, 0.0f);
    ASSERT_TRUE(t.surfaceHeightAt(-40.0f, 40.0f, h));  // clamped to the grid's edge
    EXPECT_FLOAT_EQ(h, 9.0f);
    // Missing samples drop out of the blend.
    t.surface[4][4] = Trench::kNoSurface;
    ASSERT_TRUE(t.surfaceHeightAt(0.0f, 0.0f, h));
    EXPECT_FLOAT_EQ(h, (45.0f + 54.0f + 55.0f) / 3.0f);
}

TEST_F(Trenches, ItIsSpottedOnceAndTheRecordReplaysIt) {
    Trench& t = trenchAt(20.5f, 20.5f, 0, 0, 1);
    host.local = 0;
    EXPECT_FALSE(t.isShown());
    host.now = 5000;
    t.markSpotted();
    host.now = 9000;
    t.markSpotted();
    EXPECT_EQ(t.spottedTime, 5000);
    ASSERT_EQ(host.trenchRecords.size(), 1u);
    EXPECT_TRUE(t.isShown());
    MemoryStream s(64);
    host.trenchRecords[0].write(s);
    EXPECT_EQ(s.size(), 20u);
    s.rewind();
    TrenchSpottedRecord back;
    ASSERT_TRUE(back.read(s));
    EXPECT_EQ(back.spottedTime, 5000);
    EXPECT_FLOAT_EQ(back.position.x, 20.5f);
}

TEST_F(Trenches, SavedTrenchesComeBackAndBadOnesAreRefused) {
    Trench& t = trenchAt(11.5f, 19.5f, 7, 3, 1);
    t.spottedTime = 1234;
    MemoryStream s(128);
    t.save(s);
    s.rewind();
    auto back = Trench::read(s);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->variant, 7u);
    EXPECT_EQ(back->quarterTurns, 3u);
    EXPECT_EQ(back->spottedTime, 1234);
    EXPECT_EQ(back->side, 1u);
    // A variant past the table.
    MemoryStream bad(128);
    t.variant = 12;
    t.save(bad);
    bad.rewind();
    EXPECT_EQ(Trench::read(bad), nullptr);
    // Turns: a trench not yet shaped by its fortification comes back unshaped
    // (and writes the same record again); other turns past the table are refused.
    t.variant = 2;
    for (uint32_t turns : {Trench::kTurnsUnset, Trench::kTurnsUnset + 1, 255u}) {
        SCOPED_TRACE(turns);
        t.quarterTurns = turns;
        MemoryStream record(128);
        t.save(record);
        record.rewind();
        auto read = Trench::read(record);
        if (turns != Trench::kTurnsUnset) {
            EXPECT_EQ(read, nullptr);
            continue;
        }
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->quarterTurns, Trench::kTurnsUnset);
        EXPECT_EQ(read->variant, 2u);
        MemoryStream again(128);
        read->save(again);
        EXPECT_EQ(std::vector<uint8_t>(again.data(), again.data() + again.size()),
                  std::vector<uint8_t>(record.data(), record.data() + record.size()));
    }
}

TEST_F(Trenches, CarvingDigsTheSquareAndKnocksDownWhatStandsThere) {
    // A flat floor surface 1 m down over the whole grid.
    Trench& t = trenchAt(19.5f, 19.5f, 0, 0);
    for (auto& col : t.surface)
        for (float& h : col) h = -1.0f;
    FlavorObjectRecord barrel;
    barrel.type = 2;
    barrel.x = 19;
    barrel.y = 20;
    PlacedFlavorRecord placed{barrel};
    ASSERT_EQ(map->placeFlavorObject(placed, 2, true, false), BattleMap::FlavorPlacement::Placed);
    map->trees.push_back(std::make_unique<MapTree>(0, *map, 0, 18, 19));
    t.carve(*map);
    EXPECT_EQ(map->terrainAt(19, 20), 9u);   // floor
    EXPECT_EQ(map->terrainAt(19, 21), 10u);  // slope
    EXPECT_EQ(map->terrainAt(19, 22), 20u);  // rim
    EXPECT_EQ(map->terrainAt(19, 17), 20u);
    EXPECT_EQ(map->terrainAt(19, 16), uint32_t(kTerrainGrass));
    EXPECT_LE(map->sampleHeight(19, 20), 0.0f);
    EXPECT_GE(map->sampleHeight(19, 20), -0.15f);
    EXPECT_TRUE(host.flavorObjects[0]->isFlattened());
    EXPECT_EQ(map->trees[0]->fallFraction, 1.0f);
    // The ground inside the trench now follows its surface.
    EXPECT_FLOAT_EQ(map->groundHeightAt(19.5f, 19.5f), std::max(map->heightAt(19.5f, 19.5f), -1.0f));
}

TEST_F(Trenches, TheMarginIsDugOnlyIntoGroundThatTakesIt) {
    // The diagonal shape reaches into the margin: tile (15, 16) is floor.
    Trench& open = trenchAt(19.5f, 19.5f, 1, 0);
    open.carve(*map);
    EXPECT_EQ(map->terrainAt(15, 16), 9u);
    for (int32_t y = 32; y < 42; ++y) map->setTerrain(31, y, kTerrainCliff);
    Trench& walled = trenchAt(35.5f, 35.5f, 1, 0);
    walled.carve(*map);
    EXPECT_EQ(map->terrainAt(31, 32), uint32_t(kTerrainCliff));
    EXPECT_EQ(map->terrainAt(32, 32), 9u);  // inside the square it is dug
}

TEST_F(Trenches, CarvingBesideTheMapEdgeSkipsTheTilesOutside) {
    Trench& t = trenchAt(3.5f, 3.5f, 1, 0);
    t.carve(*map);  // the margin's west column lies at x = -1
    EXPECT_EQ(map->terrainAt(0, 0), 9u);
    EXPECT_EQ(map->terrainAt(1, 0), 9u);
}
