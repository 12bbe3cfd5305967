// What soldiers, weapons, sight lines and the map ask a building: heights and
// storeys, containment, the nearest wall, interior route nodes, what a line
// meets at the walls, and the floor cells worth standing on.
#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "map/battle_map.h"
#include "structures/building.h"

namespace {

// The trace code of a wall carrying each balcony part.
constexpr int32_t kBalconyTraceCode[11] = {8, 2, 2, 2, 3, 4, 4, 3, 2, 8, 8};
// Entry d is d eighth-turns from +x towards +y, so 0 is (1,0), 2 is (0,1) and 5 is (-1,-1).
// kFacingWalls is indexed by the same numbers, so the two tables have to keep the same order.
constexpr int32_t kQueryDirectionStep[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// The walls that face each direction (-1: none).
constexpr int32_t kFacingWalls[8][2] = {{1, -1}, {1, 2}, {2, -1}, {2, 3}, {3, -1}, {0, 3}, {0, -1}, {0, 1}};
constexpr float kQueryTwoPi = 6.2831853f;

// Distance in plan only: z is ignored. The projection t is clamped to 0..1 so that points past an
// end measure to that corner, and a segment of no length measures to a. The square is enough for
// comparing walls and saves a root.
float querySegmentDistanceSq(const Vec3& p, const Vec3& a, const Vec3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = dx * dx + dy * dy;
    float t = len > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// The point is turned into the box's own axes first, so a rotated building needs just three range
// tests. Points exactly on a face count as inside.
bool queryBoxContains(const OrientedBox& box, const Vec3& p) {
    const Vec3 c = box.toBox(p);
    for (int k = 0; k < 3; ++k) {
        const float v = k == 0 ? c.x : (k == 1 ? c.y : c.z);
        if (v < box.minCoord(k) || v > box.maxCoord(k)) return false;
    }
    return true;
}

}  // namespace

// The roof adds height in states 0 and 1 only. With 3 storeys of 2.5 the body is 7.5 high there,
// 6.25 in state 2, 3.75 in state 3 and one storey, 2.5, in any higher state. Without absolute the
// result is measured from the base.
float Building::topHeight(bool withRoof, bool absolute) const {
    const float h = storeyHeight, S = float(storeyCountValue);
    float t;
    switch (state) {
        case 0:
        case 1: t = S * h + (withRoof ? roofStyleOf(roofStyle).height : 0.0f); break;
        case 2: t = S * h - 0.5f * h; break;
        case 3: t = S * h - 1.5f * h; break;
        default: t = h; break;
    }
    return absolute ? t + baseHeight() : t;
}

int32_t Building::standingStoreyCount() const {
    if (state == 2) return storeyCountValue - 1;
    if (state == 3) return storeyCountValue - 2;
    return storeyCountValue;
}

// The 0.3 shift makes a point slightly under a floor belong to that floor. With storeys of 2.5, a
// point 1.8 above the base gives 0.72 + 0.3 = 1.02, storey 1. Outside 0..levelCount - 1 the answer
// is the nearest end if clamp is set, otherwise -1, which must not be used as an index.
int32_t Building::storeyAtHeight(bool clamp, float z) const {
    // Rounded down, so that heights more than 0.3 storeys below the base lie
    // below the ground storey.
    const int32_t k = int32_t(std::floor((z - baseHeight()) / storeyHeight + 0.3f));
    if (k < 0) return clamp ? 0 : -1;
    if (k >= levelCount) return clamp ? levelCount - 1 : -1;
    return k;
}

std::pair<float, float> Building::topZone() const {
    if (state >= 4) return {baseHeight() - 9999.0f, 0.5f};
    const float f = state == 0 ? 0.5f : (state == 3 ? 2.5f : 1.5f);
    const float h = storeyHeight;
    return {float(storeyCountValue) * h - f * h + baseHeight(), f * h};
}

// The storeys' cells are numbered in a row from firstCell. A storey out of range takes the nearest
// end, and a building without storeys gives firstCell itself.
uint32_t Building::storeyCellNumber(int32_t storey) const {
    return firstCell + uint32_t(std::clamp(storey, 0, std::max(int32_t(storeys.size()) - 1, 0)));
}

uint32_t Building::cellNumberAtHeight(float z) const {
    // Truncation differs from the rounding in storeyAtHeight only for negative values, and the
    // clamp below turns those into the ground storey either way.
    const int32_t k = int32_t(std::trunc((z - baseHeight()) / storeyHeight + 0.3f));
    return firstCell + uint32_t(std::clamp(k, 0, std::max(levelCount - 1, 0)));
}

// One blown-out or parapet wall among the four is enough. The index is checked against levelCount,
// so levelCount must not exceed the number of storeys.
bool Building::isOpenLevel(int32_t level) const {
    if (level < 0 || level >= levelCount) return false;
    for (const Wall& w : storeys[size_t(level)].walls)
        if (w.kind == kWallKindBlownOut || w.kind == kWallKindParapet) return true;
    return false;
}

void Building::worldToGridClamped(const Vec3& p, uint32_t& gx, uint32_t& gy) const {
    const Vec3 g = inverseGridTransform(p);
    // Both ends fold to 63 rather than to the nearest edge: 4.6 becomes 5, but -1 becomes 63, not
    // 0. Saved grids have at most 63 cells a side, numbered 0..62, so 63 is never one of their
    // cells.
    auto fold = [](float v) {
        const float r = std::floor(v + 0.5f);
        return r < 0.0f || r >= 63.0f ? 63u : uint32_t(r);
    };
    gx = fold(g.x);
    gy = fold(g.y);
}

uint32_t Building::interiorNode(int32_t storey, int32_t gx, int32_t gy) const {
    // Each field keeps to its bits: grid coordinates 0..63, storeys 0..63 and
    // building indices below 4096 (larger maps are refused when read).
    const uint32_t x = uint32_t(std::clamp(gx, 0, 63)) & 0x3F, y = uint32_t(std::clamp(gy, 0, 63)) & 0x3F;
    const uint32_t s = uint32_t(std::clamp(storey, 0, 63)) & 0x3F;
    // The top two bits are 10, which is how listStoreySpots recognises an interior node. Building
    // 1, cell (2,3), storey 1 gives 0x80000000 + 0x40000 + 0x2000 + 0xC0 + 1 = 0x800420C1.
    return 0x80000000u | ((index & 0xFFFu) << 18) | (x << 12) | (y << 6) | s;
}

// Cell centres lie on whole grid coordinates, hence the rounding to nearest. A point outside still
// yields a node, since interiorNode clamps to 0..63 and not to this grid's size.
uint32_t Building::interiorNodeId(int32_t storey, float x, float y) const {
    const Vec3 g = inverseGridTransform(Vec3(x, y, 0.0f));
    return interiorNode(storey, int32_t(std::floor(g.x + 0.5f)), int32_t(std::floor(g.y + 0.5f)));
}

// Only the storey and cell bits are read. The caller must already have matched the node's building
// index to this building.
bool Building::isInteriorNodeFloor(uint32_t node) const {
    const uint32_t s = node & 0x3F, x = (node >> 12) & 0x3F, y = (node >> 6) & 0x3F;
    if (s >= storeys.size() || x >= uint32_t(gridSizeX) || y >= uint32_t(gridSizeY)) return false;
    return storeys[s].floorGrid.at(int32_t(x), int32_t(y)) < kFloorCellWall;
}

// The point is tested at the building's own height, so its real z plays no part. With upper set, a
// point outside the footprint but in the balcony box counts if the nearest wall carries a balcony
// on some storey above the ground one.
bool Building::containsPoint(bool upper, float x, float y) const {
    const Vec3 p(x, y, position.z);
    if (queryBoxContains(footprintBox, p)) return true;
    if (!upper || !queryBoxContains(balconyBox, p)) return false;
    int32_t storey = 0, side = 0;
    locateNearestWall(p, storey, side, true);
    for (int32_t s = 1; s < storeyCountValue && s < int32_t(storeys.size()); ++s)
        if (storeys[size_t(s)].walls[size_t(side)].balcony != 0) return true;
    return false;
}

// With clampHeight the caller's p.z is changed, even when the answer is false. The tests run from
// the cheap bounding sphere to the single floor cell.
bool Building::containsPointAtStorey(Vec3& p, bool clampHeight) const {
    if (storeys.empty()) return false;
    const float base = baseHeight(), t = topHeight(true, false);
    if (clampHeight) {
        const float lo = base + 0.1f, hi = base + t - 0.1f;
        // Damage can bring the top below the base: one storey of 2.5 in state 3 gives -1.25.
        // std::clamp is undefined for crossed limits, so the midpoint is used then.
        p.z = lo <= hi ? std::clamp(p.z, lo, hi) : (lo + hi) / 2;
    }
    const Vec3 d = p - bounds.centre;
    if (d.dot(d) > bounds.radius * bounds.radius) return false;
    if (!containsPoint(true, p.x, p.y)) return false;
    if (p.z < base || p.z > base + t) return false;
    const Vec3 g = inverseGridTransform(p);
    const int32_t gx = int32_t(std::floor(g.x + 0.5f)), gy = int32_t(std::floor(g.y + 0.5f));
    if (gx < 0 || gy < 0 || gx >= gridSizeX || gy >= gridSizeY) return false;
    // The shift is only 0.01 here, so a point stays on its storey until just under the next floor,
    // unlike the 0.3 in storeyAtHeight.
    int32_t k = int32_t(std::trunc((p.z - base) / storeyHeight + 0.01f));
    // Heights within the roof come out above the last storey. They are refused, or judged by the
    // top storey's floor grid when heights are clamped.
    if (k >= int32_t(storeys.size())) {
        if (!clampHeight) return false;
        k = int32_t(storeys.size()) - 1;
    }
    k = std::max(k, 0);
    // Wall cells count as inside too; only cells marked outside do not.
    return storeys[size_t(k)].floorGrid.at(gx, gy) != kFloorCellOutside;
}

// Gives the nearest wall in plan through side and returns the angle, from 0 up to but not
// including a full turn, from the building's position to that wall's middle. Without clamp, storey
// may come back as -1.
float Building::locateNearestWall(const Vec3& p, int32_t& storey, int32_t& side, bool clamp) const {
    storey = storeyAtHeight(clamp, p.z);
    float best = 1e30f;
    side = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const float d = querySegmentDistanceSq(p, corners[size_t(k)], corners[size_t((k + 1) % 4)]);
        if (d <= best) {  // the higher side wins a tie
            best = d;
            side = k;
        }
    }
    const Vec3 m = (corners[size_t(side)] + corners[size_t((side + 1) % 4)]) * 0.5f;
    const float dx = m.x - position.x, dy = m.y - position.y;
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float a = std::atan2(dy, dx);
    if (a < 0.0f) a += kQueryTwoPi;
    // Adding a full turn to a tiny negative angle can round to exactly a full turn, which is
    // folded back to 0.
    return a >= kQueryTwoPi ? 0.0f : a;
}

// The heights of both points are ignored: the line runs 0.4 storeys above the given floor, kept
// 0.05 under the top. For storey 1 at 2.5 per storey that is 3.5 above the base, which traceWalls
// puts on storey 1 again.
int32_t Building::traceAtStorey(const Vec3& from, int32_t storey, const Vec3& to, bool insideCounts, Vec3* hitPoint,
                                Vec3* hitNormal) const {
    const float base = baseHeight();
    const float z0 = std::min(base + topHeight(true, false) - 0.05f, base + float(storey) * storeyHeight + 0.4f * storeyHeight);
    const Vec3 a(from.x, from.y, z0), b(to.x, to.y, z0 - 0.01f);
    return traceWalls(Line(a, b - a), insideCounts, hitPoint, hitNormal);
}

// Finds the face the line meets and turns it into a trace code. A start inside with an end outside
// is traced backwards, so the hit lies on the wall through which the line leaves.
int32_t Building::traceWalls(const Line& segment, bool insideCounts, Vec3* hitPoint, Vec3* hitNormal) const {
    Vec3 s = segment.origin, e = segment.origin + segment.direction;
    Vec3 start = s, dir = e - s;
    if (queryBoxContains(footprintBox, s)) {
        if (!queryBoxContains(footprintBox, e)) {
            start = e;
            dir = s - e;
        } else if (insideCounts) {
            // The random draws happen only when a normal is asked for, so passing or omitting
            // hitNormal changes how many numbers are taken from battleRand.
            if (hitNormal) {
                // One draw after the other, so every build takes them in the same order.
                Vec3 n;
                for (float* c : {&n.x, &n.y, &n.z}) *c = float(battleRand()) / float(RAND_MAX) * 2.0f - 1.0f;
                const float len = std::sqrt(n.dot(n));
                *hitNormal = len > 0.0f ? n * (1.0f / len) : Vec3(0.0f, 0.0f, 1.0f);
            }
            if (hitPoint) *hitPoint = (s + e) * 0.5f;
            return kTraceInside;
        } else {
            // Both ends are inside but must not count as such, so the start is moved 2000 back
            // along the line and the trace enters through the wall behind it.
            const float len = std::sqrt(dir.dot(dir));
            if (len > 0.0f) start = s - dir * (2000.0f / len);
        }
    }
    const float len = std::sqrt(dir.dot(dir));
    if (!(len > 0.0f)) return kTraceMiss;
    Vec3 P;
    // The line is stretched to 10000, so the end point gives the direction and not the reach: a
    // wall beyond it is still met.
    if (!footprintBox.intersectSegment(Line(start, dir * (10000.0f / len)), P)) return kTraceMiss;
    if (hitPoint) *hitPoint = P;
    int32_t side = -1;
    // At an edge shared by two walls the lower side wins. No match means the line met the top or
    // bottom of the box.
    for (int32_t k = 0; k < 4; ++k)
        if (std::fabs(wallPlanes[size_t(k)].signedDistance(P)) <= 0.02f) {
            side = k;
            break;
        }
    const float h = storeyHeight, base = baseHeight();
    const int32_t S = storeyCountValue;
    if (side < 0) {
        if (hitNormal) *hitNormal = Vec3(0.0f, 0.0f, 1.0f);
        // The hit height drops with damage: for 3 storeys of 2.5 it is 7.5 above the base in state
        // 0, 5 in state 1, 2.5 in states 2 and 3, and the base itself from state 4.
        const int32_t c = (state == 2 || state == 3) ? 2 : state == 1 ? 1 : state >= 4 ? S : 0;
        if (hitPoint) hitPoint->z = base + float(std::max(0, S - c)) * h;
        return kTraceClosed;
    }
    if (hitNormal) *hitNormal = wallPlanes[size_t(side)].normal;
    // The two 0.3 terms cancel, so storey k covers heights from k to k + 1 storeys. Anything at or
    // above the full storey count is answered by the roof.
    int32_t k = int32_t(std::trunc((P.z - 0.3f * h - base) / h + 0.3f));
    if (k >= S) return int32_t(roofStyleOf(roofStyle).traceCode);
    k = std::clamp(k, 0, std::max(levelCount - 1, 0));
    const Wall& w = storeys[size_t(k)].walls[size_t(side)];
    if (w.kind == kWallKindBlownOut || w.kind == kWallKindParapet) return kTraceOpen;
    if (w.balcony != 0) return kBalconyTraceCode[std::min(w.balcony, 10u)];
    const WallStyle& style = wallStyleOf(w.kind);
    bool doorOrHole = false;
    // Only the first item of the style decides. A window first answers at once, before sharedWall
    // is looked at; a door or hole first leaves that choice to the last line.
    for (uint32_t i = 0; i < wallItemCount(w.kind); ++i) {
        const WallItemKind kind = style.items[i].kind;
        if (kind == WallItemKind::Window || kind == WallItemKind::LongWindow) return kTraceWindows;
        doorOrHole = true;
        break;
    }
    bool usableOpening = false;
    for (const WallOpening& o : w.openings)
        if (o.kind != OpeningKind::Blocked) usableOpening = true;
    if (!doorOrHole && !usableOpening) return kTraceClosed;
    return w.sharedWall ? kTraceSharedWall : kTraceWindows;
}

// Scores every floor cell of a storey as a place to stand when facing a direction, replacing what
// out held. The best cells are not sorted first; the caller compares the scores.
void Building::listStoreySpots(const uint32_t* fromNode, int32_t storey, uint32_t direction,
                               std::vector<CellSpot>& out) const {
    out.clear();
    if (storey < 0 || storey >= int32_t(storeys.size())) return;
    uint32_t d = direction & 7;
    // A diagonal building's walls are an eighth-turn off, so the direction is turned back by one:
    // 0 becomes 7.
    if (isDiagonal()) d = (d + 7) % 8;
    const Storey& st = storeys[size_t(storey)];
    std::vector<GridSpot> fire, near;
    for (int32_t wall : kFacingWalls[d]) {
        if (wall < 0) continue;
        const Wall& w = st.walls[size_t(wall)];
        fire.insert(fire.end(), w.firingSpots.begin(), w.firingSpots.end());
        near.insert(near.end(), w.nearWindowSpots.begin(), w.nearWindowSpots.end());
    }
    // An aim point on the faced side, from which ordinary cells are scored: direction 0 gives
    // (26,12), direction 5 gives (-2,-2).
    const int32_t rx = kQueryDirectionStep[d][0] * 14 + 12, ry = kQueryDirectionStep[d][1] * 14 + 12;
    bool hasCurrent = false;
    int32_t cx = 0, cy = 0;
    // The current cell counts only if the node is an interior one of this building and this
    // storey.
    if (fromNode && (*fromNode >> 30) == 2u && ((*fromNode >> 18) & 0xFFFu) == (index & 0xFFFu) &&
        int32_t(*fromNode & 0x3F) == storey) {
        hasCurrent = true;
        cx = int32_t((*fromNode >> 12) & 0x3F);
        cy = int32_t((*fromNode >> 6) & 0x3F);
    }
    const FloorGrid& g = st.floorGrid;
    // The scan order decides which cell gets which random draw, so changing it changes the scores.
    for (int32_t x = gridSizeX - 1; x >= 0; --x)
        for (int32_t y = gridSizeY - 1; y >= 0; --y) {
            if (g.at(x, y) >= kFloorCellWall) continue;
            const GridSpot here{uint8_t(x), uint8_t(y)};
            int32_t score, jitter;
            if (std::find(fire.begin(), fire.end(), here) != fire.end()) {
                score = 100;
                jitter = 15;
            } else if (std::find(near.begin(), near.end(), here) != near.end()) {
                score = 70;
                jitter = 15;
            } else {
                jitter = 5;
                float dist;
                if (d == 0 || d == 4) dist = float(std::abs(x - rx));
                else if (d == 2 || d == 6) dist = float(std::abs(y - ry));
                else dist = std::sqrt(float((x - rx) * (x - rx) + (y - ry) * (y - ry)));
                // An ordinary cell reaches 50 at most, below the 70 of a cell near a window. At
                // distance 20 it scores 25.
                score = int32_t((40.0f - dist) * 1.25f);
            }
            if (hasCurrent) {
                const float e = std::sqrt(float((x - cx) * (x - cx) + (y - cy) * (y - cy)));
                // Cell distances are whole steps, so only the current cell passes. It gets the
                // full jitter plus 32 without a draw, which favours staying: a firing spot there
                // scores 147.
                if (e < 0.4f) {
                    score += jitter + 32;
                } else {
                    // Ordinary cells lose 2% per cell of distance, up to 16%: 25 at five cells
                    // becomes 22. Firing and window spots keep their score.
                    if (score < 70) score = int32_t(float(score) * (1.0f - 0.02f * std::min(e, 8.0f)));
                    score += battleRandomBelow(jitter);
                }
            } else {
                score += battleRandomBelow(jitter);
            }
            CellSpot spot;
            spot.x = x;
            spot.y = y;
            spot.score = score;
            spot.building = int32_t(index);
            spot.storey = storey;
            spot.bridge = -1;
            out.push_back(spot);
        }
}

// Marks the storey in use, then possibly the building's cut-away view. Levels at or above
// storeyCountValue set occupied without the camera test and leave cutAway alone.
void Building::noteOccupant(bool showInterior, float z, float cameraDistance) {
    const int32_t k = int32_t(std::trunc((z - baseHeight()) / storeyHeight + 0.3f));
    if (k < 0 || k >= levelCount) return;
    storeys[size_t(k)].occupied = 1;
    if (!showInterior) return;
    if (k < storeyCountValue) {
        if (isRubble() || (cutAway && occupied) || !(cameraDistance < 300.0f)) return;
        cutAway = 1;
    }
    occupied = 1;
}

// Sets both view flags under the same camera limit as noteOccupant, but marks no storey as
// occupied.
void Building::noteDestination(float cameraDistance) {
    if (isRubble() || (cutAway && occupied)) return;
    if (cameraDistance < 300.0f) cutAway = occupied = 1;
}
