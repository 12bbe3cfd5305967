/*
 * Checks the arithmetic behind throwing grenades and reloading, with no soldier or world involved.
 * Throws go from posture and reach to the point aimed at, with its drawn error; reloads go from a
 * weapon's time and its crew to a plan, and then to the number of rounds and the wait between them
 * for indirect fire. Scripted draws make the random parts repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "soldiers/combat/grenade_throw.h"
#include "soldiers/combat/reloading.h"

namespace {

// Same pattern as a fixed script with a fallback: values first, then rest for every further draw.
class ScriptedThrowDraws : public UniformSource {
public:
    std::vector<float> values;
    float rest = 0.5f;
    size_t next = 0;
    float next01() override { return next < values.size() ? values[next++] : rest; }
};

TEST(GrenadeThrowTest, ThrowsFromTheLowestPostureThatStillReaches) {
    // Kneeling keeps 0.85 of the standing reach and lying prone 0.7: 30 m becomes 25.5 and 21.
    EXPECT_FLOAT_EQ(grenadeThrowDistanceFrom(30.0f, 1), 25.5f);
    EXPECT_FLOAT_EQ(grenadeThrowDistanceFrom(30.0f, 2), 21.0f);
    EXPECT_EQ(throwingPosture(0, false, 30.0f, 22.0f), 1u);  // kneeling reaches 25.5, prone only 21
    EXPECT_EQ(throwingPosture(0, false, 30.0f, 20.0f), 2u);
    EXPECT_EQ(throwingPosture(0, false, 30.0f, 28.0f), 0u);
    EXPECT_EQ(throwingPosture(0, true, 30.0f, 28.0f), 1u);   // indoors he kneels anyway
    // At 28 m prone falls well short with its 21 m, yet the present posture is a limit: he may go
    // lower, never higher.
    EXPECT_EQ(throwingPosture(2, false, 30.0f, 28.0f), 2u);  // never stands up to throw
}

TEST(GrenadeThrowTest, DirectionErrorStaysWithinFifteenDegrees) {
    const Vec3 release(0.0f, 0.0f, 1.3f), point(20.0f, 0.0f, 0.0f);
    int below = 0;
    const int throws = 400;
    for (int i = 0; i < throws; ++i) {
        ScriptedThrowDraws draws;
        const float u = float(i) / float(throws);
        // The second draw sweeps evenly from 0 to 1 while the third runs through the same range
        // seven times, so the pair covers many combinations without real randomness.
        draws.values = {0.5f, u, std::fmod(u * 7.0f, 1.0f), 0.2f};
        const Vec3 g = grenadeThrowTarget(release, point, false, draws);
        const float degrees = std::fabs(std::atan2(g.y - release.y, g.x - release.x)) * 57.29578f;
        EXPECT_LE(degrees, 15.0f + 1e-3f);
        if (degrees < 7.5f) ++below;
    }
    // Three quarters of the throws land in the inner half of the 15 degrees. An even spread would
    // give one half, so this pins errors that crowd toward the centre.
    EXPECT_NEAR(float(below) / float(throws), 0.75f, 0.05f);
    // Length: a quarter short to a quarter long.
    ScriptedThrowDraws shortest;
    shortest.values = {0.0f, 0.0f, 0.0f, 0.9f};
    const Vec3 g = grenadeThrowTarget(release, point, false, shortest);
    EXPECT_NEAR((g - release).length(), 0.75f * (point - release).length(), 1e-3f);
}

TEST(GrenadeThrowTest, AFallingSoldierDropsHisGrenadeNearby) {
    const Vec3 release(10.0f, 10.0f, 1.3f);
    for (float u : {0.0f, 0.5f, 0.999f}) {
        ScriptedThrowDraws draws;
        draws.rest = u;
        // The intended point lies 30 m off and must not matter: the grenade stays within 3 m
        // sideways and 2 m in height of the hand.
        const Vec3 g = grenadeThrowTarget(release, Vec3(40.0f, 10.0f, 0.0f), true, draws);
        EXPECT_LE(std::fabs(g.x - release.x), 3.0f);
        EXPECT_LE(std::fabs(g.y - release.y), 3.0f);
        EXPECT_LE(std::fabs(g.z - release.z), 2.0f);
    }
}

TEST(ReloadingTest, ReloadTimeByAssistant) {
    // 9000 leaves 2000 ms to wait and 7000 leaves none, hence Instant. The first flag alone raises
    // the wait to 17000, and the second brings it back to 2000.
    ReloadPlan plan = plainReload(9000, false, false, false);
    EXPECT_EQ(plan.timeMs, 2000);
    EXPECT_EQ(plan.kind, ReloadKind::Timed);
    plan = plainReload(9000, true, false, false);
    EXPECT_EQ(plan.timeMs, 17000);
    plan = plainReload(9000, true, true, false);
    EXPECT_EQ(plan.timeMs, 2000);
    plan = plainReload(7000, false, false, false);
    EXPECT_EQ(plan.kind, ReloadKind::Instant);
    plan = plainReload(6000, false, false, true);
    EXPECT_EQ(plan.kind, ReloadKind::ByAssistant);
}

TEST(ReloadingTest, IndirectFireRoundsAndWaits) {
    for (float u : {0.0f, 0.5f, 0.999f}) {
        ScriptedThrowDraws draws;
        draws.rest = u;
        const int32_t n = indirectFireRounds(true, 100, draws);
        EXPECT_GE(n, 4);
        EXPECT_LE(n, 9);
    }
    ScriptedThrowDraws draws;
    draws.rest = 0.999f;
    EXPECT_EQ(indirectFireRounds(true, 3, draws), 3);   // never more than the team carries
    EXPECT_EQ(indirectFireRounds(false, 100, draws), 1);  // a ranging round
    // A level-3 crew at 12 rounds a minute: 5 s between rounds.
    EXPECT_EQ(crewServedRoundWait(12.0f, false, 3, 1000), 4000);
    // The last argument is the time since the previous round: 5000 - 1000 leaves 4000, and after
    // 6000 the wait stops at 0 instead of going negative.
    EXPECT_EQ(crewServedRoundWait(12.0f, false, 3, 6000), 0);
    // 5000 ms x 5 = 25000; the tolerance of 1 ms allows for rounding.
    EXPECT_NEAR(crewServedRoundWait(12.0f, true, 3, 0), 25000, 1);  // an area command slows it to a fifth
    EXPECT_GT(crewServedRoundWait(0.0f, false, 3, 0), 1000000);  // no rate: no next round
}

}  // namespace
