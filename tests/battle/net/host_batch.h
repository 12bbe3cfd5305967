// The host's journal batch of one step as the network carries it: the batch
// time in three bytes, then the journal's current queue, whose records all
// take that time.
#pragma once

#include <cstdint>

#include "core/io/codec.h"
#include "core/io/stream.h"
#include "journal/event_journal.h"

namespace battletest {

// The current queue as the batch at the time, rewound for reading; the queue is emptied.
inline MemoryStream hostBatchAt(uint32_t time) {
    MemoryStream out(256);
    journalFixedTime = time;
    writeU8(out, uint8_t(time >> 16));
    writeU16(out, uint16_t(time & 0xFFFF));
    EventJournal::writeCurrent(out);
    journalFixedTime = kNoFixedTime;
    EventJournal::clearCurrent();
    out.seek(0, kSeekStart);
    return MemoryStream(out, out.size());
}

}  // namespace battletest
