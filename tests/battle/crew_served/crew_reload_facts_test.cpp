// What the battle tells a soldier about reloading the weapon in his hands,
// and whether a crewman keeps his own weapon, on the village map: a machine
// gun set up on its tripod is fed at its crew's sustained pace (the rates it
// is loaded at come from the gun and its crew), the same gun in the hands or
// a rifle is reloaded by the man, a spent one-shot launcher is thrown away,
// and a loaded weapon is not reloaded at all; an empty one still counts the
// rounds its team carries. At a set-up piece the man of no crew post keeps
// his weapon and the others as their post says; who can fire on an area.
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
#include "weapons/ammunition/ammunition_choice.h"
#include "weapons/items/grenade.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kFactsTripodGunRow = 20;
constexpr uint32_t kFactsRifleRow = 80;
constexpr uint32_t kFactsOneShotLauncherRow = 5;
constexpr uint32_t kFactsTripodItem = 4;
constexpr uint32_t kFactsLightMortarRow = 3;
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

// An empty tripod gun is reloaded only when it is ready to fire: set up, or
// without its tripod (then fired as it is); carried whole with its tripod but
// not set up, it is not.
TEST_F(CrewReloadFactsTest, AGunCarriedWholeButNotSetUpIsNotReloaded) {
    team = stage();
    if (!team) GTEST_SKIP() << "no village map or no open ground in the data";
    SoldierCombatWorld* world = soldierCombatWorld();
    ASSERT_NE(world, nullptr);
    Soldier& gunner = *team->soldiers[1];
    Weapon* gun = arm(gunner, soldierWorld().createWeapon(kFactsTripodGunRow, gunner, 5));
    ASSERT_NE(gun, nullptr);
    ASSERT_TRUE(gun->needsParts());
    CarriedItem* tripod = soldierWorld().createCarriedItem(kFactsTripodItem, *team->soldiers[2]);
    ASSERT_NE(tripod, nullptr);

    struct Case {
        const char* name;
        bool withTripod, setUp;
        bool eligible;
    } cases[] = {
        {"without its tripod", false, false, true},
        {"with its tripod, not set up", true, false, false},
        {"set up", true, true, true},
    };
    for (const Case& c : cases) {
        teamWorld().setDeployed(gun, false);
        while (gun->takeLastPart() != nullptr) {
        }
        if (c.withTripod) gun->addPart(tripod);
        if (c.setUp) teamWorld().setDeployed(gun, true);
        ASSERT_EQ(gun->isDeployed(), c.setUp) << c.name;
        ASSERT_EQ(gun->hasRequiredParts(), c.withTripod) << c.name;
        gun->roundsLoaded = 0;
        EXPECT_EQ(gun->isReady(false, false), c.eligible) << c.name;
        EXPECT_EQ(world->reloadFacts(gunner).eligible, c.eligible) << c.name;
    }
    teamWorld().setDeployed(gun, false);
    if (gun->takeLastPart() == tripod) team->soldiers[2]->carriedItems.push_back(tripod);
}

// Who can put fire on an area: a man with a weapon holding area-fire rounds
// (a mortar) at any range on foot, not while carried; a rifleman only with a
// hand grenade that reaches standing, and only on foot. His team answers as
// its men do.
TEST_F(CrewReloadFactsTest, WhoCanPutFireOnAnArea) {
    team = stage();
    if (!team) GTEST_SKIP() << "no village map or no open ground in the data";
    Soldier& rifleman = *team->soldiers[0];
    Soldier& mortarman = *team->soldiers[1];
    const std::vector<Grenade*> issued = rifleman.items;
    ASSERT_NE(rifleman.primaryWeapon, nullptr);
    ASSERT_FALSE(rifleman.primaryWeapon->hasAreaFireRounds()) << "a rifle fires at men";
    EXPECT_FALSE(team->canAttackArea(50.0f)) << "rifles alone put no fire on an area";

    uint32_t handRow = 0;
    for (uint32_t row = 1; row < kGrenadeRows && !handRow; ++row)
        if (grenadeRow(row).smoke == 0 && grenadeRow(row).throwDistance > 5.0f) handRow = row;
    ASSERT_NE(handRow, 0u);
    const float reach = grenadeThrowDistance(handRow, 0);
    Grenade* grenade = soldierWorld().createGrenade(handRow, rifleman);
    ASSERT_NE(grenade, nullptr);
    Weapon* mortar = arm(mortarman, soldierWorld().createMortar(kFactsLightMortarRow, mortarman));
    ASSERT_NE(mortar, nullptr);
    ASSERT_TRUE(mortar->hasAreaFireRounds());

    struct Case {
        const char* name;
        Soldier* soldier;
        bool grenade;  // the rifleman carries the hand grenade
        bool carried;  // he rides (carried by another object)
        float range;
        bool can;
    } cases[] = {
        {"rifle only", &rifleman, false, false, 10.0f, false},
        {"grenade within reach", &rifleman, true, false, reach - 1.0f, true},
        {"grenade at its reach", &rifleman, true, false, reach, true},
        {"grenade short of the range", &rifleman, true, false, reach + 1.0f, false},
        {"grenade while carried", &rifleman, true, true, reach - 1.0f, false},
        {"mortar on foot, any range", &mortarman, false, false, 9999.0f, true},
        {"mortar while carried", &mortarman, false, true, 9999.0f, false},
    };
    for (const Case& c : cases) {
        rifleman.items.clear();
        if (c.grenade) rifleman.items.push_back(grenade);
        c.soldier->carrier = c.carried ? static_cast<WorldObject*>(team->soldiers[2]) : nullptr;
        EXPECT_EQ(c.soldier->canAttackArea(c.range), c.can) << c.name;
        c.soldier->carrier = nullptr;
    }
    EXPECT_TRUE(team->canAttackArea(9999.0f)) << "the mortarman's team can";
    rifleman.items = issued;
    rifleman.items.push_back(grenade);
}

// A weapon chooses among the rounds in it and those its team can hand over:
// an emptied rifle still has a round to fire while a man of the team carries
// its cartridges, and none once nobody does.
TEST_F(CrewReloadFactsTest, AnEmptyWeaponCountsTheRoundsItsTeamCarries) {
    team = stage();
    if (!team) GTEST_SKIP() << "no village map or no open ground in the data";
    Soldier& rifleman = *team->soldiers[0];
    Weapon* rifle = rifleman.primaryWeapon;
    ASSERT_NE(rifle, nullptr);
    const uint32_t type = rifle->loadedOrDefaultType();
    ASSERT_NE(type, 0u);
    const int32_t carried = rifleman.ammunition.count(type);
    ASSERT_GT(carried, 0) << "the rifleman carries cartridges";
    std::vector<int32_t> taken;
    struct Case {
        const char* name;
        bool loaded;
        bool withTeam;
        bool teamCarries;
        bool available;
    } cases[] = {
        {"loaded", true, false, true, true},
        {"empty, asked alone", false, false, true, false},
        {"empty, his team carries its rounds", false, true, true, true},
        {"empty, nobody carries its rounds", false, true, false, false},
    };
    for (const Case& c : cases) {
        rifle->roundsLoaded = 0;
        if (c.loaded) rifle->loadAmmunition(type, 1);
        if (!c.teamCarries && taken.empty())
            for (Soldier* s : team->soldiers) taken.push_back(s->ammunition.take(type, 1 << 30));
        AmmunitionSources sources;
        if (c.withTeam) sources.team = team;
        EXPECT_EQ(chooseAmmunition(*rifle, sources, false, 100.0f), c.available) << c.name;
        EXPECT_EQ(evaluateShot(*rifle, rifleman.combatantPosition() + Vec3(100.0f, 0.0f, 0.0f), sources, false,
                               false, 100.0f)
                      .found,
                  c.available)
            << c.name;
    }
    for (size_t i = 0; i < taken.size(); ++i) team->soldiers[i]->ammunition.add(type, taken[i]);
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
