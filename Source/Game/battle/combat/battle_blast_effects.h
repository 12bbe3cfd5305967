// What a player sees and hears of an explosion: a fireball, smoke and dust
// puffs drifting off, bursts of flying debris, and a bang picked by the size
// of the charge. Made when a charge goes off and again when the journal
// replays it; nothing of it changes the battle.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "weapons/blast/explosion.h"

class Battle;
class Widget;

// The game screen's flash for a fireball in view: the charge's strength, for
// the sphere of the fireball's size. The battle view installs it; without a
// view nothing flashes.
extern void (*addExplosionFlash)(Widget* gameScreen, const Vec3& point, float chargeKg, float radius);

// The presentation's scale from the distance at which the charge gives a
// pressure of 3: size^1.2 x 0.79.
float explosionScale(float size);
// The fireball's life (ms) at a scale; scales above 195 last as long as 195.
uint32_t fireballLifeMs(float scale);
// A fireball is shown from this size (the scale, x 1.6 for a charge on a vehicle).
inline constexpr float kSmallestFireball = 0.4f;
float fireballSize(ExplosionKind kind, float scale);
// How strongly the ground under an air burst raises dust at a height above
// it (0 or less: none).
float airBurstDustFactor(float heightAboveGround);

// The ground's smoke by its dust class (0..3).
struct ExplosionDustRow {
    float smokeFactor, smokeAlpha;
};
const ExplosionDustRow& explosionDustRow(uint32_t dustClass);

// The sound ids whose charge range holds the charge, in table order.
void explosionSoundCandidates(float chargeKg, std::vector<uint32_t>& out);

// How much smoke a kind of explosion makes (0 or less: none), in how many
// puffs, and its chance of white smoke among the plain puffs.
struct ExplosionPuffPlan {
    float amount = 0.0f;
    uint32_t puffs = 0;
    float whiteChance = 0.0f;
};
ExplosionPuffPlan explosionPuffPlan(ExplosionKind kind, float scale, float craterRadius, float smokeFactor);

// A debris burst the explosion throws: the particle kind and its size.
struct ExplosionBurst {
    int32_t particleKind = 0;
    float size = 0.0f;
    Vec3 at;
};
void explosionBursts(ExplosionKind kind, const Vec3& point, float scale, float craterRadius,
                     std::vector<ExplosionBurst>& out);

// The whole presentation in the battle (fireball, puffs, bursts, sound),
// within what the phase allows.
void spawnBattleExplosionEffects(Battle& battle, const Vec3& point, ExplosionKind kind, float size,
                                 float craterRadius, float chargeKg);
