// What a recorded hit does: the hit's sound, a ricochet, a round going on
// through what it pierced, or an impact that detonates the charge, marks the
// ground and shakes the tree it struck.
#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/math/uniform_source.h"
#include "map/map_random.h"
#include "map/obstacles/map_trees.h"
#include "soldiers/soldier.h"
#include "weapons/blast/explosion.h"
#include "weapons/effects/flame_emitter.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"
#include "weapons/weapon_random.h"

namespace {
ProjectileWorld fallbackImpactWorld;
ProjectileWorld& impactWorld() { return projectileWorld ? *projectileWorld : fallbackImpactWorld; }

// Below this speed a ricochet has spent the round.
constexpr float kRicochetSpentSpeed = 5.0f;
// Flame jets replace the hit sounds of this range by their own.
constexpr uint32_t kFlameImpactSound = 130;
// The kinetic energy (0.5 m v^2) in kilograms of explosive: 1 / (2 x 4.612e6).
constexpr double kKineticChargePerJoule2 = 1.0841283607979185e-7;

// The sprite sheet of impact smoke.
constexpr uint32_t kImpactPuffSheet = 12;

// Fires an impact may start. A burst tries half a fire per kilogram of
// filler, three at most (a heavy shell's fragments and flash set a field or a
// room alight; a grenade's seldom do), within twice its crater's radius and a
// metre more. A flame jet's round tries a third of one within a metre of where
// its fuel splashed: a burst of forty rounds lights a handful of fires.
constexpr float kFireTriesPerFillerKg = 0.5f, kMostFireTries = 3.0f;
constexpr float kFlameJetFireTries = 0.35f, kFlameJetFireRadius = 1.0f;

void impactFires(float fillerKg, float craterRadiusM, bool flameJet, float& tries, float& radius) {
    tries = 0.0f;
    radius = 0.0f;
    if (flameJet) {
        tries = kFlameJetFireTries;
        radius = kFlameJetFireRadius;
    } else if (fillerKg > 0.0f) {
        tries = std::min(fillerKg * kFireTriesPerFillerKg, kMostFireTries);
        radius = 1.0f + 2.0f * std::max(craterRadiusM, 0.0f);
    }
}

bool kindIsShapedCharge(uint32_t type) { return type == 3; }
}  // namespace

bool Projectile::ricochet(const Vec3& point, const Vec3& normal, bool climbOut, float backOff) {
    warheadSpent = 1;
    const float speedBefore = velocity.length();
    position = speedBefore > 0.0f ? point - velocity * (backOff / speedBefore) : point;
    updateBounds();
    // The angle of the flight to the surface's normal, whichever side the normal faces.
    float a = velocity.angleTo(normal);
    if (a > 1.5707964f) a = 3.14159265f - a;
    MapRandom& random = weaponRandom();
    const float u1 = random.fraction(), u2 = random.fraction();
    float keep = std::exp(1.8f * a + 0.31415927f) * 0.05f * randomFactorOf(0.2f, u1, u2);
    if (flameJet) keep *= 0.333f;
    velocity *= std::min(keep, 0.9f);
    const Vec3 n = normal.normalizedClamped();
    velocity = velocity - n * (2.0f * velocity.dot(n));
    const float turn = std::min(velocity.length(), 10.0f) * (1.5725416f - a) * 0.06f;
    velocity.deflectToward(random.fraction() * 6.2831853f, std::max(0.0f, turn) * random.fraction());
    if (climbOut)
        for (int i = 0; i < 5 && velocity.z < 0.0f; ++i) velocity.rotateElevation(0.34906585f);
    const bool flies = velocity.length() >= kRicochetSpentSpeed;
    hit.kind = flies ? ProjectileHit::None : ProjectileHit::Ends;
    return flies;
}

void Projectile::resolveHit() {
    ProjectileWorld& world = impactWorld();
    if (hit.sound != 0) {
        uint32_t sound = hit.sound;
        if (flameJet && sound >= 83 && sound <= 102) sound = kFlameImpactSound;
        world.playSoundCue(int32_t(sound), hit.point);
        hit.sound = 0;
    }
    switch (hit.kind) {
        case ProjectileHit::Ricochet:
            ricochet(hit.point, hit.normal, false, 0.2f);
            return;
        case ProjectileHit::PassedThrough:
            velocity = passVelocity;
            hit.kind = ProjectileHit::None;
            return;
        case ProjectileHit::Stop:
            if (ammo) impact(world);
            endFlight();
            return;
        case ProjectileHit::Ends:
            endFlight();
            return;
        default:
            return;
    }
}

void Projectile::impact(ProjectileWorld& world) {
    const ProjectileKind& kind = projectileKindOf(*ammo);
    const uint32_t type = kind.penetratorType;
    const float speed = velocity.length();
    const float mass = std::max(0.0f, ammo->massKg);
    const bool atWall = hit.detail == kHitDetailWall || hit.detail == kHitDetailInteriorWall;
    MapRandom& random = weaponRandom();

    // a. The round's own energy counts as charge where it strikes hard.
    impactCharge = 0.0f;
    if (burstHeight == 0.0f && type != 3 && type != 11 && type != 16) {
        float factor = 0.0f, threshold = 0.0f;
        if (hit.detail == kHitDetailGround) factor = 0.2f, threshold = 0.0004f;
        else if (hit.detail == kHitDetailTree) factor = 0.7f, threshold = 0.0002f;
        else if (hit.detail == kHitDetailWall) factor = 0.5f, threshold = 0.0004f;
        if (factor > 0.0f) {
            const float e = float(double(mass) * kKineticChargePerJoule2 * double(speed) * double(speed) * factor);
            Vec3 listener;
            const bool near = world.listenerPosition(listener) && (listener - position).length() < 40.0f;
            if (e > threshold || near) impactCharge = e;
        }
    }
    // b. The filler, a shaped charge's jet losing a quarter in the open.
    float filler = warheadSpent ? 0.0f : std::max(0.0f, ammo->fillerKg);
    if (kindIsShapedCharge(type) && !atWall) filler *= 0.75f;

    // c. Detonation.
    float radius = 0.0f;
    if (!flameJet) {
        float charge = filler + impactCharge;
        if (charge > 0.0f) {
            float casing = mass;
            if (kindIsShapedCharge(type) && !atWall) casing = std::min(casing, charge / 0.4f);
            if (type == 4) {
                if (atWall) {
                    charge *= 1.25f;
                    casing = std::min(casing, 2.0f * charge);
                } else {
                    casing = std::min(casing, charge / 0.7f);
                }
            }
            if (type == 7 || type == 8 || ammo->fillerKg <= 0.0f) casing = std::min(casing, charge / 0.9f);
            Explosion explosion;
            // The firer is held to account for what the burst does.
            detonate(explosion, hit.point, freeFlight != 0, type == 6, ExplosionKind(std::min(hit.detail, 6u)),
                     firer, firer ? world.soldierSide(*firer) : 2u, 0, nullptr, casing, charge);
            radius = craterRadius(explosion.chargeMass);
        }
    }

    // d. Smoke rounds leave drifting puffs, on the ground unless they burst inside walls.
    if (type == 7 || type == 8) {
        Vec3 at = hit.point;
        if (!atWall) at.z = world.terrainHeight(at.x, at.y);
        const uint32_t puffKind = type == 8 ? 0u : (kind.puffStyleFlag ? 2u : 4u);
        UniformFrom<MapRandom> draws(random);
        for (const ImpactPuff& puff :
             planImpactDust(type == 8, puffKind, false, mass * kind.puffYield, world.puffWeather(), draws))
            world.spawnImpactPuff(at, kImpactPuffSheet, puffKind, puff);
    }

    // e. A flame jet's fuel burns on where it struck, as a ball of fire shaped
    // like the jet; the jet's own flame goes with the round.
    if (flameJet && flameEmitter) world.startFireBall(hit.point, flameEmitter->spread());

    // e'. What the burst or the burning fuel sets alight where it struck. A
    // burst in the air lights nothing below it; smoke rounds burn nothing.
    if (burstHeight == 0.0f && type != 7 && type != 8) {
        float tries = 0.0f, fireRadius = 0.0f;
        impactFires(filler, radius, flameJet, tries, fireRadius);
        if (tries > 0.0f) world.scatterFires(hit.point, tries, fireRadius);
    }

    // f. A mark on the ground.
    if (burstHeight == 0.0f) {
        float size = 0.03f * radius * radius;
        if (size > 0.0f) size *= randomFactorOf(1.0f, random.fraction(), random.fraction());
        if (type == 8) size *= 10.0f;
        else if (type == 9) size *= 20.0f;
        else if (type == 10) size *= 2.0f;
        if (flameJet) size = 0.1f;
        if (size > 0.0f) world.markGround(hit.point, size, radius);
    }

    // g. The tree that stopped the round leans a little further.
    if (!flameJet && hit.object && hit.detail == kHitDetailTree) {
        if (auto* tree = dynamic_cast<MapTree*>(hit.object)) {
            const float shake = randomFactorOf(0.25f, random.fraction(), random.fraction());
            tree->setFallFraction(tree->fallFraction + 0.0005f * mass * speed * speed * 0.00075f * shake);
        }
    }
}
