// The map's water as the water effect reads it: squares in row order from the
// map's set, the water level, the terrain's normals; no effect without water.
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/graphics_caps.h"
#include "map/battle_map.h"
#include "map/terrain/map_water.h"

namespace {

// These tests put water squares into a BattleMap, then read them back through a MapWaterSurface or
// through the global waterEffect that createMapWaterEffect sets. The effect, the water level and
// the graphics capabilities are shared by the whole program, so the fixture saves the last two
// before each test and restores them afterwards, and ends any effect still standing.
class MapWater : public ::testing::Test {
protected:
    void SetUp() override {
        saved = graphicsCaps;
        graphicsCaps.hasVertexShader = false;  // the effect exists without a program
        savedLevel = currentWaterLevel;
    }
    void TearDown() override {
        // The effect goes first, while the capabilities it was made under still hold. This also
        // runs when an ASSERT ends a test early.
        destroyMapWaterEffect();
        graphicsCaps = saved;
        currentWaterLevel = savedLevel;
    }
    GraphicsCaps saved;
    float savedLevel = 0.0f;
};

TEST_F(MapWater, SquaresInRowOrderWithTheLevelAndTheTerrainsNormals) {
    BattleMap map(2, 2, nullptr);
    auto set = std::make_unique<SquareCoordSet>();
    // Inserted out of order: the surface must give (x 0, y 1), (x 2, y 1), (x 1, y 3).
    set->insert({3, 1});  // (square y, square x)
    set->insert({1, 2});
    set->insert({1, 0});
    map.adoptWaterSquares(std::move(set));
    currentWaterLevel = 4.5f;
    // Normals take three bytes a sample, row by row, so this is the first component at x 17, y 9.
    map.normals[(size_t(9) * size_t(map.samplesX) + 17) * 3] = 33;

    const MapWaterSurface surface(map);
    ASSERT_NE(surface.waterSquares(), nullptr);
    const std::vector<WaterSquare>& squares = *surface.waterSquares();
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_EQ(squares[0].x, 0);
    EXPECT_EQ(squares[0].y, 1);
    EXPECT_EQ(squares[1].x, 2);
    EXPECT_EQ(squares[2].y, 3);
    EXPECT_EQ(surface.waterLevel(), 4.5f);
    int8_t n[3] = {};
    surface.byteNormalAt(17, 9, n);
    EXPECT_EQ(n[0], 33);
    // Outside the grid: the nearest edge sample, never beyond the normals.
    surface.byteNormalAt(-5, 100000, n);
    // x -5 clamps to 0 and y 100000 to samplesY - 1, which is the first sample of the last row.
    const size_t edge = (size_t(map.samplesY - 1) * size_t(map.samplesX)) * 3;
    EXPECT_EQ(n[2], map.normals[edge + 2]);

    createMapWaterEffect(map);
    ASSERT_NE(waterEffect, nullptr);
    EXPECT_EQ(waterEffect->terrain->waterSquares()->size(), 3u);
}

TEST_F(MapWater, TheEffectEndsWithItsMap) {
    auto other = std::make_unique<BattleMap>(1, 1, nullptr);
    auto map = std::make_unique<BattleMap>(2, 2, nullptr);
    auto set = std::make_unique<SquareCoordSet>();
    set->insert({0, 0});
    map->adoptWaterSquares(std::move(set));
    createMapWaterEffect(*map);
    ASSERT_NE(waterEffect, nullptr);
    other.reset();
    EXPECT_NE(waterEffect, nullptr) << "another map going leaves it";
    // The effect reads its squares through the terrain, so it must not outlast the map.
    map.reset();
    EXPECT_EQ(waterEffect, nullptr);
}

TEST_F(MapWater, NoEffectForAMapWithoutWater) {
    BattleMap dry(2, 2, nullptr);
    // A map never given a set answers null, while the one below holds a set with no squares;
    // neither may produce an effect.
    EXPECT_EQ(MapWaterSurface(dry).waterSquares(), nullptr);
    createMapWaterEffect(dry);
    EXPECT_EQ(waterEffect, nullptr);
    dry.adoptWaterSquares(std::make_unique<SquareCoordSet>());
    createMapWaterEffect(dry);
    EXPECT_EQ(waterEffect, nullptr) << "an empty set has nothing to draw";
}

}  // namespace
