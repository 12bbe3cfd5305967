/*
 * Turns a window of decimetre square heights into metre samples, eight to a square. Water squares
 * are first lowered in a private copy, then a band along the border is filled flat, then the
 * samples between square centres are blended from the edges joining those centres, and last the
 * border band is averaged. Later stages read samples that earlier ones wrote, so the order
 * matters. The grid part keeps step flags in a sparse map, which the blending consults to choose
 * between a straight ramp and a sharp step.
 */
#include "map/build/elevation.h"

#include <algorithm>
#include <cmath>

#include "map/terrain/terrain_types.h"

namespace {

// Profile values by distance 1..7 from a square centre toward its neighbour's.
constexpr int32_t kNeighbourStepRow[8] = {0, 0, 0, 0, 0, 1, 2, 7};
// Mirror image of the row above: with the own square flagged, the change comes just after leaving
// its centre. From 20 m to 28 m the samples at 1, 2 and 3 m are 21, 26 and 27 m, and from 4 m on
// 28 m.
constexpr int32_t kOwnStepRow[8] = {0, 1, 6, 7, 8, 8, 8, 8};
// Weight of the diagonal's mean height by distance from that diagonal; from index 3 on only the
// ordinary blend counts.
constexpr float kDiagonalBlend[8] = {0.95f, 0.6f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
// The single-precision value just above 0.1.
constexpr float kTenth = 0.100000024f;

}  // namespace

ElevationGrid::ElevationGrid() : cells_(static_cast<std::size_t>(kSize) * kSize) {
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            cell(x, y) = Cell{static_cast<uint16_t>(x), static_cast<uint16_t>(y), 200, 0, 0};
}

// Clearing the flag also unpins the square, because one map holds both pins and flags. Coordinates
// must lie inside the grid: (1000, 0) would give key 1000, which belongs to (0, 1).
void ElevationGrid::setStepFlag(int32_t x, int32_t y, uint8_t flag) {
    const uint32_t key = static_cast<uint32_t>(y) * kSize + static_cast<uint32_t>(x);
    if (flag == 0)
        stepFlags_.erase(key);
    else
        stepFlags_[key] = flag;
}

// Finding the entry is not enough, since setPin stores 0 for a pin without a step.
bool ElevationGrid::isStepSquare(int32_t x, int32_t y) const {
    const auto it = stepFlags_.find(static_cast<uint32_t>(y) * kSize + static_cast<uint32_t>(x));
    return it != stepFlags_.end() && it->second != 0;
}

// Weighting each height by the inverse of its distance works out to p + (q - p) * i / 8: p 10, q
// 18 and i 2 give 12. The ends return early because i 0 or 8 would divide by zero.
float elevationBlend(float p, float q, int32_t i) {
    if (i <= 0) return p;
    if (i >= 8) return q;
    const float ri = static_cast<float>(1.0 / i);
    const float rj = static_cast<float>(1.0 / (8 - i));
    return (q / static_cast<float>(8 - i) + p / static_cast<float>(i)) / (ri + rj);
}

bool interpolateElevations(const ElevationWindow& w, const std::vector<MapSquare>& squares, ElevationResult& out) {
    if (w.grid == nullptr || w.width == 0 || w.height == 0) return false;
    const uint64_t kSize = ElevationGrid::kSize;
    // Added in 64 bits so that a huge x0 plus width cannot wrap round and pass. After this check
    // both sizes are at most 1000 and fit the signed casts below.
    if (static_cast<uint64_t>(w.x0) + w.width > kSize || static_cast<uint64_t>(w.y0) + w.height > kSize) return false;
    const int32_t A = static_cast<int32_t>(w.width), B = static_cast<int32_t>(w.height);
    if (squares.size() < static_cast<std::size_t>(A) * static_cast<std::size_t>(B)) return false;
    const ElevationGrid& grid = *w.grid;
    const int32_t x0 = static_cast<int32_t>(w.x0), y0 = static_cast<int32_t>(w.y0);

    // Stored heights of the window; the water step edits this copy, never the grid.
    std::vector<uint16_t> stored(static_cast<std::size_t>(A) * static_cast<std::size_t>(B));
    for (int32_t Y = 0; Y < B; ++Y)
        for (int32_t X = 0; X < A; ++X) stored[static_cast<std::size_t>(Y * A + X)] = grid.heightAt(x0 + X, y0 + Y);

    ElevationResult result;
    bool anyWater = false;
    uint16_t lowest = 0xFFFF;
    // The scan finishes before any square is lowered, since every water square is set from the
    // same lowest height.
    for (int32_t Y = 0; Y < B; ++Y)
        for (int32_t X = 0; X < A; ++X) {
            const uint32_t t = terrainOfSquareKind(squares[static_cast<std::size_t>(Y * A + X)].kind, 0);
            if (!terrainTypeTable[t].water) continue;
            anyWater = true;
            lowest = std::min(lowest, stored[static_cast<std::size_t>(Y * A + X)]);
        }
    if (anyWater) {
        result.waterSquares = std::make_unique<SquareCoordSet>();
        // A lowest height of 200 puts the surface at 19.1 m; the beds below then lie at 18.8, 18.3
        // or 15.0 m.
        result.waterLevel = static_cast<float>(lowest) / 10.0f - 0.9f;
        for (int32_t Y = 0; Y < B; ++Y)
            for (int32_t X = 0; X < A; ++X) {
                const TerrainType& t =
                    terrainTypeTable[terrainOfSquareKind(squares[static_cast<std::size_t>(Y * A + X)].kind, 0)];
                if (!t.water) continue;
                // Crossable by vehicles 1.2 m, by infantry only 1.7 m, else 5 m below.
                const int32_t delta = t.baseCost[1] < kImpassable ? -12 : (t.baseCost[0] < kImpassable ? -17 : -50);
                // Clamped before narrowing: lowest 30 with delta -50 gives 0, where a plain cast
                // of -20 would become 65516.
                stored[static_cast<std::size_t>(Y * A + X)] =
                    static_cast<uint16_t>(std::max(0, static_cast<int32_t>(lowest) + delta));
            }
    }
    auto h = [&](int32_t X, int32_t Y) { return static_cast<float>(stored[static_cast<std::size_t>(Y * A + X)]) * 0.1f; };
    auto flagged = [&](int32_t X, int32_t Y) { return grid.isStepSquare(x0 + X, y0 + Y); };

    // The extra sample closes the far edge. Two squares give 17 samples with centres at 4 and 12,
    // so W - 5 is the last centre.
    const int32_t W = 8 * A + 1, H = 8 * B + 1;
    auto heights = std::make_unique<FloatGrid>(W, H, true);
    FloatGrid& g = *heights;

    for (int32_t Y = 0; Y < B; ++Y)
        for (int32_t X = 0; X < A; ++X)
            if (flagged(X, Y)) result.stepSquares.insert({X, Y});

    // Border fill.
    for (int32_t Y = 0; Y < B; ++Y)
        for (int32_t r = 8 * Y; r <= 8 * Y + 7; ++r) {
            for (int32_t c = 0; c <= 3; ++c) g.ref(c, r) = h(0, Y);
            // Starts on the last centre column itself, because the centre loop stops at A - 2 and
            // reads that column as its right edge. A window one square wide or high has no centre
            // pairs, so the border bands fill its whole field.
            for (int32_t c = W - 5; c <= W - 1; ++c) g.ref(c, r) = h(A - 1, Y);
        }
    for (int32_t X = 0; X < A; ++X)
        for (int32_t c = 8 * X; c <= 8 * X + 7; ++c) {
            for (int32_t r = 0; r <= 3; ++r) g.ref(c, r) = h(X, 0);
            for (int32_t r = H - 5; r <= H - 1; ++r) g.ref(c, r) = h(X, B - 1);
        }
    // The loops above end at 8 * B - 1 and 8 * A - 1, so neither reaches this corner.
    g.ref(8 * A, 8 * B) = h(A - 1, B - 1);

    // Between the centres, from the top right so that the right and upper edges exist.
    for (int32_t Y = B - 2; Y >= 0; --Y)
        for (int32_t X = A - 2; X >= 0; --X) {
            const float a = h(X, Y), b = h(X + 1, Y), c = h(X, Y + 1), d4 = h(X + 1, Y + 1);
            const bool fa = flagged(X, Y), fb = flagged(X + 1, Y), fc = flagged(X, Y + 1), fd = flagged(X + 1, Y + 1);
            const bool diagonal = (fa && fd) || (fb && fc);
            const int32_t cx = 8 * X + 4, cy = 8 * Y + 4;
            g.ref(cx, cy) = a;
            for (int32_t d = 1; d <= 7; ++d) {
                // A step profile applies when just one end is flagged. With a 20 m, b 24 m and b
                // flagged, d 6 gives 21 m and d 7 gives 23.5 m. When a diagonal pair is flagged
                // the edge stays a straight ramp.
                const int32_t ib = (fa != fb && !diagonal) ? (fb ? kNeighbourStepRow[d] : kOwnStepRow[d]) : d;
                g.ref(cx + d, cy) = elevationBlend(a, b, ib);
                const int32_t ic = (fa != fc && !diagonal) ? (fc ? kNeighbourStepRow[d] : kOwnStepRow[d]) : d;
                g.ref(cx, cy + d) = elevationBlend(a, c, ic);
            }
            const float S = (fa && fd) ? a + d4 : b + c;
            for (int32_t dy = 1; dy <= 7; ++dy)
                for (int32_t dx = 1; dx <= 7; ++dx) {
                    const int32_t col = cx + dx, row = cy + dy;
                    // hv and vv come from the finished edges around the square, never from inner
                    // samples, so the roughness added below does not build up.
                    const float hv = elevationBlend(g.get(cx, row), g.get(cx + 8, row), dx);
                    const float vv = elevationBlend(g.get(col, cy), g.get(col, cy + 8), dy);
                    float v;
                    // The flags differ from left to right here. vv blends the lower and upper
                    // edges, which can hold the step profile, and so keeps it sharp; hv is a
                    // straight ramp across the step and gets only a tenth.
                    if (fa != fb && fa == fc) {
                        v = 0.9f * vv + kTenth * hv;
                    } else if (fa != fc && fa == fb) {
                        v = kTenth * vv + 0.9f * hv;
                    } else if (!diagonal) {
                        v = (hv + vv) * 0.5f;
                    } else {
                        const int32_t k = (fa && fd) ? std::abs(dx - dy) : std::abs(dx + dy - 7);
                        // On the diagonal from a to d4, dx 3 and dy 4 give k 1 and t 0.6: 60
                        // percent comes from the mean of a and d4, the rest from the ordinary
                        // blend.
                        const float t = kDiagonalBlend[k];
                        v = t * 0.5f * S + (hv + vv) * 0.5f * (1.0f - t);
                    }
                    // A small fixed roughness, the same on every load.
                    v += static_cast<float>((601 * col + 197 * row) % 23 - 11) * 0.0008f;
                    g.ref(col, row) = v;
                }
        }

    // Smooth the half-square border.
    auto smooth = [&](int32_t c, int32_t r) {
        float sum = 0.0f;
        int32_t n = 0;
        for (int32_t j = std::max(0, r - 1); j <= std::min(H - 1, r + 1); ++j)
            for (int32_t i = std::max(0, c - 1); i <= std::min(W - 1, c + 1); ++i) {
                sum += g.get(i, j);
                ++n;
            }
        g.ref(c, r) = sum / static_cast<float>(n);
    };
    for (int32_t pass = 0; pass < 4; ++pass) {
        for (int32_t r = 8 * B - 1; r >= 0; --r) {
            for (int32_t c = 3; c >= 0; --c) smooth(c, r);
            for (int32_t c = W - 5; c <= W - 1; ++c) smooth(c, r);
        }
        for (int32_t c = 8 * A - 1; c >= 0; --c) {
            for (int32_t r = 3; r >= 0; --r) smooth(c, r);
            for (int32_t r = H - 5; r <= H - 1; ++r) smooth(c, r);
        }
        // Neither loop of the pass reaches the far corner.
        smooth(8 * A, 8 * B);
    }

    result.heights = std::move(heights);
    out = std::move(result);
    return true;
}
