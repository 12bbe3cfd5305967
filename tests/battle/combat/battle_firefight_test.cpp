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
#include "core/time/game_timer.h"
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
#include "vehicles/vehicle.h"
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
// A medium tank of the vehicle table, and the minute of the computed turn.
constexpr uint32_t kFirefightTankRow = 1;
constexpr uint32_t kMinuteMs = 60000;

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

class BattleFirefightTest : public battletest::RiflemanBattleFixture {
protected:
    static void SetUpTestSuite() { precomputeRangeTablesAt(true, 0); }
    static void TearDownTestSuite() { resetWeaponRangeTables(); }

    // A rifle team of the side at the point, facing the other, every man
    // with a loaded rifle and rounds to reload it.
    Team* placeTeam(Battle& b, uint32_t side, const Vec3& at, float facing, uint32_t level, uint32_t number) {
        Team* team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(side), int32_t(7 + 2 * side + number), at,
                                                facing);
        if (team) battletest::armRifles(b, *team, {kFirefightRifleRow, true, kFirefightRoundsCarried, level}, &rifles);
        return team;
    }

    // Two minutes of battle from the seed.
    FirefightOutcome fight(uint32_t seed, uint32_t level) {
        FirefightOutcome out;
        Battle* started = startSeededVillage(seed);
        if (!started) return out;
        Battle& b = *started;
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

    // A computed minute from the seed: the two squads as above, 150 m apart,
    // and a tank of each side driving past them; between frames other code
    // draws `otherDraws` times from the system generator.
    struct MinuteOutcome {
        bool ran = false;
        BattleFingerprint fingerprint;
        uint32_t vehicleSeeds[2][2] = {};
        float tankTravel[2] = {};
        uint32_t roundsFired = 0;
    };
    MinuteOutcome computedMinute(uint32_t seed, uint32_t otherDraws) {
        MinuteOutcome out;
        std::srand(otherDraws * 7919u + 1u);
        env.setGameTime(1000);
        clock.gameTime = 1000;
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return out;
        b.seedRandom(seed);
        Vec3 from, to;
        if (!firefightGround(b, from, to)) return out;
        const Vec3 along = (to - from) / (to - from).length();
        const Vec3 across(-along.y, along.x, 0.0f);
        const float facing = std::atan2(along.y, along.x);
        from = from + along * 50.0f;
        std::vector<Soldier*> men;
        for (uint32_t side = 0; side < 2; ++side) {
            Team* team = placeTeam(b, side, (side == 0 ? from : to), side == 0 ? facing : facing + 3.14159265f,
                                   kFirefightLevel, 0);
            if (!team) return out;
            men.insert(men.end(), team->soldiers.begin(), team->soldiers.end());
        }
        Vehicle* tanks[2] = {};
        for (uint32_t side = 0; side < 2; ++side) {
            UnitSpec spec;
            spec.side = side;
            spec.force = 1;
            spec.quality[0] = 3;
            tanks[side] = b.forceMaker->makeVehicle(kFirefightTankRow, battletest::kRiflemanTeamRow,
                                                    int32_t(20 + side), 3, false, spec, 3);
            if (!tanks[side] || !tanks[side]->ownerUnit) return out;
            // Each drives from behind its own men across toward the other's side.
            const Vec3 start = (side == 0 ? from : to) + across * (side == 0 ? 40.0f : -40.0f);
            const Vec3 goal = start + (side == 0 ? along : along * -1.0f) * 60.0f;
            const float h = side == 0 ? facing : facing + 3.14159265f;
            b.forceMaker->placeVehicle(*tanks[side], start, h < 0.0f ? h + 6.2831853f : h);
            Waypoint w = Waypoint::toCell(3, b.map->cellAt(goal).number);
            w.hasPoint = 1;
            w.pointX = goal.x;
            w.pointY = goal.y;
            tanks[side]->ownerUnit->waypoints.push_back(w);
            out.vehicleSeeds[side][0] = tanks[side]->seed;
            out.vehicleSeeds[side][1] = tanks[side]->seed2;
        }
        const Vec3 tankStart[2] = {tanks[0]->WorldObject::position, tanks[1]->WorldObject::position};
        b.phase = kContinuousRow;
        for (uint32_t frame = 0; frame < kMinuteMs / kFirefightStepMs; ++frame) {
            env.setGameTime(env.gameTime() + kFirefightStepMs);
            clock.advance(kFirefightStepMs);
            b.update(kFirefightStepMs);
            if (timerQueue) timerQueue->runFor(0);
            for (uint32_t k = 0; k < otherDraws; ++k) (void)std::rand();
        }
        for (int side = 0; side < 2; ++side)
            out.tankTravel[side] = (tanks[side]->WorldObject::position - tankStart[side]).length();
        for (Soldier* s : men) {
            const Weapon* w = s->primaryWeapon;
            const uint32_t type = w ? w->loadedOrDefaultType() : 0;
            const int32_t left = s->ammunition.count(type) + (w ? w->roundsLoaded : 0);
            out.roundsFired += uint32_t(std::max(kFirefightRoundsCarried + (w ? std::max(w->roundsPerLoad(), 1) : 0) - left, 0));
        }
        out.fingerprint = battleStateFingerprint(b);
        out.ran = true;
        for (Soldier* s : men) s->primaryWeapon = nullptr;
        discard();
        rifles.clear();
        return out;
    }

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

// Two battles built and seeded alike reach the same state after a computed
// minute in which tanks drive and soldiers fire, however often other code drew
// from the system generator before and between their frames; the tanks' own
// seeds are the battle's, not the clock's.
TEST_F(BattleFirefightTest, TwoBattlesSeededAlikeComputeTheSameMinuteWhateverElseDraws) {
    env.mode = env.stored = 1;
    const MinuteOutcome first = computedMinute(kFirefightSeed, 0);
    if (!first.ran) GTEST_SKIP() << "no village map or no open ground in the data";
    std::printf("tanks drove %.1f m and %.1f m; %u rounds fired\n", first.tankTravel[0], first.tankTravel[1],
                first.roundsFired);
    EXPECT_GT(first.tankTravel[0], 10.0f) << "the tanks drove";
    EXPECT_GT(first.tankTravel[1], 10.0f);
    EXPECT_GT(first.roundsFired, 0u) << "the soldiers fired";
    const MinuteOutcome again = computedMinute(kFirefightSeed, 3);
    ASSERT_TRUE(again.ran);
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 2; ++k) EXPECT_EQ(again.vehicleSeeds[side][k], first.vehicleSeeds[side][k]);
    EXPECT_EQ(again.fingerprint, first.fingerprint) << again.fingerprint.describe() << " / "
                                                    << first.fingerprint.describe();
}

// The rifles' range tables are built a slice per idle frame while the battle
// is shown; a minute fought before the frames reached them is the minute fought
// after, so that how many frames a replay drew never changes the next turn.
TEST_F(BattleFirefightTest, AMinuteIsTheSameWhetherOrNotDrawnFramesBuiltTheRangeTables) {
    env.mode = env.stored = 1;
    resetWeaponRangeTables();
    const FirefightOutcome unbuilt = fight(kFirefightSeed, kFirefightLevel);
    if (!unbuilt.ran) GTEST_SKIP() << "no village map or no open ground in the data";
    resetWeaponRangeTables();
    // A few frames' worth of slices, as a replay drawn into pictures leaves them.
    for (uint32_t frame = 0; frame < 3; ++frame) precomputeRangeTablesAt(false, 1000u + frame * kRangeTablePacingMs);
    const FirefightOutcome partly = fight(kFirefightSeed, kFirefightLevel);
    precomputeRangeTablesAt(true, 0);
    const FirefightOutcome built = fight(kFirefightSeed, kFirefightLevel);
    EXPECT_EQ(unbuilt.fingerprint, built.fingerprint) << unbuilt.fingerprint.describe() << " / "
                                                      << built.fingerprint.describe();
    EXPECT_EQ(unbuilt.men, built.men);
    EXPECT_EQ(partly.fingerprint, built.fingerprint) << partly.fingerprint.describe() << " / "
                                                     << built.fingerprint.describe();
    EXPECT_EQ(partly.men, built.men);
}

}  // namespace
