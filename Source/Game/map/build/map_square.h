// One 8 m square of a scenario's map as the map editor stores it; the map reads
// these fields. The square's stream form lives in map_records.h.
#pragma once

#include <cstdint>
#include <string>

class Stream;

struct MapSquare {
    uint32_t kind = 0;           // row of squareKindTable (the ground type)
    uint32_t overlayPiece = 0;   // row of the overlay piece table; 0 none
    uint32_t variant = 0;        // brush level 0..7: n picks the kind's n-th brush variant
    uint32_t treeDensity = 0;    // tree and foliage code
    uint32_t craterDensity = 0;  // crater code
    uint8_t mirrored = 0;        // the overlay piece's pattern is mirrored
    uint8_t rotation = 0;        // quarter turns of the overlay piece's pattern
    int32_t zoneKey = 0;
    std::string label;           // the square's landmark name, written as a label into the view; empty none
    int32_t x = 0;               // filled by the map
    int32_t y = 0;
    // Footprint pieces of the buildings touching the square (filled by the map).
    uint32_t buildingRefCount = 0;
    uint32_t buildingRefs[4] = {};
    uint8_t buildingRefFlags[4] = {};  // 1: the building record's kind is 4

    // 35 bits packed into 5 bytes, then the label with a 16-bit length when it
    // is not empty.
    void write(Stream& s) const;
    // Applies every rule of the file's data version; fields out of their range
    // become "none". False when the stream ends inside the record.
    bool read(Stream& s, int32_t dataVersion);
    // The terrain type the square lays on its tiles.
    uint32_t terrainType() const;
    // Position inside the square's n by n overlay pattern after its flip and turns.
    void transformOverlayTile(int32_t n, int32_t x, int32_t y, bool alternate, int32_t& outX, int32_t& outY) const;
};

// Which way a square's overlay pattern is read: from the piece's own coordinates
// (row 0 at the north edge) into the square's tiles, or back.
enum class SquareTransform : uint8_t { FromPiece = 0, ToPiece = 1 };
// Maps (a, b) of an m x m pattern through the square's mirror and quarter turns.
void transformSquareCoords(const MapSquare& square, int32_t m, int32_t a, int32_t b, SquareTransform direction,
                           int32_t& outA, int32_t& outB);
