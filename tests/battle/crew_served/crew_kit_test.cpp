// The battle's kit for its soldiers: a weapon served by a crew is made with its
// part on the map, tagged with its owner's side, formation and group; carried
// weapons stay plain; mortar rows from outside the table are refused. What a
// team reads of the piece follows the weapon: liftable or not, its parts, its
// crew, limbered to move.
#include <gtest/gtest.h>

#include <memory>

#include "../battle_test_support.h"
#include "soldiers/object/soldier_world.h"
#include "support/test_soldier.h"
#include "units/team/team_world.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/tables/mortar_table.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kKitTripodGunRow = 20;
constexpr uint32_t kKitAntiTankGunRow = 30;
constexpr uint32_t kKitRifleRow = 80;
constexpr uint32_t kKitLightMortarRow = 3;

class CrewKitTest : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        make(0);
        owner = makeTestSoldier(1, 0);
        owner->tag.force = 2;
        owner->tag.branch = 3;
        owner->tag.formationA = 4;
        owner->groupNumber = 5;
    }
    void TearDown() override {
        owner.reset();
        BattleFixture::TearDown();
    }
    std::unique_ptr<Soldier> owner;
};

TEST_F(CrewKitTest, ACrewServedTypeComesWithItsPartTaggedForItsOwner) {
    Weapon* gun = soldierWorld().createWeapon(kKitTripodGunRow, *owner, 5);
    ASSERT_NE(gun, nullptr);
    DeployedWeapon* part = gun->worldPart();
    ASSERT_NE(part, nullptr) << "a machine gun on a tripod stands on the map";
    EXPECT_EQ(part->side(), 1u);
    EXPECT_EQ(part->force, 2u);
    EXPECT_EQ(part->branch, 3u);
    EXPECT_EQ(part->formationA, 4u);
    EXPECT_EQ(part->groupNumber, 5);
    EXPECT_FALSE(gun->isDeployed()) << "a light piece is issued packed";

    Weapon* rifle = soldierWorld().createWeapon(kKitRifleRow, *owner, 5);
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(rifle->worldPart(), nullptr) << "a rifle is carried, never set up";
}

TEST_F(CrewKitTest, EveryCarriedMortarIsCrewServedAndRowsOutsideTheTableAreRefused) {
    Weapon* mortar = soldierWorld().createMortar(kKitLightMortarRow, *owner);
    ASSERT_NE(mortar, nullptr);
    EXPECT_NE(mortar->worldPart(), nullptr);
    for (uint32_t row : {0u, kMortarRows, kMortarRows + 100u})
        EXPECT_EQ(soldierWorld().createMortar(row, *owner), nullptr) << row;
}

TEST_F(CrewKitTest, ATeamReadsWhetherItsPieceCanBeCarriedAndHowItIsCrewed) {
    Weapon* gun = soldierWorld().createWeapon(kKitTripodGunRow, *owner, 5);
    Weapon* atGun = soldierWorld().createWeapon(kKitAntiTankGunRow, *owner, 5);
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(atGun, nullptr);
    const TeamWorld& world = teamWorld();

    const CrewWeaponFacts light = world.crewWeaponFacts(gun);
    EXPECT_TRUE(light.liftable);
    EXPECT_TRUE(light.needsParts);
    EXPECT_FALSE(light.hasRequiredParts) << "its tripod is carried by another member";
    EXPECT_FALSE(light.deployed);
    EXPECT_FALSE(light.worldPartStowed);
    EXPECT_EQ(light.crewSize, gun->crewPositionCount());
    EXPECT_EQ(world.weaponWorldPart(gun), gun->worldPart());

    // A heavy gun made for a formation is limbered, ready to be towed.
    const CrewWeaponFacts heavy = world.crewWeaponFacts(atGun);
    EXPECT_FALSE(heavy.liftable);
    EXPECT_TRUE(heavy.worldPartStowed);
    EXPECT_TRUE(heavy.worldPartInAction);

    // Set up and packed through the team's world: the light piece leaves the map again.
    teamWorld().setDeployed(gun, true);
    EXPECT_TRUE(world.crewWeaponFacts(gun).deployed);
    teamWorld().setDeployed(gun, false);
    EXPECT_FALSE(world.crewWeaponFacts(gun).deployed);

    // Crew positions past the weapon's crew are none, whatever index is asked.
    EXPECT_EQ(world.crewPositionKind(gun, gun->crewPositionCount()), 0u);
    EXPECT_EQ(world.crewPositionKind(gun, 1000u), 0u);
    EXPECT_FALSE(world.crewPositionIsGunner(gun, 1000u));
    EXPECT_EQ(world.crewWeaponFacts(nullptr).crewSize, 0u);
}

}  // namespace
