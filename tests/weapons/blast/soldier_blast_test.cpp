// The effect of a burst on one soldier: effective distance, reach, exposure,
// shelter, fragments and the private generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "weapons/blast/soldier_blast.h"

namespace {

// A 105 mm high-explosive shell: casing and filler.
constexpr float kShellCasingKg = 12.9f, kShellChargeKg = 2.18f;

// Neither contact nor ground effect is set, so the charge keeps the mass given here and the tests
// can reason from it directly.
Explosion burstAt(const Vec3& at, float casing, float charge) {
    Explosion e;
    detonate(e, at, false, false, ExplosionKind::Choose, nullptr, 2, 0, nullptr, casing, charge);
    return e;
}

BlastTarget soldierAt(const Vec3& p, uint32_t posture = 0) {
    BlastTarget s;
    s.position = p;
    s.posture = posture;
    return s;
}

// Counts wounded over a fixed run of seeds.
struct WoundTally {
    // The first field counts soldiers hit and the second sums their wound levels, so a change in
    // severity shows even when as many are hit.
    int wounded = 0, levels = 0;
};
WoundTally tallyOverSeeds(const Explosion& e, const BlastTarget& s, uint32_t seeds) {
    WoundTally t;
    // Every tally starts at seed 1, so two targets compared over the same count face the same
    // seeds and the outcome is repeatable.
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        const BlastEffect fx = effectOnSoldier(e, s, seed);
        t.wounded += fx.woundLevel > 0;
        t.levels += int(fx.woundLevel);
    }
    return t;
}

struct ScriptedExposureWorld : BlastExposureWorld {
    bool terrainBlocks = false;
    float coverStop = 0.0f;
    // Mutable because the query method is const. Only terrain queries are counted, not those about
    // cover.
    mutable int queries = 0;
    bool segmentMeetsTerrain(const Vec3&, const Vec3&) const override {
        ++queries;
        return terrainBlocks;
    }
    float coverStopChance(const Vec3&, const Vec3&, const BlastTarget&) const override { return coverStop; }
};

class SoldierBlastTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearBlastDistanceCache();
        blastExposureWorld = &world;
    }
    void TearDown() override {
        blastExposureWorld = nullptr;
        clearBlastDistanceCache();
    }
    ScriptedExposureWorld world;
};

TEST(EffectiveBlastDistance, RemappedBandBetweenThreeAndNineMetres) {
    struct Case {
        float d, expected, tolerance;
    };
    // Within the band a soldier counts as farther away than he is: 4 m acts as 6.26 m. The ends at
    // 3 and 9 m stay exact, and the values just inside them check that the curve joins there
    // without a jump.
    for (Case c : {Case{4.0f, 6.26f, 0.01f}, Case{3.0f, 3.0f, 0.0f}, Case{9.0f, 9.0f, 0.0f},
                   Case{3.0301f, 3.06f, 0.02f}, Case{8.9899f, 9.01f, 0.01f}, Case{20.0f, 20.0f, 0.0f}})
        EXPECT_NEAR(effectiveBlastDistance(c.d), c.expected, c.tolerance) << c.d;
}

TEST(FragmentWoundLevel, ThresholdsByProtectionClass) {
    struct Case {
        uint32_t protection;
        float u;
        uint32_t level;
    };
    // A higher draw means a worse wound. For class 0 the step to level 2 includes 0.45 itself,
    // while class 1 still gives nothing at 0.02. Class 9 gives the same result as class 0 for a
    // draw of 0.
    for (Case c : {Case{0, 0.0f, 1}, Case{0, 0.44f, 1}, Case{0, 0.45f, 2}, Case{0, 0.9f, 3}, Case{1, 0.02f, 0},
                   Case{1, 0.021f, 1}, Case{2, 0.5f, 1}, Case{3, 0.93f, 2}, Case{4, 0.38f, 0}, Case{4, 0.97f, 2},
                   Case{4, 0.972f, 3}, Case{9, 0.0f, 1}})
        EXPECT_EQ(fragmentWoundLevel(c.protection, c.u), c.level) << c.protection << " " << c.u;
}

TEST_F(SoldierBlastTest, OutOfReachIsUntouchedAndAsksNothing) {
    const Explosion e = burstAt({0, 0, 0}, kShellCasingKg, kShellChargeKg);
    // Whichever reaches farther, blast or fragments, sets the limit. Half a metre beyond it the
    // terrain must not even be queried, so the distance check has to come first.
    const float reach = std::max(1.25f * e.distance(Explosion::D0004), e.fragmentReach);
    const BlastEffect fx = effectOnSoldier(e, soldierAt({reach + 0.5f, 0, 0}), 7);
    EXPECT_EQ(fx.woundLevel, 0u);
    EXPECT_EQ(fx.shock, 0);
    EXPECT_EQ(world.queries, 0);
}

TEST_F(SoldierBlastTest, CloseToAShellIsKilledWhateverTheDraw) {
    const Explosion e = burstAt({0, 0, 0}, kShellCasingKg, kShellChargeKg);
    for (uint32_t seed : {1u, 99u, 123456u}) {
        const BlastEffect fx = effectOnSoldier(e, soldierAt({1.5f, 0, 0}), seed);
        EXPECT_EQ(fx.woundLevel, 3u);
        EXPECT_EQ(fx.shock, 100);
    }
}

TEST_F(SoldierBlastTest, SameSeedSameResultAndTheLibraryGeneratorIsLeftAlone) {
    const Explosion e = burstAt({0, 0, 0}, kShellCasingKg, kShellChargeKg);
    const BlastTarget s = soldierAt({18, 0, 0});
    std::srand(4242);
    // This is the first number after seed 4242. After reseeding, the library must still return it
    // once effectOnSoldier has run, which fails if that function draws from the shared sequence or
    // reseeds it.
    const int expectedNext = std::rand();
    std::srand(4242);
    const BlastEffect a = effectOnSoldier(e, s, 31337);
    EXPECT_EQ(std::rand(), expectedNext);  // no reseeding of the shared sequence
    const BlastEffect b = effectOnSoldier(e, s, 31337);
    EXPECT_EQ(a.woundLevel, b.woundLevel);
    EXPECT_EQ(a.shock, b.shock);
}

TEST_F(SoldierBlastTest, FragmentsWoundAtRangeAndProneMenFewer) {
    const Explosion e = burstAt({0, 0, 0}, kShellCasingKg, kShellChargeKg);
    ASSERT_GT(e.fragmentReach, 25.0f);
    const WoundTally standing = tallyOverSeeds(e, soldierAt({20, 0, 0}, 0), 400);
    const WoundTally prone = tallyOverSeeds(e, soldierAt({20, 0, 0}, 2), 400);
    EXPECT_GT(standing.wounded, 0);
    EXPECT_LT(prone.wounded, standing.wounded);
}

TEST_F(SoldierBlastTest, BlockedSegmentOrStoppingCoverKeepsFragmentsOff) {
    const Explosion e = burstAt({0, 0, 0}, kShellCasingKg, kShellChargeKg);
    const BlastTarget s = soldierAt({20, 0, 0});
    // Wounds without protection come first, or the zeros below would prove nothing. Since stopping
    // the fragments leaves no wounded, wounds at 20 m come from fragments and not from blast.
    ASSERT_GT(tallyOverSeeds(e, s, 200).wounded, 0);
    world.coverStop = 1.0f;
    EXPECT_EQ(tallyOverSeeds(e, s, 200).wounded, 0);
    // Cover is switched off again so that the terrain alone accounts for the last result.
    world.coverStop = 0.0f;
    world.terrainBlocks = true;
    EXPECT_EQ(tallyOverSeeds(e, s, 200).wounded, 0);
}

TEST_F(SoldierBlastTest, CrewKeptInsideAnArmouredVehicleTakesNothing) {
    // No casing means no fragments, so only the blast could affect the crew.
    const Explosion e = burstAt({0, 0, 0}, 0.0f, 2.0f);
    BlastTarget s = soldierAt({3.0f, 0, 0});
    s.carried = s.hasVehicle = true;
    s.shelter = BlastTarget::Shelter::ArmouredCover;
    s.keptInsideVehicle = true;
    const BlastEffect fx = effectOnSoldier(e, s, 5);
    EXPECT_EQ(fx.woundLevel, 0u);
    EXPECT_EQ(fx.shock, 0);
    s.keptInsideVehicle = false;
    s.shelter = BlastTarget::Shelter::Open;
    // The same seed and place now give shock, which shows that the shelter prevented it and not
    // the distance.
    EXPECT_GT(effectOnSoldier(e, s, 5).shock, 0);
}

TEST_F(SoldierBlastTest, SoftShelterWoundsNoMoreThanOpenGround) {
    const Explosion e = burstAt({0, 0, 0}, kShellCasingKg, kShellChargeKg);
    BlastTarget open = soldierAt({8, 0, 0});
    // Both targets are carried in a vehicle, so the shelter is the only difference between them.
    open.carried = open.hasVehicle = true;
    BlastTarget sheltered = open;
    sheltered.shelter = BlastTarget::Shelter::SoftCover;
    const WoundTally a = tallyOverSeeds(e, open, 300);
    const WoundTally b = tallyOverSeeds(e, sheltered, 300);
    EXPECT_LT(b.levels, a.levels);
}

TEST_F(SoldierBlastTest, HostileFragmentCountEnds) {
    Explosion e = burstAt({0, 0, 0}, kShellCasingKg, kShellChargeKg);
    // An infinite count would never run out if each fragment were drawn in turn, so the main check
    // is that the call returns at all. NaN, tried next, must end as well.
    e.fragmentCount = std::numeric_limits<float>::infinity();
    const BlastEffect fx = effectOnSoldier(e, soldierAt({25, 0, 0}, 2), 3);
    EXPECT_LE(fx.woundLevel, 3u);
    e.fragmentCount = std::numeric_limits<float>::quiet_NaN();
    EXPECT_LE(effectOnSoldier(e, soldierAt({25, 0, 0}, 2), 3).woundLevel, 3u);
}

}  // namespace
