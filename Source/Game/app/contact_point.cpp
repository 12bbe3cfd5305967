/*
 * Stores a sighting either as four plain 32-bit values or as a bit-packed record whose height is
 * relative to the ground. Writing has one packed layout, while reading picks the layout from the
 * version of the file being read. A packed record must be read with the same terrain it was
 * written with, or its height shifts.
 */
#include "app/contact_point.h"

#include <algorithm>
#include <cstring>

#include "scenario/game_files.h"
#include "core/io/stream.h"

namespace {

constexpr float kMapMin = -1.0f;
constexpr float kMapMax = 8001.0f;
constexpr float kOldMapMax = 4000.0f;
constexpr float kHeightMin = -1.0f;
constexpr float kHeightMax = 30.0f;
// Steps are 4 ms, so the largest, 16777215, stands for 67108860 ms, about 18.6 hours.
constexpr uint32_t kLargestTimeStep = (1u << 24) - 1;

float groundAt(const HeightField* terrain, float x, float y) { return terrain ? terrain->heightAt(x, y) : 0.0f; }

}  // namespace

// Must agree with the bit counts in read(): 16 + 16 + 8 + 24 bits make 8 bytes, and the older 12 +
// 12 + 8 + 24 make 7.
uint32_t ContactPoint::storedSize(bool packed, int32_t dataVersion) {
    if (!packed || dataVersion < 92) return 16;
    return dataVersion >= 131 ? 8 : 7;
}

void ContactPoint::write(Stream& s, bool packed, const HeightField* terrain) const {
    if (!packed) {
        writeF32(s, x);
        writeF32(s, y);
        writeF32(s, z);
        writeU32(s, time);
        return;
    }
    s.writeQuantized(16, x, kMapMin, kMapMax);
    s.writeQuantized(16, y, kMapMin, kMapMax);
    float h = std::max(z - groundAt(terrain, x, y), kHeightMin);
    s.writeQuantized(8, h, kHeightMin, kHeightMax);
    // A time past the 24-bit range keeps the largest step instead of wrapping to 0.
    s.writeBits(std::min(time >> 2, kLargestTimeStep), 24);
    s.flushBits(8);
}

bool ContactPoint::read(Stream& s, bool packed, const HeightField* terrain) {
    const int32_t version = GameFiles::fileVersion;
    if (!packed || version < 92) {
        if (!readF32(s, x) || !readF32(s, y) || !readF32(s, z) || !readU32(s, time)) return false;
    } else {
        const bool current = version >= 131;
        if (!s.loadBits(current ? 8 : 7)) return false;
        const uint32_t bits = current ? 16 : 12;
        const float top = current ? kMapMax : kOldMapMax;
        x = s.readQuantized(bits, kMapMin, top);
        y = s.readQuantized(bits, kMapMin, top);
        float h = s.readQuantized(8, kHeightMin, kHeightMax);
        // Needs x and y decoded first, since the ground is sampled under them.
        z = groundAt(terrain, x, y) + h;
        time = s.readBits(24) * 4u;
    }
    // Packing drops the low two bits, so a time of 3 comes back as 0 and is raised to 1 here; 1003
    // comes back as 1000.
    if (time == 0) time = 1;
    return true;
}
