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

// Type 55: a grenade or charge is thrown or launched.
struct GrenadeThrowRecord {
    uint32_t time = 0;
    uint16_t grenadeId = 0;
    uint16_t throwerId = 0;  // 0: none (a discharger)
    uint16_t grenadeType = 0;  // a row 1..14 of the grenade table
    Vec3 position, velocity;
    Quaternion orientation = Quaternion::identity();
};
// Type 56: one flight step of a thrown grenade.
struct GrenadeFlightRecord {
    uint32_t time = 0;
    uint16_t grenadeId = 0;
    Vec3 position, velocity;
    Quaternion orientation = Quaternion::identity();
};
// Type 57: the grenade is gone.
struct GrenadeEndRecord {
    uint32_t time = 0;
    uint16_t grenadeId = 0;
};
// Bodies after the journal's common fields. The readers refuse a grenade type
// outside the table's rows and points or turns that are no numbers, so that a
// replay never draws from a row it does not have.
void writeGrenadeThrowBody(const GrenadeThrowRecord& record, Stream& stream);
bool readGrenadeThrowBody(GrenadeThrowRecord& record, Stream& stream);
void writeGrenadeFlightBody(const GrenadeFlightRecord& record, Stream& stream);
bool readGrenadeFlightBody(GrenadeFlightRecord& record, Stream& stream);
void writeGrenadeEndBody(const GrenadeEndRecord& record, Stream& stream);
bool readGrenadeEndBody(GrenadeEndRecord& record, Stream& stream);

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
    virtual void post(const GrenadeThrowRecord&) {}
    virtual void post(const GrenadeFlightRecord&) {}
    virtual void post(const GrenadeEndRecord&) {}
};
extern WeaponJournal* weaponJournal;
