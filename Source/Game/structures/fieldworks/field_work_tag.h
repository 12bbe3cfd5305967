// The side identity of a side-owned field work (fortification, IED, minefield)
// as saved games carry it before the world-object part: side, nation, branch,
// two formation numbers and a linked soldier.
#pragma once

#include <cstdint>

class Stream;

// The highest side a saved field work may name: 0 and 1 are the two sides, 2 none.
inline constexpr uint32_t kLastFieldWorkSide = 2;

struct FieldWorkTag {
    uint32_t side = 0;         // 0, 1 (2 bits; 2 none)
    uint32_t nation = 0;       // nation id (5 bits)
    uint32_t formationA = 255;  // 255: none (stored + 1 in 4 bits)
    uint32_t formationB = 255;  // stored + 1 in 5 bits
    uint8_t branchCode = 0;
    uint16_t soldierId = 0;

    // Two bytes of bits (side 2, nation 5, formationA + 1 4, formationB + 1 5),
    // the branch code, the u16 soldier identifier.
    void write(Stream& s) const;
    // False when the record is cut short. Files below data version 114 keep the
    // nation in 6 bits and formationB in 4; below 84 no soldier follows.
    bool read(Stream& s, uint32_t dataVersion);
};
