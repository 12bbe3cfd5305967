#include "journal/puff_records.h"

#include "core/stream.h"
#include "engine/particles.h"

namespace {

void writeVec(Stream& s, const Vec3& v) {
    writeF32(s, v.x);
    writeF32(s, v.y);
    writeF32(s, v.z);
}

bool readVec(Stream& s, Vec3& v) { return readF32(s, v.x) && readF32(s, v.y) && readF32(s, v.z); }

}  // namespace

void PuffEventRecord::writeFields(Stream& s) const {
    writeVec(s, puff.position);
    writeVec(s, puff.velocity);
    writeF32(s, puff.opacity);
    if (puff.type != PuffRecord::MovingPuff) return;
    writeU32(s, puff.side);
    writeU32(s, puff.sheet);
    writeU32(s, puff.lifeMs);
    writeF32(s, puff.maxSize);
    writeU32(s, puff.growthKind);
    writeU32(s, puff.delayMs);
    writeU8(s, puff.blocksSightAlways);
    writeU8(s, puff.blocksSight);
}

bool PuffEventRecord::readFields(Stream& s) {
    if (!readVec(s, puff.position) || !readVec(s, puff.velocity) || !readF32(s, puff.opacity)) return false;
    if (puff.type != PuffRecord::MovingPuff) return true;
    if (!readU32(s, puff.side) || !readU32(s, puff.sheet) || !readU32(s, puff.lifeMs) || !readF32(s, puff.maxSize) ||
        !readU32(s, puff.growthKind) || !readU32(s, puff.delayMs) || !readU8(s, puff.blocksSightAlways) ||
        !readU8(s, puff.blocksSight))
        return false;
    return puff.sheet < kEffectSheetCount && puff.growthKind <= MovingPuff::kMaxGrowthKind && puff.side <= 2;
}

void PuffEventRecord::apply(uint32_t time, uint32_t) {
    if (!effectHost) return;
    puff.time = time;
    applyPuffRecord(*effectHost, puff);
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
    const uint8_t type = r->puff.type;
    r->puff = puff;
    r->puff.type = type;
    r->time = puff.time;
    return RecordPtr(r.release());
}
