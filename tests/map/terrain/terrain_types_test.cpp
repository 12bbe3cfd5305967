/*
 * Pins down the terrain rule tables and the small lookups built on them: derived movement costs,
 * blend levels, class values, directions and octants. Some tests compare single entries with fixed
 * numbers, others walk a whole table and check that its cross references stay in range. The
 * derived cost table is filled at run time, so the tests that read it call buildDerivedCostTable
 * first and do not depend on the order in which tests run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "map/terrain/terrain_types.h"

TEST(TerrainTypes, DerivedCostsOfTheGivenRows) {
    buildDerivedCostTable();
    struct Case {
        uint32_t row, mobilityClass;
        int32_t cost;
    } cases[] = {
        {kTerrainMud, 0, 38},      {kTerrainMud, 1, 42},      {kTerrainMud, 2, 30},
        {kTerrainSand, 0, 17},     {kTerrainDeepFord, 0, 1056}, {kTerrainDeepFord, 1, kBlocking},
        {kTerrainBocage, 0, 358},  {kTerrainBocage, 1, 3005}, {kTerrainBocage, 9, kBlocking},
        {kTerrainTree, 0, kImpassable}, {kTerrainCliff, 4, kBlocking},
    };
    for (const Case& c : cases)
        EXPECT_EQ(derivedCostTable[c.row].cost[c.mobilityClass], c.cost) << "row " << c.row << " class " << c.mobilityClass;
    // Class 0 is left out because it pays 17 on sand, as the row above states.
    for (uint32_t c = 1; c < kMobilityClassCount; ++c) EXPECT_EQ(derivedCostTable[kTerrainSand].cost[c], 10);
}

TEST(TerrainTypes, BlendLevels) {
    buildDerivedCostTable();
    EXPECT_EQ(derivedCostTable[kTerrainMud].blendLevel, 4);
    EXPECT_EQ(derivedCostTable[kTerrainTree].blendLevel, 0);
    // A blending type with an impassable class takes part in the first dither pass only.
    EXPECT_EQ(derivedCostTable[3].blendLevel, 1);
    // Levels 2 and 3 must not occur: a type stays out of blending, takes part in one pass or
    // reaches the full 4.
    for (uint32_t k = 0; k < kTerrainTypeCount; ++k) {
        const int32_t level = derivedCostTable[k].blendLevel;
        EXPECT_TRUE(level == 0 || level == 1 || level == 4) << k;
    }
}

TEST(TerrainTypes, TablesAreConsistent) {
    for (uint32_t k = 0; k < kTerrainTypeCount; ++k) {
        const TerrainType& t = terrainTypeTable[k];
        // A type's number must equal its row, so that it can serve directly as an index.
        EXPECT_EQ(t.number, static_cast<int32_t>(k));
        // The cast turns a negative class into a huge number, so one comparison checks both ends
        // of the range.
        EXPECT_LT(static_cast<uint32_t>(t.coverClass), terrainClassTable.size()) << k;
        EXPECT_LT(static_cast<uint32_t>(t.spreadClass), terrainClassTable.size()) << k;
        EXPECT_LT(t.variantTerrain, kTerrainTypeCount) << k;
        EXPECT_LT(t.underBridgeTerrain, kTerrainTypeCount) << k;
    }
    for (const SquareKind& s : squareKindTable) {
        EXPECT_LT(s.terrainType, kTerrainTypeCount);
        EXPECT_LT(s.snowKind, squareKindTable.size());
    }
    EXPECT_EQ(terrainTypeTable[kTerrainBocage].heightOffset, 0.75f);
    EXPECT_EQ(terrainTypeTable[kTerrainRailroadBed].heightOffset, 0.2f);
    EXPECT_TRUE(terrainTypeTable[kTerrainWater].water);
    EXPECT_EQ(terrainTypeTable[kTerrainBuildingFootprint].spreadClass, 8);
    EXPECT_EQ(terrainTypeTable[kTerrainLowWall].spreadClass, 1);
    EXPECT_STREQ(squareKindTable[22].name, "water");
    EXPECT_EQ(terrainOfSquareKind(22, 0), static_cast<uint32_t>(kTerrainWater));
    EXPECT_EQ(terrainOfSquareKind(99, 0), 0u);
}

TEST(TerrainTypes, ClassValueIsTheLargerCover) {
    EXPECT_FLOAT_EQ(terrainClassValue(1), 0.7f);
    EXPECT_FLOAT_EQ(terrainClassValue(8), 0.7f);
    EXPECT_FLOAT_EQ(terrainClassValue(9), 0.8f);
    EXPECT_FLOAT_EQ(terrainClassValue(0), 0.0f);
    EXPECT_FLOAT_EQ(terrainClassValue(40), 0.0f);
}

// Each link is checked by its effect on the step: opposite negates both parts, mirrorY negates dx
// and mirrorX negates dy. Costs 7 and 5 stand in the ratio 1.4, close to the square root of 2 for
// a diagonal. The last line ties the row order to octantOfVector, so reordering the rows would
// break both.
TEST(TerrainTypes, DirectionTable) {
    for (uint32_t d = 0; d < 8; ++d) {
        const Direction& r = directionTable[d];
        EXPECT_EQ(directionTable[r.opposite].dx, -r.dx);
        EXPECT_EQ(directionTable[r.opposite].dy, -r.dy);
        EXPECT_EQ(r.stepCost, r.diagonal ? 7u : 5u);
        EXPECT_EQ(directionTable[r.mirrorY].dx, -r.dx);
        EXPECT_EQ(directionTable[r.mirrorY].dy, r.dy);
        EXPECT_EQ(directionTable[r.mirrorX].dy, -r.dy);
        EXPECT_EQ(directionTable[r.next].previous, d);
        EXPECT_EQ(octantOfVector(r.dx, r.dy), d);
    }
}

// Octants are centred on multiples of 45 degrees, counted from +x towards +y. The vector (3, 1)
// lies at about 18 degrees, below the 22.5 degree limit, and stays in 0; (-1, 3) at about 108 is
// nearest to 90 and gives 2. The zero vector has no direction and yields 6.
TEST(TerrainTypes, Octants) {
    EXPECT_EQ(octantOfVector(0, 0), 6u);
    EXPECT_EQ(octantOfVector(3, 1), 0u);
    EXPECT_EQ(octantOfVector(-1, 3), 2u);
    EXPECT_EQ(octantOfVector(0, 5), 2u);
    EXPECT_EQ(octantOfVector(-5, -1), 4u);
    EXPECT_EQ(octantOfAngle(-0.1f), 0u);
    EXPECT_EQ(octantOfAngle(3.1415927f), 4u);
    EXPECT_EQ(octantOfAngle(3.1415927f / 2.0f), 2u);
    // Just under a full turn of 6.283, this angle wraps round to octant 0 instead of giving 8.
    EXPECT_EQ(octantOfAngle(6.2f), 0u);
    // Minus 315 degrees is the same direction as plus 45, hence octant 1.
    EXPECT_EQ(octantOfAngle(-7.0f * 3.1415927f / 4.0f), 1u);
    EXPECT_EQ(octantOfAngle(NAN), 0u);
    // Only the range matters for so large an angle, because the result is used as an index into
    // eight directions.
    EXPECT_LT(octantOfAngle(1e30f), 8u);
}
