/*
 * Finds a way over the floor cells of one building storey by giving the sliced A* of
 * GridRouteSearch its interior nodes. find() stores the building and the blocked ids, then hands
 * over to the base class, which calls back into heuristic(), expand() and straighten(). expand()
 * reads what find() stored, so find() comes first and the building has to outlive the search.
 */
#include "structures/buildings/interior_path_search.h"

#include <algorithm>
#include <cstdlib>

#include "core/math/random.h"
#include "map/battle_map.h"
#include "structures/building.h"

namespace {

// dx, dy, diagonal, step cost of the eight directions, +x first, counter-clockwise.
struct InteriorNeighbourStep {
    int32_t dx, dy, diagonal, cost;
};
constexpr InteriorNeighbourStep kInteriorSteps[8] = {{1, 0, 0, 5},  {1, 1, 1, 7},   {0, 1, 0, 5},  {-1, 1, 1, 7},
                                                     {-1, 0, 0, 5}, {-1, -1, 1, 7}, {0, -1, 0, 5}, {1, -1, 1, 7}};
// Walls are dear, not forbidden: a search with no other way can go through one, but 500 outweighs
// a detour of dozens of cells.
constexpr int32_t kInteriorWallStepCost = 500;
constexpr int32_t kInteriorTurnCost = 2;
constexpr int32_t kInteriorKnightStraightCost = 17;
constexpr int32_t kInteriorKnightTurnCost = 19;
constexpr int32_t kInteriorOtherStoreyHeuristic = 99;

// Bits 30-31 hold the tag 2, bits 18-29 the building index, 12-17 x, 6-11 y and 0-5 the storey, so
// a coordinate runs from 0 to 63.
int32_t interiorNodeX(uint32_t id) { return int32_t((id >> 12) & 0x3F); }
int32_t interiorNodeY(uint32_t id) { return int32_t((id >> 6) & 0x3F); }
uint32_t interiorNodeStorey(uint32_t id) { return id & 0x3F; }
uint32_t interiorNodeBuilding(uint32_t id) { return (id >> 18) & 0xFFF; }
uint32_t interiorNodeWithCell(uint32_t id, int32_t x, int32_t y) {
    return (id & ~((0x3Fu << 12) | (0x3Fu << 6))) | (uint32_t(x & 0x3F) << 12) | (uint32_t(y & 0x3F) << 6);
}
bool isInteriorBalconyCell(uint8_t v) { return v >= 2 && v <= 5; }
int32_t interiorStepSign(int32_t v) { return (v > 0) - (v < 0); }

}  // namespace

const Building* hostBuildingAt(uint32_t index) {
    MapHost* host = mapHost();
    return host ? dynamic_cast<const Building*>(host->mapBuilding(index)) : nullptr;
}

// An id with another tag, or a building the lookup does not find, gives null and leaves out
// untouched.
const Building* interiorNodePosition(uint32_t id, Vec3* out, const InteriorBuildingLookup& lookup) {
    if ((id >> 30) != 2u) return nullptr;
    const Building* b = lookup(interiorNodeBuilding(id));
    if (b && out) *out = b->gridTransform(float(interiorNodeX(id)), float(interiorNodeY(id)), float(interiorNodeStorey(id)) * b->storeyHeight);
    return b;
}

InteriorPathSearch::InteriorPathSearch(InteriorBuildingLookup lookup_) : lookup(std::move(lookup_)) {}

InteriorSearchResult InteriorPathSearch::find(uint32_t start, uint32_t goal, const uint32_t* endId, bool replaceLast,
                                              std::vector<uint32_t>* path, const std::set<uint32_t>* blocked,
                                              uint32_t* budgetMs) {
    blockedSet = blocked ? *blocked : std::set<uint32_t>{};
    building = (start >> 30) == 2u ? lookup(interiorNodeBuilding(start)) : nullptr;
    // Keeps expand() from indexing a storey the building lacks; the path is emptied so that the
    // caller is not left with an old one.
    if (!building || interiorNodeStorey(start) >= building->storeys.size()) {
        if (path) path->clear();
        reset();
        return InteriorSearchResult::NoPath;
    }
    return GridRouteSearch::start(start, goal, endId, replaceLast, path, budgetMs);
}

int32_t InteriorPathSearch::heuristic(uint32_t id) const {
    if (interiorNodeBuilding(id) != interiorNodeBuilding(goalId) || interiorNodeStorey(id) != interiorNodeStorey(goalId))
        return kInteriorOtherStoreyHeuristic;
    const int32_t dx = std::abs(interiorNodeX(id) - interiorNodeX(goalId)), dy = std::abs(interiorNodeY(id) - interiorNodeY(goalId));
    // Diagonals cover the shorter distance and straight steps the rest, at the bare step costs: 5
    // cells by 2 gives 5 * 3 + 7 * 2 = 29.
    return 5 * std::abs(dx - dy) + 7 * std::min(dx, dy);
}

void InteriorPathSearch::expand(const Node& n, std::vector<Step>& out) const {
    out.clear();
    const FloorGrid& grid = building->storeys[interiorNodeStorey(n.id)].floorGrid;
    if (grid.sizeX == 0 || grid.sizeY == 0) return;
    const int32_t x = std::min(interiorNodeX(n.id), int32_t(grid.sizeX) - 1);
    const int32_t y = std::min(interiorNodeY(n.id), int32_t(grid.sizeY) - 1);
    const uint8_t c = grid.at(x, y);
    const uint32_t p = parentKey(n);
    // The step that led here, against which turns are priced. After a knight's step such as (2, 1)
    // no single step matches, so they all pay the turn.
    const int32_t ax = interiorNodeX(n.id) - interiorNodeX(p), ay = interiorNodeY(n.id) - interiorNodeY(p);
    bool usable[8] = {};
    for (int32_t k = 0; k < 8; ++k) {
        const InteriorNeighbourStep& s = kInteriorSteps[k];
        const int32_t nx = x + s.dx, ny = y + s.dy;
        if (!grid.inside(nx, ny)) continue;
        const uint32_t id = interiorNodeWithCell(n.id, nx, ny);
        if (blockedSet.count(id)) continue;
        const uint8_t cn = grid.at(nx, ny);
        // Balconies of different sides are not joined.
        if (cn != c && isInteriorBalconyCell(c) && isInteriorBalconyCell(cn)) continue;
        int32_t cost = cn >= kFloorCellWall ? kInteriorWallStepCost : s.cost;
        if (s.dx != ax || s.dy != ay) cost += kInteriorTurnCost;
        cost += battleRandomBelow(3);
        out.push_back({id, cost});
        // A knight's step passes between two neighbour cells, so both must be enterable floor;
        // none starts from a balcony cell.
        usable[k] = cn < kFloorCellWall && !isInteriorBalconyCell(c);
    }
    for (int32_t d = 1; d < 8; d += 2) {
        if (!usable[d]) continue;
        for (int32_t s : {d - 1, (d + 1) % 8}) {
            if (!usable[s]) continue;
            // A diagonal plus a straight step beside it: (1, 1) with (1, 0) makes (2, 1), with (0,
            // 1) it makes (1, 2).
            const int32_t dx = kInteriorSteps[d].dx + kInteriorSteps[s].dx, dy = kInteriorSteps[d].dy + kInteriorSteps[s].dy;
            const int32_t nx = x + dx, ny = y + dy;
            if (!grid.inside(nx, ny) || grid.at(nx, ny) >= kFloorCellWall) continue;
            const int32_t cost = (dx == ax && dy == ay) ? kInteriorKnightStraightCost : kInteriorKnightTurnCost;
            out.push_back({interiorNodeWithCell(n.id, nx, ny), cost});
        }
    }
}

void InteriorPathSearch::straighten(std::vector<uint32_t>& chain) const {
    // A node in line with its neighbours, heading the same way, goes.
    size_t i = 0;
    while (i + 2 < chain.size()) {
        const uint32_t a = chain[i], b = chain[i + 1], c = chain[i + 2];
        const int32_t sx1 = interiorNodeX(b) - interiorNodeX(a), sy1 = interiorNodeY(b) - interiorNodeY(a);
        const int32_t sx2 = interiorNodeX(c) - interiorNodeX(b), sy2 = interiorNodeY(c) - interiorNodeY(b);
        // Equal signs rule out a reversal and the cross product a bend, whatever the lengths: (2,
        // 1) then (4, 2) gives 4 * 1 == 2 * 2. After an erase i stays, so the joined step is
        // tested against the next node.
        if (interiorStepSign(sx1) == interiorStepSign(sx2) && interiorStepSign(sy1) == interiorStepSign(sy2) && sx2 * sy1 == sx1 * sy2)
            chain.erase(chain.begin() + std::ptrdiff_t(i + 1));
        else
            ++i;
    }
}
