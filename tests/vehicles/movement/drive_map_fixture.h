// What the drive tests on a small map share: an 8 x 8 square map of dirt made
// current, a world in the execution phase, and a medium tank of an owner team
// with a driver, made once the test has shaped the ground and the move world.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "../vehicle_test_support.h"
#include "map/battle_map.h"
#include "map/route_fixture.h"
#include "map/terrain/terrain_types.h"
#include "units/team/team.h"
#include "vehicles/movement/vehicle_mobility.h"

namespace drive_map {

// The vehicles act in the execution phase.
struct DrivingWorld : vehicle_test::RecordingWorld {
    bool executionPhase() const override { return true; }
};

class DriveMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        installVehicleWorld(&driving);
        map = std::make_unique<BattleMap>(8, 8, nullptr);
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        previousMap = currentMap;
        currentMap = map.get();
    }
    void TearDown() override {
        if (tank) tank->ownerUnit = nullptr;
        tank.reset();
        if (moveWorldInstalled) installVehicleMoveWorld(nullptr);
        currentMap = previousMap;
    }
    // The ground as the tiles now lie: obstacle proximity, the square cells and
    // their links.
    void finishMap() {
        map->markObstacleProximity();
        map->cellGrid.createSquareCells();
        routefix::linkSquareNeighbours(*map);
    }
    // The tank of the owner team, driving in the move world given (the default
    // world without one).
    void makeTank(VehicleMoveWorld* moveWorld = nullptr) {
        if (moveWorld) {
            installVehicleMoveWorld(moveWorld);
            moveWorldInstalled = true;
        }
        tank = vehicle_test::makeVehicle(vehicle_test::kMediumTankRow);
        tank->ownerUnit = &owner;
    }

    vehicle_test::VehicleScene scene;
    DrivingWorld driving;
    std::unique_ptr<BattleMap> map;
    BattleMap* previousMap = nullptr;
    bool moveWorldInstalled = false;
    std::unique_ptr<Vehicle> tank;
    Team owner;
    char driverToken = 0;
    Soldier* driver = reinterpret_cast<Soldier*>(&driverToken);  // only asked whether there is one
};

}  // namespace drive_map
