// What the battle tells a soldier about reloading the weapon in his hands,
// and whether a crewman keeps his own weapon, on the village map: a machine
// gun set up on its tripod is fed at its crew's sustained pace (the rates it
// is loaded at come from the gun and its crew), the same gun in the hands or
// a rifle is reloaded by the man, a spent one-shot launcher is thrown away,
// and a loaded weapon is not reloaded at all. At a set-up piece the man of no
// crew post keeps his weapon and the others as their post says.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "map/battle_map.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kFactsTripodGunRow = 20;
constexpr uint32_t kFactsRifleRow = 80;
constexpr uint32_t kFactsOneShotLauncherRow = 5;
constexpr uint32_t kFactsSeed = 4;

class CrewReloadFactsTest : public battletest::RiflemanBattleFixture {
protected:
    static void SetUpTestSuite() { precomputeRangeTablesAt(true, 0); }
    static void TearDownTestSuite() { resetWeaponRangeTables(); }

    // A rifle team standing on open ground of the village; null without the data.
    Team* stage() {
        Battle* started = startSeededVillage(kFactsSeed);
        if (!started) return nullptr;
        Battle& b = *started;
        const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
        for (float cy = 140.0f; cy < sizeY - 140.0f; cy += 40.0f)
            for (float cx = 140.0f; cx < sizeX - 140.0f; cx += 40.0f) {
                const Vec3 at(cx, cy, 0.0f);
                if (!battletest::openGroundAround(b, at, 6, battletest::OpenGround::Walkable)) continue;
                Team* team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 7, at, 0.0f);
                if (team) battletest::armRifles(b, *team, {kFactsRifleRow, true, 30, 2u}, &rifles);
                return team && team->soldiers.size() >= 3 ? team : nullptr;
            }
        return nullptr;
    }
    void TearDown() override {
        if (team)
            for (Soldier* s : team->soldiers) s->primaryWeapon = s->secondaryWeapon = nullptr;
        discard();
        rifles.clear();
        battletest::RiflemanBattleFixture::TearDown();
    }
    // The piece or launcher in the man's hands in place of his rifle.
    Weapon* arm(Soldier& s, Weapon* w) {
        if (!w) return nullptr;
        s.secondaryWeapon = s.primaryWeapon;
        s.primaryWeapon = w;
        w->setOwner(&s);
        return w;
    }

    Team* team = nullptr;
    std::vector<std::unique_ptr<SmallArms>> rifles;
};

TEST_F(CrewReloadFactsTest, AGunSetUpIsFedAtItsCrewsPaceAndAOneShotLauncherIsThrownAway) {
    team = stage();
    if (!team) GTEST_SKIP() << "no village map or no open ground in the data";
    SoldierCombatWorld* world = soldierCombatWorld();
    ASSERT_NE(world, nullptr);
    Soldier& rifleman = *team->soldiers[0];
    Soldier& gunner = *team->soldiers[1];
    Soldier& tankHunter = *team->soldiers[2];
    Weapon* gun = arm(gunner, soldierWorld().createWeapon(kFactsTripodGunRow, gunner, 5));
    Weapon* launcher = arm(tankHunter, soldierWorld().createLauncher(kFactsOneShotLauncherRow, tankHunter));
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(launcher, nullptr);
    ASSERT_TRUE(launcher->isLimitedIssue());

    struct Case {
        const char* name;
        Soldier* soldier;
        bool setUp;   // the gun set up on its tripod
        bool loaded;  // rounds left in the weapon
        bool eligible, braced, disposable;
    } cases[] = {
        {"rifle, empty", &rifleman, false, false, true, false, false},
        {"rifle, loaded", &rifleman, false, true, false, false, false},
        {"gun in hand, empty", &gunner, false, false, true, false, false},
        {"gun set up, empty", &gunner, true, false, true, true, false},
        {"gun set up, loaded", &gunner, true, true, false, false, false},
        {"one-shot launcher, spent", &tankHunter, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        Weapon* w = c.soldier->primaryWeapon;
        if (w == gun) teamWorld().setDeployed(gun, c.setUp);
        ASSERT_EQ(gun->isDeployed(), w != gun ? gun->isDeployed() : c.setUp) << c.name;
        w->roundsLoaded = 0;
        if (c.loaded) w->loadAmmunition(w->loadedOrDefaultType(), 1);
        const ReloadFacts facts = world->reloadFacts(*c.soldier);
        EXPECT_EQ(facts.eligible, c.eligible) << c.name;
        EXPECT_EQ(facts.braced, c.braced) << c.name;
        EXPECT_EQ(facts.disposable, c.disposable) << c.name;
        if (!facts.eligible) continue;
        EXPECT_EQ(facts.baseTimeMs, int32_t(w->reloadTime(c.soldier->level))) << c.name;
        if (!facts.braced) continue;
        // The rates the crew feeds the gun at are the gun's own and its crew's.
        EXPECT_FLOAT_EQ(facts.bracedRates.sustainedRate, float(gun->sustainedRate())) << c.name;
        EXPECT_FLOAT_EQ(facts.bracedRates.rateOfFire, float(gun->cyclicRate())) << c.name;
        EXPECT_EQ(facts.bracedRates.magazineSize, std::max(gun->roundsPerLoad(), 1)) << c.name;
        EXPECT_FLOAT_EQ(facts.bracedRates.crewEfficiency, gun->crewFraction(uint32_t(team->soldiers.size())))
            << c.name;
        EXPECT_GT(facts.bracedRates.crewEfficiency, 0.0f) << c.name;
        EXPECT_GT(bracedReloadWaitMs(facts.bracedRates), 1) << c.name << ": a belt takes its time";
    }
}

TEST_F(CrewReloadFactsTest, AtASetUpPieceOnlyTheManOfNoPostKeepsHisWeapon) {
    team = stage();
    if (!team) GTEST_SKIP() << "no village map or no open ground in the data";
    Soldier& gunner = *team->soldiers[1];
    Soldier& other = *team->soldiers[2];
    Weapon* gun = arm(gunner, soldierWorld().createWeapon(kFactsTripodGunRow, gunner, 5));
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(team->crewServedWeapon(), gun);

    struct Case {
        const char* name;
        bool setUp;
        uint32_t role;
        bool result, keep;
    } cases[] = {
        {"first man, set up", true, 0, true, false},
        {"no post, set up", true, Soldier::kNoCrewRole, true, true},
        {"second post, set up", true, 1, false, false},
        {"third post, set up", true, 2, false, false},
        {"second post, packed", false, 1, true, false},
        {"no post, packed", false, Soldier::kNoCrewRole, true, false},
    };
    for (const Case& c : cases) {
        teamWorld().setDeployed(gun, c.setUp);
        ASSERT_EQ(gun->isDeployed(), c.setUp) << c.name;
        other.crewRole = c.role;
        bool keep = !c.keep;
        EXPECT_EQ(other.keepsWeaponInCrew(keep), c.result) << c.name;
        EXPECT_EQ(keep, c.keep) << c.name;
    }
}

}  // namespace
