// The journal records weapons and projectiles post, and the sink they post them
// to. The journal installs the sink; it says whether the phase records.
#pragma once

#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

class Stream;
struct ExplosionRecord;

// A weapon's loaded ammunition changed.
struct WeaponAmmunitionRecord {
    uint32_t time = 0;
    uint16_t weaponId = 0;  // 0: unregistered
    uint32_t type = 0;
    int32_t rounds = 0;
};
// Body after the journal's common fields: u16 id, u32 type, i32 rounds.
void writeWeaponAmmunitionBody(const WeaponAmmunitionRecord& record, Stream& stream);
bool readWeaponAmmunitionBody(WeaponAmmunitionRecord& record, Stream& stream);

// Type 51: a projectile is launched.
struct ProjectileLaunchRecord {
    uint32_t time = 0;
    uint32_t projectileId = 0;
    uint32_t ammunitionType = 0;
    uint16_t firerId = 0;
    uint16_t targetSoldierId = 0;
    uint16_t targetVehicleId = 0;
    uint8_t freeFlight = 0;
    Vec3 position, velocity;
};
// Types 52 (without orientation) and 53 (with the model's orientation).
struct ProjectileFlightRecord {
    uint32_t time = 0;
    uint32_t projectileId = 0;
    Vec3 position, velocity;
    bool withOrientation = false;
    Quaternion orientation;
};
// Type 54: the flight ended.
struct ProjectileEndRecord {
    uint32_t time = 0;
    uint32_t projectileId = 0;
};

void writeProjectileLaunchBody(const ProjectileLaunchRecord& record, Stream& stream);
bool readProjectileLaunchBody(ProjectileLaunchRecord& record, Stream& stream);

class WeaponJournal {
public:
    virtual ~WeaponJournal() = default;
    // The journal's recording rule: the phase records, or an execution phase of a network game.
    virtual bool shouldRecord() const = 0;
    virtual void post(const WeaponAmmunitionRecord& record) = 0;
    virtual void post(const ProjectileLaunchRecord& record) = 0;
    virtual void post(const ProjectileFlightRecord& record) = 0;
    virtual void post(const ProjectileEndRecord& record) = 0;
    virtual void post(const ExplosionRecord&) {}
};
extern WeaponJournal* weaponJournal;
