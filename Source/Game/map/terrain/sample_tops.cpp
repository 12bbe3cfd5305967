/*
 * Keeps the highest height of each square block of samples, at several block sizes. The finest
 * level is measured from the heights and each coarser one from the level before it, so levels are
 * always worked in ascending order. After heights change, refresh() measures the touched blocks
 * anew, while raise() only lifts tops.
 */
#include "map/terrain/sample_tops.h"

#include <algorithm>
#include <limits>

#include "map/terrain/float_grid.h"

namespace {

// Below every finite height, so the first real sample replaces it.
constexpr float kNoTop = -std::numeric_limits<float>::infinity();

// std::max keeps its first argument against a value that is not a number: a
// top never takes one.
float higher(float top, float h) { return std::max(top, h); }

}  // namespace

void SampleTops::build(const FloatGrid& heights) {
    width = heights.empty() ? 0 : heights.width();
    height = heights.empty() ? 0 : heights.height();
    for (int32_t level = 0; level < kLevels; ++level) {
        const int32_t size = 1 << kShift[level];
        // Rounds up so a partial block counts: with a shift of 3, width 33 gives 5 columns.
        columns[level] = (width + size - 1) >> kShift[level];
        rows[level] = (height + size - 1) >> kShift[level];
        tops[level].assign(static_cast<std::size_t>(columns[level]) * static_cast<std::size_t>(rows[level]), kNoTop);
    }
    if (width == 0 || height == 0) return;
    for (int32_t level = 0; level < kLevels; ++level) measure(heights, level, 0, 0, columns[level] - 1, rows[level] - 1);
}

void SampleTops::refresh(const FloatGrid& heights, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Blocks laid out for another size cannot be patched, so everything is rebuilt.
    if (!covers(heights.width(), heights.height()) || heights.empty()) {
        build(heights);
        return;
    }
    // A rectangle wholly outside shrinks to the nearest edge, whose blocks are merely measured
    // again.
    x0 = std::clamp(x0, 0, width - 1);
    x1 = std::clamp(x1, 0, width - 1);
    y0 = std::clamp(y0, 0, height - 1);
    y1 = std::clamp(y1, 0, height - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int32_t level = 0; level < kLevels; ++level)
        measure(heights, level, x0 >> kShift[level], y0 >> kShift[level], x1 >> kShift[level], y1 >> kShift[level]);
}

// Cannot lower a top; a height that sinks needs refresh().
void SampleTops::raise(int32_t x, int32_t y, float h) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    for (int32_t level = 0; level < kLevels; ++level) {
        float& t = tops[level][static_cast<std::size_t>(y >> kShift[level]) * static_cast<std::size_t>(columns[level]) +
                               static_cast<std::size_t>(x >> kShift[level])];
        t = higher(t, h);
    }
}

void SampleTops::measure(const FloatGrid& heights, int32_t level, int32_t bx0, int32_t by0, int32_t bx1, int32_t by1) {
    const int32_t shift = kShift[level];
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            // Starting afresh, not from the stored top, lets a block sink.
            float t = kNoTop;
            if (level == 0) {
                // The last block may be cut short: with width 33 and shift 3, block 4 holds only x
                // = 32.
                const int32_t xEnd = std::min(width, (bx + 1) << shift), yEnd = std::min(height, (by + 1) << shift);
                for (int32_t y = by << shift; y < yEnd; ++y)
                    for (int32_t x = bx << shift; x < xEnd; ++x) t = higher(t, heights.get(x, y));
            } else {
                // The finer blocks inside it hold its samples exactly.
                const int32_t ratio = shift - kShift[level - 1];
                // Shifts of 3 and 5 would make the ratio 2, so 4 x 4 finer blocks.
                const int32_t fxEnd = std::min(columns[level - 1], (bx + 1) << ratio);
                const int32_t fyEnd = std::min(rows[level - 1], (by + 1) << ratio);
                for (int32_t fy = by << ratio; fy < fyEnd; ++fy)
                    for (int32_t fx = bx << ratio; fx < fxEnd; ++fx) t = higher(t, top(level - 1, fx, fy));
            }
            tops[level][static_cast<std::size_t>(by) * static_cast<std::size_t>(columns[level]) +
                        static_cast<std::size_t>(bx)] = t;
        }
}
