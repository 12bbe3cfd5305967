// What a network client checks of a journal batch before it applies any of
// it. The host is trusted to run the battle, but the bytes that reach the
// client may be forged: a batch is taken whole or not at all, and only when
// every record names a soldier this battle has, puts him on the map and keeps
// its indices inside their tables.
#pragma once

#include <cstdint>

#include "journal/event_journal.h"

class BattleMap;

enum class BatchVerdict : uint8_t {
    kWhole = 0,         // every record read and is plausible
    kBroken = 1,        // the batch does not read to its announced end
    kUnknownSubject = 2,  // a soldier record names no soldier of this battle
    kOffMap = 3,        // a position outside the map or not finite
    kOutOfTable = 4,    // an index past its table
};

struct BatchCheck {
    BatchVerdict verdict = BatchVerdict::kWhole;
    uint32_t record = 0;  // the index of the first record refused
};

// How far past the map's edge a soldier may stand: groups come in from
// beyond it, none from kilometres away.
constexpr float kBatchOffMapMarginMetres = 100.0f;

// Checks the records of one batch, read already. Without a map positions
// are only checked for being finite.
BatchCheck checkJournalBatch(const RecordQueue& batch, const BattleMap* map);
const char* batchVerdictText(BatchVerdict verdict);

// Batches from the host a client has dropped whole, broken or implausible.
uint32_t refusedJournalBatchCount();
