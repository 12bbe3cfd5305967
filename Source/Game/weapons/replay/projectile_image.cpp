#include "weapons/replay/projectile_image.h"

#include <algorithm>
#include <cmath>

#include "core/io/resource_manager.h"
#include "core/math/spin.h"
#include "engine/effects/muzzle_flash.h"
#include "engine/models/model_instance.h"
#include "engine/world/motion.h"
#include "weapons/grenades/grenade_throw.h"
#include "weapons/items/grenade.h"
#include "weapons/tables/weapon_table.h"

IdRegistry<GrenadeReplica> thrownGrenadeImageRegistry;

void resetGrenadeImageRegistry() { thrownGrenadeImageRegistry.clear(); }

namespace {
// Stands in while projectileWorld is null, so that images can be built without a running
// projectile world.
ProjectileWorld fallbackImageWorld;
ProjectileWorld& imageWorld() { return projectileWorld ? *projectileWorld : fallbackImageWorld; }

// Turns the model's x axis onto v while keeping z as the up reference. A zero vector has no
// direction and gives the identity; the negated test also sends a NaN length there instead of into
// the division.
Quaternion facingAlong(const Vec3& v) {
    const float l = v.length();
    if (!(l > 0.0f)) return Quaternion::identity();
    return Quaternion::fromTwoFrames(Vec3(1, 0, 0), Vec3(0, 0, 1), v * (1.0f / l), Vec3(0, 0, 1));
}
}  // namespace

// ---- Projectile images ----

ProjectileImage::ProjectileImage(const ProjectileLaunchRecord& r)
    : TracerBeam(std::string(), true, 0.0f) {
    idHandle.adopt(propelledProjectileRegistry, this, r.projectileId);
    ammunitionType = r.ammunitionType;
    firerId = r.firerId;
    targetSoldierId = r.targetSoldierId;
    targetVehicleId = r.targetVehicleId;
    freeFlight = r.freeFlight;
    velocity = r.velocity;
    position = r.position;
    previousPosition = r.position;
    timeMs = r.time;
    launchTimeMs = r.time;
    const AmmunitionRow* ammo = launchableAmmunitionRow(r.ammunitionType);
    // Shell models are left out on purpose: such a round keeps roundModel null and draw() shows
    // its beam.
    if (ammo && ammo->roundModel != 0 && !roundModelIsShell(ammo->roundModel))
        roundModel = imageWorld().loadRoundModel(roundModelName(ammo->roundModel), 13);
    // Beam width grows more slowly than calibre: 7.62 mm gives a half width of about 0.04, 100 mm
    // about 0.23. The clamp keeps a negative calibre out of pow, which would return NaN.
    halfWidth = ammo ? 0.5f * 0.02f * std::pow(std::max(ammo->calibreMm, 0.0f), 0.6763f) : 0.05f;
    if (roundModel) orientation = facingAlong(velocity);
    trailing = ammo && ammo->warhead != 0 && warheadRow(ammo->warhead).hasTrail != 0;
    trailTime = kTracerTrailSeconds;
    Soldier* firer = firerId ? imageWorld().findSoldier(firerId) : nullptr;
    // Nation 13 is used when the record names no firer or the soldier can't be found.
    const uint32_t nation = firer ? imageWorld().soldierNation(*firer) : 13;
    if (ResourceManager::current()) setTexture(tracerTextureName(nation), 1, false);
    setTail(nullptr);
    updateBounds();
}

ProjectileImage::~ProjectileImage() = default;

void ProjectileImage::update(uint32_t t, const Vec3& v, const Vec3& p, const Quaternion* turn) {
    timeMs = t;
    // The old position must be saved before it is overwritten, since the exhaust and the tail both
    // span the step from it to the new one.
    previousPosition = position;
    velocity = v;
    position = p;
    if (trailing) leaveExhaustAlong(previousPosition, position, velocity, exhaustCarry);
    // Without a recorded orientation the last one stays.
    if (turn) orientation = *turn;
    setTail(&previousPosition);
    updateBounds();
}

// Velocity is per second and time in milliseconds, so 800 over 20 ms moves the image 16. A time at
// or before the last one is ignored, as the unsigned difference would wrap to a huge step.
void ProjectileImage::advance(uint32_t now) {
    if (now <= timeMs) return;
    previousPosition = position;
    position += velocity * (float(now - timeMs) * 0.001f);
    if (trailing) leaveExhaustAlong(previousPosition, position, velocity, exhaustCarry);
    timeMs = now;
    setTail(&previousPosition);
    updateBounds();
}

void ProjectileImage::draw(float alpha) {
    if (!roundModel) {
        // An image without a model keeps no orientation: the flame trails along its flight.
        drawRocketFlame(rocketFlame, launchableAmmunitionRow(ammunitionType), launchTimeMs, id(), nullptr, position,
                        velocity, facingAlong(velocity));
        TracerBeam::draw(alpha);
        return;
    }
    roundModel->transform.setRotationTranslation(orientation, position);
    roundModel->hasTransform = 1;
    roundModel->draw(position, 1.0f);
    drawRocketFlame(rocketFlame, launchableAmmunitionRow(ammunitionType), launchTimeMs, id(), roundModel.get(), position,
                    velocity, orientation);
}

bool applyProjectileImageRecord(const ProjectileFlightRecord& r) {
    // The registry is typed by the replica base, so the cast yields null both for an unknown id
    // and for an entry that is not a replay image.
    auto* image = dynamic_cast<ProjectileImage*>(propelledProjectileRegistry.find(r.projectileId));
    if (!image) return false;
    image->update(r.time, r.velocity, r.position, r.withOrientation ? &r.orientation : nullptr);
    return true;
}

// ---- Thrown-grenade images ----

ThrownGrenadeImage::ThrownGrenadeImage(const GrenadeThrowRecord& r) {
    idHandle.adopt(thrownGrenadeImageRegistry, this, r.grenadeId);
    throwerId = r.throwerId;
    // A type beyond the grenade table becomes 0, which keeps the row lookup below in range.
    grenadeType = r.grenadeType < kGrenadeRows ? r.grenadeType : 0;
    position = r.position;
    previousPosition = r.position;
    velocity = r.velocity;
    orientation = r.orientation;
    // The thrown grenade's own tumble, so that it turns between its records.
    spin = grenadeTumble(r.velocity, uint32_t(r.grenadeId));
    timeMs = r.time;
    bounds.radius = 0.5f;
    const uint32_t modelRow = grenadeRow(grenadeType).model;
    // Without item services or a valid model row the model stays null; the image still moves, but
    // draw() shows nothing.
    if (itemServices && modelRow < grenadeModelNames.size())
        model = itemServices->loadItemModel(grenadeModelNames[modelRow], 13);
    updateBounds();
}

ThrownGrenadeImage::~ThrownGrenadeImage() = default;

// The record replaces the orientation but not the spin, so advance() goes on tumbling from the
// recorded attitude at the rate set by the throw.
void ThrownGrenadeImage::update(uint32_t t, const Vec3& v, const Vec3& p, const Quaternion& turn) {
    timeMs = t;
    previousPosition = position;
    velocity = v;
    position = p;
    orientation = turn;
    updateBounds();
}

void ThrownGrenadeImage::advance(uint32_t now) {
    if (now <= timeMs) return;
    previousPosition = position;
    position += velocity * (float(now - timeMs) * 0.001f);
    integrateSpin(orientation, spin, kSpinPeriodMs, now - timeMs);
    timeMs = now;
    updateBounds();
}

void ThrownGrenadeImage::draw(float alpha) {
    if (!model) return;
    model->transform.setRotationTranslation(orientation, position);
    model->hasTransform = 1;
    model->draw(position, alpha);
}

bool applyGrenadeImageRecord(const GrenadeFlightRecord& r) {
    auto* image = dynamic_cast<ThrownGrenadeImage*>(thrownGrenadeImageRegistry.find(r.grenadeId));
    if (!image) return false;
    image->update(r.time, r.velocity, r.position, r.orientation);
    return true;
}
