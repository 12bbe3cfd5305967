// A medium tank for the crew's task tests, headless: the type copied so a
// test may change it, the mounts armed from the equipment pool, and crewmen
// seated in its stations on demand, alone or as members of teams.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../vehicle_test_support.h"
#include "battle/links/soldier_equipment_pool.h"
#include "core/text/text_database.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "vehicles/crew/crew_tasks.h"
#include "weapons/weapon/weapon.h"

namespace crewtest {

using namespace vehicle_test;

// The medium tank's stations and locations (see the type's pattern).
constexpr size_t kCommander = 0, kGunner = 1, kLoader = 2;
constexpr int32_t kTurret = 1, kBowMount = 5;
constexpr int32_t kMainGun = 0;

// A world in an execution phase (or not), with men boarding (or not).
struct PhaseWorld : RecordingWorld {
    bool execution = true;
    bool boarding = false;  // men still walking to the vehicle's seats
    bool executionPhase() const override { return execution; }
    bool boardingUnderway(const Vehicle&) const override { return boarding; }
};

class CrewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string table = "soldier names us\n<E>Adams\n<E>Baker\n<E>Clark\n<E>Davis\n<E>Evans\n";
        ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
        previousTexts = activeTextDatabase;
        activeTextDatabase = &texts;
        std::srand(4242);
        installVehicleWorld(&world);
        pool = std::make_unique<SoldierEquipmentPool>();
        v = makeVehicle(kMediumTankRow);
        custom = *v->type;
        v->type = &custom;
    }
    void TearDown() override {
        // The teams hold the fixture's soldiers only by pointer.
        for (auto& t : teams) t->soldiers.clear();
        teams.clear();
        v.reset();
        pool.reset();
        installVehicleWorld(&scene.world);
        activeTextDatabase = previousTexts;
    }
    // A crewman without a unit in the station: his unit does not ride opened
    // up, so he weighs his seat's modes by the closed set.
    CrewStation& man(size_t station) {
        SoldierUnitData data;
        data.side = 1;
        data.nation = 1;
        data.level = 3;
        soldiers.push_back(Soldier::create(5, 3, uint32_t(soldiers.size()), data, nullptr));
        CrewStation& s = v->stations[station];
        s.occupant = soldiers.back().get();
        s.posture = kPostureSeated;
        s.facing = s.modeSeat(s.mode).heading;
        return s;
    }
    Weapon& gun() { return *v->components[kMainGun].object; }
    Team& team() {
        teams.push_back(std::make_unique<Team>());
        return *teams.back();
    }
    // A crewman of the team in the station.
    Soldier* seatMember(Team& t, size_t station) {
        Soldier* s = man(station).occupant;
        s->team = &t;
        t.soldiers.push_back(s);
        return s;
    }

    VehicleScene scene;
    PhaseWorld world;
    TextDatabase texts;
    TextDatabase* previousTexts = nullptr;
    std::unique_ptr<SoldierEquipmentPool> pool;
    std::unique_ptr<Vehicle> v;
    VehicleType custom;
    std::vector<std::unique_ptr<Soldier>> soldiers;
    std::vector<std::unique_ptr<Team>> teams;
};

}  // namespace crewtest
