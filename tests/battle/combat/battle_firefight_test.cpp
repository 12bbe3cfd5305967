// Two rifle teams of opposing sides stand 250 m apart in the open on the
// village map, both free to fire, and the battle runs: within two minutes of
// battle time both sides have fired, both have taken hits and have wounded
// or fallen men, and men under fire have gone to ground. The same seed gives
// the same battle, another seed another one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "battle/turns/state_fingerprint.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon_random.h"

namespace {

constexpr uint32_t kFirefightStepMs = 50;
constexpr uint32_t kFirefightMs = 120000;
constexpr float kFirefightRange = 250.0f;
// A bolt-action rifle of the weapon table and the rounds each man carries.
constexpr uint32_t kFirefightRifleRow = 80;
constexpr int32_t kFirefightRoundsCarried = 60;
constexpr uint32_t kFirefightTeamsASide = 2;
// Regular soldiers (level 2): their fire decision opens fire on an armed
// enemy at 250 m, and at that range rifle fire tells within two minutes.
constexpr uint32_t kFirefightLevel = 2;
constexpr uint32_t kFirefightSeed = 3, kFirefightOtherSeed = 5;
constexpr float kFirefightTeamSpacing = 10.0f;

bool firefightTileOpen(const Battle& b, int32_t x, int32_t y) {
    const BattleMap& map = *b.map;
    if (!map.tileInside(x, y)) return false;
    const uint32_t t = map.terrainAt(x, y);
    if (t == kTerrainBuildingFootprint || t == kTerrainTallWall || t == kTerrainLowWall) return false;
    if (terrainTypeTable[t].water) return false;
    if (tileMovementCost(map.tile(x, y), 0) >= kBlocking) return false;
    for (const Building* building : b.buildings)
        if (building->containsPoint(float(x), float(y))) return false;
    return true;
}

bool firefightOpenAround(const Battle& b, const Vec3& p) {
    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
    for (int32_t dy = -6; dy <= 6; ++dy)
        for (int32_t dx = -6; dx <= 6; ++dx)
            if (!firefightTileOpen(b, x + dx, y + dy)) return false;
    return true;
}

// Men lying at either end see each other unhindered: nothing stands between
// them, neither ground nor a hedge, wall or tree. (The teams are placed lying
// or kneeling, and a hedge the ground alone leaves open hides a man lying
// behind it at this range.)
bool firefightSightOpen(Battle& b, const Vec3& from, const Vec3& to) {
    constexpr uint32_t kLyingEyeClass = 0;
    float visibility = 0.0f;
    return battleSightLine(b, from, kLyingEyeClass, to, kLyingEyeClass, 0, &visibility) && visibility >= 1.0f;
}

// Two points 250 m apart on open ground, in sight of each other.
bool firefightGround(Battle& b, Vec3& from, Vec3& to) {
    const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
    for (float cy = 140.0f; cy < sizeY - 140.0f; cy += 40.0f)
        for (float cx = 140.0f; cx < sizeX - 140.0f; cx += 40.0f)
            for (int32_t degrees = 0; degrees < 180; degrees += 30) {
                const float a = float(degrees) * 3.14159265f / 180.0f;
                const Vec3 half(std::cos(a) * kFirefightRange * 0.5f, std::sin(a) * kFirefightRange * 0.5f, 0.0f);
                from = Vec3(cx, cy, 0.0f) - half;
                to = Vec3(cx, cy, 0.0f) + half;
                if (firefightOpenAround(b, from) && firefightOpenAround(b, to) && firefightSightOpen(b, from, to) &&
                    firefightSightOpen(b, to, from))
                    return true;
            }
    return false;
}

struct FirefightSide {
    uint32_t roundsFired = 0;
    uint32_t hit = 0;         // wounded or fallen
    uint32_t fallen = 0;
    bool wentToGround = false;  // prone in cover or pinned
};

struct FirefightOutcome {
    bool ran = false;
    FirefightSide sides[2];
    BattleFingerprint fingerprint;
    std::string men;
};

class BattleFirefightTest : public battletest::BattleWithDataFixture {
protected:
    static void SetUpTestSuite() { precomputeRangeTablesAt(true, 0); }
    static void TearDownTestSuite() { resetWeaponRangeTables(); }
    void SetUp() override {
        BattleWithDataFixture::SetUp();
        if (IsSkipped()) return;
        tables.soldierTypes = {{}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 2, 0}};
        installSoldierFigureTables(&tables);
        installTeamTypeTable(battletest::riflemanTeamTypes());
    }
    void TearDown() override {
        BattleWithDataFixture::TearDown();
        installTeamTypeTable({});
        installSoldierFigureTables(nullptr);
    }


    // A rifle team of the side at the point, facing the other, every man
    // with a loaded rifle and rounds to reload it.
    Team* placeTeam(Battle& b, uint32_t side, const Vec3& at, float facing, uint32_t level, uint32_t number) {
        UnitSpec spec;
        spec.side = side;
        spec.force = 1;
        spec.quality[0] = 3;
        Team* team = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, int32_t(7 + 2 * side + number), spec);
        if (!team) return nullptr;
        b.forceMaker->placeUnit(*team, at, facing);
        for (Soldier* s : team->soldiers) {
            std::unique_ptr<SmallArms> rifle = SmallArms::ofRow(kFirefightRifleRow, 0, 5, nullptr);
            rifle->owner = s;
            rifle->loadAmmunition(rifle->defaultAmmunitionType(), std::max(rifle->roundsPerLoad(), 1));
            s->ammunition.add(rifle->defaultAmmunitionType(), kFirefightRoundsCarried);
            s->primaryWeapon = rifle.get();
            s->level = level;
            rifles.push_back(std::move(rifle));
        }
        return team;
    }

    // Two minutes of battle from the seed.
    FirefightOutcome fight(uint32_t seed, uint32_t level) {
        FirefightOutcome out;
        // Every battle starts from the same clock and the same system draws.
        std::srand(11);
        env.setGameTime(1000);
        clock.gameTime = 1000;
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return out;
        // The map's first load fills caches with draws of its own: the system
        // draws start again once it stands.
        std::srand(11);
        b.seedRandom(seed);
        Vec3 from, to;
        if (!firefightGround(b, from, to)) return out;
        const float facing = std::atan2(to.y - from.y, to.x - from.x);
        // Each side a rifle squad's worth: two teams of four side by side.
        const Vec3 across = Vec3(-std::sin(facing), std::cos(facing), 0.0f) * kFirefightTeamSpacing;
        std::vector<Soldier*> men[2];
        for (uint32_t side = 0; side < 2; ++side)
            for (uint32_t k = 0; k < kFirefightTeamsASide; ++k) {
                const Vec3 at = (side == 0 ? from : to) + across * (float(k) - 0.5f);
                Team* team = placeTeam(b, side, at, side == 0 ? facing : facing + 3.14159265f, level, k);
                if (!team) return out;
                men[side].insert(men[side].end(), team->soldiers.begin(), team->soldiers.end());
            }
        b.phase = kContinuousRow;
        // The figures' first load fills caches with draws of its own too.
        std::srand(13);
        std::vector<int32_t> loaded;
        for (int frame = 0; frame < int(kFirefightMs / kFirefightStepMs); ++frame) {
            env.setGameTime(env.gameTime() + kFirefightStepMs);
            clock.advance(kFirefightStepMs);
            b.update(kFirefightStepMs);
            for (int k = 0; k < 2; ++k)
                for (Soldier* s : men[k])
                    if (s->isInAction() && s->posture == 2 && (s->state == 3 || s->state == 4 || s->state == 39))
                        out.sides[k].wentToGround = true;
        }
        for (int k = 0; k < 2; ++k)
            for (Soldier* s : men[k]) {
                if (s->woundLevel > 0 || !s->isInAction()) ++out.sides[k].hit;
                if (!s->isInAction()) ++out.sides[k].fallen;
            }
        // Rounds fired: what each man had less what he has left.
        for (int k = 0; k < 2; ++k) {
            out.sides[k].roundsFired = 0;
            for (Soldier* s : men[k]) {
                const Weapon* w = s->primaryWeapon;
                const uint32_t type = w ? w->loadedOrDefaultType() : 0;
                const int32_t left = s->ammunition.count(type) + (w ? w->roundsLoaded : 0);
                const int32_t had = kFirefightRoundsCarried + (w ? std::max(w->roundsPerLoad(), 1) : 0);
                out.sides[k].roundsFired += uint32_t(std::max(had - left, 0));
            }
        }
        out.fingerprint = battleStateFingerprint(b);
        // Each man's end: his state, posture, wounds, when he fell, when he
        // last fired and the rounds he has left.
        for (int k = 0; k < 2; ++k)
            for (Soldier* s : men[k]) {
                const Weapon* w = s->primaryWeapon;
                out.men += std::to_string(s->state) + "/" + std::to_string(s->posture) + "/" +
                           std::to_string(s->woundLevel) + "/" + std::to_string(s->timeOutOfAction) + "/" +
                           std::to_string(s->lastFireTime) + "/" +
                           std::to_string(s->ammunition.count(w ? w->loadedOrDefaultType() : 0)) + " ";
            }
        out.ran = true;
        for (int k = 0; k < 2; ++k)
            for (Soldier* s : men[k]) s->primaryWeapon = nullptr;
        discard();
        rifles.clear();
        return out;
    }

    SoldierFigureTables tables;
    enginetest::TestClock clock;
    std::vector<std::unique_ptr<SmallArms>> rifles;
};

TEST_F(BattleFirefightTest, TwoRifleSquads250MetresApartFightItOutWithinTwoMinutes) {
    env.mode = env.stored = 1;
    const FirefightOutcome first = fight(kFirefightSeed, kFirefightLevel);
    if (!first.ran) GTEST_SKIP() << "no village map or no open ground in the data";
    for (int k = 0; k < 2; ++k) {
        std::printf("side %d: %u rounds fired, %u hit (%u fallen), went to ground %s\n", k,
                    first.sides[k].roundsFired, first.sides[k].hit, first.sides[k].fallen,
                    first.sides[k].wentToGround ? "yes" : "no");
        EXPECT_GT(first.sides[k].roundsFired, 0u) << "side " << k << " fired";
        EXPECT_GT(first.sides[k].hit, 0u) << "side " << k << " took hits";
        EXPECT_TRUE(first.sides[k].wentToGround) << "side " << k << " went to ground under fire";
    }
    const FirefightOutcome again = fight(kFirefightSeed, kFirefightLevel);
    EXPECT_EQ(again.fingerprint, first.fingerprint) << again.fingerprint.describe() << " / "
                                                    << first.fingerprint.describe();
    EXPECT_EQ(again.men, first.men);
    const FirefightOutcome other = fight(kFirefightOtherSeed, kFirefightLevel);
    EXPECT_TRUE(other.fingerprint != first.fingerprint || other.men != first.men) << "another seed, another battle";
}

}  // namespace
