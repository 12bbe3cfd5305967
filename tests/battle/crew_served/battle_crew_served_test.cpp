// The battle keeps its crew-served weapons in its two lists, ticks them each
// frame, and plays journal records back on the weapon they name.
#include <gtest/gtest.h>

#include <algorithm>

#include "battle/battle.h"
#include "battle/crew_served/battle_crew_served_world.h"
#include "vehicles/vehicle.h"
#include "../battle_test_support.h"
#include "core/io/stream.h"
#include "journal/records/weapon/deployed_weapon_records.h"
#include "weapons/crew_served/crew_served_weapons.h"

namespace {

constexpr uint32_t kBattleTripodGunRow = 20;
constexpr uint32_t kBattleAntiTankGunRow = 30;
constexpr uint32_t kTowingLorryRow = 85;  // gmc-cckw

bool listHolds(const std::vector<DeployedWeapon*>& list, const DeployedWeapon* w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

class BattleCrewServedTest : public battletest::BattleFixture {};

TEST_F(BattleCrewServedTest, AMachineGunEntersTheMapListWhenItIsSetUpAndLeavesWhenPacked) {
    Battle& b = make(0);
    EquipmentOwnerTag tag;
    tag.nation = 1;
    auto gun = createWeapon(kBattleTripodGunRow, tag, 2, nullptr);
    DeployedWeapon* part = gun->worldPart();
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(listHolds(b.secondaryWeapons, part));
    gun->deploy();
    EXPECT_TRUE(listHolds(b.primaryWeapons, part));
    EXPECT_FALSE(listHolds(b.secondaryWeapons, part));
    gun->pack(true);
    EXPECT_TRUE(listHolds(b.secondaryWeapons, part));
    gun.reset();
    EXPECT_FALSE(listHolds(b.primaryWeapons, part));
    EXPECT_FALSE(listHolds(b.secondaryWeapons, part));
}

TEST_F(BattleCrewServedTest, JournalRecordsPlayBackOnTheWeaponTheyName) {
    make(0);
    EquipmentOwnerTag tag;
    tag.nation = 1;
    auto gun = createWeapon(kBattleAntiTankGunRow, tag, 2, nullptr);
    DeployedWeapon* part = gun->worldPart();
    ASSERT_NE(part, nullptr);
    const uint16_t id = part->wireId();
    ASSERT_NE(id, 0u);

    DeployedWeaponTraverseRecord traverse;
    traverse.subjectId = id;
    traverse.angle = 0.75f;
    traverse.apply(0, 0);
    EXPECT_EQ(part->traverse, 0.75f);

    DeployedWeaponStateRecord state;
    state.subjectId = id;
    state.inBattle = false;  // an unforced pack: the heavy gun limbers
    state.worldState = uint8_t(DeployedWeaponState::Limbered);
    state.apply(0, 0);
    EXPECT_EQ(part->state(), DeployedWeaponState::Limbered);
    EXPECT_TRUE(part->isDeployed());

    DeployedWeaponPositionRecord position;
    position.subjectId = id;
    position.position = Vec3(12.0f, 34.0f, 1.0f);
    position.apply(0, 0);
    EXPECT_EQ(part->place(), Vec3(12.0f, 34.0f, 1.0f));

    // Limbering laid the barrel back to the carriage's axis; a record of a
    // weapon that does not exist changes nothing.
    EXPECT_EQ(part->traverse, 0.0f);
    DeployedWeaponTraverseRecord stray;
    stray.subjectId = uint16_t(id + 100);
    stray.angle = 2.0f;
    stray.apply(0, 0);
    EXPECT_EQ(part->traverse, 0.0f);
}

// The load hangs on a hitch past the lorry's tail (0.56 of its hull length
// behind its centre), its wheels the tow distance further back, pointing away
// from the lorry.
TEST_F(BattleCrewServedTest, ATowedLoadRidesHitchedBehindTheVehiclesTail) {
    make(0);
    auto* world = dynamic_cast<BattleCrewServedWorld*>(&crewServedWorld());
    ASSERT_NE(world, nullptr);
    Vehicle truck;
    truck.type = &vehicleTypeRow(kTowingLorryRow);
    const float hull = truck.type->hullLength;
    ASSERT_GT(hull, 0.0f);
    truck.WorldObject::position = Vec3(100.0f, 50.0f, 0.0f);
    truck.orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, 1.5707964f);  // facing +y
    truck.WorldObject::velocity = Vec3(0.0f, 5.0f, 0.0f);
    TowedPose pose;
    ASSERT_TRUE(world->trailerPose(truck, 10, 0.7f, 4.712389f, pose));
    EXPECT_NEAR(pose.position.x, 100.0f, 1e-4f);
    EXPECT_NEAR(pose.position.y, 50.0f - (0.56f * hull + 0.7f), 1e-4f);
    EXPECT_LT(pose.position.y, 50.0f - 0.5f * hull) << "clear of the lorry's tail";
    EXPECT_NEAR(pose.heading, 4.712389f, 1e-5f);
    EXPECT_NEAR(pose.speed, 5.0f, 1e-5f);
}

}  // namespace
