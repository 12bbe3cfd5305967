// Hit chances and range-error brackets from a range table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "weapons/ballistics/hit_chance.h"
#include "weapons/ballistics/range_table.h"

namespace {

// Checks hit chances and range brackets against two tables: a real one built once for round type 3
// and shared by the tests, and a stub whose lookup always fails. The stub pins the answers given
// when no trajectory serves: a chance of 0 and a bracket of 30.
struct NoSolution : RangeTable {
    bool lookup(float*, uint32_t*, float*, float*, float, float) const override { return false; }
};

const RangeTable& machineGunBall() {
    static const std::unique_ptr<RangeTable> t = buildRangeTable(3, 0, 0, 1200.0f, 755.0f, 0.0f);
    return *t;
}

}  // namespace

TEST(HitChance, TheShareCurveIsClampedAtItsEnds) {
    EXPECT_EQ(hitShare(-1.0f), 0.0f);
    EXPECT_EQ(hitShare(0.0f), 0.0f);
    EXPECT_EQ(hitShare(1.0f), 1.0f);
    EXPECT_EQ(hitShare(7.0f), 1.0f);
    // The curve is a sixth-degree polynomial without a constant term, nested from the highest
    // power inwards; at 0.5 it comes to about 0.726, so it is not a straight line between its
    // ends.
    EXPECT_NEAR(hitShare(0.5f), 0.5f * (1.4191712f + 0.5f * (-16.164227f + 0.5f * (95.226616f + 0.5f * (-201.19165f + 0.5f * (180.94966f - 59.243595f * 0.5f))))), 1e-6);
    EXPECT_DOUBLE_EQ(hitChanceScale(2.0), 955.52642583847046);
}

TEST(HitChance, NearerAndLargerTargetsAreEasierToHit) {
    const RangeTable& t = machineGunBall();
    const float near = estimateHitChance(t, 100.0f, 0.0f, 2.0f, 1.8f, 0.004f);
    const float far = estimateHitChance(t, 800.0f, 0.0f, 2.0f, 1.8f, 0.004f);
    // Same range as the call before; just the two target sizes shrink.
    const float small = estimateHitChance(t, 800.0f, 0.0f, 0.5f, 0.5f, 0.004f);
    EXPECT_GT(near, far);
    EXPECT_GT(far, small);
    EXPECT_LE(near, 1.0f);
    EXPECT_GE(small, 0.0f);
    EXPECT_EQ(estimateHitChance(NoSolution(), 100.0f, 0.0f, 2.0f, 1.8f, 0.004f), 0.0f);
    // No dispersion at all does not divide by zero.
    EXPECT_TRUE(std::isfinite(estimateHitChance(t, 300.0f, 0.0f, 2.0f, 1.8f, 0.0f)));
}

TEST(HitChance, RangeErrorBrackets) {
    EXPECT_EQ(rangeErrorBracket(NoSolution(), 300.0f, 0.0f, 2.0f), 30.0f);
    const float bracket = rangeErrorBracket(machineGunBall(), 400.0f, 0.0f, 2.0f);
    EXPECT_GE(bracket, 30.0f);
    EXPECT_LE(bracket, 30.0f * 8.0f);
}
