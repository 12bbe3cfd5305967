#pragma once
// The journal record of a fire started on the ground or in a house (type
// 112): a network client, whose copy starts no fires of its own, makes the
// same fire again from it, burning from the host's stamp to the host's end.
// The copy that started the fire keeps it through the turn's replay, so there
// the record makes nothing (EffectHost::takesRecordedFire). The record holds the fire's whole state as a saved
// battle holds it; one whose sizes or points are no numbers does not read.
#include "engine/effects/particles.h"
#include "journal/event_journal.h"

class FireStartedRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 112;

    FireState fire;
    uint8_t type() const override { return kType; }
    // Makes the fire on the battle's effects where they take it.
    void apply(uint32_t time, uint32_t until) override;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

void registerFireRecords();
RecordPtr makeFireStartedRecord(const FireState& fire, uint32_t time);
