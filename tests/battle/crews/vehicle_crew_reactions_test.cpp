// A tank's crew on the village map, headless and seeded: ordered to lay
// smoke it fires its dischargers (a fan of four grenades that fly off); when
// its gunner falls, the bow gunner climbs over into the gunner's seat at
// walking pace; riding opened up the commander heads out, and ducks inside
// when the flag drops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "vehicles/gunnery/vehicle_crew_battle.h"
#include "vehicles/gunnery/vehicle_dischargers.h"
#include "vehicles/gunnery/vehicle_gunnery_world.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/vehicle.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/items/grenade.h"

namespace {

using crewbattle::kCrewPi;
constexpr uint32_t kReactionStepMs = 50;
using crewbattle::kDegree;
using crewbattle::offBy;

// The battle's gunnery world with the dischargers' grenades put into the
// battle as thrown grenades, and each launch kept for the test.
struct LaunchingWorld : VehicleGunneryWorld {
    struct Launch {
        Vec3 start, velocity;
        uint32_t row = 0;
    };
    Battle& battle;
    VehicleGunneryWorld& inner;
    std::vector<Launch> launches;
    LaunchingWorld(Battle& b, VehicleGunneryWorld& w) : battle(b), inner(w) {}
    void collectTargets(const Vehicle& v, std::vector<GunneryTarget>& out) const override { inner.collectTargets(v, out); }
    bool lineOfSight(const Vec3& a, const Vec3& b) const override { return inner.lineOfSight(a, b); }
    bool targetPoint(const TargetRef& r, Vec3& out) const override { return inner.targetPoint(r, out); }
    void playFireSound(const Weapon& w, const Vec3& at, uint32_t rounds) override { inner.playFireSound(w, at, rounds); }
    void launchGrenade(Soldier* thrower, const Vec3& start, const Vec3& velocity, uint32_t row) override {
        launches.push_back({start, velocity, row});
        if (!battle.grenadePool) return;
        ThrownGrenade* g = battle.grenadePool->create();
        g->launchWithVelocity(thrower, start, velocity, row);
        battle.thrownGrenades.push_back(g);
    }
};

using Scene = crewbattle::CrewScene;

class VehicleCrewReactions : public crewbattle::VehicleCrewBattle {
protected:
    // The medium tank with its crew at one end of an open stretch, an enemy
    // medium tank (crewless) at the other, remembered as a shooter.
    Scene setUp(float range, float hullOffset) {
        return placeCrewScene(9, crewbattle::kMediumTankRow, crewbattle::kTankCrewRow, crewbattle::kMediumTankRow,
                              range, hullOffset, true);
    }
    void run(Scene& s, uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += kReactionStepMs) stepBattle(*s.battle, kReactionStepMs);
    }
    static int32_t discharger(const Vehicle& v) {
        for (size_t c = 0; c < v.components.size(); ++c)
            if (dischargerRowOf(v, int32_t(c)) >= 0) return int32_t(c);
        return -1;
    }
};

// The player orders smoke: the commander fires one salvo of the turret's
// dischargers, four smoke grenades in a fan 6 degrees apart about where the
// turret points, which fly off into the battle. The order ends with the
// salvo, and the charges are spent.
TEST_F(VehicleCrewReactions, OrderedToLaySmokeTheCrewFiresTheDischargers) {
    Scene s = setUp(280.0f, 90.0f * kDegree);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    const int32_t d = discharger(*s.tank);
    ASSERT_GE(d, 0) << "the medium tank carries dischargers";
    const uint32_t chargesBefore = s.tank->components[size_t(d)].charges;
    ASSERT_GT(chargesBefore, 0u);
    LaunchingWorld world(*s.battle, vehicleGunneryWorld());
    installVehicleGunneryWorld(&world);
    run(s, 1000);
    s.tank->ownerUnit->orderSmoke();
    ASSERT_EQ(s.tank->ownerUnit->command.kind, uint32_t(kCommandSmoke));
    float turretAtSalvo = 0.0f;
    size_t grenadesInFlight = 0;
    for (uint32_t t = 0; t < 10000; t += kReactionStepMs) {
        const size_t before = world.launches.size();
        stepBattle(*s.battle, kReactionStepMs);
        if (before == 0 && !world.launches.empty()) turretAtSalvo = s.tank->chainHeading(turretLocationIndex(s.tank->typeRow()));
        grenadesInFlight = std::max(grenadesInFlight, s.battle->thrownGrenades.size());
    }
    installVehicleGunneryWorld(&world.inner);
    std::printf("%zu grenades launched (%zu in flight at once); charges %u -> %u\n", world.launches.size(),
                grenadesInFlight, chargesBefore, s.tank->components[size_t(d)].charges);
    ASSERT_EQ(world.launches.size(), 4u) << "one salvo of the row's four grenades";
    EXPECT_EQ(s.tank->components[size_t(d)].charges, chargesBefore - 4u);
    EXPECT_NE(s.tank->ownerUnit->command.kind, uint32_t(kCommandSmoke)) << "the salvo ended the order";
    EXPECT_GT(grenadesInFlight, 0u) << "the grenades flew in the battle";
    std::vector<float> bearings;
    for (const LaunchingWorld::Launch& l : world.launches) {
        EXPECT_EQ(l.row, smokeDischargerRow(0).grenadeRow);
        EXPECT_NE(grenadeRow(l.row).smoke, 0u);
        bearings.push_back(std::atan2(l.velocity.y, l.velocity.x));
        const float speed = l.velocity.length();
        EXPECT_GT(speed, 7.0f);
        EXPECT_LT(speed, 9.0f);
        std::printf("grenade %zu: %.1f degrees off the turret, %.2f m/s\n", bearings.size() - 1,
                    (bearings.back() - turretAtSalvo) / kDegree, speed);
    }
    for (size_t i = 0; i < bearings.size(); ++i) {
        // 9, 3, -3, -9 degrees about the turret, each thrown off by up to 4
        // degrees (at 30 degrees' elevation up to about 5 in bearing).
        const float wanted = turretAtSalvo + (9.0f - 6.0f * float(i)) * kDegree;
        EXPECT_LT(offBy(bearings[i], wanted), 5.0f * kDegree) << i;
    }
}

// The gunner falls: the bow gunner, of the lowest seat that can take his
// place, climbs over at 2 m/s and takes the gunner's seat; the fallen gunner
// lies in the bow gunner's seat.
TEST_F(VehicleCrewReactions, WhenTheGunnerFallsTheBowGunnerTakesHisSeat) {
    Scene s = setUp(700.0f, 0.0f);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    Vehicle& v = *s.tank;
    int32_t gunnerSeat = -1, bowSeat = -1;
    for (size_t i = 0; i < v.stations.size(); ++i) {
        const uint32_t role = v.type->crew[v.stations[i].position].role;
        if (role == 18) gunnerSeat = int32_t(i);
        if (role == 24) bowSeat = int32_t(i);
    }
    ASSERT_GE(gunnerSeat, 0);
    ASSERT_GE(bowSeat, 0);
    Soldier* gunner = v.stations[size_t(gunnerSeat)].occupant;
    Soldier* bowGunner = v.stations[size_t(bowSeat)].occupant;
    ASSERT_TRUE(gunner && bowGunner);
    run(s, 1000);
    gunner->timeOutOfAction = vehicleNow();
    gunner->woundLevel = 3;
    const float metres = (v.stations[size_t(gunnerSeat)].modeSeat(0).position -
                          v.stations[size_t(bowSeat)].modeSeat(0).position)
                             .length();
    uint32_t setOff = 0, arrived = 0;
    for (uint32_t t = kReactionStepMs; t <= 20000 && !arrived; t += kReactionStepMs) {
        stepBattle(*s.battle, kReactionStepMs);
        if (!setOff && v.stations[size_t(bowSeat)].posture == uint8_t(~uint8_t(gunnerSeat))) setOff = t;
        if (v.stations[size_t(gunnerSeat)].occupant == bowGunner) arrived = t;
    }
    std::printf("seats %.2f m apart: the bow gunner set off after %u ms and sat in the gunner's seat after %u ms\n",
                metres, setOff, arrived);
    ASSERT_GT(setOff, 0u) << "the bow gunner set off";
    ASSERT_GT(arrived, setOff);
    // 2 m/s, within a step either way.
    EXPECT_NEAR(float(arrived - setOff), metres * 500.0f, float(2 * kReactionStepMs));
    EXPECT_EQ(v.stations[size_t(bowSeat)].occupant, gunner) << "the fallen man lies in the seat left";
    EXPECT_EQ(v.stations[size_t(gunnerSeat)].posture, kPostureSeated);
    EXPECT_EQ(v.stations[size_t(gunnerSeat)].mode, 0);
}

// Riding opened up (the crew's flag, which the unit drops once it comes under
// fire), the commander heads out through his opened hatch; once the flag is
// down he ducks inside and shuts it.
TEST_F(VehicleCrewReactions, TheCommanderHeadsOutOpenedUpAndClosesDownWhenTheFlagDrops) {
    Scene s = setUp(700.0f, 0.0f);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    Vehicle& v = *s.tank;
    s.tank->threatContacts.clear();
    CrewStation* commander = nullptr;
    for (CrewStation& st : v.stations)
        if (v.type->crew[st.position].role == 16) commander = &st;
    ASSERT_NE(commander, nullptr);
    ASSERT_NE(commander->occupant, nullptr);
    Unit* crew = commander->occupant->unit();
    ASSERT_NE(crew, nullptr);
    const uint8_t hatch = v.type->crew[commander->position].hatchIndex;
    ASSERT_LT(size_t(hatch), v.hatches.size());
    const auto setFlag = [&](uint8_t flag) {
        crew->ownVehicleFlag = flag;
        if (Unit* parent = crew->isSquad ? nullptr : static_cast<Team*>(crew)->parentSquad) parent->ownVehicleFlag = flag;
        v.ownerUnit->ownVehicleFlag = flag;
    };
    setFlag(1);
    run(s, 6000);
    const int32_t modeOpen = commander->mode;
    const HatchMotion hatchOpen = v.hatches[hatch].state;
    setFlag(0);
    run(s, 6000);
    std::printf("opened up: commander in mode %d, hatch %u; closed down: mode %d, hatch %u\n", modeOpen,
                uint32_t(hatchOpen), commander->mode, uint32_t(v.hatches[hatch].state));
    EXPECT_EQ(modeOpen, 1) << "head out";
    EXPECT_TRUE(hatchOpen == HatchMotion::Open || hatchOpen == HatchMotion::Opening);
    EXPECT_EQ(commander->mode, 0) << "inside";
    EXPECT_TRUE(v.hatches[hatch].state == HatchMotion::Closed || v.hatches[hatch].state == HatchMotion::Closing);
}

}  // namespace
