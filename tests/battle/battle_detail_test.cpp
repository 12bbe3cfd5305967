// The view's detail: a model's level of detail from its scaled camera distance
// against its thresholds, coarser while picking and at the lowest settings; the
// detail scale that follows the frame rate (up slowly, down at once when the
// rate collapses, never down on a fast machine) with the ground detail
// distance and the shadows' range that go with it.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/view/battle_detail.h"
#include "battle_test_support.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"

using namespace battletest;

namespace {

constexpr float kThresholds[3] = {10.0f, 20.0f, 40.0f};

TEST(LodIndex, TheFirstThresholdAtLeastTheDistanceNamesTheLevel) {
    struct Case {
        float x;
        bool bump, coarserPass, coarse;
        uint32_t setting;
        int32_t level;
    } cases[] = {
        {15, false, false, false, 3, 1},  // between 10 and 20
        {50, false, false, false, 3, 3},  // beyond all: the count
        {5, false, false, false, 3, 0},
        {10, false, false, false, 3, 0},  // a threshold equal to x is the one
        {5, false, false, true, 0, 2},    // coarse at setting 0: 0 -> 1, then one more
        {5, false, false, true, 1, 2},
        {5, false, false, true, 2, 0},    // coarse changes nothing from setting 2 up
        {50, false, false, true, 0, 3},   // never past the count
        {5, true, true, false, 3, 2},     // picking: level 0 jumps to 2
        {15, true, true, false, 3, 2},    // picking: one coarser
        {15, true, false, false, 3, 1},   // a bump outside picking does nothing
        {15, false, true, false, 3, 1},   // nor picking without bump
        {50, true, true, false, 3, 3},    // nothing found: no bump
    };
    for (const Case& c : cases)
        EXPECT_EQ(lodIndexFor(3, kThresholds, c.x, c.bump, c.coarserPass, c.coarse, c.setting), c.level)
            << "x " << c.x << " bump " << c.bump << " picking " << c.coarserPass << " coarse " << c.coarse
            << " setting " << c.setting;
    EXPECT_EQ(lodIndexFor(0, nullptr, 5.0f, true, true, false, 3), 0) << "no thresholds";
    const float one[1] = {10.0f};
    EXPECT_EQ(lodIndexFor(1, one, 5.0f, true, true, false, 3), 1) << "one threshold: 0 only goes to 1";
}

TEST(DetailScale, TheBaseFactorShrinksOnLargeMapsToNoLessThanTwoThirds) {
    EXPECT_FLOAT_EQ(detailBaseFactor(1.0f, 0.5f), 1.0f);
    EXPECT_NEAR(detailBaseFactor(1.0f, 1.0f), 1.16f * std::exp(-0.2f), 1e-6f);
    EXPECT_FLOAT_EQ(detailBaseFactor(2.0f, 10.0f), 1.3f) << "0.65 at the least";
}

TEST(DetailScale, AFastMachineNeverLosesDetail) {
    for (float s : {0.05f, 0.3f, 1.0f, 2.0f, 3.0f}) {
        const float next = nextDetailScale(70.0f, 65.0f, s, 60.0f, 0.45f);
        EXPECT_GE(next, std::min(1.002f * s, kGreatestDetailScale)) << "scale " << s;
    }
}

TEST(DetailScale, ASteadyRateOfTenOrLessTakesALowerEstimateAtOnce) {
    // a = sqrt(10 x 1 x 1 / 40) = 0.5, below 1 / 1.2.
    EXPECT_NEAR(nextDetailScale(10.0f, 10.0f, 1.0f, 40.0f, 1.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(nextDetailScale(5.0f, 5.0f, 1.0f, 40.0f, 1.0f), std::sqrt(5.0f / 40.0f), 1e-6f);
    // At 25 frames a second half the way (1 - 0.98 x 0.5 of the gap is taken).
    const float a = std::sqrt(25.0f / 40.0f);
    EXPECT_NEAR(nextDetailScale(25.0f, 25.0f, 1.0f, 40.0f, 1.0f), 1.0f + (a - 1.0f) * 0.51f, 1e-5f);
}

TEST(DetailScale, UpwardOnlyByTwoPercentOfALargeGapAndNeverBeyondTheBounds) {
    // b = sqrt(50 x 3.5 x 0.1 / 40) is above 1.9 x 0.1.
    const float b = std::sqrt(50.0f * 3.5f * 0.1f / 40.0f);
    EXPECT_NEAR(nextDetailScale(50.0f, 50.0f, 0.1f, 40.0f, 3.5f), 0.1f + (b - 0.1f) * 0.02f, 1e-6f);
    // An estimate within the dead band leaves the scale.
    EXPECT_FLOAT_EQ(nextDetailScale(40.0f, 40.0f, 1.0f, 40.0f, 1.2f), 1.0f);
    EXPECT_FLOAT_EQ(nextDetailScale(1000.0f, 1000.0f, 3.5f, 25.0f, 3.5f), kGreatestDetailScale);
    EXPECT_FLOAT_EQ(nextDetailScale(1.0f, 1.0f, 0.06f, 60.0f, 0.45f), kLeastDetailScale);
}

TEST(DetailScale, TheGroundDetailDistanceShrinksBelowHalfScale) {
    EXPECT_FLOAT_EQ(detailDistanceFor(10.0f, 0.6f), 10.0f);
    EXPECT_FLOAT_EQ(detailDistanceFor(10.0f, 0.5f), 10.0f);
    EXPECT_FLOAT_EQ(detailDistanceFor(10.0f, 0.25f), 1.25f);
}

TEST(DetailScale, TheShadowsReachFartherFromHighAndNearerAcrossTheLight) {
    const float s = 1.0f;
    const float base = ((-13.239f * s + 208.22f) * s + 25.794f) * 1.3f;
    EXPECT_NEAR(shadowRangeFor(s, 40.0f, 0.0f, true), base * 1.9f, 1e-3f);
    EXPECT_NEAR(shadowRangeFor(s, 10.0f, 0.0f, true), base * 1.3f, 1e-3f);
    // Above 9.7 m nothing narrows them but the limit; the light straight across
    // the view holds them to 25 m beyond it.
    EXPECT_NEAR(shadowRangeFor(s, 20.0f, 0.0f, false), base * 1.6f, 1e-3f);
    // At eye height the shadows end at the limit: 60 m, or 25 m across the light.
    EXPECT_NEAR(shadowRangeFor(s, 1.7f, 0.0f, false), 60.0f, 1e-3f);
    EXPECT_NEAR(shadowRangeFor(s, 1.7f, 90.0f, false), 25.0f, 1e-3f);
    EXPECT_NEAR(shadowRangeFor(s, 1.7f, 110.0f, false), 60.0f, 1e-3f);
}

TEST(DetailScale, TheGroundIsDrawnCoarserAsTheScaleFalls) {
    struct Case {
        float scale, tolerance;
    };
    const Case cases[] = {
        {0.05f, 0.55f * 7.0f * 0.9073f},   // exp(-1.946 x 0.05)
        {0.5f, 0.55f * 7.0f * 0.37797f},  // exp(-0.973)
        {1.0f, 0.55f * 4.023f * 0.24858f}, // exp(-1.392): the second curve from 1 on
        {3.5f, 0.55f * 4.023f * 0.0076574f},
    };
    for (const Case& c : cases) EXPECT_NEAR(terrainDetailToleranceFor(c.scale), c.tolerance, 2e-4f) << c.scale;
    // The two curves nearly meet at 1: no jump in the ground as the scale crosses it.
    EXPECT_NEAR(terrainDetailToleranceFor(0.9999f), terrainDetailToleranceFor(1.0f), 0.05f);
}

class BattleDetailTest : public BattleFixture {};

TEST_F(BattleDetailTest, ModelsTakeTheirLevelFromTheScaledCameraDistance) {
    Battle& b = make(5);
    b.view.mainCamera.position = {0.0f, 0.0f, 0.0f};
    b.lodParameters[1] = 1.0f;
    b.detailScale = 1.0f;
    float scaled = 0.0f;
    EXPECT_EQ(b.lodIndexForDistance(3, kThresholds, {15.0f, 0.0f, 0.0f}, false, false, &scaled, 0.0f), 1);
    EXPECT_FLOAT_EQ(scaled, 15.0f);
    EXPECT_EQ(b.lodIndexForDistance(3, kThresholds, {30.0f, 40.0f, 0.0f}, false, false, nullptr, 0.0f), 3);
    // A wider view (the zoom) and a smaller scale both push the levels out.
    b.lodParameters[1] = 2.0f;
    EXPECT_EQ(b.lodIndexForDistance(3, kThresholds, {15.0f, 0.0f, 0.0f}, false, false, nullptr, 0.0f), 2);
    b.lodParameters[1] = 1.0f;
    b.detailScale = 0.5f;
    EXPECT_EQ(b.lodIndexForDistance(3, kThresholds, {15.0f, 0.0f, 0.0f}, false, false, &scaled, 0.0f), 2);
    EXPECT_FLOAT_EQ(scaled, 30.0f);
    // The owner's least scale holds.
    EXPECT_EQ(b.lodIndexForDistance(3, kThresholds, {15.0f, 0.0f, 0.0f}, false, false, &scaled, 1.0f), 1);
    // Picking takes a coarser level for owners that ask for it; the lowest
    // rendering settings too.
    b.detailScale = 1.0f;
    viewState.selectionPicking = 1;
    EXPECT_EQ(b.lodIndexForDistance(3, kThresholds, {5.0f, 0.0f, 0.0f}, true, false, nullptr, 0.0f), 2);
    viewState.selectionPicking = 0;
    env.rendering = 0;
    EXPECT_EQ(b.lodIndexForDistance(3, kThresholds, {5.0f, 0.0f, 0.0f}, false, true, nullptr, 0.0f), 2);
    env.rendering = 3;
}

TEST_F(BattleDetailTest, TheFrameAfterDrawingAdaptsTheScaleToTheFrameRate) {
    Battle& b = make(5);
    b.detailScale = 1.0f;
    // No frame timed yet: nothing to follow.
    b.afterDrawStep(false);
    EXPECT_FLOAT_EQ(b.detailScale, 1.0f);
    EXPECT_FLOAT_EQ(env.detailDistance, 10.0f) << "rendering setting 3";
    // A collapse to 10 frames a second: down at once.
    env.fps = env.slowFps = 10.0f;
    b.afterDrawStep(false);
    EXPECT_NEAR(b.detailScale, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(b.lodParameters[0], 10.0f);
    // A turn being computed leaves it.
    env.fps = env.slowFps = 5.0f;
    b.afterDrawStep(true);
    EXPECT_NEAR(b.detailScale, 0.5f, 1e-6f);
    // The detail factor follows the new scale (never below 0.667).
    b.afterDrawStep(false);
    EXPECT_GE(b.lodParameters[2], 0.667f);
    EXPECT_LT(b.detailScale, 0.5f);
    EXPECT_LT(env.detailDistance, 10.0f) << "below half scale the ground detail comes nearer";
}

// The terrain's tolerance follows the scale the frame after drawing sets.
TEST_F(BattleDetailTest, TheFrameAfterDrawingSetsTheTerrainsToleranceFromTheScale) {
    Battle& b = make(5);
    new BattleMap(4, 4, nullptr);  // the battle takes it
    ASSERT_NE(b.map, nullptr);
    b.detailScale = 1.0f;
    env.fps = env.slowFps = 10.0f;
    b.afterDrawStep(false);
    const float s = b.detailScale;
    ASSERT_LT(s, 1.0f);
    const double t = double(terrainDetailToleranceFor(s));
    EXPECT_NEAR(b.map->lodFactor, 0.0004 * t * t, 1e-9);
    EXPECT_FLOAT_EQ(Terrain::currentLodThreshold(), float(t));
}

}  // namespace
