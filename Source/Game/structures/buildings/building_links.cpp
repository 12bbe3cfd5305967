// A building's storeys in the map's route graph: stairs between levels, ground
// openings to the cells outside, openings into touching buildings, and the
// repairs after a wall is blown out. The links carry infantry only.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math/random.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/building.h"

namespace {

// Costs decide which way a route prefers. Stepping straight into a touching building costs 1100,
// while going down one flight and out of the ground storey costs 1400 + 5000 = 6400 before the
// walk outside is counted.
constexpr int32_t kStairsLinkCost = 1400;
constexpr int32_t kGroundOpeningLinkCost = 5000;
constexpr int32_t kNeighbourOpeningLinkCost = 1100;
constexpr int32_t kReopenedGroundLinkCost = 4000;

// Steps of the eight directions, 0 = +x, counter-clockwise.
constexpr int32_t kLinkDirectionStep[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// Projects p onto the line through a and b, clamps the foot to the segment and measures from
// there, in plan with z ignored. For p (3, 4), a (0, 0), b (2, 0) the share is 6 / 4 = 1.5,
// clamped to 1, so the result is 1 + 16 = 17.
float linkPointSegmentDistanceSq(const Vec3& p, const Vec3& a, const Vec3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = dx * dx + dy * dy;
    // len is the squared length. A segment of no length takes t = 0 and is measured as the point
    // a, which avoids dividing by zero.
    float t = len > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// The least distance (squared) between two segments that do not cross.
float linkSegmentDistanceSq(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1) {
    // Where two segments do not cross, the shortest line between them touches an end of one of
    // them, so four end-to-segment distances suffice. Crossing segments would give more than zero
    // here.
    return std::min({linkPointSegmentDistanceSq(a0, b0, b1), linkPointSegmentDistanceSq(a1, b0, b1),
                     linkPointSegmentDistanceSq(b0, a0, a1), linkPointSegmentDistanceSq(b1, a0, a1)});
}

// The battle's building that stands over the point, other than `self`.
Building* otherBuildingAt(const Building& self, float x, float y) {
    MapHost* host = mapHost();
    if (!host) return nullptr;
    for (uint32_t i = 0; i < host->buildingCount(); ++i) {
        Building* b = dynamic_cast<Building*>(host->mapBuilding(i));
        // Entries that are not a Building cast to null and are passed over. Leaving out self lets
        // a caller standing on its own floor look further outward.
        if (b && b != &self && b->containsPoint(x, y)) return b;
    }
    return nullptr;
}

// The level of `other` at the height of `level` of `self`, or -1.
int32_t matchingLevel(const Building& self, int32_t level, const Building& other) {
    // Adding 0.3 before truncating tolerates bases that differ a little: with storeys of 3 m and
    // the other base 0.5 m higher, level 1 gives 2.5 / 3 + 0.3 = 1.13, so level 1. Truncation goes
    // toward zero, so sums between -1 and 0 also give level 0.
    const int32_t k = int32_t(std::trunc((float(level) * self.storeyHeight + self.baseHeight() - other.baseHeight()) /
                                             other.storeyHeight +
                                         0.3f));
    return k >= 0 && k < other.levelCount ? k : -1;
}

}  // namespace

void Building::linkStoreyCells() {
    // A collapsed building keeps only its ground cell over the rubble.
    if (isRubble() || !currentMap) return;
    // The storeys' cells are numbered in a row from firstCell, so linking each one to the cell
    // below forms the whole staircase. A single level gets no link.
    for (int32_t k = 1; k < levelCount; ++k)
        currentMap->linkCellsOnFoot(firstCell + uint32_t(k), firstCell + uint32_t(k) - 1, kStairsLinkCost);
}

void Building::linkAllWallOpenings() {
    if (isRubble()) return;
    for (int32_t k = 0; k < levelCount; ++k)
        for (Wall& w : storeys[size_t(k)].walls) linkWallOpenings(w, k);
}

// Walks outward from each opening until it meets another building's floor or, on the ground
// storey, open ground, and links this storey's cell to what it finds. Openings that lead nowhere
// are dropped at the end, so indexes and references into wall.openings do not outlast the call.
void Building::linkWallOpenings(Wall& wall, int32_t level) {
    BattleMap* map = currentMap;
    if (!map) return;
    const int32_t W = gridSizeX, D = gridSizeY;
    for (WallOpening& o : wall.openings) {
        // A blocked opening keeps the link number it was given when made, which also carries it
        // past the removal below.
        if (o.kind == OpeningKind::Blocked) continue;
        o.link = -1;
        const int32_t x = o.x, y = o.y;
        // a - 1 and b - 1 are the cells left to the far x and y edges; the opening faces whichever
        // edge is nearest. With W 10, D 8 and the opening at (9, 3), a is 1 and b is 5: the far x
        // edge is 0 cells away and the near y edge 3, so dir is 0, +x.
        const int32_t a = W - x, b = D - y;
        uint32_t dir;
        if (a - 1 <= x) dir = (b - 1 <= y) ? (a < b ? 0u : 2u) : (a > y ? 6u : 0u);
        else dir = (b - 1 <= y) ? (b - 1 > x ? 4u : 2u) : (x < y ? 4u : 6u);
        if (isDiagonal()) dir = (dir + 1) % 8;
        // The distances are in grid steps, from the opening's own cell outward. A tile off the
        // map, on this building's own floor, or in a neighbour without a level at this height does
        // not end the search; the next distance is tried.
        for (float t : {0.0f, 1.0f, 1.5f, 2.0f, 2.5f}) {
            const Vec3 p = gridTransform(float(x) + float(kLinkDirectionStep[dir][0]) * t,
                                         float(y) + float(kLinkDirectionStep[dir][1]) * t, 0.0f);
            // Rounds to the nearest tile. A plain cast would cut toward zero and shift points just
            // off the map's low edges onto it.
            const int32_t tx = int32_t(std::floor(p.x + 0.5f)), ty = int32_t(std::floor(p.y + 0.5f));
            if (!map->tileInside(tx, ty)) continue;
            const uint32_t terrain = map->terrainAt(tx, ty);
            const TerrainType& row = terrainTypeTable[terrain < kTerrainTypeCount ? terrain : 0];
            if (row.buildingFloor) {
                Building* other = otherBuildingAt(*this, float(tx), float(ty));
                if (!other) continue;
                const int32_t k2 = matchingLevel(*this, level, *other);
                if (k2 < 0) continue;
                o.link = int64_t(other->firstCell) + k2;
                map->linkCellsOnFoot(firstCell + uint32_t(level), uint32_t(o.link), kNeighbourOpeningLinkCost);
                const Vec3 point(float(tx), float(ty), map->groundHeightAt(float(tx), float(ty)));
                int32_t side = 0;
                float best = 1e30f;
                // The tile found lies inside the neighbour, so the neighbour's side whose plane
                // passes closest to it is taken as the wall broken through.
                for (int32_t k = 0; k < 4; ++k) {
                    const float dist = std::fabs(other->wallPlanes[size_t(k)].signedDistance(point));
                    if (dist < best) {
                        best = dist;
                        side = k;
                    }
                }
                // The new opening goes into the other building's wall, which otherBuildingAt
                // guarantees is not this one, so the vector being looped over does not grow.
                other->addBackOpening(OpeningKind::Hole, point, k2, side, *this, level);
                break;
            }
            // An upper storey has no way down to the ground, but a further step may still reach a
            // neighbour.
            if (level != 0) continue;
            // The first ground tile settles the matter: if it is impassable the link stays -1 and
            // the opening is removed below.
            if (row.baseCost[0] < kImpassable) {
                o.link = map->cellGrid.cellAtTile(tx, ty).number;
                map->linkCellsOnFoot(firstCell, uint32_t(o.link), kGroundOpeningLinkCost);
            }
            break;
        }
    }
    wall.openings.erase(std::remove_if(wall.openings.begin(), wall.openings.end(),
                                       [](const WallOpening& o) { return o.link < 0; }),
                        wall.openings.end());
}

// Gives the wall an opening leading back to `from`, or returns the one it has, whichever of that
// building's levels it leads to. Repeated calls therefore add no duplicates. The reference points
// into the wall's vector and holds until that vector next changes.
Building::WallOpening& Building::addBackOpening(OpeningKind kind, const Vec3& point, int32_t level, int32_t side,
                                                const Building& from, int32_t fromLevel) {
    Storey& st = storeys[size_t(std::clamp(level, 0, int32_t(storeys.size()) - 1))];
    Wall& w = st.walls[size_t(side & 3)];
    for (WallOpening& o : w.openings)
        if (o.link >= int64_t(from.firstCell) && o.link < int64_t(from.firstCell) + from.levelCount) return o;
    const Vec3 g = inverseGridTransform(point);
    // Keeps the opening inside the margin: with a grid 12 wide and a margin of 1, a point rounding
    // to 11 becomes 10. The result is stored in a byte, so grid sizes must stay within 256.
    const int32_t x = std::clamp(int32_t(std::floor(g.x + 0.5f)), margin, gridSizeX - 1 - margin);
    const int32_t y = std::clamp(int32_t(std::floor(g.y + 0.5f)), margin, gridSizeY - 1 - margin);
    if (kind == OpeningKind::Hole) st.floorGrid.at(x, y) = kFloorCellFloor;
    w.openings.push_back(WallOpening{kind, uint8_t(x), uint8_t(y), int64_t(from.firstCell) + fromLevel});
    return w.openings.back();
}

// Joins two touching buildings level by level, recording an opening on both sides. Where both
// walls have a door the cells are linked at once; otherwise the openings are blocked and carry no
// route until broken open. A pair of cells already linked is left alone.
void Building::linkAdjacentBuilding(MapBuilding& otherBuilding) {
    Building* other = dynamic_cast<Building*>(&otherBuilding);
    BattleMap* map = currentMap;
    if (!other || other == this || !map || isRubble() || other->isRubble()) return;
    // The shared wall: the first pair of sides whose middle 80 % lie within 0.1 m
    // of each other and run within 5 degrees of parallel.
    int32_t si = -1, sj = -1;
    for (int32_t i = 0; i < 4 && si < 0; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            const Vec3 a0 = corners[size_t(i)], a1 = corners[size_t((i + 1) % 4)];
            const Vec3 b0 = other->corners[size_t(j)], b1 = other->corners[size_t((j + 1) % 4)];
            const Vec3 da = a1 - a0, db = b1 - b0;
            // Both sides are shortened by a tenth at each end, so a 10 m side counts from 1 m to 9
            // m and houses that merely meet at a corner are not joined. The limit 0.01 is 0.1 m
            // squared.
            if (linkSegmentDistanceSq(a0 + da * 0.1f, a1 - da * 0.1f, b0 + db * 0.1f, b1 - db * 0.1f) >= 0.01f) continue;
            const float la = std::sqrt(da.x * da.x + da.y * da.y), lb = std::sqrt(db.x * db.x + db.y * db.y);
            if (!(la > 0.0f && lb > 0.0f)) continue;
            // The absolute value matters: the facing sides of two outlines with the same winding
            // run in opposite directions, giving a cosine near -1.
            if (std::fabs((da.x * db.x + da.y * db.y) / (la * lb)) < 0.9961947f) continue;  // cos 5 degrees
            si = i;
            sj = j;
            break;
        }
    if (si < 0) return;
    // Walls without a door between them are blocked at the middle of the shared
    // wall, where a blast that reopens them makes the hole.
    const Vec3 middle = (corners[size_t(si)] + corners[size_t((si + 1) % 4)]) * 0.5f;
    for (int32_t s = 0; s < levelCount; ++s) {
        const int32_t k = matchingLevel(*this, s, *other);
        if (k < 0) continue;
        const uint32_t mine = firstCell + uint32_t(s), theirs = other->firstCell + uint32_t(k);
        if (mine >= map->cellGrid.size() || theirs >= map->cellGrid.size()) continue;
        if (map->cellGrid[mine].findLink(theirs) >= 0) continue;
        const uint32_t ka = storeys[size_t(s)].walls[size_t(si)].kind;
        const uint32_t kb = other->storeys[size_t(k)].walls[size_t(sj)].kind;
        const std::optional<uint32_t> doorA = firstDoorItem(ka), doorB = firstDoorItem(kb);
        OpeningKind kind = OpeningKind::Blocked;
        Vec3 point = middle;
        // One door alone is not enough. This building's door sets the point for both sides, and
        // addBackOpening then fits it into each grid.
        if (doorA && doorB) {
            kind = OpeningKind::Door;
            const GridSpot c = openingCellAt(uint32_t(si), wallStyleOf(ka).items[*doorA].a);
            point = gridTransform(float(c.x), float(c.y), 0.0f);
            map->linkCellsOnFoot(mine, theirs, kNeighbourOpeningLinkCost);
        }
        addBackOpening(kind, point, s, si, *other, k);
        other->addBackOpening(kind, point, k, sj, *this, s);
    }
}

bool Building::hasOpeningTo(int32_t level, uint32_t cellNumber) const {
    if (isRubble() || level < 0 || level >= levelCount) return false;
    for (const Wall& w : storeys[size_t(level)].walls)
        for (const WallOpening& o : w.openings)
            if (o.kind != OpeningKind::Blocked && o.link == int64_t(cellNumber)) return true;
    return false;
}

// Finds the building and storey behind a cell number. `level` is written only on success, so
// callers set it beforehand.
Building* Building::buildingOfCell(uint32_t cellNumber, int32_t& level) const {
    const BattleMap* map = currentMap;
    MapHost* host = mapHost();
    if (!map || !host || cellNumber >= map->cellGrid.size()) return nullptr;
    const MapCell& c = map->cellGrid[cellNumber];
    if (!c.isStoreyCell()) return nullptr;
    Building* b = dynamic_cast<Building*>(host->mapBuilding(c.building->listIndex()));
    if (!b) return nullptr;
    level = int32_t(cellNumber - b->firstCell);
    return b;
}

// Turns the wall's blocked openings into holes. The route link waits until the neighbour's side is
// open too: the first of two facing walls to be reopened finds the other still blocked and adds
// nothing, and the second makes the link.
void Building::reopenWall(int32_t level, int32_t side) {
    if (level < 0 || level >= int32_t(storeys.size())) return;
    Wall& w = storeys[size_t(level)].walls[size_t(side & 3)];
    w.nearWindowSpots.clear();
    w.firingSpots.clear();
    const uint32_t mine = firstCell + uint32_t(std::min(level, int32_t(storeys.size()) - 1));
    for (WallOpening& o : w.openings) {
        if (o.kind != OpeningKind::Blocked) continue;
        o.kind = OpeningKind::Hole;
        int32_t theirLevel = 0;
        const Building* b = o.link >= 0 ? buildingOfCell(uint32_t(o.link), theirLevel) : nullptr;
        if (b && currentMap && b->hasOpeningTo(theirLevel, mine))
            currentMap->linkCellsOnFoot(mine, uint32_t(o.link),
                                        level == 0 ? kReopenedGroundLinkCost : kNeighbourOpeningLinkCost);
    }
    if (level == 0) {
        // The openings must exist before linkWallOpenings runs, since it gives them their links
        // and drops those without one.
        makeWallOpenings(true, w, 0, true);
        linkWallOpenings(w, 0);
    }
}

void Building::rebuildEmptyGroundWalls() {
    if (isRubble() || levelCount < 1) return;
    for (Wall& w : storeys[0].walls) {
        // A wall that still has openings, blocked ones included, is left as it is.
        if (!w.openings.empty()) continue;
        makeWallOpenings(true, w, 1, true);
        linkWallOpenings(w, 0);
    }
}

// Appends to `out` without clearing it or removing repeats.
void Building::openingTiles(std::vector<std::pair<int32_t, int32_t>>& out) const {
    const BattleMap* map = currentMap;
    for (int32_t s = 0; s < levelCount; ++s) {
        const float z = baseHeight() + float(s) * storeyHeight;
        for (const Wall& w : storeys[size_t(s)].walls)
            for (const WallOpening& o : w.openings) {
                if (o.kind == OpeningKind::Blocked) continue;
                const auto tile = tileUnderCell(o.x, o.y);
                if (s == 0) {
                    out.push_back(tile);
                    continue;
                }
                // Upstairs only where the ground outside reaches the storey.
                if (map && map->groundHeightAt(float(tile.first), float(tile.second)) + 0.4f * storeyHeight > z)
                    out.push_back(tile);
            }
    }
}

// Gives the nodes where a man leaves one cell and enters the next, by the stairs or through an
// opening. It can change the building, as a blocked opening he takes becomes a hole. On false,
// toNode is not written.
bool Building::transitionNodes(uint32_t& fromNode, uint32_t fromCell, uint32_t toCell, uint32_t* toNode,
                               uint8_t* isStairs, int32_t attempt) {
    const int32_t fromLevel = int32_t(fromCell) - int32_t(firstCell);
    int32_t toLevel = 0;
    Building* target = buildingOfCell(toCell, toLevel);
    if (target == this) {
        if (isStairs) *isStairs = 1;
        // Attempts 0, 1 and 2 give offsets 0, 1 and -1, and the double remainder keeps negative
        // attempts in that cycle. Both ends of the stairs shift the same way, so retries use a
        // parallel lane.
        const int32_t o = (attempt % 3 + 3) % 3 == 2 ? -1 : (attempt % 3 + 3) % 3;
        const int32_t ox = deeperThanWide ? o : 0, oy = deeperThanWide ? 0 : o;
        const GridSpot from = fromLevel > toLevel ? stairsHigh : stairsLow;
        const GridSpot to = fromLevel > toLevel ? stairsLow : stairsHigh;
        fromNode = interiorNode(fromLevel, from.x + ox, from.y + oy);
        if (toNode) *toNode = interiorNode(toLevel, to.x + ox, to.y + oy);
        return true;
    }
    if (isStairs) *isStairs = 0;
    std::vector<WallOpening*> leading;
    if (fromLevel >= 0 && fromLevel < int32_t(storeys.size()))
        for (Wall& w : storeys[size_t(fromLevel)].walls)
            for (WallOpening& o : w.openings)
                if (o.link == int64_t(toCell)) leading.push_back(&o);
    if (leading.empty()) {
        fromNode = 0x80000000u | ((index & 0xFFFu) << 18);
        return false;
    }
    // Which opening a man takes shapes the battle: the battle's generator, or
    // without a map host (a tool) the battle's draw source.
    const float r = mapHost() ? mapHost()->random01() : float(double(battleRand()) / 2147483648.0);
    // With three openings a draw of 0.5 gives 1.5, so entry 1. The cap covers a draw of exactly
    // 1.0, which would index past the end.
    WallOpening& chosen = *leading[std::min(size_t(r * float(leading.size())), leading.size() - 1)];
    // Going through a blocked opening breaks it open.
    if (chosen.kind == OpeningKind::Blocked) chosen.kind = OpeningKind::Hole;
    fromNode = interiorNode(fromLevel, chosen.x, chosen.y);
    if (!toNode) return true;
    if (target) {
        Building& other = *target;
        uint32_t back = 0;
        // The neighbour picks its own opening back, with the cells swapped. Passing a null toNode
        // makes that inner call return before it would ask this building again. It takes a further
        // random draw, so the order of calls affects later draws.
        if (other.transitionNodes(back, toCell, fromCell, nullptr, nullptr, attempt)) *toNode = back;
        else *toNode = other.interiorNode(toLevel, other.gridSizeX / 2, other.gridSizeY / 2);
        return true;
    }
    // Outside a building the node packs the rounded tile, x above the low 15 bits and y in them:
    // (100.4, 37.6) becomes 100 * 32768 + 38 = 3276838. y must stay below 32768 or it would run
    // into x.
    const Vec3 p = gridTransform(float(chosen.x), float(chosen.y), 0.0f);
    *toNode = (uint32_t(int32_t(p.x + 0.5f)) << 15) | uint32_t(int32_t(p.y + 0.5f));
    return true;
}
