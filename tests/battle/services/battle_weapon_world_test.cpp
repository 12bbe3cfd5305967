// The weapons' world of a battle: installed while the battle exists (a world
// installed before stays in place), it tells a weapon where its owning soldier
// stands and how he is turned, his posture, and the battle's clock; and the
// items' services, by which records' ids find their soldiers and items their models.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/services/battle_weapon_world.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/models/model_instance.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/tables/team_types.h"

namespace {

using namespace battletest;

// Row 1 of the team table: a single rifleman.
std::vector<TeamTypeRow> weaponWorldTeamTypes() {
    std::vector<TeamTypeRow> rows(2);
    rows[1].c[0] = 1;
    rows[1].c[1] = 40;
    rows[1].c[7] = 1;
    rows[1].c[8] = 2;
    return rows;
}

class BattleWeaponWorldTest : public WithRiflemanTables<BattleFixture> {
protected:
    BattleWeaponWorldTest() {
        tables.soldierTypes = {{}, {1, 0, 0, 0, 1, 0}};
        teamTypes = weaponWorldTeamTypes();
    }
};

TEST_F(BattleWeaponWorldTest, AWeaponLearnsWhereItsOwnerStandsAndHowHeIsTurned) {
    Battle& b = make(1);
    ASSERT_NE(dynamic_cast<BattleWeaponWorld*>(&currentWeaponWorld()), nullptr);
    UnitSpec spec;
    Team* team = b.forceMaker->makeTeam(1.0f, 1, 1, spec);
    ASSERT_NE(team, nullptr);
    ASSERT_FALSE(team->soldiers.empty());
    Soldier& owner = *team->soldiers.front();
    owner.WorldObject::position = Vec3(120.0f, 80.0f, 3.0f);
    owner.WorldObject::orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 1.0f);
    owner.posture = 2;
    Vec3 at;
    Quaternion turned;
    ASSERT_TRUE(currentWeaponWorld().ownerFrame(owner, at, turned));
    EXPECT_EQ(at, owner.WorldObject::position);
    EXPECT_FLOAT_EQ(turned.z, owner.WorldObject::orientation.z);
    EXPECT_FLOAT_EQ(turned.w, owner.WorldObject::orientation.w);
    EXPECT_EQ(currentWeaponWorld().postureCode(owner), 2u);
    env.setGameTime(4321);
    EXPECT_EQ(currentWeaponWorld().gameTimeMs(), 4321u);
    discard();
    EXPECT_EQ(weaponWorld, nullptr) << "the world goes with the battle";
}

TEST_F(BattleWeaponWorldTest, AWorldInstalledBeforeTheBattleStays) {
    WeaponWorld standIn;
    weaponWorld = &standIn;
    make(1);
    EXPECT_EQ(weaponWorld, &standIn);
    discard();
    EXPECT_EQ(weaponWorld, &standIn);
    weaponWorld = nullptr;
}

// The items' services: a soldier's id as records carry it leads back to him,
// an unknown id to no one; models come from the game's resources.
TEST_F(BattleWeaponWorldTest, ItemsFindTheSoldiersTheirRecordsNameAndLoadTheirModels) {
    Battle& b = make(1);
    ASSERT_NE(dynamic_cast<BattleItemServices*>(itemServices), nullptr);
    UnitSpec spec;
    Team* team = b.forceMaker->makeTeam(1.0f, 1, 1, spec);
    ASSERT_NE(team, nullptr);
    ASSERT_FALSE(team->soldiers.empty());
    Soldier& owner = *team->soldiers.front();
    const uint32_t wire = itemServices->soldierId(owner);
    EXPECT_NE(wire, 0u);
    EXPECT_EQ(itemServices->findSoldier(wire), &owner);
    EXPECT_EQ(itemServices->findSoldier(wire + 100), nullptr);
    EXPECT_EQ(itemServices->findSoldier(0), nullptr);
    EXPECT_EQ(itemServices->findVehicle(0x12345), nullptr) << "an id wider than the records' is no one";

    EXPECT_EQ(itemServices->loadItemModel("grenade-m24", 9), nullptr) << "no resources, no model";
    if (std::filesystem::exists(BROV_BINARY_DIR "/Data")) {
        ResourceManager resources;
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        EXPECT_NE(itemServices->loadItemModel("grenade-m24", 9), nullptr);
        EXPECT_EQ(itemServices->loadItemModel("no such model", 9), nullptr);
    }
    discard();
    EXPECT_EQ(itemServices, nullptr);
}

}  // namespace
