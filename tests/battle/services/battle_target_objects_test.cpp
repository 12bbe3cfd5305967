// Target references in a battle on the village: a reference to an enemy team,
// one of its soldiers or a tank finds it where it stands (its cell, an aim
// point on it); the player's fire mission on an enemy team is laid on the team,
// not on the map's corner, and still is after the battle is saved and loaded;
// references written by id and read back name the same objects; obstacle
// pieces are found in their cells while they stand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "../save/saved_section_support.h"
#include "battle/forces/battle_force_maker.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/animation/animation_clip.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/sight/target_ref.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/team/team.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/support/fire_mission.h"
#include "weapons/support/support_tables.h"
#include "weapons/support/support_world.h"

namespace {

constexpr uint32_t kTargetsTankRow = 1;  // a medium tank
constexpr uint32_t kTargetsStepMs = 50;

TargetRef refTo(uint32_t kind, const void* object) {
    TargetRef r;
    r.kind = kind;
    r.target = reinterpret_cast<uintptr_t>(object);
    return r;
}


class BattleTargets : public battletest::RiflemanBattleFixture {
protected:
    // The village with a team of each side in the southern fields and a tank
    // of side 1 beside the enemy team; false without the data.
    bool setUp(uint32_t seed) {
        env.mode = env.stored = 1;
        b = startSeededVillage(seed);
        if (!b) return false;
        const Vec3 middle = battletest::buildingsMiddle(*b);
        own = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 40, middle + Vec3(-60, -430, 0), 1.5708f);
        enemy = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(1), 41, middle + Vec3(-60, -300, 0), -1.5708f);
        if (!own || !enemy || enemy->soldiers.empty()) return false;
        UnitSpec spec = battletest::rifleTeamSpec(1);
        tank = b->forceMaker->makeVehicle(kTargetsTankRow, 0, 42, 3, false, spec, 3);
        if (!tank) return false;
        Vec3 at = middle + Vec3(-30, -300, 0);
        at.z = b->map->groundHeightAt(at.x, at.y);
        tank->placeAt(at, false, 0.0f);
        return true;
    }
    ArtilleryBattery* ownBattery() { return battletest::addMortarBattery(*b, 0, own->tag.force); }
    // A point mission on the enemy team, as the support panel sends one.
    FireMission missionOnEnemy(const SupportAsset& battery) const {
        FireMission m;
        m.clear();
        m.requester = own;
        m.target = refTo(kTargetUnit, static_cast<Unit*>(enemy));
        m.shape = TargetShape::Point;
        m.pieces = battery.pieceCount();
        setMissionLength(m, 0, 0.5f, 0.0f);
        return m;
    }
    Vec3 enemyCentre() const { return battletest::teamMiddle(*enemy); }
    // Reads the men's clips as the game does, for this test only.
    void readClips() {
        installAnimationClipHooks();
        clipsRead = true;
    }
    void TearDown() override {
        RiflemanBattleFixture::TearDown();
        // The battle and its clips are gone: the tests after this one run
        // without clips, as they were written to.
        if (clipsRead) ResourceManager::setClipHooks(ClipHooks{});
    }
    bool clipsRead = false;

    Battle* b = nullptr;
    Team* own = nullptr;
    Team* enemy = nullptr;
    Vehicle* tank = nullptr;
    enginetest::TestClock clock;
};

TEST_F(BattleTargets, AReferenceToAnEnemyTeamSoldierOrTankGivesItsCellAndAnAimPointOnIt) {
    if (!setUp(3)) GTEST_SKIP() << "no village map in the data";
    EXPECT_NE(targetObjects(), nullptr) << "the battle answers what references ask";
    BattleMap& map = *b->map;
    const Soldier* man = enemy->soldiers.front();
    const Vec3 shooter = own->soldiers.front()->WorldObject::position + Vec3(0, 0, 1.5f);
    struct Case {
        const char* what;
        TargetRef ref;
        Vec3 at;          // where the target stands
        uint32_t cell;    // the cell it stands in
        float reach;      // how far off its place the aim point may lie (m, flat)
        float maxRise;    // how high above its place the aim point may be (m)
    };
    const std::vector<Case> cases = {
        {"team", refTo(kTargetUnit, static_cast<Unit*>(enemy)), enemyCentre(), enemy->cell(), 1.0f, 2.5f},
        {"soldier", refTo(kTargetSoldier, man), man->WorldObject::position,
         map.cellAt(man->WorldObject::position).number, 0.5f, 2.0f},
        {"tank", refTo(kTargetVehicle, tank), tank->WorldObject::position,
         map.cellAt(tank->WorldObject::position).number, 0.5f, tank->type->visibleHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(c.cell, 0u);
        EXPECT_EQ(c.ref.cell(map).number, c.cell);
        Vec3 aim;
        c.ref.aimPoint(map, aim, false, true, false, &shooter, 2);
        std::printf("%s at (%.1f, %.1f, %.1f): aim (%.1f, %.1f, %.1f), cell %u\n", c.what, c.at.x, c.at.y, c.at.z,
                    aim.x, aim.y, aim.z, c.ref.cell(map).number);
        EXPECT_LT(battletest::flatDistance(aim, c.at), c.reach) << "aimed beside the target";
        EXPECT_GT(aim.z, c.at.z - 1.0f);
        EXPECT_LT(aim.z, c.at.z + c.maxRise);
        // The kind-3 cell it stands in is the same target.
        TargetRef cellRef;
        cellRef.kind = kTargetCell;
        cellRef.target = c.cell;
        EXPECT_TRUE(c.ref.sameTarget(cellRef));
        Vec3 v(9, 9, 9);
        c.ref.velocity(v, false);
        EXPECT_FLOAT_EQ(v.length(), 0.0f) << "it stands still";
    }
    EXPECT_TRUE(cases[0].ref.sameTarget(cases[1].ref)) << "the soldier is one of the team";
    EXPECT_NE(cases[1].ref.trackedObject(), nullptr);
    EXPECT_NE(cases[2].ref.trackedObject(), nullptr);
}

// Within 100 m a shooter aims at a soldier on foot halfway between his head
// and his pelvis, as his figure shows them in the posture he aims from;
// farther off, at his posture's aim height over the spot he stands on.
TEST_F(BattleTargets, ASoldierIsAimedBetweenHeadAndPelvisWithin100MAndAtHisPostureHeightBeyond) {
    readClips();
    if (!setUp(3)) GTEST_SKIP() << "no village map in the data";
    BattleMap& map = *b->map;
    Soldier* man = enemy->soldiers.front();
    // The fixture's uniforms name no figure: he is given the battle's own.
    man->reloadModel(man->groundMap, figureBaseModelOfLook(0));
    ASSERT_NE(man->mesh.current(), nullptr) << "no soldier figure in the data";
    const TargetRef ref = refTo(kTargetSoldier, man);
    struct Case {
        const char* what;
        uint32_t posture;
        float low, high;  // how high over his feet the middle of his body is (m)
    };
    const Case cases[] = {{"standing", 0, 1.0f, 1.45f}, {"kneeling", 1, 0.6f, 1.05f}, {"lying", 2, 0.1f, 0.45f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        man->posture = c.posture;
        man->aimPoint = man->WorldObject::position + Vec3(0.0f, -50.0f, 1.0f);
        man->requestAimAnimation(0, 0, 0, Soldier::kKeepPosture);
        const Vec3 feet = man->WorldObject::position;
        Vec3 head, pelvis;
        ASSERT_TRUE(man->headAndPelvisPositions(head, pelvis));
        EXPECT_GT(head.z, pelvis.z);
        const Vec3 middle = pelvis + (head - pelvis) * 0.5f;
        std::printf("%s: head (%.2f, %.2f, %.2f), pelvis (%.2f, %.2f, %.2f), %.2f m over his feet\n", c.what, head.x,
                    head.y, head.z, pelvis.x, pelvis.y, pelvis.z, middle.z - feet.z);
        EXPECT_GT(middle.z - feet.z, c.low);
        EXPECT_LT(middle.z - feet.z, c.high);
        EXPECT_LT(battletest::flatDistance(middle, feet), 1.0f);

        const Vec3 near = feet + Vec3(0.0f, -90.0f, 1.5f), far = feet + Vec3(0.0f, -120.0f, 1.5f);
        Vec3 aim;
        ref.aimPoint(map, aim, false, true, false, &near, 2);
        EXPECT_LT((aim - middle).length(), 1e-3f) << "at 90 m: between head and pelvis";
        ref.aimPoint(map, aim, false, true, false, &far, 2);
        EXPECT_LT((aim - (feet + Vec3(0.0f, 0.0f, man->aimHeightFactor()))).length(), 1e-3f)
            << "at 120 m: his posture's height";
    }
}

TEST_F(BattleTargets, AFireMissionOnAnEnemyTeamIsLaidOnTheTeamNotOnTheMapCorner) {
    if (!setUp(4)) GTEST_SKIP() << "no village map in the data";
    ArtilleryBattery* battery = ownBattery();
    ASSERT_TRUE(battery->hasRoundsLeft());
    battery->assignMission(missionOnEnemy(*battery), true, 0);
    ASSERT_TRUE(battery->pending);

    b->endPhase(false);
    for (int frame = 0; frame < 2400 && battery->pending; ++frame) {
        env.setGameTime(env.gameTime() + kTargetsStepMs);
        clock.advance(kTargetsStepMs);
        b->update(kTargetsStepMs);
        b->afterDrawStep(false);
    }
    ASSERT_FALSE(battery->pending) << "the battery took up the mission";
    EXPECT_TRUE(battery->isEngaged()) << "the battery found its target";
    const Vec3 centre = enemyCentre();
    const float off = battletest::flatDistance(battery->aimPoint, centre);
    std::printf("aimed at (%.1f, %.1f), the team's middle (%.1f, %.1f): %.1f m off; spread %.1f m\n",
                battery->aimPoint.x, battery->aimPoint.y, centre.x, centre.y, off, battery->dispersion());
    EXPECT_LT(off, battery->dispersion()) << "the mission is laid on the team";
    EXPECT_GT(std::hypot(battery->aimPoint.x, battery->aimPoint.y), 100.0f) << "laid on the map's corner";
}

TEST_F(BattleTargets, ReferencesWrittenByIdAndReadBackNameTheSameObjects) {
    if (!setUp(5)) GTEST_SKIP() << "no village map in the data";
    BattleMap& map = *b->map;
    std::vector<std::pair<std::string, TargetRef>> refs = {
        {"team", refTo(kTargetUnit, static_cast<Unit*>(enemy))},
        {"soldier", refTo(kTargetSoldier, enemy->soldiers.back())},
        {"tank", refTo(kTargetVehicle, tank)},
    };
    if (!b->primaryAircraft.empty()) refs.push_back({"aircraft", refTo(kTargetAircraft, b->primaryAircraft.front())});
    if (!b->primaryWeapons.empty()) refs.push_back({"crew weapon", refTo(kTargetCrewWeapon, b->primaryWeapons.front())});
    for (const uint32_t version : {kTargetWideIdVersion, kTargetWideIdVersion - 1}) {
        for (const auto& [what, ref] : refs) {
            SCOPED_TRACE(what + " at version " + std::to_string(version));
            MemoryStream s(64);
            ref.write(s, version);
            s.rewind();
            TargetRef back;
            ASSERT_EQ(back.read(s, version, true), TargetReadResult::Ok);
            EXPECT_NE(back.target, 0u) << "written with no id";
            back.resolveIds(map);
            EXPECT_EQ(back.kind, ref.kind);
            EXPECT_EQ(back.target, ref.target);
        }
    }
    // An object gone from the battle's lists is no longer followed.
    TargetRef stray = refTo(kTargetSoldier, &map);
    EXPECT_EQ(stray.cell(map).number, 0u);
    EXPECT_EQ(stray.trackedObject(), nullptr);
}

TEST_F(BattleTargets, AMissionOnAnEnemyTeamNamesThatTeamAfterALoadAndIsLaidOnIt) {
    if (!setUp(8)) GTEST_SKIP() << "no village map in the data";
    ArtilleryBattery* battery = ownBattery();
    battery->assignMission(missionOnEnemy(*battery), false, 0);
    ASSERT_TRUE(battery->pending);
    const uint64_t enemyId = enemy->id;
    const savedsection::Bytes saved = savedsection::sectionOf(*b);

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(savedsection::readSection(loaded, saved), BattleStateResult::Ok);
    loaded.finishLoading(false, false);
    ASSERT_EQ(loaded.primaryBatteries.size(), 1u);
    const SupportAsset& read = *loaded.primaryBatteries[0];
    ASSERT_TRUE(read.pending);
    const TargetRef& target = read.pendingMission.target;
    ASSERT_EQ(target.kind, uint32_t(kTargetUnit)) << "the mission lost its target";
    const Team* team = nullptr;
    for (const Team* t : loaded.primaryTeams)
        if (reinterpret_cast<uintptr_t>(static_cast<const Unit*>(t)) == target.target) team = t;
    ASSERT_NE(team, nullptr) << "the target is a team of the loaded battle";
    EXPECT_EQ(team->id, enemyId);
    Vec3 aim, centre;
    ASSERT_TRUE(supportWorld().locate(target, nullptr, true, aim));
    team->centroid(centre);
    EXPECT_LT(battletest::flatDistance(aim, centre), 1.0f) << "laid on the team";
    EXPECT_GT(std::hypot(aim.x, aim.y), 100.0f) << "laid on the map's corner";
}

TEST_F(BattleTargets, AnObstaclePieceIsFoundInItsCellWhileItStands) {
    if (!setUp(6)) GTEST_SKIP() << "no village map in the data";
    ASSERT_FALSE(b->map->obstacles.empty()) << "the village has walls and hedges";
    LinearObstacle& piece = *b->map->obstacles.front();
    ASSERT_NE(targetObjects(), nullptr);
    TargetObjects& objects = *targetObjects();
    EXPECT_TRUE(objects.obstaclePieceInCell(piece.cellId));
    // Every piece of the cell destroyed: none stands there any more.
    std::vector<std::pair<LinearObstacle*, uint8_t>> sameCell;
    for (const auto& p : b->map->obstacles)
        if (p->cellId == piece.cellId) sameCell.push_back({p.get(), p->destroyed});
    for (auto& [p, was] : sameCell) p->destroyed = 1;
    EXPECT_FALSE(objects.obstaclePieceInCell(piece.cellId));
    for (auto& [p, was] : sameCell) p->destroyed = was;
}

TEST_F(BattleTargets, TheBattlesAnswersGoWithTheBattle) {
    if (!setUp(7)) GTEST_SKIP() << "no village map in the data";
    EXPECT_NE(targetObjects(), nullptr);
    discard();
    EXPECT_EQ(targetObjects(), nullptr) << "an ended battle answers for no object";
}

}  // namespace
