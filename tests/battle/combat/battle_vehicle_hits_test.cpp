// The battle's rounds strike its vehicles: a shot at a tank's front stops on
// its armour, a shot at its side goes in and hurts it, and a round that
// misses flies on to whatever lies beyond.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/combat/battle_vehicle_hits.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/vehicle.h"
#include "weapons/projectile.h"
#include "weapons/weapon_random.h"

namespace {

// The 57 mm solid shot.
constexpr uint32_t kVehicleHitShot = 20;
constexpr uint32_t kVehicleHitWeaponSeed = 2;

class BattleVehicleHits : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        VehicleRosterEntry entry;
        entry.identity.side = 1;
        tank = std::make_unique<Vehicle>(1u, 0, 0, 3, 0, entry, nullptr, false);
        tank->WorldObject::position = Vec3(100.0f, 100.0f, 0.0f);
        tank->updateBounds();
        seedVehicleDamageRandom(5);
        // The rounds' own draws (penetration, ricochet) start alike whatever
        // test ran before: the front shot's glance ends on a part of the tank
        // that has no face for some of them.
        seedWeaponRandom(kVehicleHitWeaponSeed);
    }
    void TearDown() override {
        if (battle) battle->primaryVehicles.clear();
        tank.reset();
        BattleFixture::TearDown();
        resources.reset();
    }
    // Fires from `from` along `direction` at 690 m/s and flies the round
    // until it ends or has flown 60 m.
    Projectile* fireAt(Battle& b, const Vec3& from, const Vec3& direction) {
        if (!b.spawnProjectile(kVehicleHitShot, from, direction * 690.0f, tank.get(), 0, nullptr, 13, 0.0f, 0.0f))
            return nullptr;
        Projectile& round = *b.projectiles.back();
        for (int step = 0; step < 20 && !round.finished; ++step) {
            round.previousPosition = round.WorldObject::position;
            round.beginMove(5);
            resolveRoundHits(b);
            if ((round.WorldObject::position - from).length() > 60.0f) break;
        }
        return &round;
    }
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<Vehicle> tank;
};

TEST_F(BattleVehicleHits, AShotAtTheFrontStopsOnItsArmourOrGlancesOff) {
    Battle& b = make(1);
    ASSERT_FALSE(tank->models.empty());
    b.primaryVehicles = {tank.get()};
    Projectile* round = fireAt(b, Vec3(130.0f, 100.0f, 1.2f), Vec3(-1.0f, 0.0f, 0.0f));
    ASSERT_NE(round, nullptr);
    EXPECT_GE(tank->alert.level, 3);
    EXPECT_LE(tank->alert.level, 8);
    EXPECT_EQ(tank->alert.face, uint32_t(kFaceFront));
    // It did not go on through the tank.
    EXPECT_TRUE(round->finished || round->velocity.x > -600.0f);
    EXPECT_GT(round->WorldObject::position.x, 96.0f);
}

TEST_F(BattleVehicleHits, AShotAtTheSideGoesIn) {
    Battle& b = make(1);
    b.primaryVehicles = {tank.get()};
    ASSERT_NE(fireAt(b, Vec3(100.0f, 130.0f, 1.0f), Vec3(0.0f, -1.0f, 0.0f)), nullptr);
    EXPECT_GE(tank->alert.level, 9);
    EXPECT_EQ(tank->alert.face, uint32_t(kFaceLeft));
}

TEST_F(BattleVehicleHits, ARoundThatMissesTheVehicleFliesOn) {
    Battle& b = make(1);
    b.primaryVehicles = {tank.get()};
    Projectile* round = fireAt(b, Vec3(130.0f, 110.0f, 1.2f), Vec3(-1.0f, 0.0f, 0.0f));
    ASSERT_NE(round, nullptr);
    EXPECT_FALSE(round->finished);
    EXPECT_LT(round->WorldObject::position.x, 90.0f);
    EXPECT_EQ(tank->alert.level, 0);
}

}  // namespace
