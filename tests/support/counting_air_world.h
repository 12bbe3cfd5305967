// The battle's answers about aircraft, passed through with the shots sent up
// at them counted: what the air-defence tests of vehicles and crews observe.
#pragma once

#include <cstdint>

#include "vehicles/gunnery/vehicle_air_defence.h"

namespace airtest {

struct CountingAirWorld : VehicleAirWorld {
    explicit CountingAirWorld(VehicleAirWorld& battle) : battle(battle) {}
    bool nearestSpottingAircraft(uint32_t side, const Vec3& from, const AircraftPassOver& passOver,
                                 SpottingAircraft& out) const override {
        return battle.nearestSpottingAircraft(side, from, passOver, out);
    }
    bool aircraftPoint(const TargetRef& aircraft, uint32_t side, const Vec3& from, Vec3& out) const override {
        return battle.aircraftPoint(aircraft, side, from, out);
    }
    void groundFire(const TargetRef& aircraft, float hitChance, uint32_t turretFlag, const Vec3& origin,
                    uint32_t shooter) override {
        ++shots;
        lastHitChance = hitChance;
        lastShooter = shooter;
        battle.groundFire(aircraft, hitChance, turretFlag, origin, shooter);
    }
    VehicleAirWorld& battle;
    int32_t shots = 0;  // a burst from a vehicle's gun, a round from a crew's piece
    float lastHitChance = 0.0f;
    uint32_t lastShooter = 0;
};

}  // namespace airtest
