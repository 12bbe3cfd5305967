/*
 * Carries a foam ring through the journal: applying the record spawns the ring again on the water
 * effect, and without one it does nothing.
 */
#include "journal/foam_records.h"

#include <cmath>

#include "core/io/stream.h"
#include "journal/battle_environment.h"

namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void FoamRingRecord::writeFields(Stream& s) const {
    writeValues(s, foam.ring, foam.radius, foam.centre, foam.vector, uint8_t(foam.side));
}

bool FoamRingRecord::readFields(Stream& s) {
    if (!readValues(s, foam.ring, foam.radius, foam.centre, foam.vector)) return false;
    foam.side = 2;
    if (battleEnv().loadedDataVersion() >= kSideByteVersion) {
        uint8_t side = 2;
        if (!readU8(s, side)) return false;
        foam.side = side;
    }
    // The stream holds no separate foam time; read() has already set the record's own time, the
    // fixed batch time included.
    foam.time = time;
    // A NaN or infinite number here makes createRecord() answer null, which stops the reading of
    // the queue.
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
