// A team serving a light anti-aircraft gun set up on open ground of the
// village, headless and seeded, with an aircraft low over it and no enemy on
// the ground: an enemy aircraft on its attack run draws the gun, every round
// sent up reaching the aircraft as ground fire, until it is damaged or brought
// down; one of the team's own side, or an enemy one not over the battlefield,
// draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "support/counting_air_world.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "engine/engine_test_clock.h"
#include "journal/event_journal.h"
#include "soldiers/combat/soldier_aiming.h"
#include "soldiers/combat/soldier_engagement.h"
#include "map/battle_map.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "vehicles/gunnery/vehicle_air_defence.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/support/aircraft.h"
#include "weapons/weapon/small_arms.h"

namespace {

constexpr uint32_t kAirStepMs = 50;
constexpr uint32_t kAirRunMs = 30000;
// A single-barrelled 20 mm anti-aircraft gun, and the rifles of the rest.
constexpr uint32_t kAirGunRow = 99;
constexpr uint32_t kAirRifleRow = 80;
constexpr uint32_t kAirLauncherRow = 5;
constexpr int32_t kAirGunRounds = 600;
constexpr uint32_t kAircraftRow = 1;
constexpr uint32_t kAirSeed = 5;

using airtest::CountingAirWorld;

// The man takes up the anti-aircraft gun, loaded and set up, his rifle
// slung; null when the data cannot make it.
Weapon* setUpFlakGun(Soldier& gunner) {
    Weapon* gun = soldierWorld().createWeapon(kAirGunRow, gunner, 5);
    if (!gun) return nullptr;
    gunner.secondaryWeapon = gunner.primaryWeapon;
    gunner.primaryWeapon = gun;
    gun->setOwner(&gunner);
    gun->loadAmmunition(gun->defaultAmmunitionType(), std::max(gun->roundsPerLoad(), 1));
    if (!gun->isDeployed()) teamWorld().setDeployed(gun, true);
    return gun;
}

struct AirCase {
    const char* name;
    uint32_t aircraftSide;  // the gun team's side is 0
    uint32_t firePhase;     // 6: on its attack run; 0: idle, off the battlefield
    bool drawsFire;
};

class CrewAirDefenceBattle : public battletest::RiflemanBattleFixture,
                             public ::testing::WithParamInterface<AirCase> {
protected:
    static void SetUpTestSuite() { precomputeRangeTablesAt(true, 0); }
    static void TearDownTestSuite() { resetWeaponRangeTables(); }

public:
    // A spot of open ground with room about it for the team.
    static bool openSpotOf(const Battle& b, Vec3& out) {
        const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
        for (float cy = 140.0f; cy < sizeY - 140.0f; cy += 40.0f)
            for (float cx = 140.0f; cx < sizeX - 140.0f; cx += 40.0f) {
                out = Vec3(cx, cy, 0.0f);
                if (battletest::openGroundAround(b, out, 8, battletest::OpenGround::Walkable)) return true;
            }
        return false;
    }

protected:
    enginetest::TestClock clock;
    std::vector<std::unique_ptr<SmallArms>> rifles;
};

TEST_P(CrewAirDefenceBattle, TheGunTeamFiresOnlyAtAnEnemyAircraftOverhead) {
    const AirCase& c = GetParam();
    Battle* started = startSeededVillage(kAirSeed);
    if (!started) GTEST_SKIP() << "no village map in the data";
    Battle& b = *started;
    Vec3 at;
    if (!openSpotOf(b, at)) GTEST_SKIP() << "no open ground on the village map";
    Team* crew = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 7, at, 0.0f);
    ASSERT_NE(crew, nullptr);
    ASSERT_GE(crew->soldiers.size(), 2u);
    battletest::armRifles(b, *crew, {kAirRifleRow, true, 0, 2u}, &rifles);
    Soldier* gunner = crew->soldiers[1];
    Weapon* gun = setUpFlakGun(*gunner);
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->worldPart(), nullptr);
    const uint32_t type = gun->defaultAmmunitionType();
    gunner->ammunition.add(type, kAirGunRounds);
    ASSERT_TRUE(gun->isDeployed());
    ASSERT_TRUE(gun->isAntiAircraftCapable()) << "set up, the piece can be raised at the sky";

    // The aircraft 300 m off and 250 m up, holding there.
    auto* aircraft = new Aircraft(kAircraftRow, c.aircraftSide, 0, 2);
    aircraft->firePhase = c.firePhase;
    aircraft->fireTimer.enabled = 0;
    aircraft->position = gunner->WorldObject::position + Vec3(300.0f, 0.0f, 250.0f);
    b.registerAircraft(aircraft);
    CountingAirWorld counting(vehicleAirWorld());
    installVehicleAirWorld(&counting);

    b.phase = kContinuousRow;
    EventJournal::clearCurrent();
    const int32_t before = gun->roundsLoaded + gunner->ammunition.count(type);
    bool tookAircraft = false;
    bool damaged = false;
    for (uint32_t t = 0; t < kAirRunMs; t += kAirStepMs) {
        env.setGameTime(env.gameTime() + kAirStepMs);
        clock.advance(kAirStepMs);
        b.update(kAirStepMs);
        if (timerQueue) timerQueue->runFor(0);
        for (const Soldier* s : crew->soldiers) tookAircraft = tookAircraft || s->target.kind == kTargetAircraft;
        damaged = damaged || aircraft->firePhase == 11 || aircraft->firePhase != c.firePhase;
    }
    installVehicleAirWorld(&counting.battle);
    const int32_t after = gun->roundsLoaded + gunner->ammunition.count(type);
    std::printf("%s: %d rounds at the aircraft, %d fired by the gun, hit chance of a round %.4f, aircraft phase "
                "%u\n",
                c.name, counting.shots, before - after, counting.lastHitChance, aircraft->firePhase);
    if (c.drawsFire) {
        EXPECT_TRUE(tookAircraft);
        EXPECT_GT(counting.shots, 0);
        EXPECT_GT(before, after) << "the gun fired";
        EXPECT_GT(counting.lastHitChance, 0.0f);
        EXPECT_EQ(counting.lastShooter, gunner->tag.soldierId);
        EXPECT_TRUE(damaged) << "the ground fire damaged the aircraft or brought it down";
    } else {
        EXPECT_FALSE(tookAircraft);
        EXPECT_EQ(counting.shots, 0);
    }
    for (Soldier* s : crew->soldiers)
        if (s->primaryWeapon != gun) s->primaryWeapon = nullptr;
    gunner->secondaryWeapon = nullptr;
    discard();
    rifles.clear();
}

INSTANTIATE_TEST_SUITE_P(Aircraft, CrewAirDefenceBattle,
                         ::testing::Values(AirCase{"enemy_on_its_run", 1, 6, true},
                                           AirCase{"own_side", 0, 6, false},
                                           AirCase{"enemy_not_over_the_field", 1, 0, false}),
                         [](const ::testing::TestParamInfo<AirCase>& i) { return std::string(i.param.name); });

// Two enemy aircraft over the field, 300 m and 500 m from a gunner at his
// set-up flak gun: he takes the nearer unless he fired at it lately, and
// leaves both alone when he fired at both. Only a launcher's shot (or one
// with no weapon of his own) at an aircraft leaves the marker that counts.
class AircraftRestBattle : public battletest::RiflemanBattleFixture {
protected:
    static void SetUpTestSuite() { precomputeRangeTablesAt(true, 0); }
    static void TearDownTestSuite() { resetWeaponRangeTables(); }
    void TearDown() override {
        if (crew)
            for (Soldier* s : crew->soldiers) s->primaryWeapon = s->secondaryWeapon = nullptr;
        discard();
        rifles.clear();
        battletest::RiflemanBattleFixture::TearDown();
    }
    Team* crew = nullptr;
    std::vector<std::unique_ptr<SmallArms>> rifles;
};

TEST_F(AircraftRestBattle, AGunnerLeavesTheAircraftHeFiredAtLatelyToOthers) {
    Battle* started = startSeededVillage(kAirSeed);
    if (!started) GTEST_SKIP() << "no village map in the data";
    Battle& b = *started;
    Vec3 at;
    if (!CrewAirDefenceBattle::openSpotOf(b, at)) GTEST_SKIP() << "no open ground on the village map";
    crew = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 7, at, 0.0f);
    ASSERT_NE(crew, nullptr);
    ASSERT_GE(crew->soldiers.size(), 3u);
    battletest::armRifles(b, *crew, {kAirRifleRow, true, 0, 2u}, &rifles);
    Soldier* gunner = crew->soldiers[1];
    Weapon* gun = setUpFlakGun(*gunner);
    ASSERT_NE(gun, nullptr);
    ASSERT_TRUE(gun->isAntiAircraftCapable());

    const Vec3 from = gunner->combatantPosition();
    auto* nearer = new Aircraft(kAircraftRow, 1, 0, 2);
    auto* farther = new Aircraft(kAircraftRow, 1, 0, 2);
    for (Aircraft* a : {nearer, farther}) {
        a->firePhase = 6;
        a->fireTimer.enabled = 0;
        b.registerAircraft(a);
    }
    nearer->position = from + Vec3(300.0f, 0.0f, 250.0f);
    farther->position = from + Vec3(-500.0f, 0.0f, 250.0f);
    const int64_t nearerId = int64_t(nearer->supportId()), fartherId = int64_t(farther->supportId());
    ASSERT_NE(nearerId, fartherId);

    env.setGameTime(60000);
    const uint32_t now = periodicTimerNow();
    ASSERT_GE(now, 20000u);
    struct Shot {
        int64_t id;
        uint32_t ago;
    };
    struct Case {
        const char* name;
        std::vector<Shot> shots;
        const Aircraft* taken;
    };
    const Case cases[] = {
        {"never fired", {}, nearer},
        {"at the nearer 2 s ago", {{nearerId, 2000}}, farther},
        {"at the nearer 8 s ago", {{nearerId, 8000}}, nearer},
        {"at the nearer twice, 7 and 12 s ago", {{nearerId, 12000}, {nearerId, 7000}}, farther},
        {"at the nearer twice, 7 and 16 s ago", {{nearerId, 16000}, {nearerId, 7000}}, nearer},
        {"at both lately", {{nearerId, 2000}, {fartherId, 1000}}, nullptr},
    };
    BattleTargetChoiceWorld& choice = b.combatWorlds->choice;
    const ChoiceWeapon w = choice.weapon(*gunner, 0, false);
    ASSERT_EQ(w.weapon, gun);
    for (const Case& c : cases) {
        gunner->shotHistory.clear();
        for (const Shot& shot : c.shots) pushSupportShotMarker(gunner->shotHistory, shot.id, now - shot.ago);
        TargetRef ref;
        float distance = 0.0f;
        uint32_t type = 0;
        const bool found = choice.spottingAircraft(*gunner, w, ref, distance, type);
        EXPECT_EQ(found, c.taken != nullptr) << c.name;
        if (found && c.taken) {
            EXPECT_EQ(ref.kind, kTargetAircraft) << c.name;
            EXPECT_EQ(ref.target, reinterpret_cast<uintptr_t>(c.taken)) << c.name;
        }
    }

    // Whose shot at the nearer aircraft leaves a marker naming it.
    gunner->target = TargetRef{kTargetAircraft};
    gunner->target.target = reinterpret_cast<uintptr_t>(nearer);
    const SupportShotMark gunShot = b.combatWorlds->fighting.supportShotMark(*gunner);
    EXPECT_FALSE(gunShot.marked) << "a gun's rounds leave no marker";
    Soldier* tankHunter = crew->soldiers[2];
    Weapon* launcher = soldierWorld().createLauncher(kAirLauncherRow, *tankHunter);
    ASSERT_NE(launcher, nullptr);
    tankHunter->primaryWeapon = launcher;
    tankHunter->target = gunner->target;
    const SupportShotMark launcherShot = b.combatWorlds->fighting.supportShotMark(*tankHunter);
    EXPECT_TRUE(launcherShot.marked);
    EXPECT_EQ(launcherShot.assetId, nearerId);
    tankHunter->primaryWeapon = nullptr;
    const SupportShotMark emptyHanded = b.combatWorlds->fighting.supportShotMark(*tankHunter);
    EXPECT_TRUE(emptyHanded.marked);
    EXPECT_EQ(emptyHanded.assetId, nearerId);
}

}  // namespace
