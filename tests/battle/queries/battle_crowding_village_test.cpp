// Vehicles and crew weapons among the men on the village's open ground: a
// hull stops a man who walks into it unless he is boarding, the ground under
// a hull and every set-up crew weapon's spot count as taken, and the nearest
// ammunition dump of a side is the nearest intact one within reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/queries/open_ground_village.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kCrowdVillageSeed = 9;
// A machine gun on a tripod of the weapon tables.
constexpr uint32_t kCrowdTripodGunRow = 20;

class BattleCrowdingVillageTest : public battletest::OpenGroundVillageFixture {
protected:
    Battle* villageWithOpenGround(Vec3& at) {
        return OpenGroundVillageFixture::villageWithOpenGround(kCrowdVillageSeed, at);
    }
};

TEST_F(BattleCrowdingVillageTest, TheNearestIntactDumpOfTheSideWithinReachFirstListedOnATie) {
    Vec3 p;
    Battle* b = villageWithOpenGround(p);
    if (!b) GTEST_SKIP() << "no village map in the data";
    ASSERT_EQ(b->nearestSpecialVehicleWithin(nullptr, 0, p, 30.0f), nullptr) << "none near to begin with";
    Vehicle* east = vehicleAt(*b, kAmmoDumpRow, 0, p + Vec3(8.0f, 0.0f, 0.0f));
    Vehicle* west = vehicleAt(*b, kAmmoDumpRow, 0, p + Vec3(-8.0f, 0.0f, 0.0f));
    Vehicle* enemyDump = vehicleAt(*b, kAmmoDumpRow, 1, p + Vec3(0.0f, 2.0f, 0.0f));
    ASSERT_TRUE(east && west && enemyDump);
    // Both stand at one height over flat ground: the same distance.
    west->WorldObject::position.z = east->WorldObject::position.z;
    const Vec3 q(p.x, p.y, east->WorldObject::position.z);

    EXPECT_EQ(b->nearestSpecialVehicleWithin(nullptr, 0, q, 7.9f), nullptr) << "both out of reach";
    EXPECT_EQ(b->nearestSpecialVehicleWithin(nullptr, 0, q, 8.0f), east) << "the first listed of the two";
    EXPECT_EQ(b->nearestSpecialVehicleWithin(east, 0, q, 8.0f), west) << "the excluded one is passed over";
    EXPECT_EQ(b->nearestSpecialVehicleWithin(nullptr, 1, q, 8.0f), enemyDump) << "each side its own";
    east->condition = 1;
    EXPECT_EQ(b->nearestSpecialVehicleWithin(nullptr, 0, q, 8.0f), east) << "damaged still serves";
    east->condition = 2;
    EXPECT_EQ(b->nearestSpecialVehicleWithin(nullptr, 0, q, 8.0f), west) << "a destroyed dump serves no more";
    // Reach 0: only a dump standing on the very point.
    EXPECT_EQ(b->nearestSpecialVehicleWithin(nullptr, 0, west->WorldObject::position, 0.0f), west);
    EXPECT_EQ(b->nearestSpecialVehicleWithin(nullptr, 0, west->WorldObject::position + Vec3(0.01f, 0.0f, 0.0f), 0.0f),
              nullptr);
    // The team's supply asks the battle the same question.
    EXPECT_EQ(teamWorld().nearestAmmunitionDump(0, q, 8.0f), west);
}

TEST_F(BattleCrowdingVillageTest, AHullStopsAManWalkingIntoItUnlessHeIsBoardingAndTakesTheGroundUnderIt) {
    Vec3 p;
    Battle* b = villageWithOpenGround(p);
    if (!b) GTEST_SKIP() << "no village map in the data";
    Team* team = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 5, p + Vec3(0.0f, 9.0f, 0.0f));
    ASSERT_NE(team, nullptr);
    Vehicle* dump = vehicleAt(*b, kAmmoDumpRow, 0, p);
    ASSERT_NE(dump, nullptr);
    Soldier* man = team->soldiers[0];
    // Beside the hull, then against it.
    const float clear = 0.5f * dump->type->width + 1.0f;
    teamWorld().placeSoldierAt(man, p + Vec3(0.0f, clear, 0.0f), true);
    bool mustStop = true;
    EXPECT_FALSE(b->soldierMoveBlocked(man, false, &mustStop));
    EXPECT_FALSE(mustStop);
    teamWorld().placeSoldierAt(man, p + Vec3(0.0f, 0.5f * dump->type->width, 0.0f), true);
    EXPECT_TRUE(b->soldierMoveBlocked(man, false, &mustStop));
    EXPECT_TRUE(mustStop);
    EXPECT_FALSE(b->soldierMoveBlocked(man, true, &mustStop)) << "a man boarding walks up to the hull";

    // The ground under the hull is taken in its cell.
    std::set<uint32_t> hull, taken;
    dump->collectFootprintKeys(hull, 0);
    ASSERT_FALSE(hull.empty());
    b->collectOccupiedNodesInCell(nullptr, b->map->cellAt(p).number, team, taken);
    for (uint32_t key : hull) EXPECT_EQ(taken.count(key), 1u) << key;
}

TEST_F(BattleCrowdingVillageTest, EverySetUpCrewWeaponTakesItsSpotInEveryCellsAnswer) {
    Vec3 p;
    Battle* b = villageWithOpenGround(p);
    if (!b) GTEST_SKIP() << "no village map in the data";
    Team* team = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 5, p);
    ASSERT_NE(team, nullptr);
    Soldier& gunner = *team->soldiers[1];
    Weapon* gun = soldierWorld().createWeapon(kCrowdTripodGunRow, gunner, 5);
    ASSERT_NE(gun, nullptr);
    DeployedWeapon* part = gun->worldPart();
    ASSERT_NE(part, nullptr);
    part->deploy();
    part->place() = p + Vec3(6.0f, 0.0f, 0.0f);
    part->updateBounds();
    ASSERT_NE(std::find(b->primaryWeapons.begin(), b->primaryWeapons.end(), part), b->primaryWeapons.end());
    const uint32_t spot = teamWorld().routeNodeIdAt(part->WorldObject::position);
    // A cell far from the piece still lists it.
    const Vec3 far(p.x < 300.0f ? p.x + 150.0f : p.x - 150.0f, p.y, p.z);
    std::set<uint32_t> taken;
    b->collectOccupiedNodesInCell(nullptr, b->map->cellAt(far).number, nullptr, taken);
    EXPECT_EQ(taken.count(spot), 1u);
    // Its own team walks past it; another team's man runs into it.
    Team* others = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 6, p + Vec3(0.0f, 20.0f, 0.0f));
    ASSERT_NE(others, nullptr);
    gun->setOwner(&gunner);
    for (Soldier* s : {team->soldiers[2], others->soldiers[2]}) {
        teamWorld().placeSoldierAt(s, part->WorldObject::position + Vec3(0.1f, 0.0f, 0.0f), true);
        bool mustStop = false;
        const bool blocked = b->soldierMoveBlocked(s, true, &mustStop);
        EXPECT_EQ(blocked, s->team == others) << s->team->number;
        EXPECT_EQ(mustStop, s->team == others);
    }
}

}  // namespace
