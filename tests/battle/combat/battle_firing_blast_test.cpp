// A gun fired from a vehicle: the battle offers its blast to every soldier,
// and only the men riding that vehicle near the muzzle feel it; nobody riding
// another vehicle, nobody farther than 8 m, and nobody at all for a blast of
// no strength. The battle's weapon services pass a mounted gun's round on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../battle_test_support.h"
#include "battle/services/battle_weapon_world.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

using namespace battletest;

namespace {

class BattleFiringBlastTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        Battle& b = make(kStartPlaceholderRow);
        b.primaryVehicles = {&tank, &carrier};
    }
    void TearDown() override {
        if (battle) {
            battle->primarySoldiers.clear();
            battle->primaryVehicles.clear();
            auto& entities = battle->primaryEntities;
            for (auto& t : teams) entities.erase(std::remove(entities.begin(), entities.end(), t.get()), entities.end());
        }
        for (auto& s : men) {
            s->team = nullptr;
            s->carrier = nullptr;
        }
        teams.clear();
        BattleFixture::TearDown();
    }
    // A man of his own team at the point, riding the vehicle (none: on foot).
    Soldier* manAt(const Vec3& p, Vehicle* rides) {
        men.push_back(makeTestSoldier(0, uint32_t(men.size())));
        teams.push_back(std::make_unique<Team>());
        Soldier* s = men.back().get();
        s->WorldObject::position = p;
        s->carrier = rides ? static_cast<WorldObject*>(rides) : nullptr;
        s->team = teams.back().get();
        teams.back()->soldiers.push_back(s);
        battle->primarySoldiers.push_back(s);
        return s;
    }
    static bool pressed(const Soldier* s) { return !s->team->pressureEvents.events.empty(); }

    Vehicle tank, carrier;
    std::vector<std::unique_ptr<Team>> teams;
    std::vector<std::unique_ptr<Soldier>> men;
};

TEST_F(BattleFiringBlastTest, OnlyTheMenRidingTheFiringVehicleNearTheMuzzleFeelIt) {
    const Vec3 muzzle(100.0f, 100.0f, 2.0f);
    Soldier* gunner = manAt(muzzle + Vec3(-3.0f, 0.0f, 0.0f), &tank);
    Soldier* rider = manAt(muzzle + Vec3(-4.0f, 2.0f, -0.5f), &tank);
    Soldier* farRider = manAt(muzzle + Vec3(-9.0f, 0.0f, 0.0f), &tank);  // towing far behind: 9 m
    Soldier* neighbour = manAt(muzzle + Vec3(-2.0f, 3.0f, 0.0f), &carrier);
    Soldier* onFoot = manAt(muzzle + Vec3(1.0f, 1.0f, -2.0f), nullptr);
    ASSERT_EQ(gunner->vehicle(), &tank);
    ASSERT_EQ(neighbour->vehicle(), &carrier);

    battle->broadcastFiringBlast(0, muzzle, &tank);
    for (const auto& s : men) EXPECT_FALSE(pressed(s.get())) << "a blast of no strength reaches nobody";

    battle->broadcastFiringBlast(3, muzzle, &tank);
    EXPECT_TRUE(pressed(gunner));
    EXPECT_TRUE(pressed(rider));
    EXPECT_FALSE(pressed(farRider)) << "9 m from the muzzle";
    EXPECT_FALSE(pressed(neighbour)) << "riding another vehicle";
    EXPECT_FALSE(pressed(onFoot)) << "on foot beside the gun";
    // The nearer man takes the harder shock.
    EXPECT_GT(gunner->team->pressureEvents.events.back().weight, rider->team->pressureEvents.events.back().weight);
}

TEST_F(BattleFiringBlastTest, TheWeaponServicesCarryAMountedGunsBlastToTheBattle) {
    const Vec3 muzzle(50.0f, 60.0f, 2.0f);
    Soldier* loader = manAt(muzzle + Vec3(-2.0f, 0.0f, 0.0f), &tank);
    ASSERT_NE(battle->weaponServices, nullptr);
    battle->weaponServices->firingBlast(2, muzzle, carrier);
    EXPECT_FALSE(pressed(loader)) << "the other vehicle fired";
    battle->weaponServices->firingBlast(2, muzzle, tank);
    EXPECT_TRUE(pressed(loader));
}

}  // namespace
