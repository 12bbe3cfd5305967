// A half-track's machine gunner on the village map, headless and seeded, with
// an aircraft low over him: an enemy aircraft on its attack run draws his
// heavy machine gun, each burst reaching the aircraft as ground fire; one of
// his own side, or an enemy one not over the battlefield, draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "battle/battle_test_support.h"
#include "support/counting_air_world.h"
#include "vehicle_crew_battle.h"
#include "vehicles/gunnery/vehicle_air_defence.h"
#include "vehicles/vehicle.h"
#include "weapons/support/aircraft.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kStepMs = 50;
constexpr uint32_t kAircraftRow = 1;

using airtest::CountingAirWorld;

struct AirCase {
    const char* name;
    uint32_t aircraftSide;  // the half-track's side is 1
    uint32_t firePhase;     // 6: on its attack run; 0: idle, off the battlefield
    bool drawsFire;
};

class VehicleAirDefenceBattle : public crewbattle::VehicleCrewBattle,
                                public ::testing::WithParamInterface<AirCase> {};

TEST_P(VehicleAirDefenceBattle, AHalftrackFiresOnlyAtAnEnemyAircraftOverhead) {
    const AirCase& c = GetParam();
    crewbattle::CrewScene s = placeCrewScene(9, crewbattle::kHalftrackRow, crewbattle::kHalftrackCrewRow,
                                             crewbattle::kMediumTankRow, 300.0f, 0.0f, false);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    Battle& b = *s.battle;
    Weapon* gun = s.tank->components[0].object;
    ASSERT_NE(gun, nullptr);
    ASSERT_TRUE(vehicleSystemFiresAtAircraft(s.tank->type->components[0].systemCode));
    // The aircraft 300 m off across the bearing and 250 m up, holding there.
    const Vec3 here = s.tank->WorldObject::position;
    auto* aircraft = new Aircraft(kAircraftRow, c.aircraftSide, 0, 2);
    aircraft->firePhase = c.firePhase;
    aircraft->fireTimer.enabled = 0;
    aircraft->position = here + Vec3(-std::sin(s.bearing) * 300.0f, std::cos(s.bearing) * 300.0f, 250.0f);
    b.registerAircraft(aircraft);
    CountingAirWorld counting(vehicleAirWorld());
    installVehicleAirWorld(&counting);
    const int32_t before = gun->roundsLoaded + s.tank->stowedAmmo.count(gun->loadedOrDefaultType());
    bool laidOnAircraft = false;
    for (uint32_t t = 0; t < 30000; t += kStepMs) {
        stepBattle(b, kStepMs);
        for (const CrewStation& st : s.tank->stations)
            if (st.hasTask && st.task.target.kind == kTargetAircraft) laidOnAircraft = true;
    }
    installVehicleAirWorld(&counting.battle);
    const int32_t after = gun->roundsLoaded + s.tank->stowedAmmo.count(gun->loadedOrDefaultType());
    std::printf("%s: %d bursts at the aircraft, %d rounds fired, hit chance of a burst %.4f, aircraft phase %u\n",
                c.name, counting.shots, before - after, counting.lastHitChance, aircraft->firePhase);
    if (c.drawsFire) {
        EXPECT_TRUE(laidOnAircraft);
        EXPECT_GT(counting.shots, 0);
        EXPECT_GT(before, after) << "the gun fired";
        EXPECT_GT(counting.lastHitChance, 0.0f);
    } else {
        EXPECT_FALSE(laidOnAircraft);
        EXPECT_EQ(counting.shots, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Aircraft, VehicleAirDefenceBattle,
                         ::testing::Values(AirCase{"enemy_on_its_run", 0, 6, true},
                                           AirCase{"own_side", 1, 6, false},
                                           AirCase{"enemy_not_over_the_field", 0, 0, false}),
                         [](const ::testing::TestParamInfo<AirCase>& i) { return std::string(i.param.name); });

// Which systems may fire at aircraft: the open machine guns and the
// anti-aircraft guns, not a tank's coaxial or bow gun nor its main gun.
TEST(VehicleAirDefence, OnlyOpenMachineGunsAndAntiAircraftGunsFireAtAircraft) {
    struct Case {
        uint32_t code;
        bool fires;
    } cases[] = {{3, true}, {5, true}, {1, false}, {2, false}, {20, false}, {8, true}, {95, false}, {0, false}};
    for (const Case& c : cases) EXPECT_EQ(vehicleSystemFiresAtAircraft(c.code), c.fires) << c.code;
}

}  // namespace
