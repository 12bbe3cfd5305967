// Laying a vehicle's gun: the battle tells a mounted weapon the elevation its
// crew station wants the muzzle at, and the laying time grows with the angle
// between that and the target; a tank's crew also takes longer on a target
// close by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "battle/services/battle_weapon_world.h"
#include "soldiers/soldier.h"
#include "vehicles/damage/armour_tables.h"
#include "vehicles/rating/vehicle_type_rating.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kLayingTankRow = 1;  // a medium tank: a turret gun and machine guns
constexpr float kLayingDegree = 0.017453292f;

class BattleStationLayingTest : public battletest::RiflemanBattleFixture {
protected:
    Vehicle* crewedTank(Battle& b) {
        UnitSpec spec;
        spec.side = 1;
        spec.force = 1;
        spec.quality[0] = 3;
        Vehicle* v = b.forceMaker->makeVehicle(kLayingTankRow, battletest::kRiflemanTeamRow, 21, 3, false, spec, 3);
        if (v) v->WorldObject::position = Vec3(200.0f, 200.0f, 0.0f);
        return v;
    }
    // The turret gun and the seat of the man who works it.
    static bool mainGunStation(Vehicle& v, Weapon*& gun, CrewStation*& station) {
        for (size_t i = 0; i < v.components.size(); ++i) {
            if (!v.components[i].object || v.components[i].object->isSmallCalibre()) continue;
            gun = v.components[i].object;
            station = const_cast<CrewStation*>(v.stationForKey(v.type->components[i].operatorKey));
            return station && station->occupant;
        }
        return false;
    }
};

TEST_F(BattleStationLayingTest, AMountedGunsLayingTimeFollowsItsStationsMuzzleGoal) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_NE(dynamic_cast<BattleWeaponWorld*>(&currentWeaponWorld()), nullptr);
    Vehicle* tank = crewedTank(b);
    if (!tank) GTEST_SKIP() << "no tank in the data";
    Weapon* gun = nullptr;
    CrewStation* station = nullptr;
    ASSERT_TRUE(mainGunStation(*tank, gun, station)) << "the main gun has a crewman at his station";
    ASSERT_EQ(gun->vehicle, tank);
    ASSERT_EQ(contactClassGroup(tank->kindCode()), 2u) << "a tank";

    // The gunner's aim point stands well up a slope ahead of the gun.
    const float h = tank->chainHeading(int32_t(station->location));
    station->aimPoint = tank->WorldObject::position + Vec3(std::cos(h) * 300.0f, std::sin(h) * 300.0f, 60.0f);
    // On level ground with the gun level, the goal is the aim point's
    // elevation seen from the muzzle; the turret the gunner sits in does not
    // elevate, the gun's mount does.
    const Vec3 d = station->aimPoint - tank->stationMuzzle(*station);
    const float expected = std::atan2(d.z, std::hypot(d.x, d.y));
    ASSERT_GT(expected, 5.0f * kLayingDegree);
    float goal = 0.0f;
    bool armoured = false;
    ASSERT_TRUE(currentWeaponWorld().stationMuzzleGoal(*tank, *gun, goal, armoured));
    EXPECT_NEAR(goal, expected, 0.01f);
    EXPECT_TRUE(armoured);

    struct Case {
        const char* what;
        float offDegrees;  // target elevation minus the goal
        float range;
        uint32_t layingMs;
    };
    const Case cases[] = {
        {"on the goal", 0.0f, 1000.0f, 0},
        {"within ten degrees", -8.0f, 1000.0f, 0},
        {"twenty degrees below", -20.0f, 1000.0f, 10000},
        {"thirty degrees above", 30.0f, 1000.0f, 20000},
        {"past forty-five degrees", 60.0f, 1000.0f, 40000},
        {"on the goal, five metres off", 0.0f, 5.0f, 20000},
        {"on the goal, fifteen metres off", 0.0f, 15.0f, 7000},
        {"thirty below, ten metres off", -30.0f, 10.0f, 20000 + 13500},
    };
    for (const Case& c : cases) {
        const float e = goal + c.offDegrees * kLayingDegree;
        const uint32_t plain = gun->aimTime(3, false, false, c.range, e);
        const uint32_t laid = gun->aimTime(3, false, true, c.range, e);
        EXPECT_NEAR(double(laid) - double(plain), double(c.layingMs), 2.0) << c.what;
    }
    discard();
}

// The gunner's wait before he lays the gun: his aiming time for the target,
// with the laying time for what lies between his gun's goal and the target's
// elevation seen from the muzzle. A target up a slope within the mount's
// limits costs no laying time; one far above them does.
TEST_F(BattleStationLayingTest, TheGunnersAimDelayLaysFromTheGoalToTheTargetsElevation) {
    Battle& b = make(kStartPlaceholderRow);
    Vehicle* tank = crewedTank(b);
    if (!tank) GTEST_SKIP() << "no tank in the data";
    Weapon* gun = nullptr;
    CrewStation* station = nullptr;
    ASSERT_TRUE(mainGunStation(*tank, gun, station));
    size_t component = 0;
    while (component < tank->components.size() && tank->components[component].object != gun) ++component;
    station->hasTask = 1;
    station->task.valueA = uint32_t(component);
    station->task.weapon = gun;
    const float factor = sightClassFactor(uint32_t(tank->sightClass(true))) *
                         stabilisationRow(tank->stabilisationClass(gun)).factors[0];
    ASSERT_GT(factor, 0.0f);

    struct Case {
        const char* what;
        float riseDegrees;  // the target's elevation seen from the muzzle
        float layingMs;
    };
    // The mount reaches from 10 degrees below to 25 above.
    const Case cases[] = {
        {"level", 0.0f, 0.0f},
        {"up a slope, within reach", 27.0f, 0.0f},
        {"high above the mount's reach", 55.0f, 20000.0f},
    };
    const float run = 300.0f;
    for (const Case& c : cases) {
        const float h = tank->chainHeading(int32_t(station->location));
        const Vec3 muzzle = tank->stationMuzzle(*station);
        station->aimPoint =
            muzzle + Vec3(std::cos(h) * run, std::sin(h) * run, std::tan(c.riseDegrees * kLayingDegree) * run);
        const float range = (station->aimPoint - tank->WorldObject::position).length();
        const float e = c.riseDegrees * kLayingDegree;
        // Without laying; the aiming time itself varies by up to a fifth either way.
        const float plain = float(gun->aimTime(station->occupant->level, false, false, range, e));
        ASSERT_EQ(tank->setAimDelay(*station), 60u) << c.what;
        const float delay = float(station->transition.periodMs) / factor;
        EXPECT_GE(delay, plain / 1.2f + c.layingMs - 2.0f) << c.what;
        EXPECT_LE(delay, plain * 1.2f + c.layingMs + 2.0f) << c.what;
    }
    discard();
}

}  // namespace
