#include "scenario/force_table.h"

#include <algorithm>
#include <array>

const ForceRow forceTable[kForceRowCount] = {
    {"usa", 1, 0, "", 0},
    {"british", 3, 0, "british", 0},
    {"canadian", 7, 0, "canadian", 0},
    {"new zealand", 10, 0, "newzealand", 0},
    {"polish", 8, 0, "polish", 0},
    {"french", 11, 0, "french", 0},
    {"brazilian", 12, 0, "brazil", 0},
    {"south african", 13, 0, "southafrican", 0},
    {"indian", 14, 0, "indian", 0},
    {"german", 2, 1, "", 0},
    {"ss", 4, 1, "", 0},
    {"luftwaffe", 5, 1, "", 0},
    {"italian", 9, 1, "", 0},
    {"soviet", 15, 0, "", 0},
};

namespace {

// The numbering of version 119, and the shorter one of the versions before.
constexpr std::array<int32_t, 9> kVersion119Rows = {0, 9, 1, 11, 11, 2, 4, 12, 3};
constexpr std::array<int32_t, 4> kBefore119Rows = {0, 9, 11, 12};

}  // namespace

int32_t forceRowOfId(int32_t id) {
    for (uint32_t row = 0; row < kForceRowCount; ++row)
        if (forceTable[row].forceId == id) return int32_t(row);
    return 1;
}

int32_t forceIdOfRow(int32_t row) {
    return row >= 0 && uint32_t(row) < kForceRowCount ? forceTable[row].forceId : 0;
}

int32_t forceRowFromFile(int32_t value, int32_t v) {
    if (v >= kForceIdVersion) return forceRowOfId(value);
    if (v == 119) {
        if (value >= 0 && size_t(value) < kVersion119Rows.size()) return kVersion119Rows[size_t(value)];
    } else {
        if (value >= 0 && size_t(value) < kBefore119Rows.size()) return kBefore119Rows[size_t(value)];
        // The versions up to 111 had one more force in front of the later ones.
        if (v <= 111 && value >= 4) ++value;
    }
    // A value no numbering covers stays a row of the table those files knew.
    return std::clamp(value, 0, int32_t(kLastOldForceRow));
}
