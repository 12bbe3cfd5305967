// The battle's answers to a vehicle crew firing at aircraft: the enemy
// aircraft over the battlefield that see a point, where one is now, and the
// ground fire that may damage it or bring it down.
#pragma once

#include "vehicles/gunnery/vehicle_air_defence.h"

class Aircraft;
class Battle;

class BattleAirDefence : public VehicleAirWorld {
public:
    explicit BattleAirDefence(Battle& battle) : battle_(battle) {}
    bool nearestSpottingAircraft(uint32_t side, const Vec3& from, const AircraftPassOver& passOver,
                                 SpottingAircraft& out) const override;
    bool aircraftPoint(const TargetRef& aircraft, uint32_t side, const Vec3& from, Vec3& out) const override;
    void groundFire(const TargetRef& aircraft, float hitChance, uint32_t turretFlag, const Vec3& origin,
                    uint32_t shooterSoldierId) override;

    // Whether the aircraft, of the side other than `side`, is over the
    // battlefield and sees the point: the line from the point toward it, as
    // far as the map reaches, is clear.
    bool seesPoint(const Aircraft& aircraft, uint32_t side, const Vec3& point) const;

    // The identifier a soldier's marker of a shot at the aircraft keeps: its
    // support id, -1 while it has none.
    static int64_t shotMarkerId(uint64_t supportId);

    // The aircraft the reference names while it takes part in the battle.
    Aircraft* aircraftOf(const TargetRef& ref) const;

private:
    Battle& battle_;
};
