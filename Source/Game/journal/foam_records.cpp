#include "journal/foam_records.h"

#include <cmath>

#include "core/stream.h"
#include "journal/battle_environment.h"

namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void FoamRingRecord::writeFields(Stream& s) const {
    writeU32(s, foam.ring);
    writeF32(s, foam.radius);
    writeF32(s, foam.centre.x);
    writeF32(s, foam.centre.y);
    writeF32(s, foam.centre.z);
    writeF32(s, foam.vector.x);
    writeF32(s, foam.vector.y);
    writeF32(s, foam.vector.z);
    writeU8(s, uint8_t(foam.side));
}

bool FoamRingRecord::readFields(Stream& s) {
    if (!readU32(s, foam.ring) || !readF32(s, foam.radius) || !readF32(s, foam.centre.x) ||
        !readF32(s, foam.centre.y) || !readF32(s, foam.centre.z) || !readF32(s, foam.vector.x) ||
        !readF32(s, foam.vector.y) || !readF32(s, foam.vector.z))
        return false;
    foam.side = 2;
    if (battleEnv().loadedDataVersion() >= kSideByteVersion) {
        uint8_t side = 2;
        if (!readU8(s, side)) return false;
        foam.side = side;
    }
    foam.time = time;
    return std::isfinite(foam.radius) && finite(foam.centre) && finite(foam.vector) && foam.side <= 2;
}

void FoamRingRecord::apply(uint32_t, uint32_t) {
    if (!waterEffect) return;
    spawnFoamRing(*waterEffect, Sphere(foam.centre, foam.radius), foam.vector, foam.ring != 0, nullptr, true,
                  foam.side);
}

void registerFoamRecords() { EventJournal::registerRecordType(FoamRingRecord::kType, readRecordOf<FoamRingRecord>); }

RecordPtr makeFoamRingRecord(const FoamRecord& foam) {
    auto r = std::make_unique<FoamRingRecord>();
    r->foam = foam;
    r->time = foam.time;
    return RecordPtr(r.release());
}
