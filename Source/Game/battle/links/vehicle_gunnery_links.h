// The battle's answers to the crews working their vehicles' weapons: the
// enemies a vehicle's crew knows of (its threat memory and its team's
// contacts), the line of sight over the map's ground and where a target
// stands now.
#pragma once

#include "vehicles/gunnery/vehicle_gunnery_world.h"

class Battle;

class BattleVehicleGunneryWorld : public VehicleGunneryWorld {
public:
    explicit BattleVehicleGunneryWorld(Battle& b) : battle(b) {}
    void collectTargets(const Vehicle& v, std::vector<GunneryTarget>& out) const override;
    bool lineOfSight(const Vec3& from, const Vec3& to) const override;
    bool targetPoint(const TargetRef& target, Vec3& out) const override;

private:
    Battle& battle;
};
