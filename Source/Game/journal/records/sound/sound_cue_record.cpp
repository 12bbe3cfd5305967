/*
 * Packs a sound cue into five bytes for the journal, reads that form and the older ones back, and
 * plays the cue when the record is applied. postSoundCueRecord cuts the values to what the packed
 * fields hold and posts the record, writeFields and readFields carry it through a stream, and
 * apply hands it to playSoundCue. The height travels relative to the terrain, so writer and reader
 * need the same map to arrive at the same point.
 */
#include "journal/records/sound/sound_cue_record.h"

#include <algorithm>
#include <cmath>

#include "audio/cues/sound_cues.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"

bool journalSoundHold = false;

namespace {
// Versions at which the cue's packed form changed.
constexpr uint32_t kCueFineHeightVersion = 147;
constexpr uint32_t kCueWideMapVersion = 131;
constexpr uint32_t kCueFiveByteVersion = 93;
constexpr uint32_t kCueSixByteVersion = 65;
constexpr uint32_t kCuePackedVersion = 36;
constexpr uint32_t kCueExtraWordVersion = 16;
constexpr uint32_t kCueSideVersion = 22;
constexpr float kCueMapMin = -1000.0f;
constexpr float kCueMapMax = 9001.0f, kCueOldMapMax = 5000.0f;
constexpr float kCueCodeMin = 1.0f, kCueCodeMax = 1.9f;

// Without a map the ground counts as 0, so a packed point read then has its height above ground as
// z.
float cueTerrainHeight(float x, float y) { return currentMap ? currentMap->heightAt(x, y) : 0.0f; }
}  // namespace

void SoundCueRecord::writeFields(Stream& s) const {
    const float ground = cueTerrainHeight(point.x, point.y);
    const float above = std::isfinite(point.z) ? std::max(point.z - ground, 0.0f) : 0.0f;
    s.writeBits(cue < kIdLimit ? cue : 0, 11);
    s.writeBits(std::min<uint32_t>(excludedSide, 2), 2);
    s.writeBits(noTravelDelay ? 1 : 0, 1);
    s.writeQuantized(11, point.x, kCueMapMin, kCueMapMax);
    s.writeQuantized(11, point.y, kCueMapMin, kCueMapMax);
    // The power 0.08 is undone by 12.5 in readFields (0.08 * 12.5 = 1) and spends the few codes
    // mostly near the ground. A cue 99 above it is coded as about 1.445, and 1.445 to the power
    // 12.5, less 1, gives about 99 again, before rounding to 4 bits.
    s.writeQuantized(4, std::pow(above + 1.0f, 0.08f), kCueCodeMin, kCueCodeMax);
    s.flushBits(5);
}

bool SoundCueRecord::readFields(Stream& s) {
    const uint32_t v = battleEnv().loadedDataVersion();
    if (v < kCuePackedVersion) {
        int16_t id = 0;
        uint16_t ignored = 0;
        if (!readValues(s, reinterpret_cast<uint16_t&>(id), point)) return false;
        if (v >= kCueExtraWordVersion && !readU16(s, ignored)) return false;
        noTravelDelay = 0;
        excludedSide = 2;
        if (v >= kCueSideVersion && !readValues(s, noTravelDelay, excludedSide)) return false;
        noTravelDelay = noTravelDelay ? 1 : 0;
        // A negative number in the old signed field becomes 0, which apply takes as no cue.
        cue = uint16_t(std::max<int16_t>(id, 0));
        return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z) && excludedSide <= 2;
    }
    const bool fine = v >= kCueFineHeightVersion;
    const bool fiveBytes = v >= kCueFiveByteVersion;
    const uint32_t mapBits = fiveBytes ? 11 : 12;
    const float mapMax = v >= kCueWideMapVersion ? kCueMapMax : kCueOldMapMax;
    // The size must match the field widths below: 12 + 11 + 2 + 1 + 12 + 12 + 6 = 56 bits are
    // seven bytes, 45 bits without the 11 dropped ones take six, and from version 93 on 40 bits
    // take five.
    if (!s.loadBits(fiveBytes ? 5 : v >= kCueSixByteVersion ? 6 : 7)) return false;
    cue = uint16_t(s.readBits(fine ? 11 : fiveBytes ? 10 : 12));
    if (!fiveBytes && v < kCueSixByteVersion) s.readBits(11);
    excludedSide = uint8_t(s.readBits(2));
    noTravelDelay = uint8_t(s.readBits(1));
    point.x = s.readQuantized(mapBits, kCueMapMin, mapMax);
    point.y = s.readQuantized(mapBits, kCueMapMin, mapMax);
    const float code = s.readQuantized(fine ? 4 : fiveBytes ? 5 : 6, kCueCodeMin, kCueCodeMax);
    // x and y must be decoded first, as the ground is looked up at the rounded point.
    point.z = cueTerrainHeight(point.x, point.y) - 1.0f + std::pow(code, fine ? 12.5f : 10.0f);
    return excludedSide <= 2;
}

void SoundCueRecord::apply(uint32_t, uint32_t) {
    if (journalSoundHold || replayClock >= time + kStaleAfterMs || cue == 0 || cue >= kSoundCueCount) return;
    playSoundCue(cue, point, false, 0, noTravelDelay != 0, excludedSide);
}

void postSoundCueRecord(uint32_t time, uint32_t cue, const Vec3& point, bool noTravelDelay, uint32_t excludedSide) {
    auto* r = takePooledRecord<SoundCueRecord>();
    r->time = time;
    // The test comes before the narrowing: 65537 cast to 16 bits would turn into cue 1.
    r->cue = uint16_t(cue < SoundCueRecord::kIdLimit ? cue : 0);
    r->point = point;
    r->noTravelDelay = noTravelDelay ? 1 : 0;
    r->excludedSide = uint8_t(std::min<uint32_t>(excludedSide, 2));
    EventJournal::post(r);
}

void registerSoundCueRecord() {
    EventJournal::registerRecordType(SoundCueRecord::kType, readRecordOf<SoundCueRecord>, sizeof(SoundCueRecord));
}
