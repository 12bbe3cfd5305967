// The fire-support arithmetic of the computer player: the decaying threshold,
// the mission length, a planned order's budget and its aim.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "battle/ai/ai_support.h"
#include "map/sight/target_ref.h"

namespace {

// Calls the support arithmetic directly with plain numbers and small cell sets, so no battle or
// map has to be set up. Each test stands alone and pins known points of a formula or rule, with
// inputs at or past the ends of its range. Only the aiming test draws random numbers, and its
// generator has a fixed seed, so its counts repeat from run to run.
TEST(AiSupport, TheThresholdStartsAtNineHundredThousandthsAndFallsWithSourcesAndTime) {
    EXPECT_NEAR(aiFireSupportThreshold(0, 45, 1), 9e-5f, 1e-9f);
    EXPECT_NEAR(aiFireSupportThreshold(0, 45, 0), 9e-5f, 1e-9f) << "no sources counts as one";
    EXPECT_NEAR(aiFireSupportThreshold(0, 45, 32), 9e-5f / 4.0f, 1e-9f);
    const float end = aiFireSupportThreshold(45 * 60, 45, 1);
    // The end value is only about 4.4e-8 (9e-5 x 4.88e-4), so the ratio is compared: the 1e-9
    // tolerance used above would be loose here.
    EXPECT_NEAR(end / 9e-5f, std::exp(-7.6253f), 1e-6f);
    EXPECT_FLOAT_EQ(aiFireSupportThreshold(90 * 60, 45, 1), end) << "never below its end value";
    EXPECT_LT(aiFireSupportThreshold(20 * 60, 45, 1), aiFireSupportThreshold(10 * 60, 45, 1));
}

TEST(AiSupport, QuickSourcesFireLongerMissions) {
    // Length codes run from 104 (longest) to 108 (shortest).
    for (float d : {0.0f, 100.0f, 400.0f, 900.0f, 5000.0f})
        for (float v : {0.0f, 0.001f, 0.0025f, 1.0f}) {
            const uint32_t code = aiFireMissionLengthCode(d, v);
            EXPECT_GE(code, 104u);
            EXPECT_LE(code, 108u);
        }
    EXPECT_EQ(aiFireMissionLengthCode(0.0f, 0.0f), 108u) << "P = 4.2 rounds to 4: code 108";
    EXPECT_EQ(aiFireMissionLengthCode(5000.0f, 0.0f), aiFireMissionLengthCode(900.0f, 0.0f)) << "delay clamped";
}

TEST(AiSupport, AnOrderOfIntensityZeroOverSixteenCellsHasABudgetOfAboutFour) {
    EXPECT_FLOAT_EQ(computeBudget(0, 16, 1.0f), 4.0f);
    EXPECT_NEAR(computeBudget(0, 16, 1.3f), 5.2f, 1e-5f);
    EXPECT_NEAR(computeBudget(0, 16, 1.0f / 1.3f), 4.0f / 1.3f, 1e-5f);
    EXPECT_FLOAT_EQ(computeBudget(2, 16, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(computeBudget(9, 16, 1.0f), 4.0f) << "an unknown intensity reads as 0";
    EXPECT_EQ(aiIntensityRow(3).priority, 4);
}

TEST(AiSupport, AFiveByFiveAreaAimsAtExtentTwoWithASixteenMetreAreaMission) {
    CellSet square;
    for (int32_t y = 10; y < 15; ++y)
        for (int32_t x = 20; x < 25; ++x) square.cells.insert({x, y});
    // The square holds x 20 to 24 and y 10 to 14: its middle cell has two cells on every side, the
    // next one west has one, a corner has none, and a cell outside the area gives -1.
    EXPECT_EQ(aiCellExtent(square, 22, 12), 2);
    EXPECT_EQ(aiCellExtent(square, 21, 12), 1);
    EXPECT_EQ(aiCellExtent(square, 20, 10), 0);
    EXPECT_EQ(aiCellExtent(square, 0, 0), -1);
    std::mt19937 rng(4);
    auto draw = [&] { return float(rng() % 100000u) / 100000.0f; };
    int atCentre = 0;
    for (int trial = 0; trial < 50; ++trial) {
        AiAimCell aim;
        ASSERT_TRUE(aiPickAimCell(square, draw, aim));
        EXPECT_LE(aim.extent, 2);
        EXPECT_EQ(aim.extent, aiCellExtent(square, aim.cell.first, aim.cell.second));
        if (aim.extent == 2) {
            ++atCentre;
            EXPECT_EQ(aim.missionKind(), 87u);
            EXPECT_FLOAT_EQ(aim.radius(), 16.0f);
        }
    }
    // If each of eleven draws picks evenly among the 25 cells, a trial meets the centre with
    // chance 1 - (24/25)^11, about 0.36, or some 18 times in 50.
    EXPECT_GT(atCentre, 10) << "eleven draws often find the centre";

    CellSet one;
    one.cells.insert({3, 4});
    AiAimCell aim;
    ASSERT_TRUE(aiPickAimCell(one, draw, aim));
    EXPECT_EQ(aim.extent, 0);
    EXPECT_EQ(aim.missionKind(), 86u) << "a single cell: a point mission";
    EXPECT_FALSE(aiPickAimCell(CellSet(), draw, aim));
}

}  // namespace
