// What a shot shows and how a weapon is handled, as the battle answers its
// weapons: a rifleman's round leaves powder smoke and a flash at his muzzle,
// a gun's shot a blast of fire, each posted to the journal; a heavy round
// fired over loose ground lifts dust, over water none; and the owner's
// bracing, his seat in a vehicle, his aiming role and the cell's storeys
// come from the battle's soldiers and map.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "battle/battle_test_support.h"
#include "engine/engine_test_clock.h"
#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/phase_table.h"
#include "battle/services/battle_muzzle_effects.h"
#include "engine/effects/muzzle_flash.h"
#include "engine/effects/particles.h"
#include "journal/event_journal.h"
#include "journal/puff_records.h"
#include "journal/records/effect/effect_records.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "support/test_soldier.h"
#include "units/team/team.h"
#include "vehicles/movement/vehicle_mobility.h"
#include "weapons/ammunition_table.h"
#include "weapons/projectile.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon/weapon_world.h"

namespace {

using namespace battletest;

constexpr uint32_t kHookRifleRow = 80;     // a bolt-action rifle, 7.92 mm
constexpr uint32_t kHookGunRow = 107;      // a 75 mm infantry gun
constexpr uint32_t kHookRecordingRow = 5;  // a battle row that records

// How many records of the type the journal holds.
size_t postedOfType(uint8_t type) {
    return size_t(std::count_if(currentEventQueue.begin(), currentEventQueue.end(),
                                [type](const RecordPtr& r) { return r && r->type() == type; }));
}

// The moving puffs of the sheet among the battle's obscurants.
std::vector<const MovingPuff*> puffsOfSheet(const Battle& b, EffectSheet sheet) {
    std::vector<const MovingPuff*> out;
    for (const PuffSprite* p : b.obscurants)
        if (const auto* m = dynamic_cast<const MovingPuff*>(p); m && m->sheet == uint32_t(sheet)) out.push_back(m);
    return out;
}

class BattleMuzzleHooksTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        shooter->WorldObject::position = Vec3(100.0f, 100.0f, 0.0f);
        enemy->WorldObject::position = Vec3(140.0f, 100.0f, 0.0f);
    }
    void TearDown() override {
        if (battle) {
            battle->primarySoldiers.clear();
            battle->primaryEntities.clear();
        }
        shooter->primaryWeapon = nullptr;
        shooter->team = nullptr;
        BattleFixture::TearDown();
    }
    // A recording battle over a 192 m map of one terrain.
    Battle& start(uint32_t terrain, uint32_t row = kHookRecordingRow) {
        enginetest::TestClock::gameTime = 2000;
        env.setGameTime(2000);
        Battle& b = make(row);
        b.primarySoldiers = {shooter.get(), enemy.get()};
        team->tag.side = 0;
        team->soldiers = {shooter.get()};
        shooter->team = team.get();
        team->contacts = {enemy.get()};
        auto* map = new BattleMap(24, 24, nullptr);
        if (b.map != map) {
            delete map;
            return b;
        }
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, terrain);
        EventJournal::clearCurrent();
        return b;
    }
    std::unique_ptr<SmallArms> arm(uint32_t row, int32_t rounds) {
        auto weapon = SmallArms::ofRow(row, 0, 5, nullptr);
        weapon->owner = shooter.get();
        weapon->loadAmmunition(weapon->defaultAmmunitionType(), rounds);
        shooter->primaryWeapon = weapon.get();
        return weapon;
    }
    std::unique_ptr<Soldier> shooter = makeTestSoldier(0, 0);
    std::unique_ptr<Soldier> enemy = makeTestSoldier(1, 0);
    std::unique_ptr<Team> team = std::make_unique<Team>();
};

// A rifleman firing at the enemy through the battle's firing world: a puff
// of powder smoke starts at his muzzle and rolls out along the shot, the
// muzzle shows a star and a flame, and the journal carries both, so that a
// replay and the other player see them too.
TEST_F(BattleMuzzleHooksTest, ARiflemansShotLeavesSmokeAndAFlashAtHisMuzzleAndInTheJournal) {
    Battle& b = start(kTerrainDirt);
    ASSERT_NE(b.map, nullptr);
    ASSERT_TRUE(EventJournal::mayPost());
    auto rifle = arm(kHookRifleRow, 5);
    shooter->target.kind = kTargetSoldier;
    shooter->target.target = reinterpret_cast<uintptr_t>(enemy.get());
    ASSERT_TRUE(aimAtTarget(*shooter, b.combatWorlds->aim, true, true));
    const WeaponNodeFrame muzzle = b.combatWorlds->aim.muzzleFrame(*shooter);
    const size_t sprites = b.effectSprites.size();

    b.combatWorlds->firing.fireRounds(*shooter, 1, false, false);
    ASSERT_EQ(rifle->roundsLoaded, 4) << "the round was fired";

    const std::vector<const MovingPuff*> smoke = puffsOfSheet(b, EffectSheet::SmokeGray);
    ASSERT_EQ(smoke.size(), 1u) << "one puff of powder smoke";
    EXPECT_LT((smoke[0]->position - muzzle.position).length(), 0.5f) << "at the muzzle";
    const Vec3 toEnemy = enemy->WorldObject::position - shooter->WorldObject::position;
    EXPECT_GT(smoke[0]->velocity.x * toEnemy.x + smoke[0]->velocity.y * toEnemy.y, 0.0f) << "along the shot";
    // About a metre across for a rifle round of 760 m/s.
    EXPECT_GT(smoke[0]->maxSize, 0.8f);
    EXPECT_LT(smoke[0]->maxSize, 1.5f);
    EXPECT_EQ(postedOfType(MovingPuffRecord::kType), 1u);

    EXPECT_EQ(b.effectSprites.size(), sprites + 2) << "the flash's star and flame";
    EXPECT_EQ(postedOfType(MuzzleFlashRecord::kType), 1u);
    EXPECT_EQ(postedOfType(MuzzleBlastRecord::kType), 0u) << "a rifle makes no gun blast";
    EXPECT_TRUE(puffsOfSheet(b, EffectSheet::SmokeDust).empty()) << "a rifle round is too light to lift dust";
}

// The flash of a small arm and the blast of a gun: how many sprites each
// shows and which record each posts; a phase that shows no effects shows
// neither.
TEST_F(BattleMuzzleHooksTest, AFlashOrAGunBlastIsShownWhereEffectsAreAllowedAndRecorded) {
    struct Case {
        const char* what;
        bool large;
        float strength;
        bool noEffects;
        size_t sprites;
        uint8_t record;
    };
    // A battle row that shows no effects (nor records outside a computed turn).
    constexpr uint32_t kNoEffectsRow = 11;
    const float rifle = 7.92f * 7.92f * 7.92f * 760.0f * 760.0f;
    const float gun = 75.0f * 75.0f * 75.0f * 210.0f * 210.0f;
    const Case cases[] = {
        {"a small arm's flash: star and flame", false, rifle, false, 2, MuzzleFlashRecord::kType},
        {"a gun's blast: five groups of fire, 1+5+8+12+7", true, gun, false, 33, MuzzleBlastRecord::kType},
        {"a flash where no effects show", false, rifle, true, 0, MuzzleFlashRecord::kType},
        {"a blast where no effects show", true, gun, true, 0, MuzzleBlastRecord::kType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Battle& b = start(kTerrainDirt, c.noEffects ? kNoEffectsRow : kHookRecordingRow);
        ASSERT_EQ(b.phaseRow().noEffects != 0, c.noEffects);
        const bool records = EventJournal::mayPost();
        ASSERT_EQ(records, !c.noEffects);
        const size_t before = b.effectSprites.size();
        currentWeaponWorld().spawnMuzzleFlash(Vec3(100, 100, 1.2f), Vec3(0, 3, 0), c.strength, c.large,
                                              shooter.get());
        EXPECT_EQ(b.effectSprites.size() - before, c.sprites);
        EXPECT_EQ(postedOfType(c.record), records ? 1u : 0u);
        EXPECT_EQ(currentEventQueue.size(), records ? 1u : 0u);
        discard();
    }
}

// A replayed gun blast shows its fire again from the record.
TEST_F(BattleMuzzleHooksTest, AGunBlastPlayedBackFromItsRecordShowsItsFireAgain) {
    Battle& b = start(kTerrainDirt);
    ASSERT_NE(effectRecordLinks.spawnMuzzleBlast, nullptr);
    MuzzleBlastRecord record;
    record.time = 2000;
    record.energy = 75.0f * 75.0f * 75.0f * 210.0f * 210.0f;
    record.position = Vec3(50, 50, 1);
    record.direction = Vec3(1, 0, 0);
    record.side = kEffectBothSides;
    replayClock = 2000;
    record.apply(2000, 2000);
    EXPECT_EQ(b.effectSprites.size(), 33u);
    replayClock = 0;
    discard();
    EXPECT_EQ(effectRecordLinks.spawnMuzzleBlast, nullptr) << "the link goes with the battle";
}

// A heavy round's blast lifts dust from loose ground and none from water;
// a rifle's light round lifts none anywhere.
TEST_F(BattleMuzzleHooksTest, AHeavyRoundLiftsDustFromLooseGroundOnly) {
    struct Case {
        const char* what;
        uint32_t terrain;
        uint32_t row;
        bool dust;
        int32_t groundCondition = 0;
    };
    const Case cases[] = {
        {"a gun over dirt", kTerrainDirt, kHookGunRow, true},
        {"a gun over water", kTerrainWater, kHookGunRow, false},
        {"a rifle over dirt", kTerrainDirt, kHookRifleRow, false},
        {"a gun over damp dirt", kTerrainDirt, kHookGunRow, true, 1},
        {"a gun over wet dirt", kTerrainDirt, kHookGunRow, false, 2},
        {"a gun over muddy dirt", kTerrainDirt, kHookGunRow, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Battle& b = start(c.terrain);
        ASSERT_NE(b.map, nullptr);
        MissionData mission;
        mission.groundCondition = c.groundCondition;
        const BattleMission fromScenario = battleMissionOf(mission);
        b.mission.groundCondition = fromScenario.groundCondition;
        b.mission.groundDustReduction = fromScenario.groundDustReduction;
        auto weapon = arm(c.row, 1);
        const Vec3 muzzle(100.0f, 100.0f, b.map->groundHeightAt(100.0f, 100.0f) + 0.8f);
        FireRecord shot;
        shot.firer = shooter.get();
        shot.muzzle = muzzle;
        shot.targetPoint = shot.aimPoint = muzzle + Vec3(300.0f, 0.0f, 0.0f);
        weapon->fire(std::move(shot), true);
        const std::vector<const MovingPuff*> dust = puffsOfSheet(b, EffectSheet::SmokeDust);
        EXPECT_EQ(!dust.empty(), c.dust);
        if (!dust.empty()) {
            EXPECT_LT((dust[0]->position - muzzle).length(), 0.5f) << "at the muzzle";
            EXPECT_GT(dust[0]->maxSize, 0.5f);
            EXPECT_GE(postedOfType(MovingPuffRecord::kType), 1u) << "recorded for the replay";
        }
        weapon.reset();
        shooter->primaryWeapon = nullptr;
        discard();
    }
}

// The surface under a point: the shot's class (modes 0 and 1) and the
// explosion's dust class (mode 2) of the ground; from ground condition 2 on a
// shot finds none, and an explosion's class is lowered by the condition's
// reduction, never below 0. Past the map's edge the ground is grass.
TEST_F(BattleMuzzleHooksTest, TheSurfaceUnderAPointFollowsTheGroundCondition) {
    Battle& b = start(kTerrainDirt);
    ASSERT_NE(b.map, nullptr);
    const Vec3 field(100.0f, 100.0f, b.map->groundHeightAt(100.0f, 100.0f) + 0.8f);
    const Vec3 beyond(-40.0f, 100.0f, 0.0f);
    const uint32_t shot = muzzleSurfaceOfTerrain(kTerrainDirt), dust = dustClassOfTerrain(kTerrainDirt);
    ASSERT_GE(dust, 2u) << "dirt throws up dust";
    ASSERT_NE(shot, 0u);
    struct Case {
        int32_t condition;
        Vec3 point;
        uint32_t mode;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, field, 0, shot},
        {0, field, 1, shot},
        {0, field, 2, dust},
        {1, field, 1, shot},
        {1, field, 2, dust},
        {2, field, 0, 0},
        {2, field, 1, 0},
        {2, field, 2, dust - 1},  // wet ground takes one class off
        {4, field, 2, dust - 2},
        {8, field, 2, dust - 2},
        {0, beyond, 1, muzzleSurfaceOfTerrain(kTerrainGrass)},
        {0, beyond, 2, dustClassOfTerrain(kTerrainGrass)},
        {4, beyond, 2, dustClassOfTerrain(kTerrainGrass) > 2 ? dustClassOfTerrain(kTerrainGrass) - 2 : 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "condition " << c.condition << " mode " << c.mode << " at x "
                                        << c.point.x);
        MissionData mission;
        mission.groundCondition = c.condition;
        const BattleMission fromScenario = battleMissionOf(mission);
        b.mission.groundCondition = fromScenario.groundCondition;
        b.mission.groundDustReduction = fromScenario.groundDustReduction;
        EXPECT_EQ(b.surfaceTypeAt(c.point, c.mode), c.expected);
    }
}

// A shot's dust gives its firer away: by daylight a rifleman firing over a
// dusty road is seen farther than over a field, and over water least; the
// weapon keeps the surface of its last shot.
TEST_F(BattleMuzzleHooksTest, AShotsDustGivesItsFirerAwayByTheSurfaceUnderTheMuzzle) {
    uint32_t road = kTerrainTypeCount;
    for (uint32_t t = 0; t < kTerrainTypeCount && road == kTerrainTypeCount; ++t) {
        const TerrainType& row = terrainTypeTable[t];
        if (!row.water && !row.buildingFloor && !row.wet && row.roadLike) road = t;
    }
    ASSERT_LT(road, kTerrainTypeCount);
    struct Case {
        const char* what;
        uint32_t terrain;
        uint32_t surface;
        float dust;
    };
    const Case cases[] = {
        {"over water", kTerrainWater, kMuzzleSurfaceNone, 0.05f},
        {"over a field", kTerrainDirt, kMuzzleSurfaceGround, 0.27f},
        {"over a road", road, kMuzzleSurfaceDry, 0.40f},
    };
    float lastSignature = 0.0f;
    float perUnit = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Battle& b = start(c.terrain);
        ASSERT_NE(b.map, nullptr);
        auto rifle = arm(kHookRifleRow, 1);
        const Vec3 muzzle(100.0f, 100.0f, b.map->groundHeightAt(100.0f, 100.0f) + 0.8f);
        FireRecord shot;
        shot.firer = shooter.get();
        shot.muzzle = muzzle;
        shot.targetPoint = shot.aimPoint = muzzle + Vec3(300.0f, 0.0f, 0.0f);
        rifle->fire(std::move(shot), true);
        EXPECT_EQ(rifle->surfaceClass, c.surface) << "the weapon keeps the surface of its shot";
        const float light = currentWeaponWorld().ambientLight();
        ASSERT_GT(light, 0.5f) << "by daylight";
        const float signature = rifle->fireSignature();
        EXPECT_GT(signature, lastSignature);
        lastSignature = signature;
        // The part above the 200 m floor grows with the dust value as the flash's share.
        const float unit = (signature - 200.0f) / (c.dust * light + 1.0f - 0.82f * light);
        if (perUnit == 0.0f) perUnit = unit;
        EXPECT_NEAR(unit, perUnit, perUnit * 1e-4f);
        rifle.reset();
        shooter->primaryWeapon = nullptr;
        discard();
    }
}

// The surfaces a blast meets: none lifts dust from water, wet ground less than
// ordinary ground, a road's loose dirt most.
TEST(MuzzleSurfaces, DustRisesWithHowLooseTheGroundIs) {
    uint32_t water = kTerrainTypeCount, wet = kTerrainTypeCount, road = kTerrainTypeCount;
    for (uint32_t t = 0; t < kTerrainTypeCount; ++t) {
        const TerrainType& row = terrainTypeTable[t];
        if (row.water && water == kTerrainTypeCount) water = t;
        if (!row.water && !row.buildingFloor && row.wet && wet == kTerrainTypeCount) wet = t;
        if (!row.water && !row.buildingFloor && !row.wet && row.roadLike && road == kTerrainTypeCount) road = t;
    }
    ASSERT_LT(water, kTerrainTypeCount);
    ASSERT_LT(road, kTerrainTypeCount);
    const float none = muzzleDustAmountOf(muzzleSurfaceOfTerrain(water));
    const float ground = muzzleDustAmountOf(muzzleSurfaceOfTerrain(kTerrainDirt));
    const float loose = muzzleDustAmountOf(muzzleSurfaceOfTerrain(road));
    EXPECT_EQ(none, 0.0f);
    EXPECT_GT(ground, 0.0f);
    EXPECT_GT(loose, ground);
    if (wet < kTerrainTypeCount) {
        const float damp = muzzleDustAmountOf(muzzleSurfaceOfTerrain(wet));
        EXPECT_GT(damp, none);
        EXPECT_LT(damp, ground);
    }
    EXPECT_EQ(muzzleDustAmountOf(99), 0.0f) << "a class out of range lifts nothing";
}

// The owner's handling: a marksman aims long, another man does not; a man on
// foot braces on cover no higher than his posture; a man in no vehicle is not
// kept inside one.
TEST_F(BattleMuzzleHooksTest, TheOwnersRoleCoverAndSeatAnswerHowHeHandlesHisWeapon) {
    start(kTerrainDirt);
    const WeaponWorld& world = currentWeaponWorld();
    EXPECT_EQ(world.ownerAimsLongRange(*shooter), soldierRoleRow(shooter->role()).marksman != 0);
    EXPECT_FALSE(world.ownerKeptInVehicle(*shooter));
    const uint32_t cover = shooter->coverLevel(0.0f);
    for (uint32_t posture = 0; posture <= 2; ++posture) {
        SCOPED_TRACE(posture);
        EXPECT_EQ(world.ownerIsBraced(*shooter, posture), cover <= posture);
    }
}

}  // namespace

namespace {

using namespace battletest;

class BattleUpperStoreyTest : public BattleWithDataFixture {};

// A crew-served machine gun inside a house's storey below its roof may fire
// only from the windows of an upper storey: setting it up there takes two
// minutes more. A carried rifle, and the gun in the open, ask nothing of it.
TEST_F(BattleUpperStoreyTest, ACrewServedGunInAStoreyIsSetUpForTheUpperStorey) {
    Battle& b = make(kStartPlaceholderRow);
    if (!setUpVillage(b)) GTEST_SKIP() << "no village data";
    const auto& cells = b.map->cellGrid.cells;
    uint32_t indoor = uint32_t(cells.size()), open = uint32_t(cells.size());
    for (uint32_t i = 0; i < cells.size(); ++i) {
        const MapCell& c = cells[i];
        if (indoor == cells.size() && c.isStoreyCell() && c.buildingStorey() < c.building->storeyCount()) indoor = i;
        if (open == cells.size() && !c.isStoreyCell() && c.terrain != 17) open = i;
    }
    ASSERT_LT(indoor, cells.size()) << "the village has houses";
    ASSERT_LT(open, cells.size());
    auto gun = SmallArms::ofRow(18, 0, 5, nullptr);  // a water-cooled machine gun on its tripod
    auto rifle = SmallArms::ofRow(kHookRifleRow, 0, 5, nullptr);
    ASSERT_TRUE(gun->isCrewServed());
    const WeaponWorld& world = currentWeaponWorld();
    EXPECT_TRUE(world.cellNeedsUpperStorey(indoor, *gun));
    EXPECT_FALSE(world.cellNeedsUpperStorey(open, *gun));
    EXPECT_FALSE(world.cellNeedsUpperStorey(indoor, *rifle));
    EXPECT_FALSE(world.cellNeedsUpperStorey(uint32_t(cells.size()) + 5, *gun)) << "no such cell";
    EXPECT_EQ(gun->setupTime(&indoor), gun->setupTime(&open) + 120);
}

}  // namespace
