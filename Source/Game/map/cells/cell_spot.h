// Standing spots inside a map cell: one entry per usable position with its score,
// so that a team occupying the cell can hand each soldier a good one. The team
// keeps its list between frames and saves it with itself.
#pragma once

#include <array>
#include <cstdint>

class Stream;
class Vec3;

struct CellSpot {
    static constexpr int32_t kUnusable = -1000;

    int32_t x = 0;          // tile x, or the building's or bridge's own grid x
    int32_t y = 0;
    int32_t score = 0;      // higher is better; kUnusable must not be used
    int32_t building = -1;  // building index of an interior spot
    int32_t storey = 0;     // meaningful only for an interior spot
    int32_t bridge = -1;    // bridge index of a deck spot

    // 12 bytes, 13 for an interior spot (its storey).
    void write(Stream& s) const;
    // False when the stream ends inside the record. A storey that was not written
    // keeps its value.
    bool read(Stream& s);
    // The key of the spot in a set of taken spots: ground tiles x << 15 | y,
    // interior spots from 0x80000000, deck spots from 0xC0000000.
    uint32_t takenKey() const;
};

// What a fortification dug into a tile offers a soldier standing there: it
// replaces the tile's own obstacle, terrain and cover for the spot rating.
struct FortificationSlot {
    uint32_t obstacleClass = 0;
    uint32_t terrain = 20;
    uint32_t groundClass = 0;
    std::array<uint8_t, 8> edgeClass{};  // per direction
    std::array<uint8_t, 8> usable{};     // per direction: 0 the slot cannot face it
};

// The arguments of a search for a nearby cell hidden from a threat.
struct CoverSearch {
    uint32_t start = 0;          // cell number
    uint32_t mobilityClass = 0;
    int32_t sightClass = 0;      // eye-height class of the searcher
    const Vec3* threat = nullptr;
    int32_t rings = 0;
    float heading = 0.0f;        // radians
    float preferredAngle = 0.0f; // bearing error below which a cell is preferred
    float frontCone = 0.0f;      // cells within this bearing error of the heading
    float rearCone = 0.0f;       // ... or at least this far off it are searched
};
