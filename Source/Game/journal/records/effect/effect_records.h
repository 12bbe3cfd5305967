// The journal records of short-lived effects: muzzle flashes, muzzle fire and
// blasts, explosions shown again and camera shakes. None changes the battle:
// applying one makes sprites or shakes the camera as the live code did, and
// skips an effect the replay has already moved past (its staleness limit).
// The sprites go to the effect host; the explosion to the blast world; the
// shake and the muzzle blast to EffectRecordLinks, which the battle installs.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "journal/event_journal.h"
#include "weapons/blast/explosion.h"

struct EffectRecordLinks {
    void (*shakeCamera)(const Vec3& point, float intensity) = nullptr;
    // Draws the blast only for the side that may see it.
    void (*spawnMuzzleBlast)(uint8_t side, const Vec3& position, const Vec3& direction, float energy) = nullptr;
};
extern EffectRecordLinks effectRecordLinks;

// 0 and 1 one side, 2 both.
constexpr uint8_t kEffectBothSides = 2;
// The version from which the muzzle records carry their side.
constexpr uint32_t kEffectSideVersion = 38;

// True when the replay clock has reached time + limit.
bool effectIsStale(uint32_t time, uint32_t limitMs);
// Side 2, or the side of the local player.
bool effectShownHere(uint8_t side);

// Types 64 and 65: read from stored queues, never posted.
class MuzzleFlashPartRecord : public PooledRecord<EventRecord> {
public:
    static constexpr uint32_t kStaleAfterMs = 1000;
    void apply(uint32_t time, uint32_t until) override;
    int8_t sheet = 0;
    uint32_t value = 0;  // kept, not used
    Vec3 position, rotation;
    uint8_t side = kEffectBothSides;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class MuzzleFlashStarRecord : public MuzzleFlashPartRecord {
public:
    static constexpr uint8_t kType = 64;
    uint8_t type() const override { return kType; }
};

class MuzzleFlashBlastRecord : public MuzzleFlashPartRecord {
public:
    static constexpr uint8_t kType = 65;
    uint8_t type() const override { return kType; }
};

class MuzzleFireRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 66;
    static constexpr uint32_t kStaleAfterMs = 1500;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    int8_t sheet = 0;
    uint32_t lifetimeMs = 0, delayMs = 0;
    float size = 0.0f;
    Vec3 position;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The weapons' explosion body, shown again unless 7.5 s past.
class ExplosionEffectsRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 75;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    ExplosionRecord explosion;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Five packed bytes: the intensity's and the height's square roots, x and y,
// and to which side the shake is shown.
class CameraShakeRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 76;
    static constexpr uint32_t kStaleAfterMs = 4000;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    float intensity = 0.0f;
    Vec3 point;
    bool visibleToSide[2] = {true, true};

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class MuzzleBlastRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 96;
    static constexpr uint32_t kStaleAfterMs = 1500;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    float energy = 0.0f;
    Vec3 position, direction;
    uint8_t side = kEffectBothSides;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// The position, then two packed bytes: side, unit direction, size class.
class MuzzleFlashRecord : public PooledRecord<EventRecord> {
public:
    static constexpr uint8_t kType = 107;
    static constexpr uint32_t kStaleAfterMs = 1000;
    static constexpr uint32_t kSizeClassVersion = 145;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    Vec3 position, direction;
    uint8_t side = kEffectBothSides;
    uint8_t sizeClass = 1;  // 0 small, 1 medium, 2 large

    // The size class of a firing energy.
    static uint8_t sizeClassOf(float energy);

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

void registerEffectRecords();
