/*
 * Checks from how far a soldier can be seen, given his posture, cover, movement and fire. The
 * functions scale a range in place by one factor after another, then add the fire signature, which
 * no cover reduces. Since the range is both input and output, it is set anew before each call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "soldiers/combat/soldier_concealment.h"

namespace {

TEST(SoldierConcealmentTest, SightingRangeInTheOpenByPosture) {
    SoldierConcealmentInputs in;
    in.level = 2;
    // A value the function would not produce here, so the zero below proves it was written.
    float signature = -1.0f;
    const float expected[3] = {765.0f, 615.0f, 415.0f};
    for (uint32_t posture = 0; posture < 3; ++posture) {
        in.posture = posture;
        EXPECT_NEAR(soldierSightingRange(in, 1.0f, signature), expected[posture], 1e-3f) << posture;
        EXPECT_EQ(signature, 0.0f);
    }
}

TEST(SoldierConcealmentTest, AFiringSoldierUpstairsIsAlmostHidden) {
    SoldierConcealmentInputs in;
    in.upperStoreyCell = true;
    in.engaging = true;
    EXPECT_NEAR(engagedCoverFactor(0.1f), 0.01395f, 1e-5f);
    float range = 100.0f;
    applySoldierConcealment(in, false, range);
    // Firing gives 100 x 0.013948, about 1.39, against 20 when he holds fire.
    EXPECT_NEAR(range, 100.0f * 0.1f * 0.13948f, 1e-3f);
    // Not firing: 0.2; at long range the upper storey does not count.
    in.engaging = false;
    range = 100.0f;
    applySoldierConcealment(in, false, range);
    EXPECT_NEAR(range, 20.0f, 1e-4f);
    range = 100.0f;
    applySoldierConcealment(in, true, range);
    EXPECT_NEAR(range, 100.0f, 1e-4f);
}

TEST(SoldierConcealmentTest, GroundTreesTrainingMovementAndSignature) {
    SoldierConcealmentInputs in;
    in.level = 0;               // a recruit shows more: 1.2
    in.tileCoverValue = 0.5f;   // 1 - 0.8 x 0.5 = 0.6
    in.terrainConcealment = 0.9f;
    in.moving = true;
    in.speedVisibilityFactor = 1.5f;
    in.treeConcealment = {0.9f};
    in.fireSignature = 200.0f;
    float range = 100.0f;
    EXPECT_EQ(applySoldierConcealment(in, false, range), 200.0f);
    // 100 x 1.5 x 1.2 x 0.6 x 0.9 = 97.2, then 200 is added. The signature is also the return
    // value.
    EXPECT_NEAR(range, 100.0f * 1.5f * 1.2f * 0.6f * 0.9f + 200.0f, 1e-3f);
    // A rider is not covered by the tile; long range raises trees to the 20th power.
    in.onFoot = false;
    range = 100.0f;
    applySoldierConcealment(in, true, range);
    // 0.9 to the 20th is about 0.12, so the product shrinks to about 19.7 before the 200.
    EXPECT_NEAR(range, 100.0f * 1.5f * 1.2f * 0.9f * std::pow(0.9f, 20.0f) + 200.0f, 1e-3f);
    float signature = 0.0f;
    SoldierConcealmentInputs open;
    EXPECT_NEAR(soldierWeatherSightingRange(open, 0.5f, signature), 200.0f, 1e-4f);
    open.groundStoreyBuildingCell = true;
    EXPECT_NEAR(soldierWeatherSightingRange(open, 1.0f, signature), 200.0f, 1e-4f);
}

TEST(SoldierConcealmentTest, ExposureArea) {
    // Two samples pin the area; values between them are left open.
    EXPECT_NEAR(soldierExposureArea(0, 1.0f), 75.0f, 1e-4f);
    EXPECT_NEAR(soldierExposureArea(5, 2.0f), 70.0f, 1e-4f);
}

}  // namespace
