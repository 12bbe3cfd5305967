// A uniform grid over the ground plane that files numbered items (walls,
// buildings: anything with an extent in x and y) under the cells their
// rectangles cover, so that "what may lie near here" reads a few cells
// instead of walking every item. A query answers the item numbers in
// ascending order, each once: a caller that tests them one by one in list
// order meets the same items in the same order as a walk of the whole list,
// only fewer of the ones that fail its own test.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A rectangle in x and y, bounds included.
struct AreaRect {
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;

    // The square of half-side `reach` around a point.
    static AreaRect around(float x, float y, float reach) { return {x - reach, y - reach, x + reach, y + reach}; }
    bool isFinite() const;
    bool overlaps(const AreaRect& o) const {
        return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY;
    }
};

class AreaGrid {
public:
    // The most cells along a side; a larger area gets larger cells.
    static constexpr uint32_t kMaxCellsPerSide = 512;

    // Files item i under rects[i]. The grid spans the finite rectangles;
    // an item whose rectangle is not finite (or inverted) is answered to
    // every query, as is every item to a query that is not finite.
    void build(const std::vector<AreaRect>& rects, float cellSize);
    void clear();

    uint32_t itemCount() const { return items; }

    // Replaces `out` with every item whose rectangle overlaps `area`, and
    // perhaps some more near it, in ascending order, each once. Areas beyond
    // the grid read its edge cells.
    void collect(const AreaRect& area, std::vector<uint32_t>& out) const;

private:
    // Clamping to the grid keeps the answer whole: clamping is monotone, so
    // two ranges that overlap still overlap once both are clamped.
    static int32_t clampedCell(float f, int32_t count) {
        if (!(f > 0.0f)) return 0;
        return f >= float(count - 1) ? count - 1 : int32_t(f);
    }
    int32_t columnOf(float x) const { return clampedCell(std::floor((x - originX) * inverseCell), columns); }
    int32_t rowOf(float y) const { return clampedCell(std::floor((y - originY) * inverseCell), rows); }

    uint32_t items = 0;
    float originX = 0.0f, originY = 0.0f, inverseCell = 1.0f;
    int32_t columns = 0, rows = 0;
    // Cell c holds entries[starts[c] .. starts[c + 1]), ascending.
    std::vector<uint32_t> starts;
    std::vector<uint32_t> entries;
    // Items with no usable rectangle, ascending.
    std::vector<uint32_t> everywhere;
};
