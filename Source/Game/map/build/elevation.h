// Square elevations and the 1 m height field made from them. Maps are edited as a
// grid of 8 m squares with one elevation each; interpolateElevations turns a window
// of them into the height samples the battle map is built on: water flattened to
// one level below the lowest water square, sharp steps at flagged squares, a tiny
// fixed roughness between square centres and a smoothed half-square border.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "map/terrain/float_grid.h"
#include "map/build/map_square.h"

// The world grid of square elevations that the map block reader and the editor
// work on.
class Stream;
class ElevationGrid;

// The squares a relaxation job works on, in the grid it refers to.
struct ElevationRegion {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Heights are pinned at single squares; a relaxation job spreads them over the
// other squares of a region, pass by pass, optionally in slices of about 13 ms.
class ElevationGrid {
public:
    static constexpr int32_t kSize = 1000;

    struct Cell {
        uint16_t x;
        uint16_t y;
        uint16_t height;  // decimetres
        uint8_t marked;  // known: the running job has already set the height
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

    // ---- Pins: a pinned square keeps its height; its flag makes a step ----
    static bool inside(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < kSize && y < kSize; }
    bool isPinned(int32_t x, int32_t y) const;
    // The pin's flag; false for a square without a pin.
    bool pinValue(int32_t x, int32_t y) const { return isStepSquare(x, y); }
    // With pin, pins the square with the flag (or sets an existing pin's flag);
    // without, removes its pin.
    void setPin(int32_t x, int32_t y, bool pin, bool flag);
    size_t pinCount() const { return stepFlags_.size(); }

    // ---- The relaxation job ----
    // Gives every unpinned square of the region the mean pinned height and arms a
    // job when there is a pin. The region must lie inside the grid.
    void start(const ElevationRegion& region);
    // Runs the armed job, sliced for about 13 ms, otherwise to its end. True when
    // the job finished during this call.
    bool run(bool sliced);
    // The millisecond clock the job slices by and whose 15 s ends a job that keeps
    // changing by a few metres: the monotonic clock unless a test installs its own.
    std::function<uint64_t()> jobClock;
    // One step of the pass at the cursor.
    bool relaxCell();
    bool jobActive() const { return active_; }

    // ---- The elevation section of the map block ----
    // Columns x outer, y inner: u16 height, u8 pinned, u8 pin value.
    void write(Stream& s, int32_t x, int32_t y, int32_t width, int32_t height) const;
    // Empties the pins, then reads the section of the file's data version. False
    // when the window leaves the grid, the stream ends early or a legacy entry
    // lies outside the grid.
    bool read(Stream& s, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dataVersion);

private:
    Cell& nextCell(int32_t x, int32_t y) {
        return next_[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)];
    }

    std::vector<Cell> cells_;
    std::map<uint32_t, uint8_t> stepFlags_;  // the pins: key y * kSize + x, value the flag
    std::vector<Cell> next_;                 // the heights of the running pass
    ElevationRegion region_;
    bool active_ = false;
    bool changed_ = false;
    uint64_t startTime_ = 0;
    int32_t cursorX_ = 0;
    int32_t cursorY_ = 0;
    int32_t maxChange_ = 0;
};

// The elevation tool of the map editor on one square (mode 0 erases a pin, 2
// raises or with shift lowers by step metres, 3 sets target metres; 1 does
// nothing), then restarts the job over the region.
struct ElevationEdit {
    int32_t mode = 0;
    int32_t stepMetres = 1;
    int32_t targetMetres = 20;
    bool shift = false;
    bool control = false;
};
void editElevation(ElevationGrid& grid, const ElevationRegion& region, const ElevationEdit& edit, int32_t x, int32_t y);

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
