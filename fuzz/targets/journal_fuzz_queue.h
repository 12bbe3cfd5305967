// The journal queue fuzz targets read, apply and write their queue alike: the
// bytes become the current queue, its records are applied as a replay would,
// and what was read must survive being written at the newest version and read
// back with nothing lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"

namespace journalfuzz {

// Empties the journal and reads the bytes as its current queue.
inline void readQueue(const uint8_t* bytes, size_t count) {
    EventJournal::reset();
    MemoryStream in(static_cast<uint32_t>(count) + 1);
    if (count) in.write(bytes, static_cast<uint32_t>(count));
    in.rewind();
    EventJournal::readCurrent(in, true);
}

// Applies every record of the current queue the given number of times, as a
// replay that passes over the same turn again would.
inline void applyQueue(int passes, uint32_t until = 0xFFFFFF) {
    for (int pass = 0; pass < passes; ++pass)
        for (const RecordPtr& r : currentEventQueue) r->apply(r->time, until);
}

// Writes the current queue at the newest version and reads it back; a queue
// that shrinks on the way is a fault.
inline void requireQueueRoundTrip(BattleEnvironment& env) {
    env.setLoadedDataVersion(kNewestDataVersion);
    MemoryStream out(1024);
    if (!EventJournal::writeCurrent(out)) return;
    out.rewind();
    const size_t count = currentEventQueue.size();
    if (!EventJournal::readCurrent(out, true) || currentEventQueue.size() != count) std::abort();
}

}  // namespace journalfuzz
