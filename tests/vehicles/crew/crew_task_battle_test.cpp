// A tank crew on the village map, headless and seeded, each crewman choosing
// his tasks by score whenever he is free: riding opened up the commander
// heads out and his cupola opens; the gun fires on an enemy team and the
// loader reloads it each time it is empty; when the crew's unit no longer
// rides opened up (it has come under fire) the commander closes down and
// shuts his hatch.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon/weapon.h"
#include "../gunnery/vehicle_crew_battle.h"

namespace {

constexpr uint32_t kSearchStepMs = 50;
// The medium tank's commander, loader and main gun, and the commander's cupola.
constexpr size_t kSearchCommander = 0, kSearchLoader = 2;
constexpr size_t kSearchGun = 0, kCupola = 0;

// One choice the search made.
struct Decision {
    size_t station = 0;
    uint32_t state = 0;
    uint32_t kind = 0;
    int32_t gunRounds = 0;  // in the gun when the choice was made
};

class CrewSearchBattle : public crewbattle::VehicleCrewBattle {
protected:
    // A station is free when it has nothing in hand, or its wait runs out
    // within the coming step.
    static bool isFree(const CrewStation& s) {
        if (!s.occupant || s.posture != kPostureSeated) return false;
        switch (s.crewState) {
        case crewstate::kReady:
        case 52:
            return true;
        case crewstate::kWait:
        case 64:
        case 67:
            return !s.transition.enabled || s.transition.dueMs <= vehicleNow() + kSearchStepMs;
        default:
            return false;
        }
    }
    // Runs the battle for `ms`, the tank's free crewmen deciding by the search
    // before each step.
    void run(crewbattle::CrewScene& sc, uint32_t ms) {
        Weapon* gun = sc.tank->components[kSearchGun].object;
        for (uint32_t t = 0; t < ms; t += kSearchStepMs) {
            for (size_t i = 0; i < sc.tank->stations.size(); ++i) {
                CrewStation& s = sc.tank->stations[i];
                if (!isFree(s)) continue;
                const int32_t rounds = gun ? gun->roundsLoaded : 0;
                s.crewState = decideCrewAction(*sc.tank, s);
                decisions.push_back({i, s.crewState, s.hasTask ? s.task.kind : 99u, rounds});
            }
            stepBattle(*sc.battle, kSearchStepMs);
            if (sc.tank->ownerUnit && sc.tank->ownerUnit->vehicleFlag() && sc.tank->stations[kSearchCommander].mode == 1)
                headedOut = true;
            if (sc.tank->ownerUnit && !sc.tank->ownerUnit->vehicleFlag()) flagDropped = true;
            if (gun && gun->roundsLoaded < loaded) ++shots;
            if (gun) loaded = gun->roundsLoaded;
        }
    }
    static void setRidesOpenedUp(Vehicle& v, bool open) {
        if (v.ownerUnit) v.ownerUnit->ownVehicleFlag = open ? 1 : 0;
        for (CrewStation& s : v.stations)
            if (s.occupant && s.occupant->unit()) s.occupant->unit()->ownVehicleFlag = open ? 1 : 0;
    }
    std::vector<Decision> decisions;
    int32_t shots = 0, loaded = 0;
    bool headedOut = false, flagDropped = false;
};

TEST_F(CrewSearchBattle, TheCrewOpensUpClosesDownAndReloadsAsTheSearchSays) {
    crewbattle::CrewScene sc = placeCrewScene(9, crewbattle::kMediumTankRow, crewbattle::kTankCrewRow,
                                              crewbattle::kMediumTankRow, 300.0f, 0.0f, false);
    if (!sc.tank) GTEST_SKIP() << "the data lacks " << sc.missing;
    Vehicle& tank = *sc.tank;
    // The enemy is a rifle team, which the crew knows of.
    std::vector<std::unique_ptr<SmallArms>> rifles;
    Team* team = swapEnemyForRifleTeam(sc, rifles);
    ASSERT_NE(team, nullptr);
    // The machine guns are empty: the gun alone engages.
    unload(tank, [](const Weapon& w) { return w.isSmallCalibre(); });
    Weapon* gun = tank.components[kSearchGun].object;
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(tank.stations[kSearchLoader].occupant, nullptr) << "the crew has its loader";
    loaded = gun->roundsLoaded;

    // Riding opened up.
    setRidesOpenedUp(tank, true);
    run(sc, 30000);
    const CrewStation& commander = tank.stations[kSearchCommander];
    std::printf("opened up: commander in mode %d, cupola state %u; %d rounds fired, %zu choices; flag dropped %d\n",
                commander.mode, uint32_t(tank.hatches[kCupola].state), shots, decisions.size(), int(flagDropped));
    EXPECT_TRUE(headedOut) << "the commander's seat (row 6) weighs head out best riding opened up";
    if (!flagDropped) EXPECT_EQ(commander.mode, 1);
    EXPECT_TRUE(tank.hatches[kCupola].state == HatchMotion::Open ||
                tank.hatches[kCupola].state == HatchMotion::Opening);
    EXPECT_GE(shots, 2) << "the gunner engages the team";
    // The loader's reloads: each made while the gun was empty, and the gun
    // loaded again after each shot that emptied it.
    int32_t loaderReloads = 0;
    for (const Decision& d : decisions)
        if (d.station == kSearchLoader && d.kind == uint32_t(CrewTaskKind::Reload)) {
            ++loaderReloads;
            EXPECT_EQ(d.gunRounds, 0) << "a loader with a loaded gun has nothing to load";
            EXPECT_EQ(d.state, crewstate::kReloading);
        }
    std::printf("the loader reloaded %d times\n", loaderReloads);

    EXPECT_GE(loaderReloads, 1);
    EXPECT_GE(loaderReloads, shots - 1) << "every emptied gun but perhaps the last was reloaded by the loader";

    // Under fire the unit no longer rides opened up.
    setRidesOpenedUp(tank, false);
    run(sc, 10000);
    std::printf("closed down: commander in mode %d, cupola state %u\n", commander.mode,
                uint32_t(tank.hatches[kCupola].state));
    EXPECT_EQ(commander.mode, 0);
    EXPECT_TRUE(tank.hatches[kCupola].state == HatchMotion::Closed ||
                tank.hatches[kCupola].state == HatchMotion::Closing);
    for (Soldier* man : team->soldiers) man->primaryWeapon = nullptr;
}

// The tank's team was ordered to end its move facing 90 degrees off the
// hull: standing, the driver brings the hull round to it.
TEST_F(CrewSearchBattle, TheDriverTurnsTheHullToTheOrderedFacing) {
    crewbattle::CrewScene sc = placeCrewScene(9, crewbattle::kMediumTankRow, crewbattle::kTankCrewRow,
                                              crewbattle::kMediumTankRow, 700.0f, 0.0f, false);
    if (!sc.tank) GTEST_SKIP() << "the data lacks " << sc.missing;
    Vehicle& tank = *sc.tank;
    ASSERT_FALSE(tank.ownerUnit->isSquad) << "the crew is a team";
    const float facing = wholeTurnHeading(tank.heading() + 90.0f * crewbattle::kDegree);
    static_cast<Team*>(tank.ownerUnit)->orderedFacing = facing;
    run(sc, 20000);
    const float off = crewbattle::offBy(tank.heading(), facing);
    std::printf("hull off the ordered facing after 20 s: %.2f degrees\n", off / crewbattle::kDegree);
    EXPECT_LT(off, 1.0f * crewbattle::kDegree);
}

}  // namespace
