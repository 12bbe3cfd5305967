// The sighting model's arithmetic: the bearing an observer looks toward, the
// fall of the chance with distance, what a known object keeps, and the shares
// of intelligence and detail it shares its numbers with.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/fog/sighting_model.h"

namespace {

constexpr float kModelPi = 3.14159265358979f;

TEST(SightingModelTest, TheBearingFactorFallsFromAheadToBehind) {
    struct Case {
        float offset;
        bool closedUp, moving;
        float expected;
    };
    const Case cases[] = {
        {0.0f, false, false, 1.0f},           // 1.0831 before it is held at 1
        {kModelPi / 2, false, false, 0.692f},
        {kModelPi, false, false, 0.298f},
        {kModelPi, false, true, 0.098f},
        {-kModelPi / 2, false, false, 0.692f},
        {kModelPi, true, false, 0.298f * 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " closed " << c.closedUp << " moving " << c.moving);
        EXPECT_NEAR(sightingBearingFactor(c.offset, c.closedUp, c.moving), c.expected, 0.0015f);
    }
}

// How far an optics class sees: the weather's visibility times the light for
// the naked eye and day optics, clear weather's visibility in any light for a
// class that ignores light; the clamp holds the answer between the class's fade
// distance and that visibility.
TEST(SightingModelTest, TheVisualRangeOfAClassFollowsTheWeatherAndTheLight) {
    struct Case {
        uint32_t sightClass;
        float weather, clear, light;
        bool clamp;
        float expected;
    };
    const Case cases[] = {
        {1, 20000.0f, 20000.0f, 1.0f, false, 20000.0f},  // a clear day: far beyond 3 km
        {1, 200.0f, 20000.0f, 1.0f, false, 200.0f},      // thick fog
        {1, 20000.0f, 20000.0f, 0.05f, false, 1000.0f},  // a clear night
        {1, 1200.0f, 20000.0f, 0.5f, false, 600.0f},     // mist at dusk
        {5, 200.0f, 20000.0f, 0.05f, false, 20000.0f},   // night sights: clear weather in any light
        {1, 200.0f, 20000.0f, 1.0f, true, 200.0f},       // never beyond the visibility
        {1, 20000.0f, 20000.0f, 0.01f, true, 1000.0f},   // at least the fade distance
        {3, 3000.0f, 20000.0f, 0.1f, true, 1600.0f},
        {0, 3000.0f, 20000.0f, 0.1f, true, 300.0f},      // row 0 fades nowhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.sightClass << " weather " << c.weather << " light "
                                        << c.light << " clamp " << c.clamp);
        EXPECT_NEAR(visualRangeForClass(sightClassRow(c.sightClass), c.weather, c.clear, c.light, c.clamp), c.expected,
                    0.01f);
    }
}

// A still observer on foot whose alertness is c = 0.5 (state flag) looking
// straight at a still object with a range of 400 m in full light.
SightingQuery plainQuery(float distance) {
    SightingQuery q;
    q.stateFlag = 1;
    q.range = 400.0f;
    q.distance = distance;
    return q;
}

// The chance of an unknown object given p, as the model turns it.
float unknownChance(float p) { return 1.0f - std::pow(1.0f - (p + 0.02f), 1.0f / 3.5714285f); }

TEST(SightingModelTest, TheChanceFallsAlongStraightLinesToTheReach) {
    EXPECT_NEAR(plainQuery(100.0f).detectionChance(), unknownChance(0.75f), 1e-5f) << "a quarter of R: p 0.75";
    EXPECT_NEAR(plainQuery(200.0f).detectionChance(), unknownChance(0.5f), 1e-5f) << "at c x R: p = c";
    EXPECT_NEAR(plainQuery(300.0f).detectionChance(), unknownChance(0.25f), 1e-5f) << "three quarters: p 0.25";
    EXPECT_EQ(plainQuery(400.0f).detectionChance(), 0.0f) << "at R";
    EXPECT_EQ(plainQuery(900.0f).detectionChance(), 0.0f) << "beyond R";
    EXPECT_NEAR(plainQuery(0.0f).detectionChance(), 1.0f, 1e-6f);
}

TEST(SightingModelTest, AKnownObjectIsKeptFartherAndAtHighChance) {
    SightingQuery q = plainQuery(410.0f);
    q.known = q.recent = 1;
    EXPECT_GT(q.detectionChance(), 0.0f) << "the reach is 1.05 R = 420 m";
    q.distance = 419.9f;
    EXPECT_NEAR(q.detectionChance(), std::pow(0.8f, 1.0f / 3.5714285f), 1e-3f);
    EXPECT_NEAR(std::pow(0.8f, 1.0f / 3.5714285f), 0.939f, 5e-4f);
    q.distance = 420.1f;
    EXPECT_EQ(q.detectionChance(), 0.0f);
    // Either moving: the steeper curve keeps about 0.985.
    q.distance = 419.9f;
    q.targetMoving = 1;
    EXPECT_NEAR(q.detectionChance(), 0.985f, 1e-3f);
    q.targetMoving = 0;
    q.moving = 1;
    EXPECT_NEAR(q.detectionChance(), 0.985f, 1e-3f);
    // Within the reach never below that floor.
    for (float d = 0.0f; d < 419.0f; d += 20.0f) {
        q.distance = d;
        EXPECT_GE(q.detectionChance(), 0.98f) << d;
    }
}

TEST(SightingModelTest, MovementPostureOfTheObserverAndTheLightChangeTheChance) {
    const float still = plainQuery(250.0f).detectionChance();
    // A moving object: c = 0.65 puts p at 1 - 0.35 x 0.625 / 0.65, but each
    // look is steeper (it is looked at again every refresh while it moves).
    SightingQuery moving = plainQuery(250.0f);
    moving.targetMoving = 1;
    const float movingP = 1.0f - 0.35f * 0.625f / 0.65f;
    EXPECT_NEAR(moving.detectionChance(), 1.0f - std::pow(1.0f - (movingP + 0.02f), 1.0f / 14.935064f), 1e-4f);
    SightingQuery hullDown = plainQuery(250.0f);
    hullDown.hullDown = 1;
    EXPECT_LT(hullDown.detectionChance(), still);
    SightingQuery busy = plainQuery(250.0f);
    busy.stateFlag = 0;
    busy.lowState = 1;  // 0.35
    EXPECT_LT(busy.detectionChance(), still);
    SightingQuery dusk = plainQuery(250.0f);
    dusk.lightFactor = 0.5f;  // the reach shrinks to 400 x 0.525 = 210 m
    EXPECT_EQ(dusk.detectionChance(), 0.0f);
    SightingQuery halfHidden = plainQuery(250.0f);
    halfHidden.visibility = 0.5f;
    EXPECT_LT(halfHidden.detectionChance(), still);
    SightingQuery sideways = plainQuery(250.0f);
    sideways.bearingFactor = sightingBearingFactor(kModelPi / 2, false, false);
    EXPECT_LT(sideways.detectionChance(), still);
    // A recent contact is found more easily than a new one.
    SightingQuery recent = plainQuery(250.0f);
    recent.recent = 1;
    EXPECT_GT(recent.detectionChance(), still);
}

TEST(SightingModelTest, TheLightOfAnOpticsClassFadesBetweenItsTwoDistances) {
    const SightClassRow& eye = sightClassRow(1);
    EXPECT_EQ(sightingLightFactor(eye, 300.0f, 0.2f), 1.0f);
    EXPECT_NEAR(sightingLightFactor(eye, 687.5f, 0.2f), 0.5f, 1e-6f);
    EXPECT_EQ(sightingLightFactor(eye, 990.0f, 0.2f), 0.2f) << "never below the ambient light";
    EXPECT_EQ(sightingLightFactor(sightClassRow(0), 10.0f, 0.3f), 0.3f) << "class 0 has the ambient light only";
    EXPECT_EQ(sightClassRow(99).smokeMode, sightClassRow(0).smokeMode);
    EXPECT_EQ(sightClassRow(4).smokeMode, 1u);
    EXPECT_EQ(sightClassRow(8).smokeMode, 0u);
}

TEST(SightingModelTest, IntelligenceReportsAWholeTeamWithTheMissionsShare) {
    EXPECT_NEAR(intelligenceSoldierChance(0.5f, 4), 0.159f, 5e-4f);
    EXPECT_EQ(intelligenceSoldierChance(0.5f, 1), 0.5f);
    EXPECT_NEAR(1.0f - std::pow(1.0f - intelligenceSoldierChance(0.3f, 7), 7.0f), 0.3f, 1e-5f);
}

TEST(SightingModelTest, TheLevelOfDetailIsTheFirstThresholdReached) {
    const float thresholds[3] = {10.0f, 20.0f, 40.0f};
    LodChoice plain;
    EXPECT_EQ(lodIndexForScaledDistance(3, thresholds, 15.0f, plain), 1);
    EXPECT_EQ(lodIndexForScaledDistance(3, thresholds, 50.0f, plain), 3);
    EXPECT_EQ(lodIndexForScaledDistance(0, thresholds, 5.0f, plain), 0);
    LodChoice coarse;
    coarse.coarse = true;
    coarse.renderingSetting = 0;
    EXPECT_EQ(lodIndexForScaledDistance(3, thresholds, 5.0f, coarse), 2);
    LodChoice picking;
    picking.bump = picking.pickingOrAlternateView = true;
    EXPECT_EQ(lodIndexForScaledDistance(3, thresholds, 5.0f, picking), 2);
    EXPECT_EQ(lodIndexForScaledDistance(3, thresholds, 15.0f, picking), 2);
    EXPECT_EQ(lodIndexForScaledDistance(3, thresholds, 50.0f, picking), 3) << "none found: no bump";
}

}  // namespace
