// A stand-in of a pooled record that carries over, under the sound cue's type number,
// shared by the journal tests and the journal benchmark while the real class is not built.
#pragma once

#include "core/io/stream.h"
#include "journal/event_journal.h"

namespace journaltest {

// A pooled record that carries over (the number of the sound cue), with a u32 field.
class TestCueRecord : public PooledRecord<EventRecord> {
public:
    static constexpr uint8_t kType = 80;
    uint32_t sound = 0;
    uint8_t type() const override { return kType; }
    bool carriesOver() const override { return true; }
    void apply(uint32_t, uint32_t) override {}

protected:
    void writeFields(Stream& s) const override { writeU32(s, sound); }
    bool readFields(Stream& s) override { return readU32(s, sound); }
};

}  // namespace journaltest
