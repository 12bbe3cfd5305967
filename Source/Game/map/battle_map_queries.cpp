// Questions about single points of the battlefield: the cell a point lies in,
// the walkable ground height, where an object rests, slopes, terrain cover toward
// a direction, deployment zones and cell path lengths. All read-only.
#include <algorithm>
#include <cmath>
#include <limits>

#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

// Building cells take precedence over bridge cells, and the grid answers only when neither
// matches. The height in p is passed on unchanged to both lookups.
MapCell& BattleMap::cellAt(const Vec3& p) {
    Vec3 q = p;
    q.x = std::clamp(q.x, 0.001f, mapWidth - 0.001f);
    q.y = std::clamp(q.y, 0.001f, mapHeight - 0.001f);
    // Clamping already handles infinities, but NaN fails both of its comparisons and comes
    // through, so it is replaced here before it reaches the tile rounding.
    if (!std::isfinite(q.x)) q.x = 0.001f;
    if (!std::isfinite(q.y)) q.y = 0.001f;
    if (MapHost* host = mapHost()) {
        if (MapCell* c = host->buildingCellAt(q)) return *c;
        if (MapCell* c = host->bridgeCellAt(q)) return *c;
    }
    return cellGrid.cellAtTile(roundToTile(q.x), roundToTile(q.y));
}

// The result is the terrain height, or a trench's surface where that is higher; a trench never
// lowers the ground.
float BattleMap::groundHeightAt(float x, float y) const {
    const float h = heightAt(x, y);
    const MapHost* host = mapHost();
    if (!host) return h;
    for (const MapTrench* t : host->trenches()) {
        const Vec3 at = t->worldPosition();
        const float dx = x - at.x, dy = y - at.y;
        // Written as a negated "inside" test so that a NaN offset skips the trench. The bounds are
        // open: an offset of exactly 5 is outside.
        if (!(dx > -5.0f && dx < 5.0f && dy > -5.0f && dy < 5.0f)) continue;
        float s = 0.0f;
        // The first trench in the list that reports a surface decides; later ones are not asked.
        if (t->surfaceHeightAt(dx, dy, s)) return std::max(h, s);
    }
    return h;
}

namespace {

// Far above the rounding of heightAt's interpolation between the corners it reads.
float aboveRounding(float top) { return top + 0.01f + std::fabs(top) * 1.0e-5f; }

// Whether heightAt at (x, y) is surely below z, the point lying inside the
// sample grid (its four corners on the grid, so that the height lies between
// theirs) and the blocks holding the corners topping out below z. False
// proves nothing.
bool terrainSurelyBelow(const Terrain& terrain, float x, float y, float z) {
    const SampleTops& tops = terrain.heightTops();
    const float fx = x * terrain.inverseSpacing, fy = y * terrain.inverseSpacing;
    // The strict upper bounds keep the corners i + 1 and j + 1 on the grid, and the negation turns
    // NaN away too.
    if (!(fx >= 0.0f && fy >= 0.0f && fx < float(terrain.samplesX - 1) && fy < float(terrain.samplesY - 1)))
        return false;
    const int32_t i = static_cast<int32_t>(fx), j = static_cast<int32_t>(fy);
    // The coarse blocks first (their tops are at hand), the finer ones when
    // those do not settle it.
    for (int32_t level = SampleTops::kLevels - 1; level >= 0; --level) {
        // Corners i and i + 1 can fall into neighbouring blocks, so both are covered: with a shift
        // of 3, i = 7 needs blocks 0 and 1, while i = 4 needs only block 0.
        const int32_t shift = SampleTops::kShift[level];
        float top = -std::numeric_limits<float>::infinity();
        for (int32_t by = j >> shift; by <= (j + 1) >> shift; ++by)
            for (int32_t bx = i >> shift; bx <= (i + 1) >> shift; ++bx) top = std::max(top, tops.top(level, bx, by));
        if (z > aboveRounding(top)) return true;
    }
    return false;
}

}  // namespace

// Tests only the points between the ends: a count of 4 checks the fractions 0.25, 0.5 and 0.75,
// and a count of 1 or less returns true. A point exactly at ground height is clear.
bool BattleMap::pointsClearOfGround(const Vec3& from, const Vec3& to, int32_t count) const {
    // A trench's surface counts within 5 m of it: with none near the points'
    // box, the ground under each point is the terrain's alone.
    bool trenchNear = false;
    if (const MapHost* host = mapHost()) {
        // The margin is wider than the 5 m window in groundHeightAt, so rounding of the
        // interpolated points cannot bring an ignored trench into play.
        const float lowX = std::min(from.x, to.x) - 5.5f, highX = std::max(from.x, to.x) + 5.5f;
        const float lowY = std::min(from.y, to.y) - 5.5f, highY = std::max(from.y, to.y) + 5.5f;
        for (const MapTrench* t : host->trenches()) {
            const Vec3 at = t->worldPosition();
            if (!(at.x < lowX || at.x > highX || at.y < lowY || at.y > highY)) {
                trenchNear = true;
                break;
            }
        }
    }
    // The block tops can stand in for heightAt only when they cover the whole sample grid and the
    // height field has no border and the same size.
    const bool bounded = !trenchNear && border == 0 && heightTops().covers(samplesX, samplesY) &&
                         heights.width() == samplesX && heights.height() == samplesY;
    for (int32_t i = 1; i < count; ++i) {
        const float t = float(i) / float(count);
        const Vec3 p = from + (to - from) * t;
        // The shortcut only ever skips a point; one it cannot settle gets the exact height test
        // below.
        if (bounded && terrainSurelyBelow(*this, p.x, p.y, p.z)) continue;
        if (groundHeightAt(p.x, p.y) > p.z) return false;
    }
    return true;
}

// Sets p.z in both cases; the result tells whether it came from a bridge deck (true) or from the
// ground (false).
bool BattleMap::placeOnSurface(Vec3& p) const {
    if (const MapHost* host = mapHost()) {
        float deck = 0.0f;
        if (host->bridgeDeckAt(p, deck)) {
            p.z = deck;
            return true;
        }
    }
    p.z = groundHeightAt(p.x, p.y);
    return false;
}

// Heading is in radians with 0 along +x. Heading 0, distance 10 and a rise of 2 give the elevation
// of the vector (10, 0, 2); trench surfaces count at both ends.
float BattleMap::slopeToward(float x, float y, float heading, float distance) const {
    const float ox = static_cast<float>(std::cos(static_cast<double>(heading)) * distance);
    const float oy = static_cast<float>(std::sin(static_cast<double>(heading)) * distance);
    const float h1 = groundHeightAt(x + ox, y + oy);
    const float h0 = groundHeightAt(x, y);
    return Vec3(ox, oy, h1 - h0).elevation();
}

// Keeps a 4 m margin from the map edges: on a map 400 wide, x = 398 becomes 396. NaN passes
// through unchanged.
void BattleMap::clampInside(float& x, float& y) const {
    if (x < 4.0f)
        x = 4.0f;
    else if (x > mapWidth - 4.0f)
        x = mapWidth - 4.0f;
    if (y < 4.0f)
        y = 4.0f;
    else if (y > mapHeight - 4.0f)
        y = mapHeight - 4.0f;
}

// Looks up two cover values, one for the class of the tile's own terrain and one for its edge
// class in the given octant, and returns the larger. A point off the map uses row 0 for both.
float BattleMap::terrainCoverAt(uint32_t octant, uint32_t column, float x, float y, TerrainCover* out) const {
    const int32_t tx = roundToTile(x), ty = roundToTile(y);
    uint32_t coverClass = 0, edge = 0;
    if (tileInside(tx, ty) && std::isfinite(x) && std::isfinite(y)) {
        const uint32_t t = terrainAt(tx, ty);
        coverClass = static_cast<uint32_t>(terrainTypeTable[t < kTerrainTypeCount ? t : 0].coverClass);
        edge = edgeClass(tx, ty, octant & 7u);
    }
    auto value = [column](uint32_t row) {
        // A row outside the table or a column above 2 counts as no cover.
        if (row >= terrainClassTable.size() || column > 2) return 0.0f;
        return terrainClassTable[row].postureCover[column];
    };
    const float a = value(coverClass), b = value(edge);
    if (out) {
        // A tie goes to the tile's own terrain, which makes coverValue skip its search for the
        // feature behind the edge.
        out->terrainWins = a >= b;
        out->coverClass = coverClass;
        out->edgeClass = edge;
    }
    return a >= b ? a : b;
}

// Octants are 45 degrees wide and centred on the axes and diagonals, from 0 at +x through 2 at +y.
// The slope limits are the tangents of 22.5 and 67.5 degrees: (100, 100) has slope 1 and gives 1,
// (-100, 100) has slope -1 and gives 3.
float BattleMap::terrainCoverToward(const Vec3& d, const Vec3& p, uint32_t column, TerrainCover* out) const {
    // Truncation drops fractions, so d must be long: (0.9, 0.9) becomes (0, 0) and lands in octant
    // 6. The clamp keeps the conversion within int32_t.
    const int32_t dx = static_cast<int32_t>(std::clamp(d.x, -1e9f, 1e9f));
    const int32_t dy = static_cast<int32_t>(std::clamp(d.y, -1e9f, 1e9f));
    uint32_t octant;
    if (dx == 0) {
        octant = dy > 0 ? 2u : 6u;
    } else {
        const float r = static_cast<float>(dy) / static_cast<float>(dx);
        if (dx > 0)
            octant = r > 2.4142137f ? 2u : r > 0.41421357f ? 1u : r > -0.41421357f ? 0u : r > -2.4142137f ? 7u : 6u;
        else
            octant = r < -2.4142137f ? 2u : r < -0.41421357f ? 3u : r < 0.41421357f ? 4u : r < 2.4142137f ? 5u : 6u;
    }
    float v = terrainCoverAt(octant, column, p.x, p.y, out);
    const float e = d.elevation();
    // A downward direction weakens the cover by the cosine of twice its angle: 30 degrees down
    // leaves half, and 45 or steeper practically none. The lower limit keeps the factor from
    // turning negative.
    if (e < 0.0f) v = static_cast<float>(v * std::cos(std::max(2.0 * e, -3.14159265358979323846 / 2.0)));
    return v;
}

float BattleMap::coverValue(const Vec3& from, const Vec3& to, const Vec3& position, uint32_t posture,
                            BodyCover* out) const {
    BodyCover cover;
    const int32_t tx = roundToTile(position.x), ty = roundToTile(position.y);
    if (std::isfinite(position.x) && std::isfinite(position.y) && tileInside(tx, ty))
        cover.terrainKind = std::min<uint32_t>(terrainAt(tx, ty), kTerrainTypeCount - 1);
    // The position's own terrain stands as the cover unless the search below finds a feature. It
    // is reported even when the flight has no length and the value stays 0.
    cover.coverKind = cover.terrainKind;
    const Vec3 flight = to - from;
    const float length = flight.length();
    const float across = std::sqrt(flight.x * flight.x + flight.y * flight.y);
    float value = 0.0f;
    if (std::isfinite(length) && length > 0.0f) {
        // Toward the shooter across the ground, but the round's own climb or
        // fall in height: a round coming down steeply gets over the cover. The
        // lengthening keeps the direction's integer parts meaningful.
        const float s = 1000.0f / length;
        TerrainCover terrain;
        value = terrainCoverToward(Vec3(-flight.x * s, -flight.y * s, flight.z * s), position,
                                   std::min<uint32_t>(posture, 2), &terrain);
        // A vertical flight has no direction across the ground, and across is the divisor below.
        if (!terrain.terrainWins && across > 0.0f && terrain.edgeClass < terrainClassTable.size()) {
            // The edge's cover spreads from a feature toward the shooter, within
            // its class's reach: find which.
            const float reach = float(terrainClassTable[terrain.edgeClass].spreadRadius) * 1.41421356f;
            const float ux = -flight.x / across, uy = -flight.y / across;
            for (float step = 1.0f; step <= reach; step += 1.0f) {
                const int32_t x = roundToTile(position.x + ux * step), y = roundToTile(position.y + uy * step);
                if (!tileInside(x, y)) break;
                const uint32_t type = terrainAt(x, y);
                if (type < kTerrainTypeCount && terrainTypeTable[type].spreadClass == int32_t(terrain.edgeClass)) {
                    cover.coverKind = type;
                    cover.ownGround = false;
                    break;
                }
            }
        }
    }
    if (out) *out = cover;
    return value;
}

// Each side owns three keys: side 0 has 1 to 3, side 1 has 4 to 6. upper_bound skips lo itself,
// the lowest matching key wins, and 0 is free to mean no zone.
int32_t BattleMap::zoneOfCell(const MapCell& cell, uint32_t side) const {
    const int32_t lo = 3 * int32_t(side), hi = 3 * int32_t(side) + 3;
    for (auto it = zones.upper_bound(lo); it != zones.end() && it->first <= hi; ++it)
        if (it->second.cells.count({int32_t(cell.cellX), int32_t(cell.cellY)})) return it->first;
    return 0;
}

const std::set<std::pair<int32_t, int32_t>>* BattleMap::zoneCells(int32_t key) const {
    const auto it = zones.find(key);
    return it == zones.end() ? nullptr : &it->second.cells;
}

// Adds straight distances across the ground between cell positions, ignoring height. A number
// outside the grid is skipped and its neighbours are joined directly; an empty path gives 0.
float BattleMap::pathLength(const MapCell& start, const std::vector<uint32_t>& path) const {
    Vec3 p;
    start.position(*this, p);
    float length = 0.0f;
    for (uint32_t n : path) {
        if (n >= cellGrid.size()) continue;
        Vec3 q;
        cellGrid[n].position(*this, q);
        length += std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
        p = q;
    }
    return length;
}

// Every tree in a collected leaf competes without a distance test of its own, so the result can
// lie beyond radius. On equal heights the first one met stays.
const MapTree* BattleMap::tallestTreeNear(const Vec3& p, float radius) const {
    if (treeQuadtree.empty()) return nullptr;
    std::vector<const ObjectQuadtree<MapTree>*> leaves;
    treeQuadtree.collectInSphere(Sphere(p, radius), leaves);
    const MapTree* best = nullptr;
    float tallest = -1e24f;
    for (const auto* leaf : leaves)
        for (const MapTree* t : leaf->items) {
            const float h = t->heightAboveGround();
            if (h > tallest) {
                tallest = h;
                best = t;
            }
        }
    return best;
}

// True means a tree was found, not that p moved. With ground at 10 and a tree of 8 the target is
// 19.5, and a p.z of 25 stays as it is.
bool BattleMap::raiseAboveObjects(Vec3& p, float radius) const {
    const MapTree* t = tallestTreeNear(p, radius);
    if (!t) return false;
    const float z = heightAt(p.x, p.y) + t->heightAboveGround() + 1.5f;
    if (z > p.z) p.z = z;
    return true;
}
