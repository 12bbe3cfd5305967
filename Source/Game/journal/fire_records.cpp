/*
 * Stores a started fire's whole state in a journal record and makes the fire again from it when
 * the record is applied.
 */
#include "journal/fire_records.h"

#include "core/io/stream.h"

void FireStartedRecord::writeFields(Stream& s) const { writeFireState(s, fire); }

bool FireStartedRecord::readFields(Stream& s) { return readFireState(s, fire); }

void FireStartedRecord::apply(uint32_t, uint32_t) {
    // Without a host, or when it declines the fire, nothing happens.
    if (!effectHost || !effectHost->takesRecordedFire(fire)) return;
    remakeFire(*effectHost, fire, RemadeFire::AsStarted);
}

void registerFireRecords() {
    EventJournal::registerRecordType(FireStartedRecord::kType, readRecordOf<FireStartedRecord>);
}

RecordPtr makeFireStartedRecord(const FireState& fire, uint32_t time) {
    auto r = std::make_unique<FireStartedRecord>();
    r->fire = fire;
    r->time = time;
    return RecordPtr(r.release());
}
