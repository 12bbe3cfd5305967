#pragma once
// What the battle's lasting and short-lived effects (fires, smoke, dust, muzzle
// flashes, rocket flames) ask of the battle that owns them. The battle
// implements it and installs it; the effects append themselves to its lists
// through it, read its wind and light, post their journal records and draw
// their random numbers from its seeded generator.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/vec3.h"
#include "engine/effects/sprite.h"

class FireSprite;
struct FireState;
class GrowingPuff;
class GameEntity;

// Indices of the battle's sprite sheets.
enum class EffectSheet : uint32_t {
    Explosion = 0,
    Flame = 1,
    MuzzleBlast0 = 2,
    MuzzleStar0 = 5,
    MuzzleFire = 8,
    RocketFlame = 9,
    SmokeBlack = 10,
    SmokeGray = 11,
    SmokeWhite = 12,
    SmokeDust = 13,
};
constexpr uint32_t kEffectSheetCount = 14;

// How each sheet is loaded: its base name (frames k = 1..count are named base
// name plus k in three digits, a single frame by the base name alone), frame
// count and texture mode, and whether the scenario editor's preview skips it.
struct EffectSheetSpec {
    const char* baseName;
    uint32_t frames;
    uint32_t mipMode;
    bool skippedInPreview;
};
const EffectSheetSpec& effectSheetSpec(uint32_t index);
// Loads the battle's sheets (sheets gets kEffectSheetCount lists; those the
// preview skips stay empty there).
void loadEffectSheets(std::vector<FrameList>& sheets, bool editorPreview);

// The colour ramp and the noise of the fire balls.
inline constexpr const char* kExplosionGradientTexture = "explosion_gradient";
inline constexpr const char* kFireNoiseTexture = "fire noise";

// A puff record of the event journal, as a puff fills it; playback makes the
// same puff again (applyPuffRecord).
struct PuffRecord {
    enum Type : uint8_t { BlackSmoke = 67, MovingPuff = 68, GraySmoke = 108 };
    uint8_t type = BlackSmoke;
    uint32_t time = 0;
    Vec3 position, velocity;
    float opacity = 1.0f;
    // Moving puffs only.
    uint32_t side = 2, sheet = 0, lifeMs = 0;
    float maxSize = 0.0f;
    uint32_t growthKind = 0, delayMs = 0;
    uint8_t blocksSightAlways = 0, blocksSight = 0;
};

class EffectHost : public SpriteRandom {
public:
    virtual ~EffectHost() = default;

    // The frames of a sheet (null when the sheet is not loaded).
    virtual const FrameList* sheet(uint32_t index) const = 0;
    // The battle's lists take ownership: the puff list (also its sight
    // obscurants), the fire list and the flash list.
    virtual void adoptPuff(std::unique_ptr<GrowingPuff> puff) = 0;
    virtual void adoptFire(std::unique_ptr<FireSprite> fire) = 0;
    virtual void adoptFlash(std::unique_ptr<PuffSprite> flash) = 0;

    // The sky's scene light (1 without a sky).
    virtual float ambientLightFactor() const = 0;
    // 2 when both sides see the entity alike (and for none), else the one side.
    virtual uint32_t compareSideVisibility(const GameEntity* owner) const = 0;
    virtual uint32_t localSide() const = 0;
    // Whether puffs post their journal records now.
    virtual bool journalRecords() const = 0;
    virtual void postPuffRecord(const PuffRecord& record) = 0;
    // The puff as its record carries it to a replay or the other player. A
    // recorded puff is made from this rather than from what made it, so that
    // every copy that plays the record makes the very same puff.
    virtual PuffRecord carriedPuff(const PuffRecord& record) const { return record; }
    // The battle's wind: strength and the downwind unit vector.
    virtual void wind(float& strength, float& downwindX, float& downwindY) const = 0;
    // Whether a fire at position, off the ground at groundZ, still stands on
    // something that burns (an intact building storey below it).
    virtual bool supportsFire(const Vec3& position) const = 0;
    virtual float groundHeightAt(float x, float y) const = 0;
    // A point light for this frame.
    virtual void addLight(const Vec3& position, float strength) = 0;
    // A uniform value in [0, 1) from the battle's seeded generator.
    float random01() override = 0;
    // What the smoke and dust puffs draw as they drift (their wander). A replay
    // makes the puffs again from their records but not what made them (fires,
    // blasts, vehicles), so their drift keeps a stream of its own: the replay
    // then draws for it exactly what the computation drew.
    virtual SpriteRandom& smokeRandom() { return *this; }
    // The game's play mode (the application's); in modes other than 0 and 4
    // turns are replayed from their start.
    virtual uint32_t playMode() const { return 0; }
    // Whether a fire's journal record, played back, makes its fire here: on a
    // copy that starts no fires of its own, and not twice. The copy that
    // computed the turn keeps the fires it started through the replay, and
    // those that went out stay out.
    virtual bool takesRecordedFire(const FireState& /*fire*/) const { return true; }
};

// The battle's effects while a battle runs (null otherwise); journal playback
// makes its puffs here.
extern EffectHost* effectHost;
