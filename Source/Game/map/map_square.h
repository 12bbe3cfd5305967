// One 8 m square of a scenario's map as the map editor stores it; the map reads
// these fields.
#pragma once

#include <cstdint>
#include <string>

struct MapSquare {
    uint32_t kind = 0;           // row of squareKindTable
    uint32_t overlayPiece = 0;   // row of the overlay piece table; 0 none
    uint32_t variant = 0;
    uint32_t treeDensity = 0;
    uint32_t craterDensity = 0;
    uint8_t mirrored = 0;
    uint8_t rotation = 0;        // quarter turns
    int32_t zoneKey = 0;
    std::string modelName;
    int32_t x = 0;               // filled by the map
    int32_t y = 0;
};
