// A place name written into the 3D view at a point of the map: made from the
// names of the scenario's map squares and kept with the battle map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vec3.h"

class Stream;

struct MapLabel {
    Vec3 position;
    std::string text;
    static constexpr float kBoundingRadius = 1.3f;
    static constexpr float kSquareSize = 8.0f;
    // Most labels a map carries (one per named square at most).
    static constexpr uint32_t kMostLabels = 65535;

    // The map record: x, y, z as f32, then the text with its u16 length.
    void save(Stream& s) const;
    // False (and nothing kept) when the record is cut short or its point is
    // not a number.
    bool load(Stream& s);
};

// A named square of the scenario's map, in square coordinates.
struct NamedSquare {
    int32_t x = 0, y = 0;
    std::string name;
};
// A label at the centre of each named square, on the ground given by
// groundHeight; squares off the map and empty names give none.
template <class GroundHeight>
std::vector<MapLabel> labelsForSquares(const std::vector<NamedSquare>& squares, int32_t squaresWide,
                                       int32_t squaresHigh, GroundHeight groundHeight) {
    std::vector<MapLabel> labels;
    for (const NamedSquare& sq : squares) {
        if (sq.name.empty() || sq.x < 0 || sq.y < 0 || sq.x >= squaresWide || sq.y >= squaresHigh) continue;
        MapLabel l;
        l.position.x = (float(sq.x) + 0.5f) * MapLabel::kSquareSize;
        l.position.y = (float(sq.y) + 0.5f) * MapLabel::kSquareSize;
        l.position.z = groundHeight(l.position.x, l.position.y);
        l.text = sq.name;
        labels.push_back(std::move(l));
    }
    return labels;
}

// The labels as the map stores them: a u16 count, then the records. A list
// that claims more than the bytes hold, or with any broken record, is refused
// whole.
void saveMapLabels(Stream& s, const std::vector<MapLabel>& labels);
bool loadMapLabels(Stream& s, std::vector<MapLabel>& labels);
