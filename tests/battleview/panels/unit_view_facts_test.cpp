// What the unit view panel shows: its picture names, the warnings of fatigue
// and morale, the grid under the pointer, and a village team's strength,
// ammunition and morale before and after it takes casualties.
#include <gtest/gtest.h>

#include "panel_test_support.h"
#include "battleview/panels/unit_view_facts.h"
#include "core/math/uniform_source.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"

namespace {

// A portrait is looked up by nation, then branch. Branches count from one, so branch 0 gives an
// empty name just as the unknown nation 13 does. The rank number is padded to two digits, so rank
// 3 reads 03, and ranks -1 and 18, just outside the table, come back empty too.
TEST(UnitViewPictures, NamesFollowTheNationBranchAndRankTables) {
    EXPECT_EQ(portraitImageName(0, 1), "portrait usa infantry");
    EXPECT_EQ(portraitImageName(9, 4), "portrait german armor");
    EXPECT_EQ(portraitImageName(12, 9), "portrait italian fortification");
    EXPECT_EQ(portraitImageName(13, 1), "") << "no such nation";
    EXPECT_EQ(portraitImageName(0, 0), "") << "no branch";
    EXPECT_EQ(rankImageName(3, 2), "british rank 03");
    EXPECT_EQ(rankImageName(17, 10), "german ss rank 17");
    EXPECT_EQ(rankImageName(18, 0), "");
    EXPECT_EQ(rankImageName(-1, 0), "");
    EXPECT_EQ(branchImageName(5, 11), "luftwaffe airborne infantry");
    EXPECT_EQ(std::string(specialEquipmentTable[14].name), "rifle grenade at");
    EXPECT_EQ(specialEquipmentTable[0].nameText, 2000);
}

TEST(UnitViewWarnings, FatigueAndMoralePulseByTheirLevels) {
    const int32_t fatigue[6] = {0, 0, 0, 1, 1, 2};
    for (uint32_t l = 0; l < 6; ++l) EXPECT_EQ(fatiguePulseOf(l), fatigue[l]) << l;
    // Morale does not pulse more strongly all the way up: levels 4 and 5 give 2, but level 6 drops
    // back to 1, so a simple threshold cannot replace the mapping.
    const int32_t morale[7] = {0, 0, 0, 1, 2, 2, 1};
    for (uint32_t m = 0; m < 7; ++m) EXPECT_EQ(moralePulseOf(m), morale[m]) << m;
    EXPECT_EQ(moraleBonusIndex(0), 3);
    EXPECT_EQ(moraleBonusIndex(5), 0);
}

TEST(UnitViewPointer, EquipmentCellsAndChainLines) {
    // Many of the points sit on cell edges. At y 121 the boundary lies between x 358 (cell 0) and
    // 359 (cell 1); x 310 and 405 still hit, while 309, 406 and y 7 miss with -1.
    struct Case {
        int32_t x, y, cell;
    } cells[] = {{310, 121, 0}, {358, 121, 0}, {359, 121, 1}, {310, 83, 2}, {400, 50, 3}, {400, 45, 5},
                 {310, 8, 4},   {405, 8, 5},   {309, 50, -1}, {310, 7, -1}, {406, 50, -1}};
    for (const Case& c : cells) EXPECT_EQ(equipmentCellAt(c.x, c.y), c.cell) << c.x << "," << c.y;
    struct Line {
        int32_t x, y, line;
    } lines[] = {{7, 53, 0}, {113, 63, 0}, {50, 39, 1}, {50, 49, 1}, {50, 25, 2}, {50, 11, 3},
                 {50, 21, 3}, {50, 50, -1}, {50, 10, -1}, {6, 53, -1}, {114, 53, -1}};
    for (const Line& l : lines) EXPECT_EQ(chainLineAt(l.x, l.y), l.line) << l.x << "," << l.y;
}

class UnitViewVillage : public paneltest::PanelVillageFixture {};

TEST_F(UnitViewVillage, ATeamsStrengthAndAmmunitionFallWhenItTakesCasualties) {
    Squad* squad = villageSquad();
    // The skip has to come before the null check on the squad, or a build without the village data
    // would fail instead of being skipped.
    if (!battle || !battle->map) GTEST_SKIP() << "the village data is not built";
    ASSERT_NE(squad, nullptr);
    Team* team = squad->subunit(0);
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->soldiers.size(), size_t(battletest::kRiflemanTeamSize));
    const uint32_t own = team->tag.side, other = 1 - own;
    const UnitViewFacts before = gatherUnitViewFacts(team, nullptr, own, HudViewRights{}, false);
    ASSERT_TRUE(before.anything);
    EXPECT_TRUE(before.full);
    EXPECT_TRUE(before.unitSelected);
    EXPECT_EQ(before.portrait, "portrait usa infantry");
    EXPECT_EQ(before.membersInAction, int32_t(team->soldiers.size()));
    // A team below its nominal strength shows casualties before anyone is hit, so the checks after
    // the hits compare against this count instead of expecting exactly 2.
    EXPECT_EQ(before.casualties, before.nominalStrength - before.membersInAction);
    EXPECT_GT(before.totalRounds, 0);
    ASSERT_FALSE(before.ammunition.empty());
    EXPECT_GE(before.morale, 0);
    EXPECT_LE(before.ammunition.size(), 4u);
    EXPECT_TRUE(before.hasLeader);

    // A squad of two teams is shown as the squad: both teams' men count.
    const UnitViewFacts whole = gatherUnitViewFacts(squad, nullptr, own, HudViewRights{}, false);
    EXPECT_EQ(whole.membersInAction, int32_t(2 * battletest::kRiflemanTeamSize));

    // The other side sees nothing of it without the difficulty's leave.
    const UnitViewFacts enemy = gatherUnitViewFacts(team, nullptr, other, HudViewRights{}, false);
    EXPECT_FALSE(enemy.shown);
    EXPECT_TRUE(enemy.portrait.empty());
    EXPECT_TRUE(enemy.titleA.empty());
    EXPECT_TRUE(enemy.ammunition.empty());
    EXPECT_FALSE(enemy.suppressionShown);
    // Inspection rights and the end of the battle are tried one at a time, since either alone must
    // be enough to show the enemy team.
    HudViewRights inspect;
    inspect.inspectEnemyUnits = true;
    EXPECT_TRUE(gatherUnitViewFacts(team, nullptr, other, inspect, false).shown);
    EXPECT_TRUE(gatherUnitViewFacts(team, nullptr, other, HudViewRights{}, true).shown) << "after the battle";

    paneltest::PanelHitWorld world;
    int32_t hit = 0;
    // The leader is spared, so two other men must be in the team; the count is asserted below
    // because the later differences of 2 rest on it.
    for (Soldier* s : team->soldiers)
        if (s != team->leaderSoldier(true) && hit < 2) {
            takeHit(*s, kWoundGrave, nullptr, true, world);
            ++hit;
        }
    ASSERT_EQ(hit, 2);
    const UnitViewFacts after = gatherUnitViewFacts(team, nullptr, own, HudViewRights{}, false);
    EXPECT_EQ(after.membersInAction, before.membersInAction - 2);
    EXPECT_EQ(after.casualties, before.casualties + 2);
    EXPECT_LT(after.totalRounds, before.totalRounds) << "the fallen men's rounds are no longer counted";
}

}  // namespace
