// Constants of the soldier's journal posting.
#pragma once

#include <cstdint>

// Least milliseconds between position records: row 1 for a soldier riding at a
// station that shelters him, row 0 otherwise; column 0 outside network play,
// then the other side's soldier, a local soldier the other side sees, and one
// it does not (0 = every change).
extern const uint32_t positionPostIntervals[2][4];

// The time of a weapons record posted now: a millisecond earlier, except on a
// whole minute.
uint32_t weaponsRecordTime(uint32_t now);
