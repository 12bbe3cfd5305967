// A mortar bomb from the tube to the ground: the set-up mortar fires at a
// point, the bomb flies its high-angle path, lands near the point, leaves a
// crater and the journal's explosion record, and the blast reaches the
// battle's handlers.
#include <gtest/gtest.h>

#include <memory>

#include <vector>

#include "engine/engine_test_clock.h"
#include "units/id_registry.h"
#include "weapons/blast/explosion.h"
#include "weapons/weapon/firing_world.h"
#include "weapons/weapon/mortar.h"
#include "weapons/weapon_random.h"
#include "support/explosion_journal.h"
#include "support/test_soldier.h"

using namespace firingtest;

namespace {

// Fires one mortar bomb through the weapon and projectile code and checks the traces it leaves.
// The fixture points the global world hooks at its own recorders before any weapon is built and
// clears them again afterwards. The launched shot arrives in launchShot, which turns it into a
// Projectile that the test owns. The test then moves that projectile against the test clock until
// it registers a hit, and resolving the hit fills the crater list, the blast count and the journal
// that the expectations compare.
constexpr uint32_t kRoundTestTwoInch = 3;

// Takes the launched shot and flies it as the battle's spawn would.
struct LaunchingWorld : FiringWorld {
    std::vector<std::unique_ptr<Projectile>> flying;
    void launchShot(FireRecord&& shot) override {
        launched.push_back({shot.ammunitionType, shot.muzzle, shot.aimPoint, shot.roundModel != nullptr, shot.weapon});
        // Each projectile has its own allocation, so a reference to one stays valid when the
        // vector grows.
        auto p = std::make_unique<Projectile>();
        p->fire(shot);
        flying.push_back(std::move(p));
    }
};

// Open ground that takes craters.
struct CraterBlastWorld : BlastWorld {
    int blasts = 0;
    bool tileTerrain(int32_t, int32_t, TileTerrain& out) const override {
        out = TileTerrain{};
        return true;
    }
    void resolveBlast(const Explosion&, uint32_t, WorldObject*) override { ++blasts; }
};

// The ground the bomb scars.
struct CraterGroundWorld : ProjectileWorld {
    std::vector<std::pair<Vec3, float>> craters;
    void markGround(const Vec3& at, float, float radius) override { craters.emplace_back(at, radius); }
};

class MortarRoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        weaponWorld = &world;
        itemServices = &services;
        weaponJournal = &journal;
        blastWorld = &blasts;
        projectileWorld = &ground;
        // The scatter of the shot is drawn from this generator, so a fixed seed makes the landing
        // point repeat from run to run.
        seedWeaponRandom(41);
        clearBlastDistanceCache();
        clock.gameTime = 5000;
    }
    void TearDown() override {
        weaponWorld = nullptr;
        itemServices = nullptr;
        weaponJournal = nullptr;
        blastWorld = nullptr;
        projectileWorld = nullptr;
        clearAllIdRegistries();
    }
    enginetest::TestClock clock;
    LaunchingWorld world;
    StandInItemServices services;
    testsupport::ExplosionJournal journal;
    CraterBlastWorld blasts;
    CraterGroundWorld ground;
    // Must stay declared before the reference below, because members are initialised in
    // declaration order and the reference binds to what this pointer owns.
    std::unique_ptr<Soldier> soldierOwned = makeTestSoldier();
    Soldier& soldier = *soldierOwned;
};

}  // namespace

TEST_F(MortarRoundTest, ABombLandsNearItsPointAndLeavesACraterAndItsRecord) {
    Mortar mortar(kRoundTestTwoInch, nullptr, 5);
    mortar.setOwner(&soldier);
    mortar.loadAmmunition(mortar.defaultAmmunitionType(), 3);
    const Vec3 target(300, 40, 0);
    FireRecord shot;
    shot.firer = &soldier;
    shot.muzzle = Vec3(0, 0, 0.5f);
    shot.targetPoint = target;
    Vec3 aim;
    uint32_t flightMs = 0;
    // Loading has to come first, since the aim is solved for kLoadedAmmunition. The flight time is
    // a required output that the test does not use.
    mortar.solveAim(shot.muzzle, target, flightMs, aim, kLoadedAmmunition);
    shot.aimPoint = aim;
    mortar.fire(std::move(shot), true);
    ASSERT_EQ(world.flying.size(), 1u);
    Projectile& bomb = *world.flying[0];
    // The limit is a quarter of pi, or 45 degrees, in radians.
    EXPECT_GT(bomb.velocity.elevation(), 0.7853982f);  // a high-angle path

    // The cap of 2000 frames of 20 ms gives the bomb 40 seconds of game time, so one that never
    // lands fails the test instead of hanging it.
    for (int frame = 0; frame < 2000 && bomb.hit.kind == ProjectileHit::None && !bomb.finished; ++frame) {
        // The clock moves by the same 20 ms that beginMove receives, which keeps game time and
        // flight in step. The old position is saved before the move overwrites it.
        clock.advance(20);
        bomb.previousPosition = bomb.position;
        bomb.beginMove(20);
        bomb.step();
    }
    // The loop can also end on finished or on the frame cap, so a hit is required before it is
    // resolved.
    ASSERT_NE(bomb.hit.kind, uint32_t(ProjectileHit::None));
    bomb.resolveHit();
    // Height is set to zero, so only the miss along the ground counts.
    EXPECT_LT(Vec3(bomb.hit.point.x - target.x, bomb.hit.point.y - target.y, 0).length(), 40.0f);
    ASSERT_EQ(ground.craters.size(), 1u);
    EXPECT_GT(ground.craters[0].second, 0.0f);
    EXPECT_EQ(blasts.blasts, 1);
    ASSERT_EQ(journal.explosions.size(), 1u);
    EXPECT_GT(journal.explosions[0].craterRadius, 0.0f);
    EXPECT_NEAR(Vec3(journal.explosions[0].position.x - ground.craters[0].first.x,
                     journal.explosions[0].position.y - ground.craters[0].first.y, 0).length(), 0.0f, 0.5f);
    // Three rounds were loaded and one was fired.
    EXPECT_EQ(mortar.roundsLoaded, 2);
}
