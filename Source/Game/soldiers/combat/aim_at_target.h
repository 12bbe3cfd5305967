// Laying the soldier's weapon on his target: the point to aim at, the lead on
// a moving target with its wobble, the range error along the line of fire and
// the angular dispersion. The errors are drawn on a new aim and kept while the
// soldier keeps aiming at the same target, so a burst walks around one error.
#pragma once

#include <cstdint>

#include "core/math/uniform_source.h"
#include "core/math/vec3.h"
#include "soldiers/combat/soldier_aiming.h"

class Soldier;

// What aiming asks of the weapon in hand, the target and the map.
class SoldierAimWorld {
public:
    virtual ~SoldierAimWorld() = default;
    // Tells a target vehicle that it is threatened (guided and spotted fire).
    virtual void reportThreatToTargetVehicle(Soldier&) {}
    virtual bool hasPrimary(const Soldier&) const { return false; }
    virtual int32_t primaryFireKind(const Soldier&) const { return 0; }
    // The target's aim point from the soldier; raised: where it shows.
    virtual Vec3 targetPoint(const Soldier&, bool /*raised*/) const { return Vec3(); }
    virtual bool targetVisible(const Soldier&, const Vec3& /*point*/) const { return true; }
    // The loaded round is aimed at the figure (not at where it shows).
    virtual bool roundAimsAtFigure(const Soldier&) const { return true; }
    virtual bool roundSuitsTarget(const Soldier&, const Vec3& /*point*/) const { return false; }
    virtual bool supportFireAt(const Soldier&, const Vec3& /*point*/) const { return false; }
    virtual WeaponNodeFrame muzzleFrame(const Soldier&) const { return {}; }
    virtual bool loadedLaunchedWarhead(const Soldier&) const { return false; }
    // The point to lay the weapon at so that the round reaches `point`, and the flight time.
    virtual Vec3 ballisticAim(const Soldier&, const Vec3& /*muzzle*/, const Vec3& point, uint32_t& flightTimeMs) const {
        flightTimeMs = 0;
        return point;
    }
    // Vehicle targets: the size behind the lead offsets, and whether it cannot move.
    virtual float targetVehicleSize(const Soldier&) const { return 0.0f; }
    virtual bool targetImmobile(const Soldier&) const { return false; }
    // m/s; still when waypoints are required and it has none.
    virtual Vec3 targetVelocity(const Soldier&, bool /*requireWaypoints*/) const { return Vec3(); }
    virtual float sightLeadWobbleLimit(const Soldier&) const { return 0.0f; }
    virtual RangeErrorInputs rangeErrorInputs(const Soldier&) const { return {}; }
    // The loaded round's range window.
    virtual float loadedMinRange(const Soldier&) const { return 0.0f; }
    virtual float loadedMaxRange(const Soldier&) const { return 100000.0f; }
    virtual DispersionInputs dispersionInputs(const Soldier&, bool /*aimedSingleShot*/) const { return {}; }
    virtual UniformSource& draws() const = 0;
};

// Lays the primary weapon: sets the soldier's aimPoint (and on a new aim his
// errors). Returns false, leaving the aim as it was, without a primary or
// with an indirect-fire one; `undispersed` then is not written.
bool aimAtTarget(Soldier& soldier, SoldierAimWorld& world, bool newAim, bool refreshErrors,
                 Vec3* undispersed = nullptr);
