// The squares of a map for the tests: 2W x 2H squares, row-major from the
// south-west corner, with their coordinates set as the map's construction sets them.
#pragma once

#include <vector>

#include "map/build/map_square.h"

inline std::vector<MapSquare> squaresOf(int32_t w, int32_t h, uint32_t treeDensity = 0) {
    std::vector<MapSquare> out(size_t(4 * w * h));
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].x = int32_t(i % size_t(2 * w));
        out[i].y = int32_t(i / size_t(2 * w));
        out[i].treeDensity = treeDensity;
    }
    return out;
}

// The same grid with every square of one kind (8 is "grass").
inline std::vector<MapSquare> squaresOfKind(int32_t w, int32_t h, uint32_t kind) {
    std::vector<MapSquare> out = squaresOf(w, h);
    for (MapSquare& s : out) s.kind = kind;
    return out;
}

// The square at (x, y) of a grid of 2W squares a row.
inline MapSquare& squareAt(std::vector<MapSquare>& squares, int32_t w, int32_t x, int32_t y) {
    return squares[size_t(y) * size_t(2 * w) + size_t(x)];
}
