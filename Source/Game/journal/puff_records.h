#pragma once
// The journal records of smoke and dust: a replay or a network peer makes the
// same puffs again from them. Black smoke (67) and grey smoke (108) carry the
// position, velocity and opacity; a moving puff (68) carries everything its
// construction takes.
#include "engine/effects/effect_host.h"
#include "journal/event_journal.h"

class PuffEventRecord : public EventRecord {
public:
    PuffRecord puff;
    uint8_t type() const override { return puff.type; }
    // Plays the puff back on the battle's effects (nothing outside a battle).
    void apply(uint32_t time, uint32_t until) override;

protected:
    void writeFields(Stream& s) const override;
    // False for a sheet, growth kind or side out of range.
    bool readFields(Stream& s) override;
};

template <uint8_t Type>
class TypedPuffRecord : public PuffEventRecord {
public:
    static constexpr uint8_t kType = Type;
    TypedPuffRecord() { puff.type = Type; }
};
using BlackSmokeRecord = TypedPuffRecord<PuffRecord::BlackSmoke>;
using GraySmokeRecord = TypedPuffRecord<PuffRecord::GraySmoke>;
using MovingPuffRecord = TypedPuffRecord<PuffRecord::MovingPuff>;

// Registers the three record types with the journal's factory.
void registerPuffRecords();
// A journal record of a puff the effects posted.
RecordPtr makePuffEventRecord(const PuffRecord& puff);
