// The fixed world the battle's rounds meet: the battle installs it for its
// lifetime; on the village map a round meets a house wall or a trench's
// parapet before the man behind it, even when one frame's flight crosses
// both, and over a seeded series a man in a trench is hit far less often
// than a man in the open at the same range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/combat/battle_hit_scene.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/links/field_works_battle_host.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/trench.h"
#include "support/test_soldier.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/projectile.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon_random.h"

namespace {

using battletest::openGroundAround;
constexpr battletest::OpenGround kHitSceneGround = battletest::OpenGround::Walkable;

// A bolt-action rifle of the weapon table; its round flies at about 760 m/s.
constexpr uint32_t kHitSceneRifleRow = 80;
constexpr float kHitSceneMuzzleSpeed = 760.0f;
constexpr uint32_t kHitSceneFrameMs = 50;
constexpr uint32_t kHitSceneSeed = 11;
// The seeded series: rounds a place, the range and the rifle's spread (radians).
constexpr int kHitSceneShots = 150;
constexpr float kHitSceneRange = 100.0f;
constexpr float kHitSceneSpread = 0.006f;
constexpr uint32_t kHitSceneKneeling = 1, kHitSceneProne = 2;

// Open ground along a straight corridor from p towards +y, reach tiles wide.
bool hitSceneCorridorOpen(const Battle& b, const Vec3& p, float length, int32_t reach) {
    for (float d = 0.0f; d <= length; d += 4.0f)
        if (!openGroundAround(b, p + Vec3(0.0f, d, 0.0f), reach, kHitSceneGround)) return false;
    return true;
}

Vec3 hitSceneOnGround(const Battle& b, Vec3 p) {
    p.z = b.map->groundHeightAt(p.x, p.y);
    return p;
}

class BattleHitSceneVillage : public battletest::BattleWithDataFixture {
protected:
    void SetUp() override {
        savedClock = engineClock;
        BattleWithDataFixture::SetUp();
        if (IsSkipped()) return;
        engineClock = {[] { return battleEnv().gameTime(); }, [] { return battleEnv().gameDeltaMs(); },
                       [] { return battleEnv().wallClock(); }, [] { return battleEnv().frameDeltaMs(); }};
        rifle = SmallArms::ofRow(kHitSceneRifleRow, 0, 5, nullptr);
        rifle->owner = shooter.get();
        env.setGameTime(1000);
        env.setGameDelta(kHitSceneFrameMs);
    }
    void TearDown() override {
        if (battle) battle->primarySoldiers.clear();
        BattleWithDataFixture::TearDown();
        engineClock = savedClock;
    }

    Battle* startedVillage() {
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        b.seedRandom(kHitSceneSeed);
        b.primarySoldiers = {shooter.get(), man.get()};
        return &b;
    }

    // Open ground for a lone trench, with a clear field of fire 100 m to its
    // north and open ground for a man 16 m along it.
    static bool trenchSite(const Battle& b, Vec3& at) {
        const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
        for (float cy = 40.0f; cy < sizeY - 160.0f; cy += 8.0f)
            for (float cx = 40.0f; cx < sizeX - 40.0f; cx += 8.0f) {
                at = Vec3(cx, cy, 0.0f);
                if (!openGroundAround(b, at, 12, kHitSceneGround)) continue;
                if (hitSceneCorridorOpen(b, at, kHitSceneRange + 8.0f, 3) &&
                    hitSceneCorridorOpen(b, at + Vec3(16.0f, 0.0f, 0.0f), kHitSceneRange + 8.0f, 3))
                    return true;
            }
        return false;
    }

    // A trench dug by the man's side at the site, stamped into the map.
    Trench* digTrench(Battle& b, const Vec3& site) {
        FieldWorkTag owner;
        owner.side = 1;
        if (!b.forceMaker->makeFortification(kFortTrench, owner, site, 0.0f)) return nullptr;
        if (b.trenches.size() != 1) return nullptr;
        stampBattleFortifications(b);
        return b.trenches[0];
    }

    // Puts the man at a place and posture, in action and unhurt.
    void stand(const Vec3& at, uint32_t posture) {
        man->WorldObject::position = at;
        man->posture = posture;
        man->woundLevel = kWoundNone;
        man->timeOutOfAction = 0;
        man->fallenFlag = 0;
        man->GameEntity::state = manState;
        man->updateBounds();
    }

    // Flies the battle's rounds frame by frame until none is left.
    void flyOut(Battle& b) {
        for (int frame = 0; frame < 40 && !b.projectiles.empty(); ++frame) {
            env.setGameTime(env.gameTime() + kHitSceneFrameMs);
            b.projectileStep();
        }
    }

    // One round of the rifle from the muzzle at the point, with the spread.
    bool fire(Battle& b, const Vec3& muzzle, const Vec3& point, float spread) {
        const Vec3 line = point - muzzle;
        return b.spawnProjectile(rifle->defaultAmmunitionType(), muzzle, line * (kHitSceneMuzzleSpeed / line.length()),
                                 man.get(), 0, shooter.get(), 13, spread, 0.0f);
    }

    // Of `shots` rounds fired from 100 m north of the man at his chest, how
    // many wounded him; he stands up unhurt again after each.
    int hitsOnMan(Battle& b, const Vec3& at, uint32_t posture) {
        seedWeaponRandom(kHitSceneSeed);
        const Vec3 shooterAt = hitSceneOnGround(b, at + Vec3(0.0f, kHitSceneRange, 0.0f));
        const Vec3 muzzle = shooterAt + Vec3(0.0f, 0.0f, 1.4f);
        int hits = 0;
        for (int shot = 0; shot < kHitSceneShots; ++shot) {
            stand(at, posture);
            if (!fire(b, muzzle, combatAimPointOf(*man), kHitSceneSpread)) return -1;
            flyOut(b);
            if (man->woundLevel != kWoundNone) ++hits;
        }
        stand(at, posture);
        return hits;
    }

    EngineClock savedClock{};
    std::unique_ptr<Soldier> shooter = makeTestSoldier(0, 0);
    std::unique_ptr<Soldier> man = makeTestSoldier(1, 0);
    int32_t manState = man->GameEntity::state;
    std::unique_ptr<SmallArms> rifle;
};

class BattleHitSceneInstall : public battletest::BattleFixture {};

TEST_F(BattleHitSceneInstall, TheBattleInstallsItsHitSceneAndTakesItAwayAtItsEnd) {
    ASSERT_EQ(projectileHitScene, nullptr);
    Battle& b = make(1);
    ASSERT_NE(projectileHitScene, nullptr) << "rounds meet the battle's buildings, bridges and trenches";
    EXPECT_NE(projectileHitScene->buildings, nullptr);
    EXPECT_NE(projectileHitScene->bridges, nullptr);
    EXPECT_NE(projectileHitScene->trenches, nullptr);
    EXPECT_TRUE(b.combatWorlds->hitScene.isInstalled());
    discard();
    EXPECT_EQ(projectileHitScene, nullptr);
    // A stand-in installed first stays, and stays after the battle.
    ProjectileHitScene standIn;
    projectileHitScene = &standIn;
    make(1);
    EXPECT_EQ(projectileHitScene, &standIn);
    discard();
    EXPECT_EQ(projectileHitScene, &standIn);
    projectileHitScene = nullptr;
}

TEST_F(BattleHitSceneVillage, TheTrenchIsTheGroundInsideIt) {
    Battle* b = startedVillage();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vec3 site;
    ASSERT_TRUE(trenchSite(*b, site));
    Trench* trench = digTrench(*b, site);
    ASSERT_NE(trench, nullptr);
    const Vec3 centre = trench->WorldObject::position;
    // A lone trench runs along x: its floor at the centre, the parapet 2.5 m to
    // either side of it.
    const float floor = b->map->groundHeightAt(centre.x, centre.y);
    const float parapet = b->map->groundHeightAt(centre.x, centre.y + 2.5f);
    const float bare = b->map->heightAt(centre.x, centre.y + 2.5f);
    std::printf("trench floor %.2f, parapet %.2f over bare ground %.2f\n", floor, parapet, bare);
    EXPECT_GT(parapet - floor, 1.0f) << "a man kneeling on the floor has earth before his chest";
    EXPECT_GT(parapet - bare, 0.3f) << "the parapet stands on the ground the map had";
}

TEST_F(BattleHitSceneVillage, ARoundCrossingAParapetAndAManInOneFrameHitsTheParapet) {
    Battle* b = startedVillage();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vec3 site;
    ASSERT_TRUE(trenchSite(*b, site));
    Trench* trench = digTrench(*b, site);
    ASSERT_NE(trench, nullptr);
    const Vec3 floor = hitSceneOnGround(*b, trench->WorldObject::position);
    stand(floor, kHitSceneKneeling);
    // Level at half a metre above the floor, from 20 m north to 8 m beyond
    // him: one 50 ms frame carries it 38 m, across the parapet and the man.
    const Vec3 from = floor + Vec3(0.0f, 20.0f, 0.5f);
    for (float d = 6.0f; d <= 20.0f; d += 1.0f)
        ASSERT_LT(b->map->heightAt(floor.x, floor.y + d), from.z - 0.1f) << "open ground north of the trench";
    ASSERT_TRUE(b->spawnProjectile(rifle->defaultAmmunitionType(), from, Vec3(0.0f, -kHitSceneMuzzleSpeed, 0.0f),
                                   man.get(), 0, shooter.get(), 13, 0.0f, 0.0f));
    Projectile* round = b->projectiles.back();
    env.setGameTime(env.gameTime() + kHitSceneFrameMs);
    b->projectileStep();
    EXPECT_EQ(man->woundLevel, kWoundNone) << "the parapet took the round";
    EXPECT_GT(round->WorldObject::position.y, floor.y + 1.0f) << "it stopped in the parapet north of him";
    EXPECT_LT(round->WorldObject::position.y, floor.y + 4.0f);
    EXPECT_TRUE(round->finished) << "a round in the earth flies no more";
}

TEST_F(BattleHitSceneVillage, AManInATrenchIsHitFarLessOftenThanAManInTheOpen) {
    Battle* b = startedVillage();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vec3 site;
    ASSERT_TRUE(trenchSite(*b, site));
    Trench* trench = digTrench(*b, site);
    ASSERT_NE(trench, nullptr);
    const Vec3 inTrench = hitSceneOnGround(*b, trench->WorldObject::position);
    const Vec3 open = hitSceneOnGround(*b, inTrench + Vec3(16.0f, 0.0f, 0.0f));
    struct Series {
        const char* name;
        uint32_t posture;
        int inTrench, open;
    };
    Series series[2] = {{"kneeling", kHitSceneKneeling, 0, 0}, {"lying", kHitSceneProne, 0, 0}};
    for (Series& s : series) {
        s.inTrench = hitsOnMan(*b, inTrench, s.posture);
        s.open = hitsOnMan(*b, open, s.posture);
        ASSERT_GE(s.inTrench, 0) << "the round was not launched";
        ASSERT_GE(s.open, 0);
        std::printf("%s at %.0f m, %d rounds: %d hits in the trench, %d in the open\n", s.name, kHitSceneRange,
                    kHitSceneShots, s.inTrench, s.open);
    }
    const int standingOpen = hitsOnMan(*b, open, 0);
    std::printf("standing in the open: %d hits of %d\n", standingOpen, kHitSceneShots);
    for (const Series& s : series) {
        EXPECT_GT(s.open, kHitSceneShots / 10) << s.name << ": the man in the open is hit now and then";
        EXPECT_LT(s.inTrench, s.open) << s.name << ": the parapet takes the low rounds";
    }
    // Lying or kneeling on the floor his chest is below the parapet's crest:
    // it takes nearly every round.
    EXPECT_LT(series[0].inTrench * 4, series[0].open);
    EXPECT_LT(series[1].inTrench * 4, series[1].open);
    EXPECT_LT(series[1].inTrench * 4, standingOpen);
}

TEST_F(BattleHitSceneVillage, ARoundAtAManBehindAHouseStopsAtItsWall) {
    Battle* b = startedVillage();
    if (!b) GTEST_SKIP() << "no village map in the data";
    // A house of brick or stone with open ground 30 m before one wall and a
    // man 1.5 m behind the opposite one.
    const Building* house = nullptr;
    Vec3 muzzle, behind;
    for (const Building* candidate : b->standingBuildings) {
        if (candidate->constructionType < 1 || candidate->storeyCountValue < 1) continue;
        const Vec3 centre = candidate->WorldObject::position;
        const Vec3 front = (candidate->corners[0] + candidate->corners[1]) * 0.5f;
        Vec3 out(front.x - centre.x, front.y - centre.y, 0.0f);
        const float half = out.length();
        if (!(half > 1.0f)) continue;
        out = out * (1.0f / half);
        const Vec3 far = hitSceneOnGround(*b, centre - out * (half + 1.5f));
        const Vec3 near = hitSceneOnGround(*b, centre + out * (half + 30.0f));
        if (!openGroundAround(*b, far, 0, kHitSceneGround) || !openGroundAround(*b, near, 1, kHitSceneGround)) continue;
        bool clear = true;
        for (float d = 3.0f; d <= 28.0f && clear; d += 1.0f)
            clear = openGroundAround(*b, centre + out * (half + d), 0, kHitSceneGround);
        if (!clear) continue;
        house = candidate;
        behind = far;
        muzzle = near + Vec3(0.0f, 0.0f, 1.4f);
        break;
    }
    ASSERT_NE(house, nullptr) << "a house on the village map with open ground before and behind it";
    std::printf("house of construction type %u, wall armour %.0f\n", house->constructionType,
                house->wallArmour(false));
    int hits = 0, stoppedAtWall = 0;
    const int rounds = 20;
    seedWeaponRandom(kHitSceneSeed);
    for (int shot = 0; shot < rounds; ++shot) {
        stand(behind, 0);
        ASSERT_TRUE(fire(*b, muzzle, combatAimPointOf(*man), 0.0f));
        Projectile* round = b->projectiles.back();
        env.setGameTime(env.gameTime() + kHitSceneFrameMs);
        b->projectileStep();
        // The rounds of the frame have met what they met; where this one ended.
        const Vec3 end = round->WorldObject::position;
        if (house->containsPoint(false, end.x, end.y) || (end - house->bounds.centre).length() < house->bounds.radius)
            ++stoppedAtWall;
        flyOut(*b);
        if (man->woundLevel != kWoundNone) ++hits;
    }
    std::printf("%d rounds at a man behind the house: %d hit him, %d ended at the house\n", rounds, hits,
                stoppedAtWall);
    EXPECT_EQ(hits, 0) << "a rifle round does not go through a house";
    EXPECT_EQ(stoppedAtWall, rounds);
}

}  // namespace
