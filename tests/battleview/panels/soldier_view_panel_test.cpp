// The soldier view's columns: which soldiers each shows, the row under the
// pointer and the weapon pictures' names.
#include <gtest/gtest.h>

#include "panel_test_support.h"
#include "battleview/panels/soldier_view_panel.h"
#include "core/math/uniform_source.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "units/squad/squad.h"
#include "units/team/team.h"

namespace {

TEST(SoldierViewRows, RowsOfTwentyPixelsFromTheTop) {
    struct Case {
        int32_t y, row;
    } cases[] = {{148, 0}, {129, 0}, {128, 1}, {109, 1}, {108, 2}, {29, 5}, {28, 6}, {9, 6}, {8, -1}, {0, -1}};
    for (const Case& c : cases) EXPECT_EQ(soldierColumnRowAt(c.y), c.row) << c.y;
    EXPECT_EQ(weaponImageName(nullptr, true), "weapon slot blank");
}

class SoldierViewVillage : public paneltest::PanelVillageFixture {};

TEST_F(SoldierViewVillage, ASquadShowsItsTeamsInColumnsAndATeamItsMenInSevens) {
    Squad* squad = villageSquad();
    if (!battle || !battle->map) GTEST_SKIP() << "the village data is not built";
    ASSERT_NE(squad, nullptr);
    ASSERT_EQ(squad->subunitCount(), 2u);
    for (uint32_t i = 0; i < 3; ++i) {
        const std::vector<Soldier*> column = soldierColumnMembers(*squad, i, nullptr);
        Team* team = squad->subunit(i);
        EXPECT_EQ(column.size(), team ? team->soldiers.size() : 0u) << i;
    }
    // A team on its own: column 0 its first seven, column 1 the rest in the fight.
    Team* team = squad->subunit(0);
    ASSERT_NE(team, nullptr);
    const size_t n = team->soldiers.size();
    EXPECT_EQ(soldierColumnMembers(*team, 0, nullptr).size(), std::min<size_t>(n, 7));
    EXPECT_EQ(soldierColumnMembers(*team, 1, nullptr).size(), n > 7 ? n - 7 : 0u);
    // A fallen man stays in column 0 with his mark, and no later column counts him.
    paneltest::PanelHitWorld world;
    takeHit(*team->soldiers.back(), kWoundGrave, nullptr, true, world);
    EXPECT_EQ(soldierColumnMembers(*team, 0, nullptr).size(), std::min<size_t>(n, 7));
    // Soldiers not shown to the viewer take no row.
    EXPECT_TRUE(soldierColumnMembers(*team, 0, [](Soldier&) { return false; }).empty());
    // The pictures: green while unhurt, yellow once wounded.
    Soldier* first = team->soldiers.front();
    Weapon* w = first->primaryWeapon ? first->primaryWeapon : first->thirdWeapon;
    if (w) {
        const std::string fit = weaponImageName(w, true), hurt = weaponImageName(w, false);
        EXPECT_EQ(fit.substr(fit.size() - 6), " green");
        EXPECT_EQ(hurt.substr(hurt.size() - 7), " yellow");
    }
}

}  // namespace
