// Projectiles in flight as the battle's projectile spawn makes them, and the
// ammunition rows the spawn reads. The flight itself comes with the weapons
// subsystem; a projectile keeps what it was launched with.
#pragma once

#include <cstdint>

#include "core/vec3.h"
#include "engine/world_object.h"

class Soldier;

// Projectile class of a carrier of submunitions (a cluster shell).
constexpr uint32_t kCarrierPenetrator = 17;

// What the spawn needs of an ammunition type's row and its projectile kind's row.
struct AmmunitionRow {
    uint32_t penetratorType = 0;     // the projectile kind's class
    uint32_t submunitionType = 0;    // a carrier's submunition ammunition type
    uint32_t submunitionCount = 0;
    uint32_t fuseMode = 0;           // the projectile kind's fuse mode
    float fuseValue = 0.0f;          // its fuse column
};

// The ammunition table lookup; false for a type it does not hold. The weapons
// code installs it with the table.
extern bool (*ammunitionRow)(uint32_t ammunitionType, AmmunitionRow& out);

// A shell, bullet or rocket in flight; its finished flag retires it.
class Projectile : public WorldObject {
public:
    void launch(uint32_t ammunitionType, const Vec3& position, const Vec3& velocity,
                WorldObject* target, uint8_t flag, Soldier* firer, uint32_t nation, float spread,
                float fuse);

    uint32_t ammunitionType = 0;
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
