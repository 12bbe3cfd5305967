#include "journal/puff_records.h"

#include "core/io/stream.h"
#include "engine/effects/particles.h"

void PuffEventRecord::writeFields(Stream& s) const {
    writeValues(s, puff.position, puff.velocity, puff.opacity);
    if (puff.type != PuffRecord::MovingPuff) return;
    writeValues(s, puff.side, puff.sheet, puff.lifeMs, puff.maxSize, puff.growthKind, puff.delayMs,
                puff.blocksSightAlways, puff.blocksSight);
}

bool PuffEventRecord::readFields(Stream& s) {
    if (!readValues(s, puff.position, puff.velocity, puff.opacity)) return false;
    if (puff.type != PuffRecord::MovingPuff) return true;
    if (!readValues(s, puff.side, puff.sheet, puff.lifeMs, puff.maxSize, puff.growthKind, puff.delayMs,
                    puff.blocksSightAlways, puff.blocksSight))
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
