// The bounds the sighting pass weighs its draws against before it does the
// work: the ceiling of the detection chance is never below the chance, so that
// a draw it turns away could never have succeeded; and the eyes an observer
// looks through follow his sights' vision kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "battle/fog/sighting_model.h"
#include "battle/fog/team_spotting.h"
#include "weapons/vision/sighting.h"

namespace {

constexpr float kBoundsPi = 3.14159265358979f;

// A query with every field the chance reads drawn at random, some of them
// from the few values that sit on the edges of the falling lines.
SightingQuery randomQuery(std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    SightingQuery q;
    q.stateFlag = uint8_t(rng() % 2);
    q.lowState = uint8_t(rng() % 4 == 0);
    q.moving = uint8_t(rng() % 2);
    q.activityClass = rng() % 11;
    q.observerInVehicle = rng() % 4 == 0;
    q.observerVehicleSpeed = 30.0f * unit(rng);
    q.ignoresLight = uint8_t(rng() % 2);
    q.targetMoving = uint8_t(rng() % 2);
    q.hullDown = uint8_t(rng() % 3 == 0);
    q.range = 1000.0f * unit(rng);
    q.nearRange = rng() % 4 == 0 ? 50.0f * unit(rng) : 0.0f;
    q.rangeFactor = rng() % 2 ? 1.0f : 3.0f * unit(rng);
    q.fieldFactor = rng() % 2 ? 1.0f : 2.0f * unit(rng);
    q.visibility = rng() % 2 ? 1.0f : unit(rng);
    q.bearingFactor = rng() % 2 ? 1.0f : unit(rng);
    q.lightFactor = rng() % 2 ? 1.0f : unit(rng);
    q.known = uint8_t(rng() % 3 == 0);
    q.recent = uint8_t(q.known || rng() % 3 == 0);
    // Distances at the reach's end and at the share c of it (for every base
    // visibility), where the lines meet and rounding could tip the sums.
    const double reach = (double(q.range) - double(q.nearRange)) * (double(q.lightFactor) * 0.95 + 0.05) +
                         double(q.nearRange);
    const float R = float(q.known ? reach * 1.05 : reach);
    switch (rng() % 4) {
        case 0: q.distance = R * 1.2f * unit(rng); break;
        case 1: q.distance = std::nextafter(R, 0.0f); break;
        case 2: q.distance = R * float(0.05 * (rng() % 31)); break;
        default: q.distance = R * (1.0f - 1e-6f * unit(rng)); break;
    }
    return q;
}

TEST(SpottingBoundsTest, TheCeilingOfTheChanceIsNeverBelowTheChance) {
    std::mt19937 rng(45);
    int positive = 0;
    for (int i = 0; i < 400000; ++i) {
        const SightingQuery q = randomQuery(rng);
        const float chance = q.detectionChance(), ceiling = q.detectionChanceCeiling();
        ASSERT_GE(ceiling, chance) << "query " << i << " at " << q.distance << " m of a range of " << q.range;
        ASSERT_LE(ceiling, 1.0f);
        if (chance > 0.0f) ++positive;
    }
    EXPECT_GT(positive, 100000) << "most draws meet a chance above 0";
}

// Near the reach's end, where most draws are hopeless, the ceiling stays close
// above the chance, so that it turns them away.
TEST(SpottingBoundsTest, TheCeilingIsCloseAboveASmallChance) {
    SightingQuery q;
    q.stateFlag = 1;
    q.range = 765.0f;
    for (float d : {650.0f, 700.0f, 740.0f}) {
        q.distance = d;
        const float chance = q.detectionChance(), ceiling = q.detectionChanceCeiling();
        EXPECT_GT(chance, 0.0f) << d;
        EXPECT_LT(ceiling, chance * 1.2f) << d;
    }
}

// Across the reach, for an object not known before (still or moving,
// lately reported or not), a ceiling no higher than the tight one lies within
// 3 % above the chance: the pass weighs such draws against the ceiling alone.
TEST(SpottingBoundsTest, ASmallCeilingOfAnUnknownObjectIsTheChanceToThreePercent) {
    int tight = 0;
    for (uint8_t moving : {0, 1})
        for (uint8_t recent : {0, 1})
            for (int step = 0; step < 2000; ++step) {
                SightingQuery q;
                q.stateFlag = 1;
                q.moving = moving;
                q.recent = recent;
                q.range = 765.0f;
                q.distance = q.range * float(step) / 2000.0f;
                const float chance = q.detectionChance(), ceiling = q.detectionChanceCeiling();
                ASSERT_GE(ceiling, chance) << step;
                if (ceiling > SightingQuery::kTightChanceCeiling) continue;
                EXPECT_LE(ceiling, chance * 1.03f) << "moving " << int(moving) << ", recent " << int(recent)
                                                   << ", at " << step << " / 2000 of the range";
                ++tight;
            }
    EXPECT_GT(tight, 100);
}

struct EyeCase {
    uint32_t device;
    uint32_t level;
    float halfWidth, newFactor, knownFactor, fieldFactor;
    uint32_t sightClass;
};

// An eye takes its arc from the device and its factors from the device's
// vision kind: the naked eye all round at 1.0 in class 0; binoculars (kind 4)
// all round at 1.5 and 3.0 through the glasses, narrowing the field to 0.75,
// with a 5 % loss below level 1; a telescopic sight (kind 1) alike in
// daylight; a night sight of kind 3 in class 5; a 120-degree slit of kind 6.
TEST(SpottingBoundsTest, AnEyeFollowsItsDevicesVisionKind) {
    const SightingConditions day{1.0f, 60.0f};
    const EyeCase cases[] = {
        {70, 2, kBoundsPi, 1.0f, 1.0f, 1.0f, 0},
        {71, 2, kBoundsPi, 1.5f, 3.0f, 0.75f, 0},
        {71, 0, kBoundsPi, 1.5f * 0.95f, 3.0f * 0.95f, 0.75f, 0},
        {72, 2, kBoundsPi, 1.5f, 3.0f, 0.75f, 0},
        {80, 2, kBoundsPi, 1.5f, 3.0f, 0.75f, 5},
        {23, 2, kBoundsPi / 3.0f, 0.25f, 0.25f, 0.3f, 0},
    };
    for (const EyeCase& c : cases) {
        const ObserverEye eye = observerEye(c.device, c.level, day);
        EXPECT_FLOAT_EQ(eye.halfWidth, c.halfWidth) << c.device;
        EXPECT_FLOAT_EQ(eye.newRangeFactor, c.newFactor) << c.device;
        EXPECT_FLOAT_EQ(eye.knownRangeFactor, c.knownFactor) << c.device;
        EXPECT_FLOAT_EQ(eye.fieldFactor, c.fieldFactor) << c.device;
        EXPECT_EQ(eye.sightClass, c.sightClass) << c.device;
    }
    // A sight facing aside: device 4 looks 90 degrees off the heading.
    EXPECT_FLOAT_EQ(observerEye(4, 2, day).directionOffset, kBoundsPi / 2.0f);
    // An all-round arc covers exactly the bearings wrapped into [-pi, pi].
    EXPECT_EQ(observerEye(70, 2, day).halfWidth, 3.14159265f);
}

}  // namespace
