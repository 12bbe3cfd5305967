// Our soldier types arm the men who fight armour: the anti-tank man of every
// block carries a shoulder launcher with rockets it fires.
#include <gtest/gtest.h>

#include "soldiers/figure/default_figure_tables.h"
#include "weapons/tables/launcher_table.h"

namespace {

constexpr uint32_t kAntiTankRole = 6;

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

}  // namespace
