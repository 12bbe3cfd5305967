/*
 * Packs a soldier's two kit records into bits, unpacks them, and sums their weight and value. Each
 * write function and its read function must keep the same field order, since the bits carry no
 * labels. A loaded gear record has lost its singles, so it can weigh less than the one that was
 * saved.
 */
#include "weapons/items/gear_records.h"

#include "core/io/stream.h"

namespace {
constexpr float kKgPerPound = 0.4535924f;
}

void writeGearFlags(const GearRecord& r, Stream& s) {
    s.writeBits(r.itemA, 1);
    s.writeBits(r.itemB, 1);
    s.writeBits(r.singles > 0, 1);
    s.writeBits(r.itemC, 1);
    s.writeBits(r.itemD, 1);
    // The masks wrap rather than clamp: a count4 of 16 is stored as 0, and so are 32 pairs. Five
    // flags, 4 bits and 5 bits make 14, which fit the two bytes flushed.
    s.writeBits(r.count4 & 15u, 4);
    s.writeBits(uint32_t(r.pairs) & 31u, 5);
    s.flushBits(2);
}

bool readGearFlags(GearRecord& r, Stream& s, uint32_t dataVersion) {
    const bool twoBytes = dataVersion >= kGearTwoByteVersion;
    // The older layout holds five flags and a 3-bit count in one byte, then a whole signed byte
    // for pairs.
    if (!s.loadBits(twoBytes ? 2 : 1)) return false;
    r.itemA = s.readBits(1) != 0;
    r.itemB = s.readBits(1) != 0;
    s.readBits(1);  // only whether there were singles; they are not kept
    r.itemC = s.readBits(1) != 0;
    r.itemD = s.readBits(1) != 0;
    r.count4 = s.readBits(twoBytes ? 4 : 3);
    r.singles = 0;
    if (twoBytes) {
        r.pairs = int32_t(s.readBits(5));
        return true;
    }
    uint8_t pairs = 0;
    if (!readU8(s, pairs)) return false;
    r.pairs = int8_t(pairs);
    return true;
}

float gearRecordWeight(const GearRecord& r) {
    float w = 0.0f;
    if (r.itemA) w += 1.4514956f;
    if (r.itemB) w += 0.2267962f;
    if (r.itemC) w += 0.4535924f;
    if (r.itemD) w += 13.607772f;
    return w + float(r.singles) * kKgPerPound + float(r.pairs) * 2.0f * kKgPerPound;
}

float gearRecordValue(const GearRecord& r) {
    // Any non-zero count4 is worth the same 0.02, whether it is 1 or 15.
    float v = r.count4 != 0 ? 0.02f : 0.0f;
    if (r.itemA) v += 0.01f;
    if (r.itemB) v += 0.01f;
    if (r.itemC) v += 0.5f;
    if (r.itemD) v += 0.5f;
    return v + float(r.singles) * 0.02f + float(r.pairs) * 0.03f;
}

void writeKitFlags(const KitFlags& f, Stream& s) {
    s.writeBits(f.flagA, 1);
    s.writeBits(f.flagB, 1);
    s.writeBits(f.flagC, 1);
    s.writeBits(f.flagD, 1);
    s.flushBits(1);
}

bool readKitFlags(KitFlags& f, Stream& s) {
    if (!s.loadBits(1)) return false;
    f.flagA = s.readBits(1) != 0;
    f.flagB = s.readBits(1) != 0;
    f.flagC = s.readBits(1) != 0;
    f.flagD = s.readBits(1) != 0;
    return true;
}

float kitFlagsWeight(const KitFlags& f) {
    float w = 0.0f;
    if (f.flagA) w += 5.8967009f;
    if (f.flagB) w += 0.29937098f;
    if (f.flagC) w += 4.5359239f;
    if (f.flagD) w += 0.40823315f;
    return w;
}

float kitFlagsValue(const KitFlags& f) {
    // These values do not add up: flagA, flagB and flagC together still give 0.04, and flagD
    // counts only when none of them is set.
    if (f.flagA || f.flagB || f.flagC) return 0.04f;
    return f.flagD ? 0.03f : 0.0f;
}
