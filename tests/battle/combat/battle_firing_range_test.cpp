// The firing range with real rounds: a rifleman lays his rifle on a standing
// figure through the battle's aiming world (his rifle solving its aim by its
// built range table) and fires single aimed rounds; each
// round flies through the projectile's own flight steps, and a hit is a step
// that meets the figure's body. Over a few hundred seeded shots the share of
// hits falls with range and rises with the shooter's training; a figure lying
// down is hit less than one standing, and one lying behind an earth bank less
// again, the bank stopping the rounds as the battle's fixed world does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/projectile.h"
#include "weapons/weapon/small_arms.h"

namespace {

constexpr uint32_t kRangeRifleRow = 80;
constexpr int kRangeShotsPerCell = 400;
constexpr uint32_t kRangeStepMs = 5;
// The bank a man lies behind: its crest above the ground and how far in front
// of him it stands.
constexpr float kBankCrest = 0.3f;
constexpr float kBankAhead = 1.0f;

// An earth bank across the line of fire: a round that meets its face below the
// crest stops in it. It stands where the fixed world's trench earth would, so
// the round meets it through its own hit test.
class EarthBank : public ProjectileStructureTest {
public:
    bool standing = false;
    float x = 0.0f;
    bool nearestHit(const Line& segment, StructureHit& out) const override {
        if (!standing) return false;
        const Vec3 a = segment.origin, b = segment.end();
        if (a.x == b.x || (a.x - x) * (b.x - x) > 0.0f) return false;
        const Vec3 p = segment.pointAt((x - a.x) / (b.x - a.x));
        if (p.z > kBankCrest) return false;
        out.point = p;
        out.normal = Vec3(-1.0f, 0.0f, 0.0f);
        out.deflects = false;
        return true;
    }
};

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
        if (projectileHitScene == &bankScene) projectileHitScene = nullptr;
    }

    // Flies the round until it has passed the figure or fallen to the ground;
    // true when a step met the body.
    // With `meetsFixedWorld` each step is tested against the ground and the
    // bank first, and the body only on the stretch before what stopped it.
    bool roundHits(Projectile& round) {
        const float pastX = figure->combatantPosition().x + 5.0f;
        for (int step = 0; step < 4000; ++step) {
            const Vec3 from = round.WorldObject::position;
            round.beginMove(kRangeStepMs);
            Vec3 to = round.WorldObject::position;
            bool stopped = false;
            if (meetsFixedWorld) {
                round.step();
                stopped = round.hit.kind != ProjectileHit::None;
                if (stopped) to = round.hit.point;
            }
            Vec3 at;
            if (roundMeetsSoldier(from, to, *figure, at)) return true;
            if (stopped || to.x > pastX || to.z < -1.0f || round.speed() <= 0.0f) return false;
        }
        return false;
    }

    // The share of hits of `shots` single aimed rounds, each on a new aim.
    float hitShare(uint32_t level, float range, uint32_t posture, uint32_t seed, bool behindBank = false) {
        bank.standing = behindBank;
        bank.x = shooter->WorldObject::position.x + range - kBankAhead;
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

    // The fixed world of the range: the flat ground and the bank. Installed
    // before a battle is made, the battle leaves it in place.
    void useBankScene() {
        bankScene.trenches = &bank;
        projectileHitScene = &bankScene;
        meetsFixedWorld = true;
    }
    ProjectileHitScene bankScene;
    bool meetsFixedWorld = false;
    EarthBank bank;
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

// Each round meets the ground and the bank as it flies: at 100, 200 and 400 m a
// regular rifleman hits a man lying behind a bank less than one lying in the
// open, and him less than one standing in the open.
TEST_F(BattleFiringRangeTest, AManLyingInCoverIsHitLessThanOneStandingInTheOpen) {
    useBankScene();
    const float ranges[3] = {100.0f, 200.0f, 400.0f};
    std::printf("level 2, hit share: standing in the open / lying in the open / lying behind a %.1f m bank\n",
                double(kBankCrest));
    for (int r = 0; r < 3; ++r) {
        const uint32_t seed = 91u + uint32_t(r);
        const float standing = hitShare(2, ranges[r], 0, seed);
        const float lying = hitShare(2, ranges[r], 2, seed);
        const float covered = hitShare(2, ranges[r], 2, seed, true);
        ASSERT_GE(std::min({standing, lying, covered}), 0.0f) << "the rifle did not fire";
        std::printf("  %3.0f m  %5.3f  %5.3f  %5.3f\n", double(ranges[r]), standing, lying, covered);
        EXPECT_LT(covered, standing) << ranges[r] << " m";
        EXPECT_LE(covered, lying) << ranges[r] << " m";
        if (r == 0) EXPECT_LT(covered, lying) << "at 100 m the bank stops rounds that would have hit";
    }
}

}  // namespace
