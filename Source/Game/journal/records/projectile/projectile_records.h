// The journal records of propelled projectiles: the launch, the packed and the
// full flight corrections and the removal. A replay does not run projectiles:
// applying these drives the replicas the battle shows in their place, through
// ProjectileReplayLinks, which the battle installs; without it the records
// read and write but show nothing. Records of projectile id 0 do nothing.
#pragma once

#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"
#include "journal/event_journal.h"

// A projectile's position and velocity in the packed form of its data
// version: 9 bytes today (x and y quantised over the map, the height above
// the terrain as its fifth root, each velocity component as its signed
// square root); raw floats in the oldest files.
struct PackedFlightState {
    Vec3 position, velocity;
    // Always the newest layout; values outside its ranges are clamped.
    void write(Stream& s) const;
    bool read(Stream& s, uint32_t dataVersion);
};

// The replays' side of the records, installed by the battle.
struct ProjectileReplayLinks {
    // Takes a replica from the pool, sets it up and registers it under the id
    // (an id already registered is set up again).
    void (*launch)(uint32_t projectileId, uint32_t time, const class ProjectileLaunchJournalRecord& record) = nullptr;
    // Corrects the replica of the id, when there is one; orientation null for
    // the packed form.
    void (*track)(uint32_t projectileId, uint32_t time, const Vec3& position, const Vec3& velocity,
                  const Quaternion* orientation) = nullptr;
    // Cleans up the replica of the id, when there is one, and pools it.
    void (*remove)(uint32_t projectileId) = nullptr;
};
extern ProjectileReplayLinks projectileReplayLinks;

// Type 51. Identifiers that do not fit their bit fields travel as 0.
class ProjectileLaunchJournalRecord : public PooledRecord<ProjectileEventRecord> {
public:
    static constexpr uint8_t kType = 51;
    static constexpr uint32_t kFirerBits = 14, kTargetSoldierBits = 13, kTargetVehicleBits = 10, kAmmunitionBits = 10;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    // The row of the ammunition table (the persistent id travels).
    uint32_t ammunitionType = 1;
    uint16_t firerId = 0, targetSoldierId = 0, targetVehicleId = 0;
    uint8_t freeFlight = 0;
    PackedFlightState flight;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 52: the packed correction of a projectile without a model or an effect.
class ProjectileTrackJournalRecord : public PooledRecord<ProjectileEventRecord> {
public:
    static constexpr uint8_t kType = 52;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    PackedFlightState flight;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 53: the full correction, with the model's orientation.
class ProjectileFlightJournalRecord : public ProjectileEventRecord {
public:
    static constexpr uint8_t kType = 53;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    Vec3 position, velocity;
    Quaternion orientation;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 54: the flight ended.
class ProjectileRemovedJournalRecord : public PooledRecord<ProjectileEventRecord> {
public:
    static constexpr uint8_t kType = 54;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
};

void registerProjectileRecords();
