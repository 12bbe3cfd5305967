// The force table: one row per nation force, in the order every per-nation table
// of the game follows (usa, british, canadian, new zealand, polish, french,
// brazilian, south african, indian; german, ss, luftwaffe, italian; and, added
// after them so that older numberings keep their rows, soviet). Files do not
// store a row: they store the row's force id, and files of data version 120 and
// later use today's ids. Older files numbered the forces otherwise; their values
// are translated here.
#pragma once

#include <cstdint>

struct ForceRow {
    const char* nation;      // the nation's name in image names ("portrait " + nation ...)
    int32_t forceId;         // what files store for the row
    uint32_t sideGroup;      // 0 the first side's nations, 1 the second side's
    const char* variantTag;  // resource variant tag ("" none)
    uint32_t moduleCode;     // the content module the force needs (0 none)
};

constexpr uint32_t kForceRowCount = 14;
// The last row the older numberings of the forces knew.
constexpr uint32_t kLastOldForceRow = 12;
extern const ForceRow forceTable[kForceRowCount];

// From this data version on files store today's force ids.
constexpr int32_t kForceIdVersion = 120;

// The row whose force id is `id`; row 1 when no row carries it.
int32_t forceRowOfId(int32_t id);
// The force id files store for a row; 0 (which no row carries) outside the table.
int32_t forceIdOfRow(int32_t row);
// A force value as a file of `dataVersion` stores it, as a row of the table:
// today's ids from version 120 on, the older numberings before (always a row).
int32_t forceRowFromFile(int32_t value, int32_t dataVersion);
