// Blast pressure and distance, the detonation routine and the explosion record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/io/stream.h"
#include "support/explosion_journal.h"
#include "weapons/blast/explosion.h"

namespace {

// Three groups of tests run here. The first calls the pressure, distance, crater and fragment
// functions directly, often feeding the result of one into another or comparing both sides of a
// limit. The second runs detonate through a fixture that points the globals blastWorld and
// weaponJournal at a recording world and a journal, then checks both the returned Explosion and
// what the world and journal were given. The third writes and reads explosion record bodies in
// memory and checks how long a replay shows them. The distance cache outlives a test, so tests
// that depend on its content clear it first.
constexpr float kOnePoundKg = 0.4535924f;

TEST(BlastPressure, OnePoundAtPressureThreeAndBack) {
    const float d = blastDistanceForPressure(kOnePoundKg, 3.0f);
    EXPECT_NEAR(d, 5.98f, 0.01f);
    EXPECT_NEAR(blastPressureAtDistance(kOnePoundKg, d, 0.0f), 3.0f, 1e-3f);
}

TEST(BlastPressure, BetweenTableMassesTheTwoBlendsDisagreeSlightly) {
    // The distance for a pressure of 3 gives back about 3.004. The accepted range of 3.002 to
    // 3.006 leaves out 3.0 itself, so making the two functions exact inverses would fail here.
    const float d = blastDistanceForPressure(1.0f, 3.0f);
    EXPECT_NEAR(d, 7.73f, 0.01f);
    EXPECT_NEAR(blastPressureAtDistance(1.0f, d, 0.0f), 3.004f, 0.002f);
}

TEST(BlastPressure, AboveTheWindowTheDistanceScalesByTheCubeRoot) {
    for (float kg : {0.001f, 1.0f, 50.0f, 5000.0f}) {
        SCOPED_TRACE(kg);
        // 150 is 1.5 times the window's upper edge of 100, so the distance shrinks by 1.5 to the
        // power -1/3, about 0.874.
        EXPECT_NEAR(blastDistanceForPressure(kg, 150.0f),
                    blastDistanceForPressure(kg, 100.0f) * std::pow(1.5f, -1.0f / 3.0f), 1e-4f);
        // The same law holds below the lower edge of 0.4: half the pressure lies about 1.26 times
        // as far out.
        EXPECT_NEAR(blastDistanceForPressure(kg, 0.2f),
                    blastDistanceForPressure(kg, 0.4f) * std::pow(0.5f, -0.3333333f), 1e-3f);
    }
}

TEST(BlastPressure, TheExtensionsJoinTheTableAtItsEdges) {
    // Just inside and just outside each edge of the fitted masses.
    for (float lb : {0.01f, 4640.0f}) {
        SCOPED_TRACE(lb);
        // Inside means heavier at the light edge and lighter at the heavy edge, so the two factors
        // swap. The exact float comparison works because the loop value comes from the same
        // literal.
        const float inside = lb == 0.01f ? lb * 1.0001f : lb * 0.9999f;
        const float outside = lb == 0.01f ? lb * 0.9999f : lb * 1.0001f;
        for (float p : {0.5f, 3.0f, 50.0f}) {
            const float a = blastDistanceForPressure(inside * kOnePoundKg, p);
            const float b = blastDistanceForPressure(outside * kOnePoundKg, p);
            EXPECT_NEAR(a, b, a * 0.01f) << "pressure " << p;
        }
    }
}

// Below the fitted masses the pressure and the distance extensions scale
// differently (2 and 3.85 per decade), so only fitted and heavier charges join
// the window's edges without a step.
TEST(BlastPressure, PressureFallsSmoothlyAcrossTheWindowEdges) {
    // 0.005 kg is about 0.011 lb, just above the lightest fitted mass of 0.01 lb, and 3000 kg is
    // well above the heaviest, 4640 lb. A lighter first value would enter the extension that does
    // not join smoothly.
    for (float kg : {0.005f, 0.5f, 10.0f, 3000.0f}) {
        SCOPED_TRACE(kg);
        float previous = std::numeric_limits<float>::infinity();
        const float lowEdge = blastDistanceForPressure(kg, 0.4f);
        // Steps of 5 % carry the samples past the distance for 0.4 and on to three times it, so
        // the fall is checked on both sides of that edge.
        for (float r = 0.05f; r < lowEdge * 3.0f; r *= 1.05f) {
            const float p = blastPressureAtDistance(kg, r, 0.0f);
            ASSERT_TRUE(std::isfinite(p)) << r;
            EXPECT_LE(p, previous * 1.0001f) << r;
            previous = p;
        }
        EXPECT_NEAR(blastPressureAtDistance(kg, lowEdge, 0.0f), 0.4f, 0.02f);
    }
}

TEST(BlastPressure, MinimumDistanceHoldsTheDistanceUp) {
    // The third argument is a floor for the distance: 0.2 m with a floor of 1 m must equal 1 m
    // with no floor, to the last bit.
    EXPECT_EQ(blastPressureAtDistance(5.0f, 0.2f, 1.0f), blastPressureAtDistance(5.0f, 1.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(blastPressureAtDistance(5.0f, 0.0f, 0.0f)));
}

TEST(BlastPressure, CraterRadius) {
    EXPECT_NEAR(craterRadius(1.0f), 1.7f, 1e-4f);
    // The radius crosses zero between 80 and 82 g of charge, and this function returns the
    // negative value as it is. The zero that stands for no crater is found only in the Explosion
    // that detonate fills.
    EXPECT_GT(craterRadius(0.082f), 0.0f);
    EXPECT_LT(craterRadius(0.080f), 0.0f);
}

TEST(BlastPressure, CacheSharesTheDistancesOfNearbyCharges) {
    // Charges of 2.0 and 2.01 kg share one entry, so an entry left by a nearby charge would make
    // the distances checked below belong to another mass.
    clearBlastDistanceCache();
    const BlastDistances first = cachedBlastDistances(2.0f);
    EXPECT_EQ(blastDistanceCacheKey(2.0f), blastDistanceCacheKey(2.01f));
    EXPECT_EQ(cachedBlastDistances(2.01f), first);
    EXPECT_EQ(first[Explosion::D3], first[Explosion::D3b]);
    EXPECT_FLOAT_EQ(first[Explosion::D20], blastDistanceForPressure(2.0f, 20.0f));
    EXPECT_FLOAT_EQ(first[Explosion::D10], blastDistanceForPressure(2.0f, 10.0f));
    // Higher pressures lie nearer.
    EXPECT_GT(first[Explosion::D0004], first[Explosion::D04]);
    EXPECT_GT(first[Explosion::D10], first[Explosion::D20]);
    EXPECT_GT(first[Explosion::D35], first[Explosion::D50]);
    // Masses of zero or less share one fixed key.
    EXPECT_EQ(blastDistanceCacheKey(0.0f), -999999);
    EXPECT_EQ(blastDistanceCacheKey(-1.0f), -999999);
    clearBlastDistanceCache();
}

TEST(CasingFragments, HandGrenade) {
    const CasingFragments f = casingFragments(0.595f, 0.057f);
    EXPECT_NEAR(f.count, 32.0f, 0.2f);
    EXPECT_NEAR(f.reach, 35.5f, 0.1f);
}

TEST(CasingFragments, NoneFromHeavyChargesOrThinCasings) {
    struct Case {
        float casing, charge;
    };
    // The second case has a charge of 0.4 of its casing's mass, against about 0.1 for the grenade
    // above. The third has a ratio near the grenade's, 0.11, so there it is the 9 g casing that
    // rules fragments out.
    for (Case c : {Case{0.5f, 0.6f}, Case{0.5f, 0.2f}, Case{0.009f, 0.001f}, Case{0.0f, 1.0f}}) {
        const CasingFragments f = casingFragments(c.casing, c.charge);
        EXPECT_EQ(f.count, 0.0f) << c.casing << " " << c.charge;
        EXPECT_EQ(f.reach, 0.0f) << c.casing << " " << c.charge;
    }
}

// A battle that remembers what a detonation asked of it.
struct RecordingBlastWorld : BlastWorld {
    float ground = 10.0f;
    const BlastBuilding* building = nullptr;
    bool onMap = true;
    TileTerrain terrain;
    float factor = 0.5f;
    int blasts = 0, effects = 0, craters = 0;
    // A negative start value cannot be mistaken for a crater of radius zero; the 99 in blastSide
    // likewise shows that no blast has arrived.
    float craterAsked = -1.0f;
    ExplosionKind effectKind = ExplosionKind::Choose;
    uint32_t blastSide = 99;

    float groundHeightAt(float, float) const override { return ground; }
    const BlastBuilding* buildingAtPoint(const Vec3&) const override { return building; }
    // The terrain is filled in even when the answer is false, so a caller that ignored the return
    // value would still see ground that allows craters.
    bool tileTerrain(int32_t, int32_t, TileTerrain& out) const override {
        out = terrain;
        return onMap;
    }
    float groundFactor(bool) const override { return factor; }
    void makeCrater(const Explosion&, float r) override {
        ++craters;
        craterAsked = r;
    }
    void resolveBlast(const Explosion&, uint32_t side, WorldObject*) override {
        ++blasts;
        blastSide = side;
    }
    void spawnExplosionEffects(const Vec3&, ExplosionKind k, float, float, float) override {
        ++effects;
        effectKind = k;
    }
};

// Two storeys of 3 m between 10 and 16. The base equals the recording world's ground height, so a
// point at z = 11 is one metre up in the lowest storey.
struct StoreyBuilding : BlastBuilding {
    int32_t cellAtHeight(float) const override { return 0; }
    float storeyHeight() const override { return 3.0f; }
    float baseHeight() const override { return 10.0f; }
    float roofBottom() const override { return 16.0f; }
};

class DetonationTest : public ::testing::Test {
protected:
    void SetUp() override {
        blastWorld = &world;
        weaponJournal = &journal;
        clearBlastDistanceCache();
    }
    // The globals point at members of this fixture and would dangle once it is destroyed.
    void TearDown() override {
        blastWorld = nullptr;
        weaponJournal = nullptr;
        clearBlastDistanceCache();
    }
    // Each call fills a fresh Explosion for side 1, but the world's counters and the journal
    // belong to the fixture and add up over several calls in one test.
    Explosion fire(Vec3 at, float casing, float charge, bool groundEffect = false, bool contact = false,
                   ExplosionKind kind = ExplosionKind::Choose) {
        Explosion e;
        detonate(e, at, groundEffect, contact, kind, nullptr, 1, 0, nullptr, casing, charge);
        return e;
    }
    RecordingBlastWorld world;
    testsupport::ExplosionJournal journal;
    StoreyBuilding house;
};

TEST_F(DetonationTest, ContactChargeInABuildingActsAsThreeTimesItsMass) {
    world.building = &house;
    // Contact alone doubles the 2 kg to 4, and a building at the point raises the factor to three,
    // giving 6.
    EXPECT_FLOAT_EQ(fire({5, 5, 11}, 0.0f, 2.0f, false, true).chargeMass, 6.0f);
    world.building = nullptr;
    EXPECT_FLOAT_EQ(fire({5, 5, 11}, 0.0f, 2.0f, false, true).chargeMass, 4.0f);
    EXPECT_FLOAT_EQ(fire({5, 5, 11}, 0.0f, 2.0f).chargeMass, 2.0f);
}

TEST_F(DetonationTest, GrenadeOnOpenGroundWithoutTheGroundEffect) {
    const Explosion e = fire({5, 5, 10}, 0.595f, 0.057f);
    EXPECT_NEAR(e.fragmentCount, 32.0f, 0.2f);
    EXPECT_NEAR(e.fragmentReach, 35.5f, 0.1f);
    EXPECT_EQ(e.craterRadius, 0.0f);  // too small a charge for a crater
    EXPECT_EQ(e.aboveGround, 0);
    EXPECT_FLOAT_EQ(e.position.z, 10.4f);  // lifted off the ground
    EXPECT_EQ(world.blasts, 1);
    EXPECT_EQ(world.blastSide, 1u);
    ASSERT_EQ(journal.explosions.size(), 1u);
    EXPECT_EQ(journal.explosions[0].kind, ExplosionKind::Ground);
    EXPECT_FLOAT_EQ(journal.explosions[0].size, e.distance(Explosion::D3));
    EXPECT_EQ(world.effectKind, ExplosionKind::Ground);
}

TEST_F(DetonationTest, ChosenKindFollowsThePoint) {
    fire({5, 5, 20}, 1.0f, 0.5f);
    world.building = &house;
    fire({5, 5, 11}, 1.0f, 0.5f);
    ASSERT_EQ(journal.explosions.size(), 2u);
    EXPECT_EQ(journal.explosions[0].kind, ExplosionKind::AirBurst);
    EXPECT_EQ(journal.explosions[1].kind, ExplosionKind::InBuilding);
    fire({5, 5, 11}, 1.0f, 0.5f, false, false, ExplosionKind::OnVehicle);
    EXPECT_EQ(journal.explosions.back().kind, ExplosionKind::OnVehicle);
}

TEST_F(DetonationTest, AirBurstThrowsFragmentsFartherAndDigsLess) {
    const Explosion ground = fire({5, 5, 10}, 8.0f, 2.0f);
    // At 0.9 m above the ground the burst counts as above ground: fragments reach 1.7 times as
    // far, and the crater loses twice the height, 1.8 m, from its radius.
    const Explosion air = fire({5, 5, 10.9f}, 8.0f, 2.0f);
    EXPECT_EQ(air.aboveGround, 1);
    EXPECT_NEAR(air.fragmentReach, ground.fragmentReach * 1.7f, 1e-3f);
    EXPECT_NEAR(air.craterRadius, ground.craterRadius - 2.0f * 0.9f, 1e-4f);
}

TEST_F(DetonationTest, CraterByTerrainAndGroundFactor) {
    world.factor = 0.25f;
    const float base = craterRadius(1.0f);
    // With a factor of 0.25 the multiplier is 1.43 - 0.27 = 1.16, so the 1.7 m radius for 1 kg
    // becomes about 1.97 m. Each condition below is put back before the next is set, so each one
    // alone must suppress the crater.
    EXPECT_NEAR(fire({5, 5, 10}, 0.0f, 1.0f).craterRadius, base * (1.43f - 1.08f * 0.25f), 1e-4f);
    world.terrain.allowsCraters = false;
    EXPECT_EQ(fire({5, 5, 10}, 0.0f, 1.0f).craterRadius, 0.0f);
    world.terrain.allowsCraters = true;
    world.onMap = false;
    EXPECT_EQ(fire({5, 5, 10}, 0.0f, 1.0f).craterRadius, 0.0f);
    world.onMap = true;
    world.building = &house;
    EXPECT_EQ(fire({5, 5, 10}, 0.0f, 1.0f).craterRadius, 0.0f);
}

TEST_F(DetonationTest, GroundEffectBySoilClass) {
    struct Case {
        uint32_t soil;
        float w;  // the ground factor after the soil's adjustment
    };
    world.factor = 0.5f;
    const Explosion plain = fire({5, 5, 10}, 8.0f, 2.0f);
    for (Case c : {Case{3, 0.9f}, Case{1, 0.3f}, Case{0, -0.1f}, Case{2, 0.5f}}) {
        SCOPED_TRACE(c.soil);
        world.terrain.soilClass = c.soil;
        const Explosion e = fire({5, 5, 10}, 8.0f, 2.0f, true);
        // Soil classes 3, 1, 0 and 2 give f = 0.95, 0.65, 0.45 and 0.75.
        const float f = 0.5f * c.w + 0.5f;
        EXPECT_NEAR(e.fragmentReach, plain.fragmentReach * f, 1e-3f);
        // The charge shrinks only when f is below 0.7: class 1 leaves about 1.86 kg of the 2 kg
        // and class 0 about 1.29 kg, while the other two keep it whole.
        EXPECT_NEAR(e.chargeMass, 2.0f * std::min(1.0f, f / 0.7f), 1e-5f);
        // The crater grows by the same tenth on every soil, so it must not be worked out from the
        // reduced charge.
        EXPECT_NEAR(e.craterRadius, plain.craterRadius * 1.1f, 1e-4f);
    }
}

TEST_F(DetonationTest, CraterOnlyKindLeavesNoRecordAndHurtsNothing) {
    const Explosion e = fire({5, 5, 10}, 0.0f, 5.0f, false, false, ExplosionKind::CraterOnly);
    EXPECT_EQ(world.craters, 1);
    EXPECT_FLOAT_EQ(world.craterAsked, e.craterRadius);
    EXPECT_GT(e.craterRadius, 0.0f);
    EXPECT_EQ(world.blasts, 0);
    EXPECT_EQ(world.effects, 0);
    EXPECT_TRUE(journal.explosions.empty());
}

TEST_F(DetonationTest, NoRecordWhileTheJournalDoesNotRecord) {
    journal.recording = false;
    fire({5, 5, 10}, 1.0f, 1.0f);
    EXPECT_TRUE(journal.explosions.empty());
    EXPECT_EQ(world.effects, 1);
}

TEST_F(DetonationTest, TinyAndHostileMassesStayFinite) {
    for (float m : {0.0f, -3.0f, 1e-9f, std::numeric_limits<float>::quiet_NaN()}) {
        const Explosion e = fire({5, 5, 10}, m, m);
        // A NaN fails this comparison too, so detonate has to replace a NaN mass and not merely
        // raise small ones.
        EXPECT_GE(e.chargeMass, 1e-5f) << m;
        for (float d : e.blastDistances) EXPECT_TRUE(std::isfinite(d)) << m;
        EXPECT_EQ(e.fragmentCount, 0.0f);
    }
}

TEST(ExplosionRecord, RoundTripAndLayout) {
    ExplosionRecord r;
    r.kind = ExplosionKind::AirBurst;
    r.size = 12.5f;
    r.craterRadius = 1.25f;
    r.chargeMass = 2.0f;
    r.position = Vec3(100.0f, 200.0f, 3.0f);
    MemoryStream s(64);
    writeExplosionBody(r, s);
    // One byte of kind and six floats: size, crater radius, charge mass and the three coordinates.
    // The record's time is not part of the body.
    ASSERT_EQ(s.size(), 25u);
    EXPECT_EQ(s.data()[0], 6);
    s.rewind();
    ExplosionRecord back;
    ASSERT_TRUE(readExplosionBody(back, s));
    EXPECT_EQ(back.kind, r.kind);
    EXPECT_EQ(back.size, r.size);
    EXPECT_EQ(back.craterRadius, r.craterRadius);
    EXPECT_EQ(back.chargeMass, r.chargeMass);
    EXPECT_EQ(back.position.y, 200.0f);
}

TEST(ExplosionRecord, HostileBodiesAreRefused) {
    struct Case {
        uint8_t kind;
        float value;
        const char* why;
    };
    for (Case c : {Case{0, 1.0f, "kind 0"}, Case{7, 1.0f, "crater only"}, Case{200, 1.0f, "kind out of range"},
                   Case{1, std::numeric_limits<float>::quiet_NaN(), "NaN"},
                   Case{1, std::numeric_limits<float>::infinity(), "infinite"}, Case{1, -1.0f, "negative size"}}) {
        MemoryStream s(64);
        writeU8(s, c.kind);
        // All six floats get the same value, so a refusal does not tell which field caused it.
        for (int i = 0; i < 6; ++i) writeF32(s, c.value);
        s.rewind();
        ExplosionRecord r;
        EXPECT_FALSE(readExplosionBody(r, s)) << c.why;
    }
    MemoryStream shortBody(64);
    // The kind and the one float are acceptable in themselves; the body is refused because it has
    // 5 of its 25 bytes.
    writeU8(shortBody, 1);
    writeF32(shortBody, 1.0f);
    shortBody.rewind();
    ExplosionRecord r;
    EXPECT_FALSE(readExplosionBody(r, shortBody));
}

TEST(ExplosionRecord, ReplayShowsOnlyRecentExplosions) {
    ExplosionRecord r;
    r.time = 10000;
    EXPECT_TRUE(replayShowsExplosion(r, 10000));
    // The limit is 7500 after the explosion and is exclusive: 7499 still shows, 7500 does not.
    EXPECT_TRUE(replayShowsExplosion(r, 17499));
    EXPECT_FALSE(replayShowsExplosion(r, 17500));
    // A replay time before the explosion also counts as recent, so the difference must be able to
    // go negative instead of wrapping to a huge value.
    EXPECT_TRUE(replayShowsExplosion(r, 5000));
}

}  // namespace
