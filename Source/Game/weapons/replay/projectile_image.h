// What a replay shows of projectiles and thrown grenades: light images made
// by a journal record, moved by later ones, carried on between them at their
// last recorded velocity, and removed by a last record. Nothing is simulated.
#pragma once

#include <memory>

#include "engine/effects/beam.h"
#include "weapons/items/item_id.h"
#include "weapons/projectile.h"
#include "weapons/weapon_journal.h"

class ModelInstance;

// The image of a projectile in flight (records 51 to 54): its tracer beam, or
// its round's model when it has one.
class ProjectileImage : public TracerBeam, public ProjectileReplica {
public:
    // From the launch record; the id is entered in the image registry (whose
    // counter is raised past it) unless an image already holds it.
    explicit ProjectileImage(const ProjectileLaunchRecord& record);
    ~ProjectileImage() override;

    // A flight record: time, velocity, position (and the model's orientation when given).
    void update(uint32_t timeMs, const Vec3& recordedVelocity, const Vec3& recordedPosition,
                const Quaternion* recordedOrientation);
    // Each replay frame: carries the image on at its last velocity up to now.
    void advance(uint32_t nowMs);
    void draw(float alpha) override;

    uint64_t id() const { return idHandle.id(); }

    ItemIdHandle<ProjectileReplica, kLargestProjectileId> idHandle;
    uint32_t ammunitionType = 0;
    uint16_t firerId = 0, targetSoldierId = 0, targetVehicleId = 0;
    uint8_t freeFlight = 0;
    std::unique_ptr<ModelInstance> roundModel;
    uint32_t timeMs = 0;
    // The round's warhead leaves an exhaust trail, and the path since its last puff.
    bool trailing = false;
    float exhaustCarry = 0.0f;
    // The round's launch, and its warhead's flame, as the live round shows them.
    uint32_t launchTimeMs = 0;
    std::unique_ptr<RocketFlame> rocketFlame;
};

// Plays a flight record back on the image it names; false (nothing changes)
// when no image holds the id.
bool applyProjectileImageRecord(const ProjectileFlightRecord& record);

// The image of a thrown grenade (records 55 to 57).
class ThrownGrenadeImage : public WorldObject, public GrenadeReplica {
public:
    explicit ThrownGrenadeImage(const GrenadeThrowRecord& record);
    ~ThrownGrenadeImage() override;

    void update(uint32_t timeMs, const Vec3& recordedVelocity, const Vec3& recordedPosition,
                const Quaternion& recordedOrientation);
    void advance(uint32_t nowMs);
    void draw(float alpha) override;

    uint64_t id() const { return idHandle.id(); }

    ItemIdHandle<GrenadeReplica> idHandle;
    uint16_t throwerId = 0;
    uint32_t grenadeType = 0;
    std::unique_ptr<ModelInstance> model;
    uint32_t timeMs = 0;
};
// The registry of the grenade images, by the grenade ids of the records.
extern IdRegistry<GrenadeReplica> thrownGrenadeImageRegistry;
// Empties it and starts its ids at 1 again (the battle's reset).
void resetGrenadeImageRegistry();
bool applyGrenadeImageRecord(const GrenadeFlightRecord& record);
