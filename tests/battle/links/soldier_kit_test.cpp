// Soldiers the battle makes are issued the kit their type's loadout names:
// the battle's soldier world makes the weapons and grenades, loads the
// weapons and makes each soldier their owner; the kit lives in the world's
// equipment pool for as long as the battle does.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/links/soldier_team_links.h"
#include "map/battle_map.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/small_arms.h"

namespace {

// The riflemen of the rifle team type are soldier type 1: the rifleman of
// the default tables, whose loadout names a rifle, four loads and two grenades.
constexpr uint32_t kKitRiflemanType = 1;
constexpr uint32_t kKitRiflemanLoads = 4;
constexpr uint32_t kKitRiflemanGrenades = 2;
// The best supply: every load the loadout names is carried.
constexpr uint32_t kKitFullSupply = 4;

class SoldierKitTest : public battletest::DefaultKitRiflemenFixture {};

TEST_F(SoldierKitTest, EveryRiflemanOfBothSidesCarriesHisLoadedRifleRoundsAndGrenades) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    auto* world = dynamic_cast<LinkedSoldierWorld*>(&soldierWorld());
    ASSERT_NE(world, nullptr);
    const size_t pooledBefore = world->equipment.size();
    const Vec3 centre(float(b.map->tileRowLength) / 2.0f, float(b.map->tileRows) / 2.0f, 0.0f);
    std::vector<Soldier*> riflemen;
    for (uint32_t side = 0; side < 2; ++side) {
        UnitSpec spec;
        spec.side = side;
        spec.force = side == 0 ? 0 : 2;
        spec.quality[6] = kKitFullSupply;
        Team* team = battletest::placeRifleTeam(b, spec, int32_t(7 + side),
                                                centre + Vec3(side == 0 ? -100.0f : 100.0f, 0.0f, 0.0f));
        ASSERT_NE(team, nullptr);
        for (Soldier* s : team->soldiers)
            if (s->soldierType == kKitRiflemanType) riflemen.push_back(s);
    }
    ASSERT_EQ(riflemen.size(), 2 * (battletest::kRiflemanTeamSize - 1));
    for (Soldier* s : riflemen) {
        SCOPED_TRACE("soldier " + std::to_string(s->id) + " side " + std::to_string(s->side()));
        const uint32_t look = figureLookOfForce(s->tag.force);
        const LoadoutRow& loadout = tables.loadout(tables.soldierType(kKitRiflemanType).loadout);
        ASSERT_NE(s->primaryWeapon, nullptr) << "armed";
        EXPECT_TRUE(world->equipment.holds(s->primaryWeapon)) << "the battle's pool owns it";
        EXPECT_EQ(s->primaryWeapon->owner, s);
        const auto* rifle = dynamic_cast<const SmallArms*>(s->primaryWeapon);
        ASSERT_NE(rifle, nullptr);
        EXPECT_EQ(rifle->weaponRow, loadout.mainWeaponType) << "look " << look;
        const int32_t load = std::max(rifle->roundsPerLoad(), 1);
        EXPECT_EQ(rifle->roundsLoaded, load) << "loaded full";
        EXPECT_EQ(rifle->loadedType, rifle->defaultAmmunitionType());
        // The loads beyond the one in the weapon go into his tally.
        EXPECT_EQ(s->ammunition.count(rifle->defaultAmmunitionType()), int32_t(kKitRiflemanLoads - 1) * load);
        // Hand grenades go to the list he throws from.
        EXPECT_EQ(s->items.size(), kKitRiflemanGrenades);
        EXPECT_TRUE(s->grenades.empty());
        for (const Grenade* g : s->items) EXPECT_EQ(g->owner, s);
    }
    EXPECT_GE(world->equipment.size(), pooledBefore + riflemen.size() * (1 + kKitRiflemanGrenades));
}

// Loading from a tally: the type asked for, or with 0 the first the weapon
// accepts; up to a load, topping up what it holds; another type loaded goes
// back into the tally.
TEST(SoldierKitLoadingTest, LoadingFromTheTallyTakesUpToALoadOfAnAcceptedType) {
    SoldierTeamLinks links;
    std::unique_ptr<SmallArms> rifle = SmallArms::ofRow(80, 0, 0, nullptr);
    const uint32_t own = rifle->defaultAmmunitionType();
    const int32_t load = std::max(rifle->roundsPerLoad(), 1);
    ASSERT_GT(load, 1);
    uint32_t foreign = 1;
    while (foreign < AmmoTally::kLastType && rifle->ammunitionIndex(foreign) >= 0) ++foreign;
    struct Case {
        const char* what;
        uint32_t heldType;
        int32_t held;
        int32_t inTally;
        uint32_t asked;
        int32_t taken, loaded, leftInTally;
    };
    const Case cases[] = {
        {"empty weapon, first usable", 0, 0, 100, 0, load, load, 100 - load},
        {"empty weapon, type asked", 0, 0, 100, own, load, load, 100 - load},
        {"tally short of a load", 0, 0, 3, 0, 3, 3, 0},
        {"topped up", own, load - 2, 100, own, 2, load, 98},
        {"already full", own, load, 100, 0, 0, load, 100},
        {"nothing it accepts", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AmmoTally tally;
        if (c.inTally > 0) tally.add(own, c.inTally);
        tally.add(foreign, 50);
        rifle->loadedType = c.heldType;
        rifle->roundsLoaded = c.held;
        EXPECT_EQ(links.soldiers.loadWeaponFromTally(rifle.get(), tally, c.asked), c.taken);
        EXPECT_EQ(rifle->roundsLoaded, c.loaded);
        EXPECT_EQ(tally.count(own), c.leftInTally);
        EXPECT_EQ(tally.count(foreign), 50) << "a type it cannot fire stays";
    }
    // A type the weapon cannot fire is refused.
    AmmoTally tally;
    tally.add(foreign, 50);
    rifle->loadedType = 0;
    rifle->roundsLoaded = 0;
    EXPECT_EQ(links.soldiers.loadWeaponFromTally(rifle.get(), tally, foreign), 0);
    EXPECT_EQ(rifle->roundsLoaded, 0);
}

}  // namespace
