#pragma once
// Short-lived light of firing: the star and blast of a muzzle flash, the fire
// at a gun's muzzle, the light curve of an explosion flash, and the flame and
// exhaust of a rocket in flight. The muzzle effects join the battle's flash
// list (which steps, draws and removes them and asks them for light); the
// rocket flame belongs to its projectile, which calls it every frame.
#include <cstdint>

#include "core/math/quaternion.h"
#include "engine/effects/effect_host.h"
#include "engine/effects/sprite.h"

class ModelInstance;

class MuzzleFlashStar : public PuffSprite {
public:
    float size;
    MuzzleFlashStar(EffectHost& host, const Vec3& position, const Vec3& direction, uint32_t sheet, float size);
    void update(int32_t dtMs) override;
};

// A long thin flame along the barrel, anchored at the muzzle.
class MuzzleFlashBlast : public PuffSprite {
public:
    float size;
    Vec3 base;
    MuzzleFlashBlast(EffectHost& host, const Vec3& position, const Vec3& direction, uint32_t sheet, float size);
    void update(int32_t dtMs) override;
};

class MuzzleFire : public PuffSprite {
public:
    float size;
    MuzzleFire(EffectHost& host, const Vec3& position, uint32_t lifeMs, uint32_t delayMs, uint32_t sheet,
               float size);
    void update(int32_t dtMs) override;
    float currentAlpha() const override;
};

// The flash of an explosion; the battle chooses its sheet, size and life.
class ExplosionFlash : public PuffSprite {
public:
    using PuffSprite::PuffSprite;
    float currentAlpha() const override;
};

// Life fraction of a puff still to come: (end - now) / (end - start).
float remainingFraction(const PuffSprite& p);

// The make functions hand the effect to the battle's flash list and return it.
MuzzleFlashStar* makeMuzzleFlashStar(EffectHost& host, const Vec3& position, const Vec3& direction, uint32_t sheet,
                                     float size);
MuzzleFlashBlast* makeMuzzleFlashBlast(EffectHost& host, const Vec3& position, const Vec3& direction,
                                       uint32_t sheet, float size);
MuzzleFire* makeMuzzleFire(EffectHost& host, const Vec3& position, uint32_t lifeMs, uint32_t delayMs,
                           uint32_t sheet, float size);

// The fields of a warhead row that a rocket flame reads. Times in ms from the
// flame's time stamp.
struct RocketFlameRow {
    struct Exhaust {
        uint32_t kind = 0;  // 0 ends the list; 1-5 once; 6 nothing; 7 a trail every frame
        uint32_t startMs = 0;
    };
    uint8_t exhaustPreset = 0;
    uint32_t ignitionDelayMs = 1;  // 1: burning from the start
    uint32_t firstBurnEndMs = 0;   // 0: never ends
    uint32_t secondBurnStartMs = 0;  // 0: none
    uint32_t secondBurnEndMs = 0;    // 0: never ends
    float flameWidth = 0.0f, flameLength = 0.0f;
    Exhaust exhaust[6];
};

// Where the projectile is this frame.
struct ExhaustSource {
    Vec3 position, velocity;
    Quaternion orientation;
};

// The soldier who fired: the entity whose visibility decides who sees the
// exhaust, and his height (ground-level dust rises from it).
struct ExhaustFirer {
    const GameEntity* combatant = nullptr;
    float height = 0.0f;
};

class RocketFlame : public AnimatedSprite {
public:
    static constexpr int kSlots = 6;
    EffectHost& host;
    const RocketFlameRow* row;  // not owned
    uint8_t emitted[kSlots] = {};

    RocketFlame(EffectHost& host, const RocketFlameRow* row, bool preset);
    // A flame whose looks (its mirroring and the flicker of its length) come
    // from a stream of its own, seeded by its round: it is drawn at the
    // frame rate, in live play and in replays alike, and so must draw nothing
    // from the battle's seeded generator.
    RocketFlame(EffectHost& host, const RocketFlameRow* row, bool preset, uint32_t lookSeed);

    // Whether the flame burns at age ms.
    bool burningAt(uint32_t ageMs) const;
    // Draws the flame at the model's "exhaust" node (model may be null) with
    // the projectile's pose, and lights the scene around it.
    void drawFlame(ModelInstance* model, const ExhaustSource& projectile);
    // Lays the row's exhaust puffs that are due. The number of puffs made.
    int emitExhaust(ModelInstance* model, const ExhaustSource& projectile, const ExhaustFirer* firer);

private:
    struct LookDraws : SpriteRandom {
        uint32_t state = 0;
        float random01() override;
    };
    LookDraws ownLooks;
    SpriteRandom* looks;  // the host, or ownLooks

    // The base point and the flame's extent direction; false when the model
    // has no "exhaust" node (the base is then the projectile's position).
    bool exhaustPoint(ModelInstance* model, const ExhaustSource& projectile, Vec3& base, Vec3& extent) const;
};
