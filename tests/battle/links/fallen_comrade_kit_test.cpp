// A man who falls in the battle leaves his kit to the comrade for whom taking
// it up costs least: on the village, a rifle team's man carrying a part of
// the team's weapon is felled by a grave hit, and a team mate standing within
// reach ends up with the part and his rounds; one standing too far off gets
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/links/soldier_team_links.h"
#include "map/battle_map.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/figure/pickup_costs.h"
#include "soldiers/soldier.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"

namespace {

// The best supply: every load the loadout names is carried.
constexpr uint32_t kFullSupply = 4;
constexpr uint32_t kPartType = 1;

class FallenComradeKitTest : public battletest::DefaultKitRiflemenFixture {
protected:
    // A rifle team of side 0 in the middle of the village, every man armed
    // and carrying his loadout's rounds.
    Team* villageTeam(Battle& b) {
        const Vec3 centre(float(b.map->tileRowLength) / 2.0f, float(b.map->tileRows) / 2.0f, 0.0f);
        UnitSpec spec = battletest::rifleTeamSpec(0);
        spec.quality[6] = kFullSupply;
        return battletest::placeRifleTeam(b, spec, 9, centre);
    }
    // The part of a crew weapon he carries for the team: what makes the team
    // pass his kit on.
    static CarriedItem* givePart(Soldier& s) {
        CarriedItem* part = soldierWorld().createCarriedItem(kPartType, s);
        if (part) s.carriedItems.push_back(part);
        return part;
    }
    static bool carries(const Soldier& s, const CarriedItem* item) {
        return std::find(s.carriedItems.begin(), s.carriedItems.end(), item) != s.carriedItems.end();
    }
    static int64_t rounds(const Soldier& s) { return s.ammunition.total(); }
    static float distance(const Soldier& a, const Soldier& b) {
        const Vec3 d = a.WorldObject::position - b.WorldObject::position;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
};

TEST_F(FallenComradeKitTest, AComradeWithinReachTakesUpTheFallenMansPartAndRounds) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Team* team = villageTeam(b);
    ASSERT_NE(team, nullptr);
    ASSERT_GE(team->soldiers.size(), 2u);
    // The last rifleman falls; his mates stand where the team was placed.
    Soldier* fallen = team->soldiers.back();
    ASSERT_NE(fallen->primaryWeapon, nullptr);
    ASSERT_GT(rounds(*fallen), 0) << "he carries rounds to leave";
    CarriedItem* part = givePart(*fallen);
    ASSERT_NE(part, nullptr);
    std::vector<Soldier*> mates;
    std::vector<int64_t> before;
    for (Soldier* s : team->soldiers)
        if (s != fallen) {
            ASSERT_LE(distance(*s, *fallen), kPickupReachM) << "the team stands together";
            mates.push_back(s);
            before.push_back(rounds(*s));
        }
    const int64_t fallenBefore = rounds(*fallen);

    takeHit(*fallen, kWoundGrave, nullptr, true, b.combatWorlds->hits);
    ASSERT_FALSE(fallen->isInAction());

    int takers = 0;
    for (size_t i = 0; i < mates.size(); ++i) {
        SCOPED_TRACE("mate " + std::to_string(i));
        EXPECT_TRUE(mates[i]->isInAction());
        if (carries(*mates[i], part)) {
            ++takers;
            EXPECT_EQ(rounds(*mates[i]) - before[i], fallenBefore - rounds(*fallen)) << "what he left, he took";
        }
    }
    EXPECT_EQ(takers, 1) << "one comrade takes up the fallen man's part";
    EXPECT_FALSE(carries(*fallen, part));
    EXPECT_LT(rounds(*fallen), fallenBefore);
}

TEST_F(FallenComradeKitTest, NobodyBeyondReachTakesAnything) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Team* team = villageTeam(b);
    ASSERT_NE(team, nullptr);
    Soldier* fallen = team->soldiers.back();
    CarriedItem* part = givePart(*fallen);
    ASSERT_NE(part, nullptr);
    // Every mate stands 40 m off.
    std::vector<int64_t> before;
    for (Soldier* s : team->soldiers)
        if (s != fallen) {
            s->WorldObject::position = fallen->WorldObject::position + Vec3(40.0f, 0.0f, 0.0f);
            before.push_back(rounds(*s));
        }
    const int64_t fallenBefore = rounds(*fallen);
    takeHit(*fallen, kWoundGrave, nullptr, true, b.combatWorlds->hits);
    size_t i = 0;
    for (Soldier* s : team->soldiers) {
        if (s != fallen) { EXPECT_EQ(rounds(*s), before[i++]); }
    }
    EXPECT_EQ(rounds(*fallen), fallenBefore);
    EXPECT_TRUE(carries(*fallen, part));
}

}  // namespace
