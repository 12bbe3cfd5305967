// The highest sample of each square block of a height grid, at two block
// sizes: a line that runs above a block's top cannot meet any sample in it, so
// a walk along the line may pass over whole blocks without reading a sample.
#pragma once

#include <cstdint>
#include <vector>

class FloatGrid;

class SampleTops {
public:
    // Block sizes in samples, as shifts: level 0 the fine blocks, level 1 the coarse.
    static constexpr int32_t kLevels = 2;
    static constexpr int32_t kShift[kLevels] = {2, 4};

    // Every block measured anew from the grid.
    void build(const FloatGrid& heights);
    // The blocks holding samples of the rectangle (inclusive) measured anew:
    // exact again after the samples there changed.
    void refresh(const FloatGrid& heights, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // A sample became h: its blocks' tops rise to it if it is higher. A lowered
    // sample leaves them where they were (still above every sample) until the
    // next refresh of its region.
    void raise(int32_t x, int32_t y, float h);

    // Whether the tops were measured on a grid of this size.
    bool covers(int32_t samplesX, int32_t samplesY) const {
        return width == samplesX && height == samplesY && width > 0 && height > 0;
    }
    int32_t blocksX(int32_t level) const { return columns[level]; }
    int32_t blocksY(int32_t level) const { return rows[level]; }
    // The top of block (bx, by) of the level: no sample of the block is higher.
    // Samples that are not numbers are left out (they meet no line either).
    float top(int32_t level, int32_t bx, int32_t by) const {
        return tops[level][static_cast<std::size_t>(by) * static_cast<std::size_t>(columns[level]) +
                           static_cast<std::size_t>(bx)];
    }

private:
    void measure(const FloatGrid& heights, int32_t level, int32_t bx0, int32_t by0, int32_t bx1, int32_t by1);

    int32_t width = 0, height = 0;
    int32_t columns[kLevels] = {}, rows[kLevels] = {};
    std::vector<float> tops[kLevels];
};
