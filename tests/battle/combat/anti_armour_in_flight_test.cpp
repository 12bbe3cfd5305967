// One launched round at a time at a vehicle: the battle counts the rounds in
// flight at a vehicle whose warhead class is of the launched kinds, and tells
// the fire code whether the loaded round is one and how many fly at its
// target; other rounds and rounds at other targets do not count.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "core/io/resource_manager.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/small_arms.h"

namespace {

bool launchedRound(uint32_t type) {
    return warheadClass(warheadRow(ammunitionTableRow(type).warhead).warheadClass).launchFlag != 0;
}

// The first round of the table that is (or is not) of a launched warhead class.
uint32_t firstRound(bool launched) {
    for (uint32_t t = 1; t < kAmmunitionRows; ++t)
        if (ammunitionLaunchable(t) && launchedRound(t) == launched) return t;
    return 0;
}

class AntiArmourInFlight : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        VehicleRosterEntry entry;
        entry.identity.side = 1;
        for (auto* v : {&tank, &otherTank}) *v = std::make_unique<Vehicle>(1u, 0, 0, 3, 0, entry, nullptr, false);
    }
    void TearDown() override {
        // The rounds belong to the test, not to the battle's pool.
        if (battle) battle->projectiles.clear();
        rounds.clear();
        tank.reset();
        otherTank.reset();
        BattleFixture::TearDown();
        resources.reset();
    }
    Projectile& round(uint32_t type, uint32_t targetKind, const void* target) {
        rounds.push_back(std::make_unique<Projectile>());
        Projectile& p = *rounds.back();
        p.ammunitionType = type;
        p.ammo = &ammunitionTableRow(type);
        p.targetRef.kind = targetKind;
        p.targetRef.target = reinterpret_cast<uintptr_t>(target);
        battle->projectiles.push_back(&p);
        return p;
    }
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<Vehicle> tank, otherTank;
    std::vector<std::unique_ptr<Projectile>> rounds;
};

TEST_F(AntiArmourInFlight, OnlyLaunchedRoundsAtTheVehicleItselfAreCounted) {
    const uint32_t launched = firstRound(true), plain = firstRound(false);
    ASSERT_NE(launched, 0u);
    ASSERT_NE(plain, 0u);
    Battle& b = make(1);
    EXPECT_EQ(b.countProjectilesAimedAtVehicle(*tank), 0u);
    round(launched, kTargetVehicle, tank.get());
    round(plain, kTargetVehicle, tank.get());
    round(launched, kTargetVehicle, otherTank.get());
    // A round at a cell whose number happens to be the vehicle's address is no round at it.
    round(launched, kTargetCell, tank.get());
    EXPECT_EQ(b.countProjectilesAimedAtVehicle(*tank), 1u);
    round(launched, kTargetVehicle, tank.get());
    EXPECT_EQ(b.countProjectilesAimedAtVehicle(*tank), 2u);
    EXPECT_EQ(b.countProjectilesAimedAtVehicle(*otherTank), 1u);
}

TEST_F(AntiArmourInFlight, TheFireCodeLearnsTheLoadedRoundsKindAndTheRoundsInFlightAtItsTarget) {
    const uint32_t launched = firstRound(true), plain = firstRound(false);
    Battle& b = make(1);
    ASSERT_NE(b.combatWorlds, nullptr);
    SoldierFiringWorld& firing = b.combatWorlds->firing;
    std::unique_ptr<Soldier> shooter = makeTestSoldier(0, 0);
    std::unique_ptr<Weapon> launcher = SmallArms::ofRow(80, 0, 5, nullptr);
    shooter->primaryWeapon = launcher.get();
    shooter->target.kind = kTargetVehicle;
    shooter->target.target = reinterpret_cast<uintptr_t>(tank.get());
    struct Case {
        uint32_t loaded;
        bool antiArmour;
    };
    for (const Case& c : {Case{launched, true}, Case{plain, false}, Case{0, false}}) {
        launcher->loadedType = c.loaded;
        EXPECT_EQ(firing.loadedAntiArmour(*shooter), c.antiArmour) << "loaded " << c.loaded;
    }
    EXPECT_EQ(firing.antiArmourRoundsInFlight(*shooter), 0u);
    round(launched, kTargetVehicle, tank.get());
    EXPECT_EQ(firing.antiArmourRoundsInFlight(*shooter), 1u);
    // Aimed at a soldier, no vehicle's rounds are his concern.
    shooter->target.kind = kTargetSoldier;
    EXPECT_EQ(firing.antiArmourRoundsInFlight(*shooter), 0u);
    shooter->primaryWeapon = nullptr;
}

}  // namespace
