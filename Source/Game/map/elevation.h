// Square elevations and the 1 m height field made from them. Maps are edited as a
// grid of 8 m squares with one elevation each; interpolateElevations turns a window
// of them into the height samples the battle map is built on: water flattened to
// one level below the lowest water square, sharp steps at flagged squares, a tiny
// fixed roughness between square centres and a smoothed half-square border.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "map/float_grid.h"
#include "map/map_square.h"

// The world grid of square elevations that the map block reader and the editor
// work on.
class ElevationGrid {
public:
    static constexpr int32_t kSize = 1000;

    struct Cell {
        uint16_t x;
        uint16_t y;
        uint16_t height;  // decimetres
        uint8_t marked;
        uint8_t spare;
    };

    // Every height 20 m, the coordinates filled in, no step flags.
    ElevationGrid();

    Cell& cell(int32_t x, int32_t y) { return cells_[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)]; }
    const Cell& cell(int32_t x, int32_t y) const {
        return cells_[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)];
    }
    uint16_t heightAt(int32_t x, int32_t y) const { return cell(x, y).height; }
    void setHeight(int32_t x, int32_t y, uint16_t decimetres) { cell(x, y).height = decimetres; }
    // Sets (replacing) or, with 0, clears the step flag of a square.
    void setStepFlag(int32_t x, int32_t y, uint8_t flag);
    bool isStepSquare(int32_t x, int32_t y) const;
    void clearStepFlags() { stepFlags_.clear(); }

private:
    std::vector<Cell> cells_;
    std::map<uint32_t, uint8_t> stepFlags_;  // key y * kSize + x
};

// Squares x0 .. x0 + width - 1 by y0 .. y0 + height - 1 of the grid.
struct ElevationWindow {
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    const ElevationGrid* grid = nullptr;
};

using SquareCoordSet = std::set<std::pair<int32_t, int32_t>>;

struct ElevationResult {
    // (8 width + 1) x (8 height + 1) samples; the centre of window square (X, Y) is
    // the sample (8X + 4, 8Y + 4).
    std::unique_ptr<FloatGrid> heights;
    // Metres; 0 when the window has no water.
    float waterLevel = 0.0f;
    // A new, empty set when the window has water: the map fills it and owns it.
    std::unique_ptr<SquareCoordSet> waterSquares;
    // Squares (relative to the window) that carry the step flag.
    SquareCoordSet stepSquares;
};

// Fails, leaving out untouched, when the window has no grid, is empty, does not
// lie inside the grid, or squares holds fewer than width x height records. The
// grid itself is never changed.
bool interpolateElevations(const ElevationWindow& window, const std::vector<MapSquare>& squares, ElevationResult& out);

// The edge blend between p (at distance 0) and q (at distance 8) for a profile value i.
float elevationBlend(float p, float q, int32_t i);
