// The two per-tile summaries of a tile's surroundings: the eight directional edge
// classes (the cover neighbouring features give the tile) and the obstacle
// proximity (how near the closest tile is that some vehicle cannot enter).
#include <algorithm>
#include <cmath>

#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

namespace {

// Rounded distances by |i| and |j|.
constexpr std::array<std::array<uint8_t, 8>, 8> kRoundedDistance = [] {
    std::array<std::array<uint8_t, 8>, 8> t{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            // sqrt(i^2 + j^2) rounded: the largest r with (r - 0.5)^2 <= i^2 + j^2.
            const int sq = i * i + j * j;
            // Whole numbers allow the table to be built at compile time. For (1, 2) the sum is 5,
            // so 4 * sq is 20: 1 and 9 pass, 25 does not, and r ends at 2.
            int r = 0;
            while ((2 * r + 1) * (2 * r + 1) <= 4 * sq) ++r;
            t[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = static_cast<uint8_t>(r);
        }
    return t;
}();

// Classes outside this list write nothing into neighbouring tiles from markSlopesAndSpread, even
// when a terrain type names them as its spreadClass.
constexpr bool spreadsEdges(int32_t c) {
    switch (c) {
        case 1: case 2: case 3: case 4: case 5: case 8: case 13: case 14: case 15:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Only ever brings a tile's proximity nearer, so it can add a source but not take one away; after
// a tile stops being an obstacle, recomputeProximity has to rebuild the area.
void BattleMap::markProximity(int32_t x, int32_t y, bool strong) {
    if (!tileInside(x, y)) return;
    // Proximity by offset (j + 7, i + 7) for strong and weak sources; 8 is out of reach.
    static const auto tables = [] {
        std::array<std::array<std::array<uint8_t, 15>, 15>, 2> t{};
        for (int32_t j = -7; j <= 7; ++j)
            for (int32_t i = -7; i <= 7; ++i) {
                const uint32_t d = kRoundedDistance[static_cast<std::size_t>(std::abs(i))][static_cast<std::size_t>(std::abs(j))];
                // The source's own tile gets 1, because a stored 0 means that nothing is near.
                t[0][static_cast<std::size_t>(j + 7)][static_cast<std::size_t>(i + 7)] = static_cast<uint8_t>(d < 1 ? 1 : d);
                // A weak source counts as three tiles further off: its own tile gets 3 and its
                // reach ends at rounded distance 4, which gives 7.
                t[1][static_cast<std::size_t>(j + 7)][static_cast<std::size_t>(i + 7)] = static_cast<uint8_t>(d + 3 > 7 ? 8 : d + 3);
            }
        return t;
    }();
    const auto& table = tables[strong ? 0 : 1];
    const uint32_t source = terrainAt(x, y);
    // Clipping the offsets here keeps row[i] inside the tile row, so the inner loop needs no
    // bounds test.
    const int32_t i0 = std::max(-7, -x), i1 = std::min(7, tileRowLength - 1 - x);
    const int32_t j0 = std::max(-7, -y), j1 = std::min(7, tileRows - 1 - y);
    for (int32_t j = j0; j <= j1; ++j) {
        MapTile* row = &tile(x, y + j);
        const auto& dist = table[static_cast<std::size_t>(j + 7)];
        for (int32_t i = i0; i <= i1; ++i) {
            const uint32_t d = dist[static_cast<std::size_t>(i + 7)];
            if (d > 7) continue;
            MapTile& t = row[i];
            const uint32_t e = t.proximity();
            // On equal distance the earlier source stays, so the order of the calls decides which
            // terrain is recorded.
            if (e != 0 && d >= e) continue;
            t.setProximity(d, source);
        }
    }
}

// Runs from the highest tile down, so between equally near obstacles the one with the larger y,
// then the larger x, is recorded. Existing values are not cleared first.
void BattleMap::markObstacleProximity() {
    for (int32_t y = tileRows - 1; y >= 0; --y)
        for (int32_t x = tileRowLength - 1; x >= 0; --x)
            if (isProximityObstacle(terrainAt(x, y))) markProximity(x, y, true);
}

void BattleMap::recomputeProximity(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    // An obstacle reaches 7 tiles, so tiles up to 7 outside the changed area may hold a value that
    // came from it. The corners may be given in either order.
    const int32_t xa = std::max(0, std::min(x0, x1) - 7), xb = std::min(tileRowLength - 1, std::max(x0, x1) + 7);
    const int32_t ya = std::max(0, std::min(y0, y1) - 7), yb = std::min(tileRows - 1, std::max(y0, y1) + 7);
    for (int32_t y = yb; y >= ya; --y)
        for (int32_t x = xb; x >= xa; --x) {
            // Each tile is worked out from scratch and overwritten; 8 stands for nothing within
            // reach, and such a tile is stored as 0 with source 20.
            uint32_t best = 8, source = 20;
            for (int32_t j = -7; j <= 7; ++j)
                for (int32_t i = -7; i <= 7; ++i) {
                    if (!tileInside(x + i, y + j) || !isProximityObstacle(terrainAt(x + i, y + j))) continue;
                    // Rounds up in effect: offset (1, 1) gives 1.41 + 0.99 and so 2, while (5, 5)
                    // gives 8.06 and so 8, which is out of reach.
                    uint32_t d = static_cast<uint32_t>(std::sqrt(static_cast<float>(i * i + j * j)) + 0.99f);
                    d = d < 1 ? 1 : d;
                    if (d < best) {
                        best = d;
                        source = terrainAt(x + i, y + j);
                    }
                }
            if (best < 8)
                tile(x, y).setProximity(best, source);
            else
                tile(x, y).setProximity(0, 20);
        }
}

void BattleMap::spreadEdgeClass(int32_t x, int32_t y, uint32_t terrainClass, float value) {
    if (terrainClass >= terrainClassTable.size()) return;
    const int32_t r = terrainClassTable[terrainClass].spreadRadius;
    float tieDistance = 1e24f;
    for (int32_t ty = y - r; ty <= y + r; ++ty)
        for (int32_t tx = x - r; tx <= x + r; ++tx) {
            if ((tx == x && ty == y) || !tileInside(tx, ty) || !terrainTypeTable[terrainAt(tx, ty)].openGround) continue;
            // The edge index is the direction from the source to the tile: a tile on the +x side
            // of the source gets edge 0.
            const uint32_t only = octantOfVector(tx - x, ty - y);
            const float distance = static_cast<float>((tx - x) * (tx - x) + (ty - y) * (ty - y));
            for (uint32_t k = 0; k < 8; ++k) {
                // Class 8 is offered to all eight edges of a tile, the others only to the one that
                // matches the direction.
                if (terrainClass != 8 && k != only) continue;
                const float w = terrainClassValue(edgeClass(tx, ty, k));
                if (value > w) {
                    setEdgeClass(tx, ty, k, terrainClass);
                } else if (value == w && distance < tieDistance) {
                    setEdgeClass(tx, ty, k, terrainClass);
                    tieDistance = distance;
                }
            }
        }
}

// Here (dx, dy) points downhill from the crest tile (x, y), and k is the opposite direction. The
// tile below the crest is handled in every case, the crest and the tiles behind it only for a
// strong drop.
void BattleMap::setSlopeEdge(int32_t x, int32_t y, int32_t dx, int32_t dy, uint32_t terrainClass, uint32_t k, bool strong) {
    const float cover = terrainClassTable[terrainClass].groundCover;
    auto openTile = [&](int32_t tx, int32_t ty) {
        return tileInside(tx, ty) && terrainTypeTable[terrainAt(tx, ty)].openGround != 0;
    };
    if (strong) {
        if (openTile(x, y) && cover > terrainClassValue(edgeClass(x, y, k))) setEdgeClass(x, y, k, terrainClass);
        for (int32_t s = 1; s <= 2; ++s) {
            // Steps back from the drop, to the two tiles behind the crest; class 12 replaces only
            // edges worth less than 0.55.
            const int32_t tx = x - s * dx, ty = y - s * dy;
            if (openTile(tx, ty) && terrainClassValue(edgeClass(tx, ty, k)) < 0.55f) setEdgeClass(tx, ty, k, 12);
        }
    }
    // The tile below gets the edge pointing downhill, the same rule as in spreadEdgeClass: away
    // from the feature that gives the cover.
    const uint32_t opposite = directionTable[k].opposite;
    if (openTile(x + dx, y + dy) && cover > terrainClassValue(edgeClass(x + dx, y + dy, opposite)))
        setEdgeClass(x + dx, y + dy, opposite, terrainClass);
}

// Features spread first and slopes follow, so a slope class has to beat the cover that walls and
// the like have already given an edge.
void BattleMap::markSlopesAndSpread() {
    for (int32_t y = 0; y < tileRows; ++y)
        for (int32_t x = 0; x < tileRowLength; ++x) {
            const int32_t c = terrainTypeTable[terrainAt(x, y)].spreadClass;
            if (!spreadsEdges(c)) continue;
            const float v = terrainClassValue(static_cast<uint32_t>(c));
            if (v != 0.0f) spreadEdgeClass(x, y, static_cast<uint32_t>(c), v);
        }
    // Seven rows are the fewest that leave a row to test: yEnd is then 4 and only y = 3 runs.
    if (tileRows < 7) return;
    const int32_t xEnd = tileRowLength - 1 - 2, yEnd = tileRows - 1 - 2;  // 16W - 2, 16H - 2
    for (int32_t y = 3; y < yEnd; ++y)
        for (int32_t x = 3; x < xEnd; ++x) {
            // Away from the edges the eight-sample reach stays inside the grid.
            const bool inner = x >= 8 && y >= 8 && x + 8 < samplesX && y + 8 < samplesY;
            auto height = [&](int32_t i, int32_t j) { return inner ? heights.get(i, j) : clampedHeight(i, j); };
            const float h = height(x, y);
            bool dip = false;
            // Four directions are enough, since each is tested forwards and backwards.
            for (uint32_t d = 0; d < 4; ++d) {
                const int32_t dx = directionTable[d].dx, dy = directionTable[d].dy;
                const float a1 = h - height(x + dx, y + dy), a8 = h - height(x + 8 * dx, y + 8 * dy);
                const float b1 = h - height(x - dx, y - dy), b8 = h - height(x - 8 * dx, y - 8 * dy);
                // Finds a crest: the ground falls ahead, is still lower eight samples on, and
                // rises by no more than 0.04 behind. With h = 10, 9.7 next, 9.2 at eight and 10.02
                // behind, a1 is 0.3 and a8 is 0.8, giving class 11 and a strong drop. On an even
                // slope the sample behind is higher, so nothing is marked.
                if (a1 >= 0.07f && a8 >= 0.07f && b1 >= -0.04f)
                    setSlopeEdge(x, y, dx, dy, a1 >= 0.245f ? 11 : 10, directionTable[d].opposite, a8 >= 0.75f);
                if (a1 >= -0.04f && b1 >= 0.07f && b8 >= 0.07f)
                    setSlopeEdge(x, y, -dx, -dy, b1 >= 0.245f ? 11 : 10, d, b8 >= 0.75f);
                // A neighbour at least 0.245 higher makes the tile a dip, whichever direction it
                // lies in.
                if (a1 <= -0.245f || b1 <= -0.245f) dip = true;
            }
            // Lying low shelters from every side, so all edges still below 0.55 get class 12 and
            // better ones stay.
            if (dip && terrainTypeTable[terrainAt(x, y)].openGround)
                for (uint32_t k = 0; k < 8; ++k)
                    if (terrainClassValue(edgeClass(x, y, k)) < 0.55f) setEdgeClass(x, y, k, 12);
        }
}
