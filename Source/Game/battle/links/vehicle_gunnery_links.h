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
    bool cellTargetPoint(const TargetRef& target, Vec3& out) const override;
    // A discharger's charges fly as the battle's thrown grenades.
    void launchGrenade(Soldier* thrower, const Vec3& start, const Vec3& velocity, uint32_t grenadeRow) override;
    // The smoke of the battle's obscurants and burning vehicles, as sight sees it.
    bool obscured(const Vec3& from, const Vec3& to) const override;

private:
    Battle& battle;
};
