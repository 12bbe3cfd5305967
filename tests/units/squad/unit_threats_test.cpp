// The weights of threats by age, weapon danger and nearness.
#include <gtest/gtest.h>

#include <cmath>

#include "units/squad/unit_threats.h"

namespace {

// Checks the threat weights at their ends and in between: age lowers a weight, level raises it,
// and nearness counts only below 500 m.
TEST(UnitThreatWeights, AgeNearnessAndLevelWeighAsTheyShould) {
    EXPECT_FLOAT_EQ(threatAgeFactor(0), 1.0f);
    EXPECT_NEAR(threatAgeFactor(150000), 0.55f, 1e-6f);
    EXPECT_FLOAT_EQ(threatAgeFactor(400000), 0.1f) << "a contact seen 400 s ago weighs a tenth";
    EXPECT_FLOAT_EQ(threatLevelWeight(3), 1.0f);
    EXPECT_NEAR(threatLevelWeight(4), 3.25f, 1e-5f);
    EXPECT_NEAR(nearbySoldierThreatWeight(10.0f), 0.883f, 0.001f);
    EXPECT_EQ(nearbySoldierThreatWeight(600.0f), 0.0f) << "600 m away adds no threat";
    EXPECT_EQ(nearbySoldierThreatWeight(500.0f), 0.0f);
    EXPECT_GT(nearbySoldierThreatWeight(499.0f), 0.0f);
    // Comparisons with NaN are false, so a lone "distance >= 500" check would let it through; the
    // result must still be zero.
    EXPECT_EQ(nearbySoldierThreatWeight(std::nanf("")), 0.0f);
    EXPECT_FLOAT_EQ(nearbySoldierThreatWeight(0.0f), 20.0f) << "no infinite weight at the point itself";
}

}  // namespace
