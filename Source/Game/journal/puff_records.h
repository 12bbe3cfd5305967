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
    // A moving puff's record carries its height above the ground under it, as
    // that ground stood when the puff was made. A record read from a stream
    // sets the puff on the ground as it stands when the record plays: the
    // crater of the blast that raised the dust is played before it.
    float heightAboveGround = 0.0f;
    bool placedWhenPlayed = false;

    uint8_t type() const override { return puff.type; }
    // Plays the puff back on the battle's effects (nothing outside a battle).
    void apply(uint32_t time, uint32_t until) override;
    // The puff as it plays now.
    PuffRecord placed() const;

protected:
    void writeFields(Stream& s) const override;
    // False for a sheet, growth kind or side out of range.
    bool readFields(Stream& s) override;
    friend PuffRecord puffAsCarried(const PuffRecord& puff);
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
// The puff as a reader of its record gets it back: the moving puff's record
// packs its place, speed, size and times into a few bits, and a copy that
// plays the record makes the puff from those. The puff itself unchanged when
// its record would not read back.
PuffRecord puffAsCarried(const PuffRecord& puff);
