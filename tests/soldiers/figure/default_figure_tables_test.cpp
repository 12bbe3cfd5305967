// Our soldier types arm the men who fight armour: the anti-tank man of every
// block carries a shoulder launcher with rockets it fires, and every block's gun
// layer serves a crew-served gun with rounds that gun takes, while the vehicle
// crews' gunners keep a personal weapon.
#include <gtest/gtest.h>

#include "soldiers/figure/default_figure_tables.h"
#include "weapons/tables/launcher_table.h"
#include "weapons/tables/weapon_table.h"

namespace {

constexpr uint32_t kAntiTankRole = 6, kCrewGunnerRole = 12;

bool gunTakes(uint32_t gunRow, uint32_t ammunition) {
    for (const AmmunitionEntry& e : weaponTableRow(gunRow).ammunitionList)
        if (e.ammunitionType == ammunition) return true;
    return false;
}

TEST(DefaultFigureTables, AntiTankMenCarryLaunchersWithTheirOwnRockets) {
    const SoldierFigureTables& t = defaultSoldierFigureTables();
    for (uint32_t b = 0; b < kOurSoldierTypeBlocks; ++b) {
        SCOPED_TRACE(b);
        const SoldierKitRow& kit = t.kit(t.soldierType(kFirstOurSoldierType + b * kOurRolesPerBlock + kAntiTankRole).kit);
        ASSERT_GE(kit.launcherType, 1u);
        ASSERT_LT(kit.launcherType, kLauncherRows);
        EXPECT_GT(launcherTableRow(kit.launcherType).rateOfFire, 0u) << "a reusable launcher";
        EXPECT_GE(launcherAmmunitionIndex(kit.launcherType, kit.ammoType[0]), 0) << "rockets the launcher fires";
        EXPECT_GT(kit.ammoCount[0], 0);
    }
}

TEST(DefaultFigureTables, GunLayersServeAGunWithRoundsItTakes) {
    const SoldierFigureTables& t = defaultSoldierFigureTables();
    ASSERT_EQ(t.soldierTypes.size(), size_t(ourGunLayerType(kOurSoldierTypeBlocks - 1) + 1));
    for (uint32_t b = 0; b < kOurSoldierTypeBlocks; ++b) {
        SCOPED_TRACE(b);
        const SoldierTypeRow& layer = t.soldierType(ourGunLayerType(b));
        const uint32_t gun = t.loadout(layer.loadout).mainWeaponType;
        ASSERT_GT(gun, 0u);
        ASSERT_LT(gun, kWeaponRows);
        EXPECT_EQ(weaponTableRow(gun).crewServed, 1u);
        const SoldierKitRow& kit = t.kit(layer.kit);
        for (int i = 0; i < 2; ++i) {
            EXPECT_GT(kit.ammoCount[size_t(i)], 0);
            EXPECT_TRUE(gunTakes(gun, kit.ammoType[size_t(i)])) << "round " << kit.ammoType[size_t(i)];
        }
        // A tank's gunner is no gun layer: his own weapon is a personal one.
        const uint32_t own = t.loadout(t.soldierType(kFirstOurSoldierType + b * kOurRolesPerBlock + kCrewGunnerRole).loadout)
                                 .mainWeaponType;
        ASSERT_LT(own, kWeaponRows);
        EXPECT_EQ(weaponTableRow(own).crewServed, 0u);
    }
}

}  // namespace
