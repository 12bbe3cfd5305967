// Sight lines against the ground: the height samples under the line, the
// vegetation of the cells it crosses and the trees standing in them. The end
// tiles and end cells are left to the caller's own stages.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/math/small_math.h"
#include "core/parallel_work.h"
#include "map/battle_map.h"
#include "map/terrain/sample_tops.h"
#include "map/sight/line_of_sight.h"

namespace {

int32_t roundCoordinate(float c) { return static_cast<int32_t>(static_cast<double>(c) + 0.5); }

// The cell walk shared by both tests: the end tiles clamped into the sample grid,
// their cells' coordinates, and the walk between them (false: no steps).
struct CellWalk {
    GridLineWalker walk;
    int32_t steps = 0;
};

bool startCellWalk(const BattleMap& map, const SightQuery& q, CellWalk& w) {
    const int32_t ax = std::clamp(roundCoordinate(q.a.point.x), 0, map.samplesX - 1);
    const int32_t ay = std::clamp(roundCoordinate(q.a.point.y), 0, map.samplesY - 1);
    const int32_t bx = std::clamp(roundCoordinate(q.b.point.x), 0, map.samplesX - 1);
    const int32_t by = std::clamp(roundCoordinate(q.b.point.y), 0, map.samplesY - 1);
    const MapCell& ca = map.cellGrid.cellAtTile(ax, ay);
    const MapCell& cb = map.cellGrid.cellAtTile(bx, by);
    w.walk.start(ca.cellX, ca.cellY, cb.cellX, cb.cellY, false, false);
    w.steps = w.walk.major;
    return w.steps > 0;
}

// The walk's state between steps: where it stands and its error.
struct WalkPoint {
    int32_t x, y, error;
};

WalkPoint startOf(const GridLineWalker& walk) { return {walk.x, walk.y, walk.error}; }

// The walker's step taken from q, without the walker's count-downs (the
// callers count their own steps), so that it stays inline in their loops.
inline void stepOnce(const GridLineWalker& walk, WalkPoint& q) {
    q.error += walk.minor;
    if (q.error >= walk.major) {
        q.error -= walk.major;
        q.x += walk.diagonalStepX;
        q.y += walk.diagonalStepY;
    }
    q.x += walk.stepX;
    q.y += walk.stepY;
}

// Steps 1 .. t-1 of the walk over a height grid that holds every point of it:
// false as soon as a sample reaches the line, whose height at the step t - k
// from the start (k steps before the far end) is lineAt(k). Runs of steps
// whose blocks all lie below the line there are passed over unread: the line's
// height is monotone in k, so its lower end bounds the whole run. The answer is
// the one the walk sample by sample gives.
template <class LineAt>
bool walkClearOfSamples(const BattleMap& map, const GridLineWalker& walk, int32_t t, const LineAt& lineAt) {
    const float* h = map.heights.data();
    const ptrdiff_t row = map.samplesX;
    const SampleTops& tops = map.heightTops();
    const bool alongX = walk.stepX != 0;
    const int32_t major = walk.major, minor = walk.minor;
    const int32_t dx = walk.stepX, dy = walk.stepY;
    WalkPoint p = startOf(walk);
    // n steps at once (each step wraps the error at most once: minor <= major).
    auto stepMany = [&](WalkPoint& q, int32_t n) {
        const int32_t total = q.error + n * minor;
        const int32_t wraps = total / major;
        q.error = total - wraps * major;
        q.x += n * dx + wraps * walk.diagonalStepX;
        q.y += n * dy + wraps * walk.diagonalStepY;
    };
    // Whether the steps s .. s+n-1 from p, all in one block column (or row) of
    // the level along the major axis, pass above every block they cross; n
    // receives how many steps that run holds (at most t - s).
    auto runClear = [&](const WalkPoint& from, int32_t s, int32_t level, int32_t& n) {
        const int32_t shift = SampleTops::kShift[level];
        WalkPoint first = from;
        stepOnce(walk, first);
        const int32_t m = alongX ? first.x : first.y;
        const int32_t dir = alongX ? dx : dy;
        const int32_t block = m >> shift;
        n = dir > 0 ? ((block + 1) << shift) - m : m - (block << shift) + 1;
        n = std::min(n, t - s);
        WalkPoint last = from;
        stepMany(last, n);
        const int32_t a = alongX ? first.y : first.x, b = alongX ? last.y : last.x;
        const int32_t lo = std::min(a, b) >> shift, hi = std::max(a, b) >> shift;
        float top = alongX ? tops.top(level, block, lo) : tops.top(level, lo, block);
        for (int32_t c = lo + 1; c <= hi; ++c)
            top = std::max(top, alongX ? tops.top(level, block, c) : tops.top(level, c, block));
        const float low = std::min(lineAt(t - s), lineAt(t - s - n + 1));
        return top < low;
    };
    const bool useTops = tops.covers(map.samplesX, map.samplesY) && major > 0;
    int32_t s = 1;
    while (s < t) {
        int32_t coarse = t - s;
        if (useTops && runClear(p, s, 1, coarse)) {
            stepMany(p, coarse);
            s += coarse;
            continue;
        }
        const int32_t end = s + coarse;
        while (s < end) {
            int32_t fine = end - s;
            if (useTops && runClear(p, s, 0, fine)) {
                stepMany(p, fine);
                s += fine;
                continue;
            }
            for (const int32_t stop = s + fine; s < stop; ++s) {
                stepOnce(walk, p);
                if (h[ptrdiff_t(p.y) * row + p.x] >= lineAt(t - s)) return false;
            }
        }
    }
    return true;
}

}  // namespace

bool BattleMap::lineClearOfTerrain(const SightQuery& q, float& factor) const {
    factor = 1.0f;
    const float za = q.a.point.z, zb = q.b.point.z;
    {
        const int32_t x0 = roundCoordinate(q.a.point.x), y0 = roundCoordinate(q.a.point.y);
        const int32_t x1 = roundCoordinate(q.b.point.x), y1 = roundCoordinate(q.b.point.y);
        GridLineWalker walk;
        walk.start(x0, y0, x1, y1, false, false);
        const int32_t t = walk.major;
        const float inverse = t > 0 ? 1.0f / static_cast<float>(t) : 0.0f;
        const float rise = za - zb;
        const bool inside = border == 0 && x0 >= 0 && y0 >= 0 && x1 >= 0 && y1 >= 0 && x0 < samplesX &&
                            x1 < samplesX && y0 < samplesY && y1 < samplesY &&
                            heights.width() == samplesX && heights.height() == samplesY;
        if (inside) {
            if (!walkClearOfSamples(*this, walk, t, [&](int32_t k) { return zb + static_cast<float>(k) * inverse * rise; }))
                return false;
        } else {
            for (int32_t k = t - 1; k > 0; --k) {
                walk.step();
                const int32_t x = std::clamp(walk.x, 0, samplesX - 1), y = std::clamp(walk.y, 0, samplesY - 1);
                if (sampleHeight(x, y) >= zb + static_cast<float>(k) * inverse * rise) return false;
            }
        }
    }
    CellWalk w;
    if (!startCellWalk(*this, q, w)) return true;
    const int32_t lo = std::min(w.walk.spanX, w.walk.spanY), hi = std::max(w.walk.spanX, w.walk.spanY);
    const float stretch =
        hi == 0 ? 1.0f : static_cast<float>(std::sqrt((double(lo) / hi) * (double(lo) / hi) + 1.0));
    const float inverseStretch = 1.0f / stretch;
    const float inverse = 1.0f / static_cast<float>(w.steps);
    // The summary of the cells' vegetation while it holds what the cells give,
    // else each cell measured as the walk reaches it: the same entries.
    const CellVegetation::Entry* vegetation = cellVegetation.current(*this) ? cellVegetation.data() : nullptr;
    WalkPoint p = startOf(w.walk);
    for (int32_t k = w.steps - 1; k > 0; --k) {
        stepOnce(w.walk, p);
        const int32_t cx = p.x, cy = p.y;
        if (cx < 0 || cy < 0 || cx >= cellsPerRow || cy >= cellRows) continue;
        const size_t i = size_t(cy) * size_t(cellsPerRow) + size_t(cx);
        const CellVegetation::Entry cell = vegetation ? vegetation[i] : CellVegetation::measure(*this, i);
        // A cell where nothing grows has a top that is not a number: never at or above the line.
        const float line = zb + static_cast<float>(k) * inverse * (za - zb);
        if (cell.top >= line) {
            factor = factor * cell.sightFactor * inverseStretch;
            if (factor <= 0.1f) return false;
        }
    }
    return true;
}

bool BattleMap::lineThroughCellCover(const SightQuery& q, float& factor) const {
    factor = 1.0f;
    CellWalk w;
    if (!startCellWalk(*this, q, w)) return true;
    WalkPoint p = startOf(w.walk);
    for (int32_t k = w.steps - 1; k > 0; --k) {
        stepOnce(w.walk, p);
        const int32_t cx = p.x, cy = p.y;
        if (cx < 0 || cy < 0 || cx >= cellsPerRow || cy >= cellRows) continue;
        const MapCell& cell = cellGrid[uint32_t(cy * cellsPerRow + cx)];
        const uint32_t count = std::min<uint32_t>(cell.coverObjectCount, 3);
        for (uint32_t j = 0; j < count; ++j) {
            const CellCoverObject* o = cell.coverObjects[j];
            if (!o) continue;
            Sphere bounds;
            Capsule body;
            float seeThrough = 1.0f, fall = 0.0f;
            if (!o->sightShape(bounds, body, seeThrough, fall) || fall == 1.0f) continue;
            Vec3 unused;
            if (!bounds.intersectLine(q.line, unused) || !body.intersectsSegment(q.line)) continue;
            factor = factor * (seeThrough + (1.0f - seeThrough) * 0.75f * fall);
        }
        if (factor <= 0.1f) return false;
    }
    return true;
}

void BattleMap::computeCellGroundLevels() {
    cellGroundLevel.assign(size_t(cellsPerRow) * size_t(cellRows), 0.0f);
    // Each cell's level reads only the heights: rows of cells go to threads.
    runSplit(cellRows, 8, [this](int32_t firstRow, int32_t lastRow) {
        std::array<float, 64> samples;
        for (int32_t cy = firstRow; cy < lastRow; ++cy)
            for (int32_t cx = 0; cx < cellsPerRow; ++cx) {
                size_t k = 0;
                for (int32_t y = 8 * cy; y < 8 * cy + 8; ++y)
                    for (int32_t x = 8 * cx; x < 8 * cx + 8; ++x) samples[k++] = sampleHeight(x, y);
                const size_t n = (samples.size() * 3) / 4;
                std::nth_element(samples.begin(), samples.begin() + std::ptrdiff_t(n), samples.end());
                cellGroundLevel[size_t(cy) * size_t(cellsPerRow) + size_t(cx)] = samples[n];
            }
    });
    cellVegetation.build(*this);
}
