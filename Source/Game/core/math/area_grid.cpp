/*
 * Files numbered items under the cells of a uniform 2D grid and answers which of them may lie near
 * a rectangle. build() measures the usable rectangles, sizes the cells, then packs the cell lists
 * back to back in entries, with starts marking where each list begins. collect() maps a query
 * through the same clamped cell lookup and joins the lists it meets. Items without a usable
 * rectangle bypass the grid and join every answer.
 */
#include "core/math/area_grid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

bool usable(const AreaRect& r) { return r.isFinite() && r.minX <= r.maxX && r.minY <= r.maxY; }

}  // namespace

bool AreaRect::isFinite() const {
    return std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY);
}

void AreaGrid::clear() {
    items = 0;
    columns = rows = 0;
    starts.clear();
    entries.clear();
    everywhere.clear();
}

void AreaGrid::build(const std::vector<AreaRect>& rects, float cellSize) {
    clear();
    items = uint32_t(rects.size());
    bool any = false;
    float loX = 0.0f, loY = 0.0f, hiX = 0.0f, hiY = 0.0f;
    for (uint32_t i = 0; i < items; ++i) {
        const AreaRect& r = rects[i];
        if (!usable(r)) {
            everywhere.push_back(i);
            continue;
        }
        loX = any ? std::min(loX, r.minX) : r.minX;
        loY = any ? std::min(loY, r.minY) : r.minY;
        hiX = any ? std::max(hiX, r.maxX) : r.maxX;
        hiY = any ? std::max(hiY, r.maxY) : r.maxY;
        any = true;
    }
    if (!any) return;
    const double spanX = double(hiX) - double(loX), spanY = double(hiY) - double(loY);
    double side = std::isfinite(cellSize) && cellSize > 0.0f ? double(cellSize) : 1.0;
    // Cells grow until the wider span fits the cap: with 512 cells allowed, a span of 2048 forces
    // a side of at least 4, whatever cellSize asks.
    side = std::max({side, spanX / double(kMaxCellsPerSide), spanY / double(kMaxCellsPerSide)});
    originX = loX;
    originY = loY;
    inverseCell = float(1.0 / side);
    // The extra one holds the far edge: a span of 10 with side 4 gives floor(2.5) + 1 = 3 columns.
    columns = int32_t(std::min<double>(kMaxCellsPerSide, std::floor(spanX / side) + 1.0));
    rows = int32_t(std::min<double>(kMaxCellsPerSide, std::floor(spanY / side) + 1.0));

    // Counted first, then filed in item order: each cell's list comes out ascending.
    std::vector<uint32_t> counts(size_t(columns) * size_t(rows) + 1, 0);
    auto eachCell = [&](const AreaRect& r, auto&& visit) {
        const int32_t c0 = columnOf(r.minX), c1 = columnOf(r.maxX);
        const int32_t r0 = rowOf(r.minY), r1 = rowOf(r.maxY);
        for (int32_t row = r0; row <= r1; ++row)
            for (int32_t col = c0; col <= c1; ++col) visit(size_t(row) * size_t(columns) + size_t(col));
    };
    // Counts sit one slot late so that the running sum turns them into starts: counts of 2, 0, 1
    // become 0, 2, 2, 3.
    for (uint32_t i = 0; i < items; ++i)
        if (usable(rects[i])) eachCell(rects[i], [&](size_t c) { ++counts[c + 1]; });
    std::partial_sum(counts.begin(), counts.end(), counts.begin());
    // Copied before filing, because the second pass advances counts[c] as its write position.
    starts = counts;
    entries.resize(starts.back());
    for (uint32_t i = 0; i < items; ++i)
        if (usable(rects[i])) eachCell(rects[i], [&](size_t c) { entries[counts[c]++] = i; });
}

void AreaGrid::collect(const AreaRect& area, std::vector<uint32_t>& out) const {
    out.clear();
    if (!usable(area)) {
        out.resize(items);
        std::iota(out.begin(), out.end(), 0u);
        return;
    }
    bool oneCell = true;
    if (columns > 0) {
        const int32_t c0 = columnOf(area.minX), c1 = columnOf(area.maxX);
        const int32_t r0 = rowOf(area.minY), r1 = rowOf(area.maxY);
        oneCell = c0 == c1 && r0 == r1;
        for (int32_t row = r0; row <= r1; ++row) {
            const size_t first = size_t(row) * size_t(columns);
            // Cells of one row are adjacent in entries, so one insert copies columns c0 to c1.
            out.insert(out.end(), entries.begin() + starts[first + size_t(c0)],
                       entries.begin() + starts[first + size_t(c1) + 1]);
        }
    }
    // A single cell's list is ascending already and holds each item once.
    if (oneCell && everywhere.empty()) return;
    out.insert(out.end(), everywhere.begin(), everywhere.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}
