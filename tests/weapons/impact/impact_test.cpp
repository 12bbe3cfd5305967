// Resolving a recorded hit: ricochets, rounds going on through what they
// pierced, impacts that detonate, mark the ground and shake trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "map/obstacles/map_trees.h"
#include "weapons/blast/explosion.h"
#include "weapons/effects/flame_emitter.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/projectile.h"
#include "weapons/weapon_random.h"

namespace {

// Checks what a projectile does with a hit that is already recorded, so no hit search is involved.
// A test arms the fixture's one projectile with round(), fills in its hit through strike() or by
// hand, calls resolveHit() and reads the outcome. Effects leave through two globals:
// projectileWorld takes sounds, ground marks, puffs, fires and fire balls, and blastWorld takes
// the detonation. Both are doubles that count or store what they are given.
constexpr uint32_t kImpactRifleBall = 3, kImpactHighExplosive75 = 22, kImpactFlameJet = 60;

struct ImpactWorld : ProjectileWorld {
    bool cameraNear = false;
    std::vector<int32_t> sounds;
    int marks = 0;
    // No real radius is negative, so this value shows that no mark was made.
    float markRadius = -1.0f;
    int puffs = 0;
    Vec3 puffAt;
    void spawnImpactPuff(const Vec3& at, uint32_t, uint32_t, const ImpactPuff&) override {
        ++puffs;
        puffAt = at;
    }
    // The listener is either a few metres from the impacts or about 7 km away, which puts the
    // distance rule for bullets clearly on one side or the other.
    bool listenerPosition(Vec3& out) const override {
        out = cameraNear ? Vec3(0, 0, 2) : Vec3(5000, 5000, 0);
        return true;
    }
    void playSoundCue(int32_t cue, const Vec3&) override { sounds.push_back(cue); }
    void markGround(const Vec3&, float, float radius) override {
        ++marks;
        markRadius = radius;
    }
    std::vector<std::pair<Vec3, Vec3>> fireBalls;  // where, and shaped how
    void startFireBall(const Vec3& at, const Vec3& scale) override { fireBalls.push_back({at, scale}); }
    struct FireAsk {
        Vec3 at;
        float tries, radius;
    };
    std::vector<FireAsk> fires;
    void scatterFires(const Vec3& at, float tries, float radius) override { fires.push_back({at, tries, radius}); }
};

struct CountingBlastWorld : BlastWorld {
    int blasts = 0;
    float charge = 0.0f;
    // Starts as a kind that the tests do not expect, so a match proves that the effects call was
    // made.
    ExplosionKind kind = ExplosionKind::Choose;
    void resolveBlast(const Explosion& e, uint32_t, WorldObject*) override {
        ++blasts;
        // Holds the last blast only; a test with several rounds has to reset it between them.
        charge = e.chargeMass;
    }
    void spawnExplosionEffects(const Vec3&, ExplosionKind k, float, float, float) override { kind = k; }
};

class ImpactTest : public ::testing::Test {
protected:
    void SetUp() override {
        projectileWorld = &world;
        blastWorld = &blasts;
        seedWeaponRandom(11);
        clearBlastDistanceCache();
    }
    void TearDown() override {
        projectileWorld = nullptr;
        blastWorld = nullptr;
    }
    // Returns the fixture's own projectile, so a second call overwrites the first round and its
    // results must be read before that. Velocity is set again after launch() so that the round
    // strikes at exactly the given speed.
    Projectile& round(uint32_t type, const Vec3& velocity) {
        p.launch(type, Vec3(0, 0, 1), velocity, nullptr, 1, nullptr, 13, 0, 0);
        p.velocity = velocity;
        p.position = Vec3(2, 0, 1);
        return p;
    }
    void strike(uint32_t detail, const Vec3& at, uint32_t sound = 0, WorldObject* object = nullptr) {
        // The projectile is reused, so clearing first keeps the normal or object of an earlier hit
        // out of this one.
        p.hit.clear();
        p.hit.kind = ProjectileHit::Stop;
        p.hit.detail = detail;
        p.hit.point = at;
        p.hit.sound = sound;
        p.hit.object = object;
    }
    ImpactWorld world;
    CountingBlastWorld blasts;
    Projectile p;
};

TEST_F(ImpactTest, AShellDetonatesAndMarksTheGround) {
    round(kImpactHighExplosive75, Vec3(300, 0, -50));
    strike(kHitDetailGround, Vec3(2, 0, 0), 40);
    p.resolveHit();
    EXPECT_EQ(blasts.blasts, 1);
    EXPECT_EQ(blasts.kind, ExplosionKind::Ground);
    EXPECT_EQ(world.marks, 1);
    // The expected radius comes from the charge that the blast really received, which ties the
    // mark to the detonation rather than to a fixed number.
    EXPECT_NEAR(world.markRadius, craterRadius(blasts.charge), 1e-5f);
    ASSERT_EQ(world.sounds.size(), 1u);
    EXPECT_EQ(world.sounds[0], 40);
    // The cue is cleared from the hit once it has been played, so resolving again would not repeat
    // it.
    EXPECT_EQ(p.hit.sound, 0u);
    EXPECT_EQ(p.finished, 1);
}

TEST_F(ImpactTest, ABulletsEnergyCountsOnlyNearTheCamera) {
    // A rifle ball in the ground: a fifth of its energy, under the threshold.
    round(kImpactRifleBall, Vec3(760, 0, 0));
    strike(kHitDetailGround, Vec3(2, 0, 0));
    p.resolveHit();
    EXPECT_EQ(blasts.blasts, 0);
    EXPECT_EQ(p.impactCharge, 0.0f);

    // The same shot again with only the listener moved, so the distance alone accounts for the
    // different result.
    world.cameraNear = true;
    Projectile& q = round(kImpactRifleBall, Vec3(760, 0, 0));
    strike(kHitDetailGround, Vec3(2, 0, 0));
    q.resolveHit();
    EXPECT_EQ(blasts.blasts, 1);
    EXPECT_GT(q.impactCharge, 0.0f);
}

TEST_F(ImpactTest, ASpentRicochetEndsTheFlightWithoutADetonation) {
    // At 4 m/s straight down onto level ground there is too little speed left to fly on.
    round(kImpactHighExplosive75, Vec3(0, 0, -4));
    p.hit.clear();
    p.hit.kind = ProjectileHit::Ricochet;
    p.hit.point = Vec3(2, 0, 0);
    p.hit.normal = Vec3(0, 0, 1);
    p.resolveHit();
    // The first call does not finish the round: it turns the ricochet into Ends and spends the
    // warhead. It takes the second call to set finished, and the spent shell still causes no
    // blast.
    EXPECT_EQ(p.hit.kind, uint32_t(ProjectileHit::Ends));
    EXPECT_EQ(p.warheadSpent, 1);
    EXPECT_EQ(p.finished, 0);
    p.resolveHit();
    EXPECT_EQ(p.finished, 1);
    EXPECT_EQ(blasts.blasts, 0);
}

TEST_F(ImpactTest, AFastRicochetFliesOnAwayFromTheSurface) {
    // The speed is read at once, because ricochet() changes the velocity of this same projectile.
    const float before = round(kImpactRifleBall, Vec3(700, 0, -40)).velocity.length();
    // The round comes in at about 3 degrees to the surface: 40 m/s down against 700 m/s along it.
    EXPECT_TRUE(p.ricochet(Vec3(2, 0, 0), Vec3(0, 0, 1), false, 0.2f));
    EXPECT_EQ(p.hit.kind, uint32_t(ProjectileHit::None));
    EXPECT_GT(p.velocity.z, 0.0f);
    // A bounce costs at least a tenth of the speed: from about 701 m/s no more than 631 may
    // remain, with 0.01 for rounding.
    EXPECT_LE(p.velocity.length(), before * 0.9f + 0.01f);
}

TEST_F(ImpactTest, APiercingRoundGoesOnAtItsReducedSpeed) {
    round(kImpactRifleBall, Vec3(760, 0, 0));
    p.hit.clear();
    p.hit.kind = ProjectileHit::PassedThrough;
    // The reduced speed waits here until resolveHit() makes it the velocity and clears the hit, so
    // the round can go on flying.
    p.passVelocity = Vec3(500, 0, 0);
    p.resolveHit();
    EXPECT_EQ(p.hit.kind, uint32_t(ProjectileHit::None));
    EXPECT_EQ(p.velocity, Vec3(500, 0, 0));
    EXPECT_EQ(p.finished, 0);
}

TEST_F(ImpactTest, ASmokeRoundLeavesPuffsOnTheGround) {
    constexpr uint32_t kSmokeShell = 50;
    round(kSmokeShell, Vec3(300, 0, -30));
    // The strike lies 0.7 m up on purpose: the puff must appear at ground height 0 and not at the
    // height of the hit.
    strike(kHitDetailGround, Vec3(2, 0, 0.7f));
    p.resolveHit();
    EXPECT_GT(world.puffs, 0);
    EXPECT_EQ(world.puffAt.z, 0.0f);
    // A shell with no smoke in it leaves none.
    world.puffs = 0;
    round(kImpactHighExplosive75, Vec3(300, 0, -30));
    strike(kHitDetailGround, Vec3(2, 0, 0));
    p.resolveHit();
    EXPECT_EQ(world.puffs, 0);
}

TEST_F(ImpactTest, AStruckTreeLeansFurther) {
    MapTree tree;
    round(kImpactHighExplosive75, Vec3(300, 0, 0));
    // The tree is in no scene; the hit's object pointer is the only way the impact can find it.
    strike(kHitDetailTree, Vec3(2, 0, 1), kHitSoundTree, &tree);
    p.resolveHit();
    EXPECT_GT(tree.fallFraction, 0.0f);
    // The lean is a fraction that stops at 1, the value of a fully felled tree, however strong the
    // blow.
    EXPECT_LE(tree.fallFraction, 1.0f);
}

TEST_F(ImpactTest, OnlyAFlameJetLeavesABallOfFireShapedLikeItselfWhereItStrikes) {
    struct Case {
        const char* what;
        uint32_t type;
        size_t balls;
    } cases[] = {
        {"a flame jet", kImpactFlameJet, 1},
        {"a high-explosive shell", kImpactHighExplosive75, 0},
        {"a rifle ball", kImpactRifleBall, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.fireBalls.clear();
        round(c.type, Vec3(40, 0, -5));
        // Taken before the hit is resolved, so the comparison does not depend on the emitter
        // outliving the strike. Rounds without an emitter get a zero vector, which is never
        // compared.
        const Vec3 spread = p.flameEmitter ? p.flameEmitter->spread() : Vec3();
        strike(kHitDetailGround, Vec3(6, 1, 0));
        p.resolveHit();
        ASSERT_EQ(world.fireBalls.size(), c.balls);
        if (c.balls == 0) continue;
        EXPECT_EQ(world.fireBalls[0].first, Vec3(6, 1, 0));
        // Long along the jet, thin across it, a little higher than wide.
        EXPECT_EQ(world.fireBalls[0].second, spread);
        EXPECT_GT(spread.x, spread.z);
        EXPECT_GT(spread.z, spread.y);
        EXPECT_EQ(p.finished, 1);
    }
}

// What an impact may set alight: a burst of explosive half a try per kilogram
// of filler within twice its crater's radius and a metre more, a flame jet's
// splash a third of a try within a metre; a bullet, a smoke round or a burst
// in the air sets nothing alight.
TEST_F(ImpactTest, AnImpactAsksForFiresByItsFillerOrItsFlame) {
    constexpr uint32_t kSmokeShell = 50;
    struct Case {
        const char* what;
        uint32_t type;
        float burstHeight;
        bool cameraNear;
        bool asks;
        float tries, radius;  // < 0: from the filler and the crater
    } cases[] = {
        {"a high-explosive shell", kImpactHighExplosive75, 0.0f, false, true, -1.0f, -1.0f},
        {"a flame jet", kImpactFlameJet, 0.0f, false, true, 0.35f, 1.0f},
        {"a rifle ball, even one that bursts near the camera", kImpactRifleBall, 0.0f, true, false, 0, 0},
        {"a smoke shell", kSmokeShell, 0.0f, false, false, 0, 0},
        {"a shell bursting in the air", kImpactHighExplosive75, 8.0f, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.fires.clear();
        world.cameraNear = c.cameraNear;
        // Reset for each round, so that the radius below cannot be worked out from the blast of an
        // earlier case.
        blasts.charge = 0.0f;
        round(c.type, Vec3(300, 0, -40));
        // Set in every case because the projectile is shared. A height above 0 makes the burst
        // count as one in the air, although the recorded detail is still the ground.
        p.burstHeight = c.burstHeight;
        strike(kHitDetailGround, Vec3(6, 1, 0));
        p.resolveHit();
        ASSERT_EQ(world.fires.size(), c.asks ? 1u : 0u);
        if (!c.asks) continue;
        EXPECT_EQ(world.fires[0].at, Vec3(6, 1, 0));
        if (c.tries >= 0.0f) {
            EXPECT_FLOAT_EQ(world.fires[0].tries, c.tries);
            EXPECT_FLOAT_EQ(world.fires[0].radius, c.radius);
            continue;
        }
        // With no filler the expected tries would be 0, and the check below would prove nothing.
        ASSERT_GT(p.ammo->fillerKg, 0.0f);
        // The tries are capped at 3, reached at 6 kg: 0.7 kg of filler asks for 0.35 tries, while
        // 8 kg asks for 3 and not 4.
        EXPECT_FLOAT_EQ(world.fires[0].tries, std::min(0.5f * p.ammo->fillerKg, 3.0f));
        // A crater of 0.5 m gives a radius of 2 m. The max() keeps the radius at 1 m or more even
        // if craterRadius() returns a negative value.
        EXPECT_FLOAT_EQ(world.fires[0].radius, 1.0f + 2.0f * std::max(craterRadius(blasts.charge), 0.0f));
    }
}

}  // namespace
