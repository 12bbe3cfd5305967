/*
 * Turns smoke and dust puffs into journal records and back, so that a replay or a peer can make
 * them again. makePuffEventRecord wraps a live puff and notes its height over the ground;
 * writeFields packs a moving puff in the newest bit layout, while readFields picks the layout by
 * the loaded data version. apply stamps the time and plays what placed returns. puffAsCarried runs
 * a puff through writing and reading in memory, so its caller gets the values with the packing's
 * rounding already in them.
 */
#include "journal/puff_records.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "engine/effects/particles.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"

namespace {
// The moving puff's packed form: what each data version gave its fields.
struct MovingPuffLayout {
    // The field widths must add up to this many bytes: the newest form takes
    // 1+1+2+4+3+22+18+7+9+18+18+17+3*8 = 144 bits, which is 18 bytes.
    uint32_t bytes;
    bool hasFlagA, hasSide;
    uint32_t sheetBits, growthBits, delayBits, mapBits, heightBits;
    float mapMax, heightMax, velocityLimit;
};
constexpr uint32_t kPuffOldestPackedVersion = 17;
constexpr MovingPuffLayout kMovingPuffNewest{18, true, true, 4, 3, 18, 18, 17, 9001.0f, 2000.0f, 20.0f};

MovingPuffLayout movingPuffLayoutOf(uint32_t version) {
    if (version >= 153) return kMovingPuffNewest;
    // Starts from the form of versions 131 to 136 and undoes one change after another for older
    // data. The older steps stay at 17 bytes: below 38 the two side bits go to the sheet and the
    // growth kind, and below 23 the first flag's bit goes to the delay.
    MovingPuffLayout l{17, true, true, 4, 3, 18, 17, 11, 8001.0f, 30.0f, 15.0f};
    if (version >= 137) {
        l = kMovingPuffNewest;
        l.velocityLimit = 15.0f;
        return l;
    }
    if (version >= 131) return l;
    l.mapMax = 4000.0f;
    if (version >= 38) return l;
    l.hasSide = false;
    l.sheetBits = 5;
    l.growthBits = 4;
    if (version >= 23) return l;
    l.hasFlagA = false;
    l.delayBits = 19;
    return l;
}

constexpr float kPuffMapMin = -1000.0f;
constexpr float kPuffOldMapMin = -1.0f;
constexpr float kPuffLowestHeight = -1.0f;
// Just under 12 squared, so the root of a clamped size stays inside the root's range.
constexpr float kPuffLargestSize = 143.999f;
constexpr float kPuffLargestSizeRoot = 12.0f;

float puffTerrainHeight(float x, float y) { return currentMap ? currentMap->heightAt(x, y) : 0.0f; }

bool finitePuffVector(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

void PuffEventRecord::writeFields(Stream& s) const {
    if (puff.type != PuffRecord::MovingPuff) {
        writeValues(s, puff.opacity, puff.position, puff.velocity);
        return;
    }
    const MovingPuffLayout& l = kMovingPuffNewest;
    // A size that is not finite becomes 0 first, because a clamp alone would let NaN through to
    // the square root.
    const float size = std::clamp(std::isfinite(puff.maxSize) ? puff.maxSize : 0.0f, 0.0f, kPuffLargestSize);
    const float height = std::max(heightAboveGround, kPuffLowestHeight);
    s.writeBits(puff.blocksSight ? 1 : 0, 1);
    s.writeBits(puff.blocksSightAlways ? 1 : 0, 1);
    s.writeBits(std::min(puff.side, 2u), 2);
    s.writeBits(puff.sheet, l.sheetBits);
    s.writeBits(puff.growthKind, l.growthBits);
    // Times too long for their bits are cut to the largest value that fits instead of wrapping: 22
    // bits hold about 70 minutes, 18 bits about 262 seconds.
    s.writeBits(std::min(puff.lifeMs, (1u << 22) - 1), 22);
    s.writeBits(std::min(puff.delayMs, (1u << l.delayBits) - 1), l.delayBits);
    s.writeQuantized(7, puff.opacity, 0.0f, 1.0f);
    s.writeQuantized(9, std::sqrt(size), 0.0f, kPuffLargestSizeRoot);
    s.writeQuantized(l.mapBits, puff.position.x, kPuffMapMin, l.mapMax);
    s.writeQuantized(l.mapBits, puff.position.y, kPuffMapMin, l.mapMax);
    s.writeQuantized(l.heightBits, height, kPuffLowestHeight, l.heightMax);
    for (float v : {puff.velocity.x, puff.velocity.y, puff.velocity.z})
        s.writeQuantized(8, v, -l.velocityLimit, l.velocityLimit);
    s.flushBits(l.bytes);
}

bool PuffEventRecord::readFields(Stream& s) {
    if (puff.type != PuffRecord::MovingPuff)
        return readValues(s, puff.opacity, puff.position, puff.velocity) && std::isfinite(puff.opacity) &&
               finitePuffVector(puff.position) && finitePuffVector(puff.velocity);
    const uint32_t version = battleEnv().loadedDataVersion();
    // Our data has never held the unpacked form of the oldest files.
    if (version < kPuffOldestPackedVersion) return false;
    const MovingPuffLayout l = movingPuffLayoutOf(version);
    if (!s.loadBits(l.bytes)) return false;
    puff.blocksSight = l.hasFlagA ? uint8_t(s.readBits(1)) : 1;
    puff.blocksSightAlways = uint8_t(s.readBits(1));
    puff.side = l.hasSide ? s.readBits(2) : 2;
    puff.sheet = s.readBits(l.sheetBits);
    puff.growthKind = s.readBits(l.growthBits);
    puff.lifeMs = s.readBits(22);
    puff.delayMs = s.readBits(l.delayBits);
    puff.opacity = s.readQuantized(7, 0.0f, 1.0f);
    const float root = s.readQuantized(9, 0.0f, kPuffLargestSizeRoot);
    puff.maxSize = root * root;
    // The lower map edge goes with the upper one: 9001 (version 137 on) pairs with -1000, while
    // 8001 and 4000 pair with -1.
    const float mapMin = l.mapMax > 8001.5f ? kPuffMapMin : kPuffOldMapMin;
    puff.position.x = s.readQuantized(l.mapBits, mapMin, l.mapMax);
    puff.position.y = s.readQuantized(l.mapBits, mapMin, l.mapMax);
    heightAboveGround = s.readQuantized(l.heightBits, kPuffLowestHeight, l.heightMax);
    placedWhenPlayed = true;
    puff.position.z = heightAboveGround;
    puff.velocity.x = s.readQuantized(8, -l.velocityLimit, l.velocityLimit);
    puff.velocity.y = s.readQuantized(8, -l.velocityLimit, l.velocityLimit);
    puff.velocity.z = s.readQuantized(8, -l.velocityLimit, l.velocityLimit);
    // Two side bits can hold 3, and the sheet and growth bits come from the stream as they are, so
    // the ranges are checked once all fields are read.
    return puff.sheet < kEffectSheetCount && puff.growthKind <= MovingPuff::kMaxGrowthKind && puff.side <= 2;
}

PuffRecord PuffEventRecord::placed() const {
    PuffRecord out = puff;
    // With a height of 3 noted over ground at 50, a puff played after the ground sank to 48 starts
    // at 51, not 53.
    if (placedWhenPlayed) out.position.z = puffTerrainHeight(out.position.x, out.position.y) + heightAboveGround;
    return out;
}

void PuffEventRecord::apply(uint32_t time, uint32_t) {
    if (!effectHost) return;
    puff.time = time;
    applyPuffRecord(*effectHost, placed());
}

void registerPuffRecords() {
    EventJournal::registerRecordType(BlackSmokeRecord::kType, readRecordOf<BlackSmokeRecord>);
    EventJournal::registerRecordType(GraySmokeRecord::kType, readRecordOf<GraySmokeRecord>);
    EventJournal::registerRecordType(MovingPuffRecord::kType, readRecordOf<MovingPuffRecord>);
}

RecordPtr makePuffEventRecord(const PuffRecord& puff) {
    std::unique_ptr<PuffEventRecord> r;
    switch (puff.type) {
        case PuffRecord::BlackSmoke: r = std::make_unique<BlackSmokeRecord>(); break;
        case PuffRecord::GraySmoke: r = std::make_unique<GraySmokeRecord>(); break;
        default: r = std::make_unique<MovingPuffRecord>(); break;
    }
    // Copying the whole puff overwrites the type that the record's constructor set, so it is kept
    // and put back; type() then matches the class even when the default case took an unknown type.
    const uint8_t type = r->puff.type;
    r->puff = puff;
    r->puff.type = type;
    r->time = puff.time;
    r->heightAboveGround = puff.position.z - puffTerrainHeight(puff.position.x, puff.position.y);
    return RecordPtr(r.release());
}

PuffRecord puffAsCarried(const PuffRecord& puff) {
    RecordPtr record = makePuffEventRecord(puff);
    const auto& written = static_cast<const PuffEventRecord&>(*record);
    MemoryStream fields(64);
    written.writeFields(fields);
    fields.seek(0, kSeekStart);
    PuffEventRecord back;
    // readFields branches on the type, which is not among the written fields, so it must be set
    // before reading. The time is not written either and is copied afterwards.
    back.puff.type = written.puff.type;
    if (!back.readFields(fields)) return puff;
    back.puff.time = puff.time;
    return back.placed();
}
