// The journal record of a sound cue: which cue, where, who may not hear it and
// whether it plays without its travel time, stamped with the time it plays.
// It is the one record that carries over into the next turn: a cue that falls
// after the end of a computed turn plays in the next one's replay.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "journal/event_journal.h"

class SoundCueRecord : public PooledRecord<EventRecord> {
public:
    static constexpr uint8_t kType = 80;
    // A cue applied this long after its time is not played any more.
    static constexpr uint32_t kStaleAfterMs = 8000;
    // Cue numbers the 11-bit field holds; a larger one is written as 0 (no cue).
    static constexpr uint32_t kIdLimit = 1u << 11;
    uint8_t type() const override { return kType; }
    bool carriesOver() const override { return true; }
    // Plays the cue unless sounds are held (a seek), it is stale, or the local
    // side is the excluded side; it is not recorded again.
    void apply(uint32_t time, uint32_t until) override;

    uint16_t cue = 0;
    Vec3 point;
    uint8_t noTravelDelay = 0;
    uint8_t excludedSide = 2;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Set by the battle while a seek replays the journal: cues are not played.
extern bool journalSoundHold;

// Posts a cue's record at the time given (the game time plus the cue's delay).
void postSoundCueRecord(uint32_t time, uint32_t cue, const Vec3& point, bool noTravelDelay, uint32_t excludedSide);

void registerSoundCueRecord();
