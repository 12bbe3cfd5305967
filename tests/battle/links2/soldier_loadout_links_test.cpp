// The battle answers what the units' tallies and the soldiers' split scores
// and clips ask of weapons: the ammunition table's facts while a battle
// exists, a soldier's own split score, and one shared animation set per
// weapon set, the rifle's for a rifleman.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/links/soldier_loadout_links.h"
#include "battle/links/soldier_team_links.h"
#include "map/battle_map.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/supply/ammo_tally.h"
#include "units/unit_environment.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

namespace {

// A weapon that can fire every round: the tally's own filters decide.
class AnyRoundWeapon : public TallyWeapon {
public:
    // Index 0 for every type asked, so no round is turned away here for not fitting the weapon.
    int32_t ammunitionIndexOf(uint32_t) const override { return 0; }
    int32_t roundsPerLoad() const override { return 10; }
    // Type 0 with no rounds loaded means an empty weapon, so what the test counts comes from the
    // tally alone.
    uint32_t loadedType() const override { return 0; }
    int32_t loadedRounds() const override { return 0; }
    void loadAmmunition(uint32_t, int32_t) override {}
    int32_t unloadAmmunition() override { return 0; }
};

// The first launchable type the test accepts; 0 when none.
template <class Accept>
uint32_t firstAmmunitionWhere(Accept accept) {
    // The search starts at row 1, which leaves 0 free to mean that nothing was found.
    for (uint32_t t = 1; t < kAmmunitionRows; ++t)
        if (ammunitionLaunchable(t) && accept(ammunitionTableRow(t))) return t;
    return 0;
}

class BattleAmmoFactsTest : public battletest::BattleFixture {};

// The tally is filled before any battle exists and then asked the same question during the battle
// and after it. Its contents stay the same throughout, so a changed answer can only come from the
// facts the battle installs and removes.
TEST_F(BattleAmmoFactsTest, TheTalliesReadTheAmmunitionTableWhileABattleExists) {
    const uint32_t hardCore = firstAmmunitionWhere([](const AmmunitionRow& r) {
        const uint32_t p = projectileKindOf(r).penetratorType;
        return p == 7 || p == 8;
    });
    // The plain round must have neither the warhead class flag nor a tally category, otherwise the
    // exclusion asked for further down could rightly drop it.
    const uint32_t plain = firstAmmunitionWhere([](const AmmunitionRow& r) {
        return warheadClass(warheadRow(r.warhead).warheadClass).soldierFlagB == 0 && r.tallyCategory == 0;
    });
    // A 0 from either search means the table has no such row, and the counts below would then be
    // about no real type.
    ASSERT_NE(hardCore, 0u);
    ASSERT_NE(plain, 0u);
    AmmoTally tally;
    tally.add(hardCore, 5);
    tally.add(plain, 7);
    const AnyRoundWeapon weapon;

    make(1);
    EXPECT_TRUE(tally.hasClass7or8Ammo());
    // A round whose warhead class carries no exclusion stays usable when the
    // caller asks for the exclusion.
    AmmoTally usable;
    // The last argument asks for the exclusion. All 7 plain rounds must still come through into
    // the second tally.
    tally.collectUsable(weapon, false, usable, false, true);
    EXPECT_EQ(usable.count(plain), 7);
    EXPECT_GT(tally.totalWeight(), 0.0f);
    // Every launchable type is written as an id that reads back as itself.
    ASSERT_NE(ammoTypeFacts.persistentId, nullptr);
    for (uint32_t t = 1; t < kAmmunitionRows; ++t)
        if (ammunitionLaunchable(t))
            EXPECT_EQ(ammoTypeFacts.typeOfId(ammoTypeFacts.persistentId(t)), t) << "type " << t;

    // The 5 hard-core rounds are still in the tally after this, yet it no longer recognises them,
    // because the penetrator lookup has gone with the battle.
    discard();
    EXPECT_EQ(ammoTypeFacts.penetratorType, nullptr) << "the battle's end takes its facts away";
    EXPECT_FALSE(tally.hasClass7or8Ammo());
}

class SoldierLoadoutLinksTest : public battletest::DefaultKitRiflemenFixture {
protected:
    // A rifle team of side 0 in the started village; null without the data.
    Team* villageRifleTeam() {
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        // Each side is converted to float before halving, so an odd size keeps its half: 201 tiles
        // give 100.5.
        const Vec3 centre(float(b.map->tileRowLength) / 2.0f, float(b.map->tileRows) / 2.0f, 0.0f);
        UnitSpec spec;
        spec.side = 0;
        spec.quality[6] = 4;
        return battletest::placeRifleTeam(b, spec, 7, centre);
    }
};

TEST_F(SoldierLoadoutLinksTest, TwoRiflemenAlikeButForWoundsDifferBy800InTheirSplitScore) {
    Team* team = villageRifleTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    std::vector<Soldier*> riflemen;
    for (Soldier* s : team->soldiers)
        if (s->soldierType == 1) riflemen.push_back(s);
    ASSERT_GE(riflemen.size(), 2u);
    Soldier& a = *riflemen[0];
    Soldier& b = *riflemen[1];
    // Level, motivation and fitness are copied across so that, of the values set here, only the
    // wound level differs between the two men.
    b.level = a.level;
    b.motivation = a.motivation;
    b.fitness = a.fitness;
    a.woundLevel = 0;
    b.woundLevel = 1;
    for (uint32_t kind : {3u, 4u, 5u}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const float whole = teamWorld().soldierSplitScore(&a, kind, team);
        const float wounded = teamWorld().soldierSplitScore(&b, kind, team);
        EXPECT_FLOAT_EQ(whole - wounded, 800.0f);
        // The world's answer must equal the soldier's own score converted to float, so the link
        // adds nothing of its own.
        EXPECT_FLOAT_EQ(whole, float(a.splitScore(kind, team)));
    }
}

TEST_F(SoldierLoadoutLinksTest, RiflemenShareTheRiflesAnimationSet) {
    Team* team = villageRifleTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    // The row lookup used at the end is called on the linked world, and the cast gives null if
    // another kind of world is installed.
    auto* world = dynamic_cast<LinkedSoldierWorld*>(&soldierWorld());
    ASSERT_NE(world, nullptr);
    std::set<AnimationSet*> sets;
    for (Soldier* s : team->soldiers) {
        if (s->soldierType != 1) continue;
        ASSERT_NE(s->primaryWeapon, nullptr);
        // The set is chosen afresh here, so the checks below don't depend on one assigned earlier.
        s->refreshAnimationSet();
        ASSERT_NE(s->animationSet, nullptr) << "a rifleman without clips";
        EXPECT_EQ(s->animationSet->row, 9);
        sets.insert(s->animationSet);
    }
    // The container keeps distinct pointers, so a size of 1 shows both that at least one rifleman
    // was checked and that all of them got the same object.
    EXPECT_EQ(sets.size(), 1u) << "the set is built once and shared";
    // A row outside the table plays the bare-handed set.
    AnimationSet* outside = world->resolveAnimationSet(kWeaponAnimationSetCount + 3);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->row, 0);
    // Asking for row 0 directly must return the very same object, not a second copy of that set.
    EXPECT_EQ(world->resolveAnimationSet(0), outside);
}

TEST_F(SoldierLoadoutLinksTest, ATeamCanUseTheRoundsItsRiflesFireAndNoOthers) {
    Team* team = villageRifleTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    const Soldier* rifleman = nullptr;
    for (const Soldier* s : team->soldiers)
        if (s->soldierType == 1) rifleman = s;
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(rifleman->primaryWeapon, nullptr);
    const uint32_t rifleRound = rifleman->primaryWeapon->defaultAmmunitionType();
    // A negative index means the weapon does not take the type. The round is accepted only if
    // every weapon in the three slots of every member refuses it; empty slots are skipped.
    const uint32_t otherRound = firstAmmunitionWhere([&](const AmmunitionRow& r) {
        for (const Soldier* s : team->soldiers)
            for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon})
                if (w && w->ammunitionIndex(r.rowNumber) >= 0) return false;
        return true;
    });
    ASSERT_NE(otherRound, 0u);
    EXPECT_TRUE(unitEnv().soldierUsesAmmunition(rifleman, rifleRound));
    EXPECT_FALSE(unitEnv().soldierUsesAmmunition(rifleman, otherRound));
    // The same two rounds are asked of the whole team. The second must fail for every member,
    // which is why the search above went through all their weapons and not just the rifleman's.
    EXPECT_TRUE(team->anyMemberCanUseAmmunition(rifleRound));
    EXPECT_FALSE(team->anyMemberCanUseAmmunition(otherRound));
}

}  // namespace
