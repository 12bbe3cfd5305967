#pragma once
// Lasting fires and the smoke and dust that grow, drift with the wind, wander
// and fade. A fire is an animated flame that grows to its size, emits smoke at
// its kind's interval and goes out at its planned end or when what it stands
// on is gone. The puffs are PuffSprites whose update hook sets their size and
// opacity from their age. Every effect belongs to the battle's lists (through
// the EffectHost); the make functions build one and hand it over.
#include <cstdint>

#include "engine/effects/effect_host.h"
#include "engine/effects/sprite.h"

class Stream;

// Smoke of a fire.
enum class SmokeKind : uint32_t { None = 0, Black = 1, DenseGray = 2, ThinGray = 3 };

// What a fire's record holds: enough to make the same fire again, burning
// from its stamp to its end, grown as far as it had grown by now.
struct FireState {
    uint16_t smokeKind = 0;
    uint32_t growMs = 0, lastSmokeMs = 0, stamp = 0, endMs = 0;
    float width = 0.0f, height = 0.0f;
    Vec3 position, extent;
};
// The record's stream form (FireSprite::kRecordBytes). Reading fails, and the
// state is not to be used, when the record is cut short or holds a size or
// point that is no number.
void writeFireState(Stream& s, const FireState& fire);
bool readFireState(Stream& s, FireState& fire);

class FireSprite : public AnimatedSprite {
public:
    static constexpr uint32_t kRecordBytes = 50;

    EffectHost& host;
    uint32_t growMs = 0;
    uint8_t grown = 0;
    float width = 0.0f, height = 0.0f;  // full size in metres
    uint32_t lastSmokeMs = 0;
    uint32_t endMs = 0;
    uint32_t smokeKind = 0;
    uint8_t registered = 0;

    // extent may be null (upright).
    FireSprite(EffectHost& host, uint32_t growMs, uint32_t smokeKind, const Vec3& position, bool registered,
               const Vec3* extent, bool allowLong, float width, float height);

    // Grows, goes out when its support is gone, emits smoke.
    virtual void update();
    // Grows and goes out when its support is gone, making no smoke: where the
    // smoke comes from the journal's records (a network client's copy).
    void burn();
    FireState state() const;
    void draw(float alpha) override;
    bool isActive() const;
    void write(Stream& s) const;
    // The size a fire read back had grown to by now, its recorded position
    // kept: the record holds the flame's centre at that size, so growing it
    // again from nothing would raise it a second time.
    void restoreGrowth(uint32_t now);

protected:
    void setSize(float w, float h);
};

// Makes a fire; a registered one joins the battle's fire list. Returns it.
FireSprite* makeFire(EffectHost& host, uint32_t growMs, uint32_t smokeKind, const Vec3& position, bool registered,
                     const Vec3* extent, bool allowLong, float width, float height);
// Reads a fire record and makes the registered fire. Null, making nothing,
// when the record is cut short or holds a size or point that is no number.
FireSprite* readFireSprite(EffectHost& host, Stream& s);
// Makes the registered fire of a record read: as a saved battle held it, grown
// as far as it had by now with its recorded centre kept; or as it started,
// to grow from nothing (its recorded position is then its base) as the
// original did.
enum class RemadeFire : uint8_t { GrownByNow, AsStarted };
FireSprite* remakeFire(EffectHost& host, const FireState& fire, RemadeFire how);

class GrowingPuff : public PuffSprite {
public:
    EffectHost& host;
    float opacity = 1.0f;
    uint8_t sheet = 0;
    uint8_t blocksSightAlways = 0, blocksSight = 0;

    GrowingPuff(EffectHost& host, const Vec3& position, uint32_t sheet, uint32_t lifeMs, bool blocksSight,
                bool blocksSightAlways, uint32_t delayMs, float opacity, float drag, float lift);

    void refreshBrightness();
    // The particle record.
    virtual void write(Stream& s) const = 0;

protected:
    // Eases the velocity toward 0.7 x the wind over dtMs in 100 ms steps.
    void drift(int32_t dtMs, float rate);
    // Turns the velocity in steps of stepMs by degreesPerMs each.
    void wander(int32_t dtMs, int32_t stepMs, float degreesPerMs);
    void writeCommon(Stream& s, uint8_t type) const;
    void setSquareSize(float size);
};

class BlackSmokePuff : public GrowingPuff {
public:
    BlackSmokePuff(EffectHost& host, const Vec3& position, const Vec3* velocity, float opacity);
    void update(int32_t dtMs) override;
    void write(Stream& s) const override;
};

class GraySmokePuff : public GrowingPuff {
public:
    float sizeFactor = 0.0f;
    GraySmokePuff(EffectHost& host, const Vec3& position, const Vec3* velocity, float opacity);
    void update(int32_t dtMs) override;
    void write(Stream& s) const override;
};

class MovingPuff : public GrowingPuff {
public:
    static constexpr uint32_t kMaxGrowthKind = 4;
    float maxSize = 0.0f;
    uint32_t growthKind = 0;
    uint32_t side = 2;

    MovingPuff(EffectHost& host, const Vec3& position, uint32_t sheet, uint32_t lifeMs, uint32_t growthKind,
               const Vec3* velocity, uint32_t side, bool blocksSight, bool blocksSightAlways, uint32_t delayMs,
               float maxSize, float opacity);
    void update(int32_t dtMs) override;
    void draw(float alpha) override;
    void write(Stream& s) const override;
};

// A fire's smoke: every smokeIntervalMs of its kind (half a second for black
// smoke, one for dense grey, one and a half for thin grey) one puff rises from
// a little about the flame's centre; the jitter is drawn from the battle's
// generator. smokeFrom makes that puff when it is due at now (lastSmokeMs
// then becomes now) and says whether it did; a kind of no smoke never does.
uint32_t smokeIntervalMs(uint32_t smokeKind);
bool smokeFrom(EffectHost& host, uint32_t smokeKind, const Vec3& centre, uint32_t& lastSmokeMs, uint32_t now);

// Growth and fade of a moving puff at life fraction f.
void movingPuffCurves(uint32_t growthKind, float f, float& growth, float& fade);
// Black smoke's width at t ms of its life.
float smokeSizeAt(uint32_t t);

// The make functions build the puff, hand it to the battle's puff list and post
// its journal record when the battle records. They return the puff.
BlackSmokePuff* makeBlackSmoke(EffectHost& host, const Vec3& position, const Vec3* velocity, float opacity);
GraySmokePuff* makeGraySmoke(EffectHost& host, const Vec3& position, const Vec3* velocity, float opacity);
// The owner's visibility decides which sides see the puff (none: both).
MovingPuff* makeMovingPuff(EffectHost& host, const Vec3& position, uint32_t sheet, uint32_t lifeMs,
                           uint32_t growthKind, const Vec3* velocity, const GameEntity* owner, bool blocksSight,
                           bool blocksSightAlways, uint32_t delayMs, float maxSize, float opacity);

// The same with the sides that see it given: 0 or 1 that side alone, 2 both.
MovingPuff* makeMovingPuffForSide(EffectHost& host, const Vec3& position, uint32_t sheet, uint32_t lifeMs,
                                  uint32_t growthKind, const Vec3* velocity, uint32_t side, bool blocksSight,
                                  bool blocksSightAlways, uint32_t delayMs, float maxSize, float opacity);

// Plays a journal record back: the same puff again. False, making nothing, for
// an unknown type, a sheet or growth kind out of range, a side above 2 or a
// value that is no number.
bool applyPuffRecord(EffectHost& host, const PuffRecord& record);

// Reads a particle record of a file of dataVersion and makes the puff. Null,
// making nothing, when the record is cut short or holds a sheet, growth kind
// or side out of range or a value that is no number.
GrowingPuff* readParticleEffect(EffectHost& host, Stream& s, uint32_t dataVersion);
