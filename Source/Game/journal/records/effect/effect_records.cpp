/*
 * Stores short-lived battle effects as journal records and shows them again when a replay reaches
 * them. The readers fit their fields to the loaded data version and fill in what older data lacks,
 * while the writers use the newest form. The apply methods ignore their arguments and judge
 * staleness by the record's own time against the replay clock. Those that pass go to the effect
 * host, the blast world or the installed links, and an effect whose target is not set is dropped
 * silently.
 */
#include "journal/records/effect/effect_records.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "engine/effects/effect_host.h"
#include "engine/effects/muzzle_flash.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"

EffectRecordLinks effectRecordLinks;

namespace {
constexpr float kStarSizeSpread = 0.4f;
constexpr float kBlastSizeSpread = 0.5f;
constexpr uint32_t kFirstStarSheet = 5;
constexpr uint32_t kFirstBlastSheet = 2;
constexpr float kSmallFlashEnergy = 1.2e8f;
constexpr float kLargeFlashEnergy = 5e8f;

// What each data version gave the camera shake's packed form.
struct ShakeLayout {
    // When false, the shake is stored as five plain values and the widths and ranges below are not
    // used.
    bool packed;
    uint32_t intensityBits;
    float mapMax;
    bool heightRoot;
    uint32_t heightBits;
    float heightMin, heightMax;
    bool hasSides;
};
constexpr float kShakeIntensityRootMin = 0.00001f;
constexpr float kShakeIntensityRootMax = 23.0f;
constexpr float kShakeMapMin = -1.0f;
// 10+12+12+4 bits and two side flags make 40 bits, the five bytes that writeFields flushes. The
// form of versions 17 to 38 reaches the same 40 with 11+12+12+5 and no flags.
constexpr ShakeLayout kNewestShakeLayout{true, 10, 8001.0f, true, 4, 0.0f, 5.5f, true};

// Walks back from the newest form, undoing at each step what a later version brought, so a step
// also holds for all older versions below it. Version 50, for example, gets the newest form with
// the map edge at 4000.
ShakeLayout shakeLayoutOf(uint32_t version) {
    ShakeLayout l = kNewestShakeLayout;
    if (version >= 131) return l;
    l.mapMax = 4000.0f;
    if (version >= 39) return l;
    l.intensityBits = 11;
    l.heightRoot = false;
    l.heightBits = 5;
    l.heightMin = -1.0f;
    l.heightMax = 30.0f;
    l.hasSides = false;
    if (version >= 17) return l;
    l.packed = false;
    return l;
}

float effectTerrainHeight(float x, float y) { return currentMap ? currentMap->heightAt(x, y) : 0.0f; }

void writeEffectVec3(Stream& s, const Vec3& v) { writeValues(s, v.x, v.y, v.z); }
bool readEffectVec3(Stream& s, Vec3& v) { return readValues(s, v.x, v.y, v.z); }

// The sheet is a signed byte: 255 reads as -1, and the apply methods skip a negative sheet.
bool readEffectSheet(Stream& s, int8_t& sheet) {
    uint8_t raw = 0;
    if (!readU8(s, raw)) return false;
    sheet = int8_t(raw);
    return true;
}

bool readEffectSide(Stream& s, uint8_t& side) {
    side = kEffectBothSides;
    // Older data has no side byte, so nothing may be taken from the stream here or the fields
    // after it would shift.
    if (battleEnv().loadedDataVersion() < kEffectSideVersion) return true;
    return readU8(s, side);
}

float starSize(EffectHost& host, float spread) {
    // The first draw gets its own statement because C++ leaves the order of evaluating arguments
    // open. Two draws inside one call could swap and give another size from the same random
    // sequence.
    const float u1 = host.random01();
    return randomFactorOf(spread, u1, host.random01());
}
}  // namespace

// The sum is made in 64 bits so that a time near the top of the 32-bit range does not wrap and
// look long past. With time 5000 and limit 1000 an effect still shows at 5999 and is stale at
// 6000.
bool effectIsStale(uint32_t time, uint32_t limitMs) { return uint64_t(replayClock) >= uint64_t(time) + limitMs; }

bool effectShownHere(uint8_t side) {
    if (side == kEffectBothSides) return true;
    // The effect host's idea of the local side comes first; the battle environment answers when no
    // host is set.
    const uint32_t local = effectHost ? effectHost->localSide() : battleEnv().localSide();
    return side == local;
}

// ---- 64, 65 ----

void MuzzleFlashPartRecord::writeFields(Stream& s) const {
    writeU8(s, uint8_t(sheet));
    writeU32(s, value);
    writeEffectVec3(s, position);
    writeEffectVec3(s, rotation);
    writeU8(s, side);
}

bool MuzzleFlashPartRecord::readFields(Stream& s) {
    return readEffectSheet(s, sheet) && readU32(s, value) && readEffectVec3(s, position) && readEffectVec3(s, rotation) &&
           readEffectSide(s, side);
}

void MuzzleFlashPartRecord::apply(uint32_t, uint32_t) {
    if (!effectHost || sheet < 0 || effectIsStale(time, kStaleAfterMs) || !effectShownHere(side)) return;
    // Both part types share fields and reading; the type alone decides which sprite is made and
    // how far its size may vary.
    if (type() == MuzzleFlashStarRecord::kType)
        makeMuzzleFlashStar(*effectHost, position, rotation, uint32_t(sheet), starSize(*effectHost, kStarSizeSpread));
    else
        makeMuzzleFlashBlast(*effectHost, position, rotation, uint32_t(sheet), starSize(*effectHost, kBlastSizeSpread));
}

// ---- 66 ----

void MuzzleFireRecord::writeFields(Stream& s) const {
    writeU8(s, uint8_t(sheet));
    writeValues(s, lifetimeMs, delayMs, size);
    writeEffectVec3(s, position);
}

bool MuzzleFireRecord::readFields(Stream& s) {
    return readEffectSheet(s, sheet) && readValues(s, lifetimeMs, delayMs, size) && readEffectVec3(s, position);
}

void MuzzleFireRecord::apply(uint32_t, uint32_t) {
    if (!effectHost || sheet < 0 || effectIsStale(time, kStaleAfterMs)) return;
    makeMuzzleFire(*effectHost, position, lifetimeMs, delayMs, uint32_t(sheet), size);
}

// ---- 75 ----

void ExplosionEffectsRecord::writeFields(Stream& s) const { writeExplosionBody(explosion, s); }

bool ExplosionEffectsRecord::readFields(Stream& s) {
    if (!readExplosionBody(explosion, s)) return false;
    // The body's own time is not in the stream, so it is taken from the record.
    explosion.time = time;
    return true;
}

void ExplosionEffectsRecord::apply(uint32_t, uint32_t) {
    // Set again because replayShowsExplosion judges the body's time, and a record filled in by
    // code has not passed through readFields.
    explosion.time = time;
    if (!blastWorld || !replayShowsExplosion(explosion, replayClock)) return;
    blastWorld->spawnExplosionEffects(explosion.position, explosion.kind, explosion.size, explosion.craterRadius,
                                      explosion.chargeMass);
}

// ---- 76 ----

void CameraShakeRecord::writeFields(Stream& s) const {
    const ShakeLayout& l = kNewestShakeLayout;
    // Negative coordinates are pulled to 0 before the ground is sampled, so the height is measured
    // at the place that is written. A point below the ground counts as lying on it, which also
    // keeps the square root below defined.
    const float x = std::max(point.x, 0.0f), y = std::max(point.y, 0.0f);
    const float above = std::max(point.z - effectTerrainHeight(x, y), 0.0f);
    // Storing the root spends more of the few steps on weak shakes; the range up to 23 covers
    // intensities up to 529.
    s.writeQuantized(l.intensityBits, std::sqrt(std::max(intensity, 0.0f)), kShakeIntensityRootMin,
                     kShakeIntensityRootMax);
    s.writeQuantized(12, x, kShakeMapMin, l.mapMax);
    s.writeQuantized(12, y, kShakeMapMin, l.mapMax);
    s.writeQuantized(l.heightBits, std::sqrt(above), l.heightMin, l.heightMax);
    s.writeBits(visibleToSide[0] ? 1 : 0, 1);
    s.writeBits(visibleToSide[1] ? 1 : 0, 1);
    s.flushBits(5);
}

bool CameraShakeRecord::readFields(Stream& s) {
    const ShakeLayout l = shakeLayoutOf(battleEnv().loadedDataVersion());
    visibleToSide[0] = visibleToSide[1] = true;
    // The plain form holds the absolute height, so no ground is added; both sides keep the true
    // set above.
    if (!l.packed) return readValues(s, intensity, point.x, point.y, point.z);
    if (!s.loadBits(5)) return false;
    const float root = s.readQuantized(l.intensityBits, kShakeIntensityRootMin, kShakeIntensityRootMax);
    intensity = root * root;
    point.x = s.readQuantized(12, kShakeMapMin, l.mapMax);
    point.y = s.readQuantized(12, kShakeMapMin, l.mapMax);
    const float h = s.readQuantized(l.heightBits, l.heightMin, l.heightMax);
    // The packed height is relative to the ground, which is sampled while reading, at the rounded
    // x and y. A stored root of 2 puts the point 4 above it, whereas data before version 39 holds
    // the height itself.
    point.z = effectTerrainHeight(point.x, point.y) + (l.heightRoot ? h * h : h);
    if (l.hasSides) {
        visibleToSide[0] = s.readBits(1) != 0;
        visibleToSide[1] = s.readBits(1) != 0;
    }
    return true;
}

void CameraShakeRecord::apply(uint32_t, uint32_t) {
    if (!effectRecordLinks.shakeCamera || effectIsStale(time, kStaleAfterMs)) return;
    const uint32_t local = effectHost ? effectHost->localSide() : battleEnv().localSide();
    // visibleToSide has two entries, so a local side above 1 must be turned away before it is used
    // as an index.
    if (local > 1 || !visibleToSide[local]) return;
    effectRecordLinks.shakeCamera(point, intensity);
}

// ---- 96 ----

void MuzzleBlastRecord::writeFields(Stream& s) const {
    writeF32(s, energy);
    writeEffectVec3(s, position);
    writeEffectVec3(s, direction);
    writeU8(s, side);
}

bool MuzzleBlastRecord::readFields(Stream& s) {
    return readF32(s, energy) && readEffectVec3(s, position) && readEffectVec3(s, direction) &&
           readEffectSide(s, side);
}

void MuzzleBlastRecord::apply(uint32_t, uint32_t) {
    if (!effectRecordLinks.spawnMuzzleBlast || effectIsStale(time, kStaleAfterMs)) return;
    // The side is passed on instead of tested here, since the linked function does that choice
    // itself.
    effectRecordLinks.spawnMuzzleBlast(side, position, direction, energy);
}

// ---- 107 ----

uint8_t MuzzleFlashRecord::sizeClassOf(float energy) {
    if (energy < kSmallFlashEnergy) return 0;
    return energy < kLargeFlashEnergy ? 1 : 2;
}

void MuzzleFlashRecord::writeFields(Stream& s) const {
    writeEffectVec3(s, position);
    s.writeBits(std::min<uint32_t>(side, 3), 2);
    s.writeQuantized(4, direction.x, -1.0f, 1.0f);
    s.writeQuantized(4, direction.y, -1.0f, 1.0f);
    s.writeQuantized(4, direction.z, -1.0f, 1.0f);
    // Side, three direction parts and class take 2+3*4+2 = 16 bits, exactly the two bytes flushed.
    s.writeBits(std::min<uint32_t>(sizeClass, 2), 2);
    s.flushBits(2);
}

bool MuzzleFlashRecord::readFields(Stream& s) {
    if (!readEffectVec3(s, position) || !s.loadBits(2)) return false;
    const bool withClass = battleEnv().loadedDataVersion() >= kSizeClassVersion;
    side = uint8_t(s.readBits(2));
    // Before the size class existed, its two bits widened x and z to five bits each: 2+5+4+5 is
    // again 16. Such flashes count as medium.
    direction.x = s.readQuantized(withClass ? 4 : 5, -1.0f, 1.0f);
    direction.y = s.readQuantized(4, -1.0f, 1.0f);
    direction.z = s.readQuantized(withClass ? 4 : 5, -1.0f, 1.0f);
    sizeClass = withClass ? uint8_t(std::min<uint32_t>(s.readBits(2), 2)) : 1;
    return true;
}

void MuzzleFlashRecord::apply(uint32_t, uint32_t) {
    if (!effectHost || effectIsStale(time, kStaleAfterMs) || !effectShownHere(side)) return;
    // The class picks the sheets: star sheets 5 to 7 and blast sheets 2 to 4, so a large flash
    // uses 7 and 4.
    makeMuzzleFlashStar(*effectHost, position, direction, kFirstStarSheet + sizeClass,
                        starSize(*effectHost, kStarSizeSpread));
    makeMuzzleFlashBlast(*effectHost, position, direction, kFirstBlastSheet + sizeClass,
                         starSize(*effectHost, kBlastSizeSpread));
}

void registerEffectRecords() {
    // The types built on PooledRecord also register their size; the others leave that argument
    // out.
    EventJournal::registerRecordType(MuzzleFlashStarRecord::kType, readRecordOf<MuzzleFlashStarRecord>,
                                     sizeof(MuzzleFlashStarRecord));
    EventJournal::registerRecordType(MuzzleFlashBlastRecord::kType, readRecordOf<MuzzleFlashBlastRecord>,
                                     sizeof(MuzzleFlashBlastRecord));
    EventJournal::registerRecordType(MuzzleFireRecord::kType, readRecordOf<MuzzleFireRecord>);
    EventJournal::registerRecordType(ExplosionEffectsRecord::kType, readRecordOf<ExplosionEffectsRecord>);
    EventJournal::registerRecordType(CameraShakeRecord::kType, readRecordOf<CameraShakeRecord>);
    EventJournal::registerRecordType(MuzzleBlastRecord::kType, readRecordOf<MuzzleBlastRecord>);
    EventJournal::registerRecordType(MuzzleFlashRecord::kType, readRecordOf<MuzzleFlashRecord>,
                                     sizeof(MuzzleFlashRecord));
}
