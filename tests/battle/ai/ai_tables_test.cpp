// The computer player's tables and formulas: readiness over time, the wave
// sizes, giving up, and the curves that score a bound along a route.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/ai/ai_tables.h"

namespace {

TEST(AiTables, PostureRowsGiveArcsOnlyToArcPosturesAndAreaFireOnlyToTheFirstThree) {
    for (int32_t p = 0; p < 14; ++p) {
        const AiPostureRow& row = aiPostureTable[size_t(p)];
        EXPECT_EQ(row.posture, p);
        EXPECT_EQ(row.arcRange > 0.0f, isArcPosture(p)) << p;
        EXPECT_EQ(row.armouredOnly != 0, p >= 8 && p <= 12) << p;
        EXPECT_EQ(row.areaFireChance > 0.0f, isAreaFirePosture(p)) << p;
    }
    EXPECT_FLOAT_EQ(aiPostureRow(13).settledFireFactor, 5.5f);
    // A value from outside the table reads as the default posture.
    EXPECT_EQ(&aiPostureRow(14), &aiPostureTable[1]);
    EXPECT_EQ(&aiPostureRow(-3), &aiPostureTable[1]);
    EXPECT_EQ(&aiWaveRow(9), &aiWaveTable[2]);
}

struct AiReadinessCase {
    float share;
    uint32_t seconds, earliest, latest;
    bool ready;
};

TEST(AiTables, ReadinessThresholdFallsFromNinetyPercentToFivePercentOverTime) {
    const AiReadinessCase cases[] = {
        {1.0f, 9, 10, 100, false},    // before the earliest start nothing is enough
        {0.89f, 10, 10, 100, false},  // 0.9 at the earliest start
        {0.9f, 10, 10, 100, true},
        {0.79f, 55, 10, 100, false},  // half-way: 0.8
        {0.81f, 55, 10, 100, true},
        {0.69f, 100, 10, 100, false},  // 0.7 at the latest time
        {0.7f, 100, 10, 100, true},
        {0.6f, 159, 10, 100, false},  // share 0.6 waits 60 s past the latest time
        {0.6f, 160, 10, 100, true},
        {0.451f, 240, 10, 100, true},  // 0.5 - 0.0025 x 20 = 0.45 at 140 s past
        {0.449f, 240, 10, 100, false},
        {0.06f, 401, 10, 100, true},  // beyond 300 s past: 0.05
        {0.04f, 401, 10, 100, false},
        {0.7f, 10, 10, 10, true},  // earliest at the latest: 0.7
        {0.69f, 5, 0, 0, false},
    };
    for (const AiReadinessCase& c : cases)
        EXPECT_EQ(aiShareSuffices(c.share, c.seconds, c.earliest, c.latest), c.ready)
            << "share " << c.share << " at " << c.seconds << " s";
}

TEST(AiTables, ASideGivesUpOnlyWhenItKeptLittleAndItsOpponentKeptEnough) {
    // Kept 0.2: the opponent needs 0.633; kept 0.1: 0.150.
    EXPECT_TRUE(aiConcedes(0.2f, 0.634f));
    EXPECT_FALSE(aiConcedes(0.2f, 0.632f));
    EXPECT_TRUE(aiConcedes(0.1f, 0.151f));
    EXPECT_FALSE(aiConcedes(0.1f, 0.149f));
    // Above a quarter no opponent is strong enough.
    for (float kept : {0.26f, 0.5f, 1.0f}) EXPECT_FALSE(aiConcedes(kept, 1.0f)) << kept;
    EXPECT_TRUE(aiConcedes(0.0f, 0.01f));
}

TEST(AiTables, WaveSizesLeaveTheFirstPlacesToUnitsStillMoving) {
    // Ten units at speed 2: 2 and 4; four of them still busy take the first wave's places.
    EXPECT_EQ(aiWaveSizes(2, 10, 0, 0), (AiWaves{2, 4}));
    EXPECT_EQ(aiWaveSizes(2, 6, 0, 4), (AiWaves{0, 2}));
    EXPECT_EQ(aiWaveSizes(2, 9, 0, 1), (AiWaves{1, 4}));
    // Speed 4: everyone in the first wave.
    EXPECT_EQ(aiWaveSizes(4, 7, 0, 0), (AiWaves{7, 0}));
    // One slow unit alone still moves, in the second wave.
    EXPECT_EQ(aiWaveSizes(0, 1, 0, 0), (AiWaves{0, 1}));
    // Busy units use up a slow group's only place.
    EXPECT_EQ(aiWaveSizes(0, 1, 0, 1), (AiWaves{0, 0}));
    EXPECT_EQ(aiWaveSizes(0, 1, 0, 3), (AiWaves{0, 0}));
}

TEST(AiTables, BoundScoresPeakWhereEachModeWantsItsBounds) {
    EXPECT_NEAR(aiFootBoundScore(50.0f, true), 1.0f, 0.01f);
    EXPECT_NEAR(aiFootBoundScore(100.0f, true), 0.87f, 0.01f);
    EXPECT_NEAR(aiFootBoundScore(200.0f, true), 0.63f, 0.01f);
    EXPECT_NEAR(aiFootBoundScore(100.0f, false), 1.0f, 0.01f);
    EXPECT_NEAR(aiFootBoundScore(300.0f, false), 0.57f, 0.01f);
    EXPECT_LT(aiFootBoundScore(2000.0f, false), 0.05f);
    EXPECT_NEAR(aiVehicleBoundScore(50.0f), 0.61f, 0.01f);
    EXPECT_NEAR(aiVehicleBoundScore(200.0f), 0.95f, 0.02f);
    EXPECT_NEAR(aiVehicleBoundScore(800.0f), 0.03f, 0.01f);
    EXPECT_FLOAT_EQ(aiVehicleBoundScore(1500.0f), aiVehicleBoundScore(800.0f));
}

}  // namespace
