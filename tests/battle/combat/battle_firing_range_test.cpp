// The firing range with real rounds: a rifleman lays his rifle on a standing
// figure through the battle's aiming world (his rifle solving its aim by its
// built range table) and fires single aimed rounds; each
// round flies through the projectile's own flight steps, and a hit is a step
// that meets the figure's body. Over a few hundred seeded shots the share of
// hits falls with range and rises with the shooter's training; a figure lying
// down is hit less than one standing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/projectile.h"
#include "weapons/weapon/small_arms.h"

namespace {

constexpr uint32_t kRangeRifleRow = 80;
constexpr int kRangeShotsPerCell = 400;
constexpr uint32_t kRangeStepMs = 5;

class BattleFiringRangeTest : public battletest::BattleFixture {
protected:
    // The rifle lays its aim by its range table, as in a game whose tables
    // have been built.
    static void SetUpTestSuite() { precomputeRangeTablesAt(true, 0); }
    static void TearDownTestSuite() { resetWeaponRangeTables(); }
    void SetUp() override {
        BattleFixture::SetUp();
        rifle = SmallArms::ofRow(kRangeRifleRow, 0, 5, nullptr);
        rifle->owner = shooter.get();
        shooter->primaryWeapon = rifle.get();
        shooter->WorldObject::position = Vec3(100.0f, 500.0f, 0.0f);
    }
    void TearDown() override {
        if (battle) battle->primarySoldiers.clear();
        shooter->primaryWeapon = nullptr;
        BattleFixture::TearDown();
    }

    // Flies the round until it has passed the figure or fallen to the ground;
    // true when a step met the body.
    bool roundHits(Projectile& round) {
        const float pastX = figure->combatantPosition().x + 5.0f;
        for (int step = 0; step < 4000; ++step) {
            const Vec3 from = round.WorldObject::position;
            round.beginMove(kRangeStepMs);
            const Vec3 to = round.WorldObject::position;
            Vec3 at;
            if (roundMeetsSoldier(from, to, *figure, at)) return true;
            if (to.x > pastX || to.z < -1.0f || round.speed() <= 0.0f) return false;
        }
        return false;
    }

    // The share of hits of `shots` single aimed rounds, each on a new aim.
    float hitShare(uint32_t level, float range, uint32_t posture, uint32_t seed) {
        Battle& b = make(1);
        b.seedRandom(seed);
        b.primarySoldiers = {shooter.get(), figure.get()};
        // They play this battle's clips: the last battle's went with it, and so
        // must what their channels still play of them.
        shooter->animationSetStale = figure->animationSetStale = 1;
        for (Soldier* s : {shooter.get(), figure.get()})
            if (s->animator) {
                s->animator->skeleton.primary.clear();
                s->animator->skeleton.overlay.clear();
            }
        shooter->level = level;
        figure->posture = posture;
        figure->WorldObject::position = shooter->WorldObject::position + Vec3(range, 0.0f, 0.0f);
        shooter->shotHistory.clear();
        int hits = 0;
        for (int shot = 0; shot < kRangeShotsPerCell; ++shot) {
            // Each shot is an engagement of its own: a spent plan ends it.
            shooter->target.kind = kTargetSoldier;
            shooter->target.target = reinterpret_cast<uintptr_t>(figure.get());
            rifle->loadAmmunition(rifle->defaultAmmunitionType(), 1);
            shooter->firePlan = {0};
            shooter->engagementScore = 0.5f;
            if (!aimAtTarget(*shooter, b.combatWorlds->aim, true, true)) return -1.0f;
            fireStep(*shooter, b.combatWorlds->firing, false);
            if (b.projectiles.empty()) return -1.0f;
            if (roundHits(*b.projectiles.back())) ++hits;
        }
        b.primarySoldiers.clear();
        discard();
        return float(hits) / float(kRangeShotsPerCell);
    }

    std::unique_ptr<Soldier> shooter = makeTestSoldier(0, 0);
    std::unique_ptr<Soldier> figure = makeTestSoldier(1, 0);
    std::unique_ptr<SmallArms> rifle;
};

TEST_F(BattleFiringRangeTest, HitsFallWithRangeAndRiseWithTraining) {
    const float ranges[3] = {100.0f, 200.0f, 400.0f};
    const uint32_t levels[3] = {0, 2, 5};
    float share[3][3];
    for (int l = 0; l < 3; ++l)
        for (int r = 0; r < 3; ++r) {
            share[l][r] = hitShare(levels[l], ranges[r], 0, 1234u + uint32_t(r));
            ASSERT_GE(share[l][r], 0.0f) << "the rifle did not fire";
        }
    std::printf("hit share, standing figure (%d rounds a cell)\n  level  100 m  200 m  400 m\n", kRangeShotsPerCell);
    for (int l = 0; l < 3; ++l)
        std::printf("  %5u  %5.3f  %5.3f  %5.3f\n", levels[l], share[l][0], share[l][1], share[l][2]);
    for (int l = 0; l < 3; ++l) {
        EXPECT_GE(share[l][0], share[l][1]) << "level " << levels[l];
        EXPECT_GE(share[l][1], share[l][2]) << "level " << levels[l];
        EXPECT_GT(share[l][0], share[l][2]) << "level " << levels[l];
    }
    for (int r = 0; r < 2; ++r) EXPECT_LT(share[0][r], share[2][r]) << "range " << ranges[r];
    EXPECT_LE(share[0][2], share[2][2]);
}

TEST_F(BattleFiringRangeTest, AFigureLyingDownIsHitLessThanOneStanding) {
    const float standing = hitShare(2, 200.0f, 0, 77u);
    const float prone = hitShare(2, 200.0f, 2, 77u);
    std::printf("level 2 at 200 m: standing %.3f, prone %.3f\n", standing, prone);
    EXPECT_LT(prone, standing);
}

}  // namespace
