#pragma once
// The journal record of a foam ring on water (type 110): a replay or a network
// peer makes the same foam again from it. Records from saves and peers are
// checked: every number finite, the side 0, 1 or 2; the splash radius is clamped
// when the foam is made.
#include "engine/effects/water_effect.h"
#include "journal/event_journal.h"

class FoamRingRecord : public EventRecord {
public:
    static constexpr uint8_t kType = 110;
    // Files older than this hold no side byte; their foam is seen by both sides.
    static constexpr uint32_t kSideByteVersion = 137;

    FoamRecord foam;
    uint8_t type() const override { return kType; }
    // Spawns the ring again (from the journal) on the water effect, if any.
    void apply(uint32_t time, uint32_t until) override;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

void registerFoamRecords();
RecordPtr makeFoamRingRecord(const FoamRecord& foam);
