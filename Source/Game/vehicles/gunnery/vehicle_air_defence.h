// A vehicle's fire at the aircraft that attack and spot for the enemy: which
// of its mounts may fire at aircraft, the nearest such aircraft the battle
// knows overhead, and the report of a burst fired at one (the aircraft may be
// damaged or brought down). The battle installs the world; without one no
// aircraft is ever overhead.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/vec3.h"
#include "map/sight/target_ref.h"

class CrewStation;
class Vehicle;
class Weapon;

// An enemy aircraft over the battlefield that sees a point on the ground.
struct SpottingAircraft {
    TargetRef ref;  // kind 6, the aircraft
    Vec3 position;
};

// Whether the one asking passes over an aircraft, named by its support id;
// an empty one passes over none.
using AircraftPassOver = std::function<bool(uint64_t supportId)>;

class VehicleAirWorld {
public:
    virtual ~VehicleAirWorld() = default;
    // The enemy aircraft of side `side` (1 - side's) nearest `from` in plan
    // that is over the battlefield and sees `from`, among those `passOver`
    // does not pass over; false when none does.
    virtual bool nearestSpottingAircraft(uint32_t /*side*/, const Vec3& /*from*/, const AircraftPassOver& /*passOver*/,
                                         SpottingAircraft& /*out*/) const {
        return false;
    }
    // Where the aircraft is now; false once it no longer sees `from` for an
    // enemy of side `side` (it has left, been brought down, or flown behind
    // cover).
    virtual bool aircraftPoint(const TargetRef& /*aircraft*/, uint32_t /*side*/, const Vec3& /*from*/,
                               Vec3& /*out*/) const {
        return false;
    }
    // A burst at the aircraft from `origin`: the weapon's chance of hitting a
    // target of an aircraft's size at that range, its turret flag, and the
    // soldier who fired (0: none).
    virtual void groundFire(const TargetRef& /*aircraft*/, float /*hitChance*/, uint32_t /*turretFlag*/,
                            const Vec3& /*origin*/, uint32_t /*shooterSoldierId*/) {}
};

void installVehicleAirWorld(VehicleAirWorld* world);
VehicleAirWorld& vehicleAirWorld();

// Whether the vehicle system may fire at aircraft: the anti-aircraft guns,
// and the machine guns on open pintle and ring mounts.
bool vehicleSystemFiresAtAircraft(uint32_t systemCode);

// The weapon's chance of hitting an aircraft `range` metres away with its
// round of `type` (0 without a range table for it).
float chanceToHitAircraft(const Weapon& weapon, uint32_t type, float range, float heightDifference);

// A shot the mount at `component` can take at the nearest spotting aircraft:
// the aircraft, a round the vehicle holds that reaches it, and the weapon's
// chance of hitting it. False when the mount may not fire at aircraft, none
// is overhead, or no round reaches it.
struct AntiAircraftShot {
    SpottingAircraft aircraft;
    uint32_t round = 0;
    float hitChance = 0.0f;
};
bool antiAircraftShot(const Vehicle& vehicle, int32_t component, AntiAircraftShot& out);
