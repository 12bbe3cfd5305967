// How a round in flight looks in live play: its model, or its tracer beam.
#include <algorithm>
#include <cmath>

#include "core/io/resource_manager.h"
#include "engine/effects/beam.h"
#include "engine/effects/muzzle_flash.h"
#include "engine/models/model_instance.h"
#include "core/math/random.h"
#include "engine/world/camera.h"
#include "soldiers/soldier.h"
#include "weapons/effects/flame_emitter.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"

namespace {

ProjectileWorld drawnProjectileDefaultWorld;
const ProjectileWorld& drawnProjectileWorld() {
    return projectileWorld ? *projectileWorld : drawnProjectileDefaultWorld;
}

// Target kinds: a soldier, a vehicle, and the kind that is always shown.
constexpr uint32_t kDrawTargetSoldier = 1, kDrawTargetVehicle = 2, kDrawTargetAlwaysShown = 6;
// A round of an unseen firer shows within this distance of a target the player sees.
constexpr float kUnseenFirerShowRange = 50.0f;
// Beyond these camera distances (over the zoom), a round drawn as a model gets a
// beam as well, so that it does not vanish into a pixel; it is fully drawn by 200.
constexpr float kModelBeamFrom = 70.0f, kGuidedModelBeamFrom = 100.0f, kModelBeamFull = 200.0f;

bool guidedWarheadClass(const AmmunitionRow& ammo) {
    return ammo.warhead != 0 && warheadClass(warheadRow(ammo.warhead).warheadClass).guided != 0;
}

}  // namespace

void leaveExhaustAlong(const Vec3& from, const Vec3& to, const Vec3& velocity, float& carry) {
    if (!projectileWorld) return;
    const Vec3 step = to - from;
    const float length = step.length();
    if (!(length > 0.0f)) return;
    // A round that jumps further than a few hundred puffs in one call (a long
    // pause, a seek) leaves only the last of them.
    constexpr float kMostPuffs = 200.0f;
    float along = kExhaustSpacing - carry;
    if (along <= length) {
        const float puffs = std::floor((length - along) / kExhaustSpacing) + 1.0f;
        if (puffs > kMostPuffs) along += (puffs - kMostPuffs) * kExhaustSpacing;
    }
    for (; along <= length; along += kExhaustSpacing)
        projectileWorld->leaveExhaust(from + step * (along / length), velocity);
    carry = length - (along - kExhaustSpacing);
}

void drawRocketFlame(std::unique_ptr<RocketFlame>& flame, const AmmunitionRow* ammo, uint32_t launchMs,
                     uint64_t roundId, ModelInstance* model, const Vec3& position, const Vec3& velocity,
                     const Quaternion& orientation) {
    if (!ammo || ammo->warhead == 0 || !effectHost) return;
    const RocketFlameRow& row = warheadRow(ammo->warhead).flame;
    if (!(row.flameLength > 0.0f)) return;
    if (!flame || flame->row != &row || flame->timeStamp != launchMs) {
        flame = std::make_unique<RocketFlame>(*effectHost, &row, false, uint32_t(roundId) ^ launchMs);
        flame->setTime(launchMs);
    }
    flame->drawFlame(model, ExhaustSource{position, velocity, orientation});
}

void Projectile::draw(float alpha) {
    if (!ammo || silent() || finished) return;
    const ProjectileWorld& world = drawnProjectileWorld();
    if (firer && targetRef.kind != kDrawTargetAlwaysShown && !world.firerShownToPlayer(*firer)) {
        const bool aimedAtOne = targetRef.kind == kDrawTargetSoldier || targetRef.kind == kDrawTargetVehicle;
        if (!aimedAtOne || !target || !world.targetShownToPlayer(*target)) return;
        if ((position - target->position).lengthSquared() > kUnseenFirerShowRange * kUnseenFirerShowRange) return;
    }

    auto drawBeam = [&](float halfWidth, float beamAlpha) {
        // A pooled round may come back for another nation: its beam is made anew.
        if (!tracerBeam || tracerBeamTexture != tracerTexture) {
            tracerBeam = std::make_unique<TracerBeam>(std::string(), true, 0.0f);
            if (ResourceManager::current()) tracerBeam->setTexture(tracerTexture, 1, false);
            tracerBeamTexture = tracerTexture;
        }
        TracerBeam& beam = *tracerBeam;
        beam.trailTime = kTracerTrailSeconds;
        beam.halfWidth = halfWidth;
        beam.velocity = velocity;
        beam.position = position;
        beam.previousPosition = previousPosition;
        beam.setTail(&beamTail);
        beam.draw(beamAlpha);
    };

    if (model) {
        model->transform.setRotationTranslation(orientation, position);
        model->hasTransform = 1;
        model->draw(position, 1.0f);
        drawRocketFlame(rocketFlame, ammo, timeStamp, id(), model.get(), position, velocity, orientation);
        const Camera* camera = currentPassCamera();
        if (!camera) return;
        const float zoom = std::max(world.cameraZoom(), 1e-3f);
        const float ratio = (camera->position - position).length() / zoom;
        const bool guided = guidedWarheadClass(*ammo);
        const float from = guided ? kGuidedModelBeamFrom : kModelBeamFrom;
        if (ratio < from) return;
        const float width = 0.5f * std::pow(ratio, 0.57f) * (guided ? 0.0333f : 0.015f);
        drawBeam(width, alpha * std::min(1.0f, (ratio - from) / (kModelBeamFull - from)));
        return;
    }
    // A flame jet draws as its flame, never as a beam.
    if (flameJet || projectileKindOf(*ammo).penetratorType == kPenetratorFlame) {
        if (flameEmitter) flameEmitter->draw(alpha);
        return;
    }
    drawRocketFlame(rocketFlame, ammo, timeStamp, id(), nullptr, position, velocity, orientation);
    drawBeam(beamHalfWidth, alpha);
}

namespace {
// The jet's look is varied from its id, so that a replay or a reloaded battle
// shows the same flame and no battle draw is spent on it.
struct JetLookDraws {
    uint32_t state;
    float next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) * (1.0f / 16777216.0f);
    }
    float factor(float spread) {
        const float u1 = next();
        return randomFactorOf(spread, u1, next());
    }
};
// Particles shed by a jet, and how many a second.
constexpr uint32_t kFlameParticles = 32, kFlameParticlesPerSecond = 96;
}  // namespace

void Projectile::createFlameEmitter() {
    flameEmitter.reset();
    if (!flameJet) return;
    JetLookDraws draws{uint32_t(id()) * 2654435761u + ammunitionType};
    const Vec3 spread(0.9f * draws.factor(0.2f), 0.055f * draws.factor(0.3f), 0.2f * draws.factor(0.4f));
    flameEmitter = std::make_unique<FlameEmitter>(kFlameParticles, kFlameParticlesPerSecond, position, spread, 0, 1.0f,
                                                  draws.state);
}
