// Projectiles in flight as the battle's projectile spawn makes them, and the
// ammunition rows the spawn reads. The flight itself comes with the weapons
// subsystem; a projectile keeps what it was launched with.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "engine/world/world_object.h"
#include "map/sight/penetrator.h"
#include "weapons/ammunition_table.h"

class Soldier;

// A shell, bullet or rocket in flight; its finished flag retires it.
class Projectile : public WorldObject, public Penetrator {
public:
    void launch(uint32_t ammunitionType, const Vec3& position, const Vec3& velocity,
                WorldObject* target, uint8_t flag, Soldier* firer, uint32_t nation, float spread,
                float fuse);

    float speed() const { return velocity.length(); }
    // computePenetration with this round at its current speed and distance flown.
    float penetration(bool randomize, uint32_t material, int32_t hardness, float obliquity, float thickness,
                      UniformSource* random) const override;
    Vec3 flightVelocity() const override { return velocity; }
    bool skipsPenetrationTest() const override;
    bool materialMayGlance(uint32_t material) const override;
    float residualFactor(float penetration, float armour) const override;

    uint32_t ammunitionType = 0;
    const AmmunitionRow* ammo = nullptr;  // the round's row; null for a type that is not launchable
    Vec3 launchPoint;                     // the distance flown is measured from here
    uint8_t warheadSpent = 0;             // a ricochet or armour hit spent it: shaped charges pierce nothing
    WorldObject* target = nullptr;
    uint8_t flag = 0;
    Soldier* firer = nullptr;
    uint32_t nation = 0;
    float spread = 0.0f;
    float fuse = 0.0f;
};

// A grenade or charge in flight.
class ThrownGrenade : public WorldObject {};

// The objects the journal replay shows in place of propelled projectiles and
// thrown grenades.
class ProjectileReplica {
public:
    virtual ~ProjectileReplica() = default;
};

class GrenadeReplica {
public:
    virtual ~GrenadeReplica() = default;
};
