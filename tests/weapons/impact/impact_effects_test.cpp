// Impact sound cues by surface and energy, and the puffs of a smoke round.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/uniform_source.h"
#include "map/map_random.h"
#include "weapons/impact/impact_effects.h"

namespace {

constexpr uint32_t kSoftSurface = 0, kConcreteSurface = 3, kSteelSurface = 8;

TEST(ImpactSoundCue, BySurfaceAndEnergy) {
    struct Case {
        uint32_t surface;
        float mass, speed, r;
        uint32_t stop, through;
    };
    for (Case c : {Case{kSteelSurface, 10.0f, 800.0f, 0.0f, 93, 100}, Case{kSteelSurface, 10.0f, 800.0f, 0.99f, 93, 101},
                   Case{kSoftSurface, 10.0f, 800.0f, 0.5f, 87, 88}, Case{kSoftSurface, 0.01f, 50.0f, 0.5f, 87, 88},
                   Case{kConcreteSurface, 10.0f, 800.0f, 0.5f, 89, 88}, Case{kSteelSurface, 0.01f, 100.0f, 0.5f, 90, 94},
                   Case{kSteelSurface, 100.0f, 1000.0f, 0.5f, 93, 101}, Case{99, 10.0f, 800.0f, 0.5f, 87, 88},
                   Case{kSteelSurface, 0.0f, 800.0f, 0.5f, 90, 94}}) {
        SCOPED_TRACE(testing::Message() << c.surface << " " << c.mass << " " << c.speed);
        EXPECT_EQ(impactSoundCue(c.surface, c.mass, c.speed, c.r), c.stop);
        EXPECT_EQ(penetrationSoundCue(c.surface, c.mass, c.speed, c.r), c.through);
    }
    // Metal cues rise with the energy.
    uint32_t previous = 90;
    for (float speed = 50.0f; speed < 2000.0f; speed *= 1.2f) {
        const uint32_t cue = impactSoundCue(kSteelSurface, 0.5f, speed, 0.0f);
        EXPECT_GE(cue, previous) << speed;
        EXPECT_LE(cue, 93u);
        previous = cue;
    }
}

TEST(ImpactDust, PuffsByAmountKindAndWeather) {
    MapRandom generator(3);
    UniformFrom<MapRandom> random(generator);
    const PuffWeather calm;
    EXPECT_TRUE(planImpactDust(false, 1, false, 0.0f, calm, random).empty());
    EXPECT_TRUE(planImpactDust(false, 1, false, -2.0f, calm, random).empty());
    EXPECT_TRUE(planImpactDust(false, 1, false, NAN, calm, random).empty());

    // 1 kg: 150 s of smoke, a puff every 11 s in calm air.
    const auto puffs = planImpactDust(false, 1, false, 1.0f, calm, random);
    ASSERT_EQ(puffs.size(), 14u);
    EXPECT_EQ(puffs[1].delayMs, 11000u);
    const float S = std::pow(1.0f / 150000.0f, 0.64f) * 27880.0f;
    for (const ImpactPuff& p : puffs) {
        EXPECT_NEAR(p.size, S, S * 0.2f);
        EXPECT_LE(std::fabs(p.velocity.x), 0.008f * S + 1e-6f);
        EXPECT_GT(p.velocity.z, 0.0f);
        EXPECT_FLOAT_EQ(p.opacity, 1.0f);
        EXPECT_NEAR(float(p.lifeMs), 160.0f * 1250.0f, 160.0f * 1250.0f * 0.2f + 1.0f);
    }
    // Kind 0 keeps three tenths of the time at three tenths of the interval.
    EXPECT_EQ(planImpactDust(false, 0, false, 1.0f, calm, random).size(), 14u);
    // Heavy smoke lasts three quarters as long; strong wind thins and hurries it.
    EXPECT_EQ(planImpactDust(true, 1, false, 1.0f, calm, random).size(), 11u);
    const PuffWeather strong{4, 1.0f};
    const auto windy = planImpactDust(false, 1, false, 1.0f, strong, random);
    ASSERT_FALSE(windy.empty());
    EXPECT_FLOAT_EQ(windy[0].opacity, 0.15f);
    EXPECT_EQ(windy[1].delayMs, 2000u);
    // Hostile amounts stay bounded.
    EXPECT_LE(planImpactDust(false, 1, false, 1e30f, calm, random).size(), 4096u);
}

}  // namespace
