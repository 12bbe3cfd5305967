// Bounds of what the battle accepts from the other copy of a network game.
#pragma once

#include <cstdint>

// Largest journal batch a client unpacks: a frame's records are a few KiB, the
// busiest frames of a large battle well under a MiB.
constexpr uint32_t kJournalBatchDecodedLimit = 8u << 20;

// The rows of the network start sequence, in which the copies exchange their
// state; the rows after them run the battle.
constexpr uint32_t kFirstNetworkStartRow = 40;
constexpr uint32_t kLastNetworkStartRow = 48;
