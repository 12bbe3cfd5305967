// A firing range for the aiming errors alone: a rifleman standing in the open
// fires single aimed rounds at a standing figure, and each round's error is
// drawn as the aiming rules draw it (the range factor along the line of fire,
// the angular dispersion turning it by a yaw and 0.15 of it in pitch). Where
// the round crosses the figure's plane comes from a flat-fire trajectory
// solved for the erred range. The draws are seeded and the same for every
// level and range, so the shares compare shot by shot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "soldiers/combat/soldier_aiming.h"

namespace {

class SeededRangeDraws : public UniformSource {
public:
    explicit SeededRangeDraws(uint32_t seed) : engine_(seed) {}
    float next01() override { return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine_); }

private:
    std::minstd_rand engine_;
};

constexpr float kRangeMuzzleVelocity = 760.0f;  // m/s, a full-power rifle round
constexpr float kRangeGravity = 9.81f;
constexpr float kRangeFigureWidth = 0.5f;        // a standing man's chest and shoulders
constexpr float kRangeFigureHeight = 1.7f;
constexpr int kRangeShots = 400;

// The share of hits of one level at one range.
float rangeHitShare(uint32_t level, float range, uint32_t seed) {
    SeededRangeDraws draws(seed);
    RangeErrorInputs errors;
    errors.level = level;
    DispersionInputs dispersion;
    dispersion.level = level;
    dispersion.aimedSingleShot = true;
    dispersion.postureFireClass = 0;
    const std::deque<ShotRecord> noHistory;
    const Vec3 shooter(0.0f, 0.0f, 1.0f), target(range, 0.0f, 1.0f);
    int hits = 0;
    for (int shot = 0; shot < kRangeShots; ++shot) {
        const float spread = rangeErrorSpread(errors, noHistory, shooter, target);
        const float factor = drawRangeFactor(spread, range, 0.0f, 2000.0f, draws);
        const float angle = dispersionAngle(dispersion, true, &draws);
        const Quaternion error = drawDispersionRotation(angle, draws);
        const Vec3 laid = disperseAim(shooter, target, (target - shooter).length(), error);
        // Where the erred line of fire passes the target's range ...
        const Vec3 line = laid - shooter;
        const Vec3 atTarget = shooter + line * ((range - shooter.x) / line.x);
        // ... and, laid for range x factor, how much above (or below) it the
        // round passes there.
        const float rangeRise = kRangeGravity * range * range * (factor - 1.0f) /
                                (2.0f * kRangeMuzzleVelocity * kRangeMuzzleVelocity);
        const float across = atTarget.y - target.y;
        const float up = atTarget.z - target.z + rangeRise;
        if (std::fabs(across) <= kRangeFigureWidth * 0.5f && std::fabs(up) <= kRangeFigureHeight * 0.5f) ++hits;
    }
    return float(hits) / float(kRangeShots);
}

TEST(FiringRangeTest, HitShareFallsWithRangeAndRisesWithLevel) {
    const uint32_t levels[] = {0, 2, 5};
    const float ranges[] = {100.0f, 200.0f, 400.0f};
    float share[3][3];
    for (int l = 0; l < 3; ++l)
        for (int r = 0; r < 3; ++r) share[l][r] = rangeHitShare(levels[l], ranges[r], 20261213u);
    std::printf("hit share of %d aimed rounds at a standing figure\nlevel   100 m   200 m   400 m\n", kRangeShots);
    for (int l = 0; l < 3; ++l)
        std::printf("%5u  %5.1f%%  %5.1f%%  %5.1f%%\n", levels[l], 100.0f * share[l][0], 100.0f * share[l][1],
                    100.0f * share[l][2]);
    for (int l = 0; l < 3; ++l) {
        EXPECT_GE(share[l][0], share[l][1]) << "level " << levels[l];
        EXPECT_GE(share[l][1], share[l][2]) << "level " << levels[l];
        EXPECT_GT(share[l][0], share[l][2]) << "level " << levels[l];
    }
    for (int r = 0; r < 3; ++r) {
        EXPECT_LE(share[0][r], share[1][r]) << ranges[r];
        EXPECT_LE(share[1][r], share[2][r]) << ranges[r];
    }
    EXPECT_GT(share[2][0], share[0][0]);
    EXPECT_GT(share[2][1], share[0][1]);
}

}  // namespace
