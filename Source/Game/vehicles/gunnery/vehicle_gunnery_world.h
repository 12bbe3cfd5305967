// What a vehicle's crew asks of the battle when it fights: the enemies its
// crew may engage (its own threat memory and its team's contacts), whether a
// line of sight holds between two points, and the sound of a shot. The battle
// installs an implementation; without one the crews see nobody and fire at
// nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "map/sight/target_ref.h"

class Combatant;
class Soldier;
class Vehicle;
class Weapon;

// One enemy the crew may engage.
struct GunneryTarget {
    TargetRef ref;         // a soldier (kind 1) or a vehicle (kind 2)
    Vec3 point;            // where to aim: a soldier's body, a vehicle's hull centre
    bool armoured = false; // only guns that pierce armour take it on
    uint64_t id = 0;       // the object's identifier: ties are broken by it
};

class VehicleGunneryWorld {
public:
    virtual ~VehicleGunneryWorld() = default;
    // The enemies known to the vehicle's crew, in any order (the crew sorts them).
    virtual void collectTargets(const Vehicle&, std::vector<GunneryTarget>& /*out*/) const {}
    // Whether the eye at `from` sees the point `to` over the ground.
    virtual bool lineOfSight(const Vec3& /*from*/, const Vec3& /*to*/) const { return true; }
    // Where the target stands now; false once it is no longer there to be shot
    // at (dead, out of action, knocked out).
    virtual bool targetPoint(const TargetRef&, Vec3& /*out*/) const { return false; }
    // Where a place the team fires on (a map-cell target, kinds 3 to 5) is
    // aimed at, its aim offset applied; false for any other kind or a cell
    // the map does not have.
    virtual bool cellTargetPoint(const TargetRef&, Vec3& /*out*/) const { return false; }
    // The report of `rounds` rounds fired from the weapon at the muzzle: the
    // weapon's firing cue, journalled so the replay sounds it too.
    virtual void playFireSound(const Weapon& weapon, const Vec3& muzzle, uint32_t rounds);
    // A discharger's grenade of the row leaves the start point at the
    // velocity, with the crewman (null: none) as its thrower.
    virtual void launchGrenade(Soldier* /*thrower*/, const Vec3& /*start*/, const Vec3& /*velocity*/,
                               uint32_t /*grenadeRow*/) {}
    // Whether smoke already blinds the line between the two points.
    virtual bool obscured(const Vec3& /*from*/, const Vec3& /*to*/) const { return false; }
};

void installVehicleGunneryWorld(VehicleGunneryWorld* world);
VehicleGunneryWorld& vehicleGunneryWorld();

// Where the gun is laid on the target with the round of `round`: an explosive
// round fired at a man on the ground at his feet, anything else on the
// target's aim point.
Vec3 layingPoint(const GunneryTarget& target, uint32_t round);
