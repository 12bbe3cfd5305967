#include "map/cells/route_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/time/clock.h"
#include "core/time/periodic_timer.h"
#include "core/math/random.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"

// clang-format off
const std::array<MobilityClass, 10> mobilityClassTable = {{
    {0, 0, 0, 0, 0, 0, 0, 20, 0.0f, 2, 0, 11},
    {1, 1, 0, 1, 0, 3, 5, 28, -0.035f, 3, 1, 11},
    {2, 1, 1, 1, 0, 3, 5, 18, -0.01f, 3, 1, 11},
    {3, 1, 0, 1, 0, 3, 5, 28, -0.035f, 3, 1, 1},
    {4, 1, 1, 1, 0, 3, 5, 18, -0.01f, 3, 1, 2},
    {5, 1, 1, 1, 0, 3, 5, 18, -0.01f, 3, 1, 2},
    {6, 1, 1, 1, 0, 4, 5, 18, -0.01f, 3, 2, 8},
    {7, 1, 1, 1, 0, 4, 5, 18, -0.01f, 3, 2, 4},
    {8, 1, 1, 1, 0, 4, 5, 18, -0.01f, 3, 3, 2},
    {9, 1, 0, 1, 0, 0, 5, 28, -0.035f, 3, 0, 11},
}};
// clang-format on

namespace {

constexpr int32_t kTurnCost[2][17] = {
    {0, 10, 18, 24, 30, 36, 42, 46, 50, 56, 62, 66, 70, 72, 82, 86, 90},
    {0, 55, 115, 182, 266, 366, 484, 620, 780, 1000, 2000, 3000, 3200, 3400, 3600, 3800, 4000},
};
constexpr int32_t kShortRunCost[9] = {25, 18, 12, 9, 6, 4, 3, 2, 1};
constexpr int32_t kProximityPenalty[10] = {6000, 400, 64, 32, 16, 8, 4, 2, 1, 0};
constexpr uint32_t kMoveSetSize[4] = {4, 8, 16, 32};

struct TileMove {
    int8_t dx, dy;
    uint8_t heading;
    uint8_t multiplier;
    uint8_t viaCount;
    int8_t via[8][2];
};

struct MoveGroup {
    int8_t targets[8][2];
    uint8_t headings[8];
    uint8_t multiplier;
    uint8_t viaCount;
    int8_t via[8][2];  // of a target with both coordinates positive and |dx| >= |dy|
};

// clang-format off
constexpr MoveGroup kGroups[5] = {
    {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, {0, 8, 16, 24}, 5, 0, {}},
    {{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}, {4, 12, 20, 28}, 7, 2, {{1, 0}, {0, 1}}},
    {{{5, 2}, {2, 5}, {-2, 5}, {-5, 2}, {-5, -2}, {-2, -5}, {2, -5}, {5, -2}}, {2, 6, 10, 14, 18, 22, 26, 30}, 27, 8,
     {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}}},
    {{{5, 1}, {1, 5}, {-1, 5}, {-5, 1}, {-5, -1}, {-1, -5}, {1, -5}, {5, -1}}, {1, 7, 9, 15, 17, 23, 25, 31}, 25, 8,
     {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}}},
    {{{3, 2}, {2, 3}, {-2, 3}, {-3, 2}, {-3, -2}, {-2, -3}, {2, -3}, {3, -2}}, {3, 5, 11, 13, 19, 21, 27, 29}, 18, 4,
     {{1, 0}, {1, 1}, {2, 1}, {2, 2}}},
};
// clang-format on

std::array<TileMove, 32> makeMoves() {
    std::array<TileMove, 32> m{};
    uint32_t i = 0;
    for (const MoveGroup& g : kGroups) {
        const uint32_t count = (g.multiplier == 5 || g.multiplier == 7) ? 4 : 8;
        for (uint32_t k = 0; k < count; ++k, ++i) {
            TileMove& t = m[i];
            t.dx = g.targets[k][0];
            t.dy = g.targets[k][1];
            t.heading = g.headings[k];
            t.multiplier = g.multiplier;
            t.viaCount = g.viaCount;
            const bool swap = std::abs(t.dy) > std::abs(t.dx);
            for (uint32_t v = 0; v < g.viaCount; ++v) {
                int32_t vx = g.via[v][0], vy = g.via[v][1];
                if (swap) std::swap(vx, vy);
                if (t.dx < 0) vx = -vx;
                if (t.dy < 0) vy = -vy;
                t.via[v][0] = static_cast<int8_t>(vx);
                t.via[v][1] = static_cast<int8_t>(vy);
            }
        }
    }
    return m;
}
const std::array<TileMove, 32> kMoves = makeMoves();
// The tile search works the moves out group by group, by these numbers of tiles passed over.
static_assert(kGroups[0].viaCount == 0 && kGroups[1].viaCount == 2 && kGroups[2].viaCount == 8 &&
              kGroups[3].viaCount == 8 && kGroups[4].viaCount == 4);
// The three long moves of a direction are worked out together from the tiles
// they share, named by these places in their lists.
constexpr bool viaIs(const MoveGroup& g, uint32_t v, int8_t x, int8_t y) { return g.via[v][0] == x && g.via[v][1] == y; }
static_assert(viaIs(kGroups[2], 0, 1, 0) && viaIs(kGroups[2], 1, 1, 1) && viaIs(kGroups[2], 2, 2, 0) &&
              viaIs(kGroups[2], 3, 2, 1) && viaIs(kGroups[2], 4, 3, 1) && viaIs(kGroups[2], 5, 3, 2) &&
              viaIs(kGroups[2], 6, 4, 1) && viaIs(kGroups[2], 7, 4, 2));
static_assert(viaIs(kGroups[3], 0, 1, 0) && viaIs(kGroups[3], 1, 1, 1) && viaIs(kGroups[3], 2, 2, 0) &&
              viaIs(kGroups[3], 3, 2, 1) && viaIs(kGroups[3], 4, 3, 0) && viaIs(kGroups[3], 5, 3, 1) &&
              viaIs(kGroups[3], 6, 4, 0) && viaIs(kGroups[3], 7, 4, 1));
static_assert(viaIs(kGroups[4], 0, 1, 0) && viaIs(kGroups[4], 1, 1, 1) && viaIs(kGroups[4], 2, 2, 1) &&
              viaIs(kGroups[4], 3, 2, 2));

constexpr int32_t foldHeading(int32_t d) {
    d = d < 0 ? -d : d;
    if (d > 16) d = 32 - d;
    return std::clamp(d, 0, 16);
}

// The turn costs of both rows by heading difference, folding done: a tile
// node's moves look one up for every move that turns. Differences run from
// -63 (a heading of 0 after a stored 63) to 31.
constexpr int32_t kTurnDifferenceBias = 64;
// Beside each cost, the turning mode a turn by that difference leaves behind.
struct TurnCostTable {
    int32_t cost[2][96];
    uint8_t mode[96];
};
constexpr uint32_t turnModeAfter(int32_t d) { return (d < -15 || (d >= 0 && d <= 16)) ? 1u : 0u; }
constexpr TurnCostTable makeTurnCostTable() {
    TurnCostTable t{};
    for (int32_t d = -kTurnDifferenceBias; d < 96 - kTurnDifferenceBias; ++d) {
        for (uint32_t row = 0; row < 2; ++row) t.cost[row][d + kTurnDifferenceBias] = kTurnCost[row][foldHeading(d)];
        t.mode[d + kTurnDifferenceBias] = static_cast<uint8_t>(turnModeAfter(d));
    }
    return t;
}
constexpr TurnCostTable kTurnCostTable = makeTurnCostTable();
inline int32_t turnCost(uint32_t row, int32_t d) { return kTurnCostTable.cost[row][d + kTurnDifferenceBias]; }
inline uint32_t turnMode(int32_t d) { return kTurnCostTable.mode[d + kTurnDifferenceBias]; }

// What each of the 32 moves pays for its turn, by the node's turning mode m,
// heading h0 and run counter c: a node of m 3, or whose move keeps its
// heading, pays nothing; a turn pays by the heading difference, and a short
// run before it pays more, by the counter (one further on when the turn keeps
// the mode). Counters from 9 on pay no more for a short run.
constexpr int32_t kTurnRunCounters = 10;
void workOutTurns(uint32_t row, uint32_t m, int32_t h0, int32_t c, int32_t (&out)[32]) {
    const int32_t shortSameMode = c + 4 <= 8 ? kShortRunCost[c + 4] * 75 : 0;
    const int32_t shortOtherMode = c <= 8 ? kShortRunCost[c] * 75 : 0;
    for (uint32_t i = 0; i < 32; ++i) {
        const int32_t d = int32_t(kMoves[i].heading) - h0;
        const int32_t turn = turnCost(row, d) * 75 + (turnMode(d) == m ? shortSameMode : shortOtherMode);
        out[i] = (m == 3 || d == 0) ? 0 : turn;
    }
}
// The turns of every row, mode below 3, heading below 32 and counter, worked
// out once: a node looks up its moves' turns in one row of it.
struct MoveTurns {
    int32_t paid[2][3][32][kTurnRunCounters][32];
    MoveTurns() {
        for (uint32_t row = 0; row < 2; ++row)
            for (uint32_t m = 0; m < 3; ++m)
                for (int32_t h0 = 0; h0 < 32; ++h0)
                    for (int32_t c = 0; c < kTurnRunCounters; ++c) workOutTurns(row, m, h0, c, paid[row][m][h0][c]);
    }
};
const std::unique_ptr<const MoveTurns> kMoveTurns = std::make_unique<const MoveTurns>();
constexpr int32_t kNoTurns[32] = {};

// Pushes the search's budget record for the length of one call.
struct BudgetFrame {
    PeriodicTimer record{PeriodicTimer::Unlisted{}};
    explicit BudgetFrame(uint32_t budget) {
        record.enabled = 1;
        record.periodMs = budget;
        record.rate = 1.0f;
        record.startMs = periodicWallClockNow();
        record.dueMs = record.startMs + budget;
        budgetFrameStack.push_back(&record);
    }
    ~BudgetFrame() {
        auto it = std::find(budgetFrameStack.rbegin(), budgetFrameStack.rend(), &record);
        if (it != budgetFrameStack.rend()) budgetFrameStack.erase(std::next(it).base());
    }
    BudgetFrame(const BudgetFrame&) = delete;
    BudgetFrame& operator=(const BudgetFrame&) = delete;
};

// The deadline of a budgeted call on the monotonic clock, kept in microseconds so
// that a budget of 1 ms means a whole millisecond whenever the call starts; a
// test's wall clock (whole milliseconds) replaces it. Differences are signed, so
// a clock wrap is harmless.
struct Deadline {
    bool limited = false;
    int64_t due = 0;
    static int64_t nowUs() {
        return periodicWallClock ? int64_t(periodicWallClock()) * 1000 : int64_t(monotonicMicroseconds());
    }
    explicit Deadline(uint32_t budget) : limited(budget != 0) {
        if (limited) due = nowUs() + int64_t(budget) * 1000;
    }
    bool passed() const { return limited && due - nowUs() <= 0; }
    // Reading the monotonic clock costs as much as expanding a node or two, so
    // a search reads it every few nodes; a driven clock (a test's) is read at
    // every node, so that the test decides where the search pauses.
    uint32_t nodesPerReading() const { return periodicWallClock ? 1u : 16u; }
    // Whole milliseconds left, at least 1.
    uint32_t left() const {
        const int64_t d = (due - nowUs()) / 1000;
        return d > 0 ? static_cast<uint32_t>(std::min<int64_t>(d, 0xFFFFFFFF)) : 1u;
    }
};

// The higher of two tile costs by arithmetic: which one is higher follows no
// pattern from move to move, and a branch on it is mispredicted often.
inline int32_t higherCost(int32_t a, int32_t b) { return a ^ ((a ^ b) & -int32_t(a < b)); }

bool sameSign(int32_t a, int32_t b) { return (a > 0) == (b > 0) && (a < 0) == (b < 0); }

}  // namespace

int32_t routeHeadingIndex(float h) {
    if (h < 0.0f) return -1;
    return static_cast<int32_t>(static_cast<double>(h) * 5.092958037216182 + 0.5) & 31;
}

int32_t routeTurnCost(uint32_t row, int32_t d) { return kTurnCost[row ? 1 : 0][foldHeading(d)]; }

// ---------------------------------------------------------------------------
// Shared search machinery

RouteSearch::RouteSearch(uint32_t nodesReserved) {
    work.reserve(nodesReserved);
    heapPlace.reserve(nodesReserved);
}

inline uint32_t RouteSearch::newNode(uint32_t key) {
    const uint32_t id = uint32_t(work.size());
    work.emplace_back().key = key;
    heapPlace.push_back(0);
    return id;
}

inline void RouteSearch::siftUp(uint32_t i) {
    const uint32_t id = open[i].node;
    const int32_t f = work[id].f;
    OpenEntry* heap = open.data();
    uint32_t* place = heapPlace.data();
    while (i > 0) {
        const uint32_t parent = (i - 1) / 2;
        if (heap[parent].f <= f) break;
        heap[i] = heap[parent];
        place[heap[i].node] = i;
        i = parent;
    }
    heap[i] = {f, id};
    place[id] = i;
}

inline void RouteSearch::pushOpen(uint32_t id) {
    work[id].state = 1;
    open.push_back({work[id].f, id});
    siftUp(uint32_t(open.size() - 1));
}

inline uint32_t RouteSearch::popOpen() {
    const uint32_t top = open.front().node;
    const OpenEntry last = open.back();
    open.pop_back();
    const uint32_t size = uint32_t(open.size());
    if (size > 0) {
        OpenEntry* heap = open.data();
        uint32_t* place = heapPlace.data();
        uint32_t i = 0;
        // Which child is the smaller follows no pattern: it is chosen by
        // arithmetic, not by a branch; a last entry without a sibling is rare.
        for (;;) {
            uint32_t child = 2 * i + 1;
            if (child >= size) break;
            if (child + 1 < size) child += uint32_t(heap[child + 1].f < heap[child].f);
            if (heap[child].f >= last.f) break;
            heap[i] = heap[child];
            place[heap[i].node] = i;
            i = child;
        }
        heap[i] = last;
        place[last.node] = i;
    }
    return top;
}

void RouteSearch::clearWork() {
    work.clear();
    heapPlace.clear();
    open.clear();
    ++stamp;
    if (stamp == 0) stamp = 1;  // a wrapped stamp must not match old entries
}

void RouteSearch::savePaused(const RouteRequest& r) {
    pending = 1;
    saved = r;
    saved.path = nullptr;
    saved.cost = nullptr;
    saved.budget = nullptr;
    finalKeyMode = r.hasFinalKey ? (r.replaceLast ? 1u : 2u) : 0u;
}

void RouteSearch::extractPath(uint32_t goal, const RouteRequest& r, bool thinTiles) {
    uint32_t n = 0;
    for (uint32_t p = goal; p != kNoRouteNode; p = work[p].parent) ++n;
    uint32_t end = goal;
    const uint32_t skipStart = r.includeStart ? 0u : 1u;
    if (r.cutFraction > 0.0f) {
        const uint32_t k = static_cast<uint32_t>(static_cast<float>(n - skipStart) * r.cutFraction);
        if (k > 0) {
            const uint32_t cut = std::min(k, n - 1);
            for (uint32_t i = 0; i < cut; ++i) end = work[end].parent;
            n -= cut;
        }
    }
    if (r.thin && thinTiles) {
        uint32_t a = end;
        while (work[a].parent != kNoRouteNode && work[work[a].parent].parent != kNoRouteNode) {
            const uint32_t b = work[a].parent;
            const uint32_t c = work[b].parent;
            const int32_t xa = tileKeyX(work[a].key), ya = tileKeyY(work[a].key);
            const int32_t xb = tileKeyX(work[b].key), yb = tileKeyY(work[b].key);
            const int32_t xc = tileKeyX(work[c].key), yc = tileKeyY(work[c].key);
            if (sameSign(xb - xa, xc - xb) && sameSign(yb - ya, yc - yb) &&
                int64_t(yc - yb) * (xb - xa) == int64_t(xc - xb) * (yb - ya))
                work[a].parent = c;
            else
                a = b;
        }
    }
    n = 0;
    for (uint32_t p = end; p != kNoRouteNode; p = work[p].parent) ++n;
    std::vector<uint32_t>& out = *r.path;
    const uint32_t m = n - skipStart;
    out.resize(m);
    uint32_t p = end;
    for (uint32_t i = m; i > 0; --i, p = work[p].parent) out[i - 1] = work[p].key;
    if (r.hasFinalKey) {
        if (r.replaceLast && !out.empty())
            out.back() = r.finalKey;
        else
            out.push_back(r.finalKey);
    }
}

template <class Expand, class OnPause>
RouteResult RouteSearch::run(const RouteRequest& r, bool thinTiles, Expand&& expand, OnPause&& onPause) {
    const uint32_t budget = r.budget ? *r.budget : 0u;
    BudgetFrame frame(budget);
    const Deadline deadline(budget);
    RouteResult result = RouteResult::NoRoute;
    uint32_t found = kNoRouteNode;
    const uint32_t readEvery = deadline.nodesPerReading();
    uint32_t sinceReading = 0;
    while (!open.empty()) {
        const uint32_t n = popOpen();
        const RouteNode& node = work[n];
        if (node.key == r.goal) {
            found = n;
            result = RouteResult::Found;
            break;
        }
        expand(n, node.parent != kNoRouteNode ? work[node.parent].key : node.key);
        work[n].state = 2;
        ++expanded;
        if (++sinceReading < readEvery) continue;
        sinceReading = 0;
        if (deadline.passed() && frame.record.enabled && frame.record.periodMs != 0) {
            savePaused(r);
            onPause();
            if (r.budget) *r.budget = 0;
            return RouteResult::Paused;
        }
    }
    if (found != kNoRouteNode) {
        if (r.path) extractPath(found, r, thinTiles);
        if (r.cost) *r.cost = static_cast<uint32_t>(work[found].g);
    } else if (r.cost) {
        *r.cost = 0x7FFFFFFFu;
    }
    clearWork();
    pending = 0;
    if (r.budget) *r.budget = budget == 0 ? 0u : deadline.left();
    return result;
}

// ---------------------------------------------------------------------------
// Tile search

TileRouteSearch::TileRouteSearch() : RouteSearch(1168) {}

namespace {

// The box is the parameters' bounds inside the map: every tile outside it is
// impassable, so one test answers both.
struct SearchBox {
    int32_t x = 0, y = 0, w = 0, h = 0;
    SearchBox(const BattleMap& map, const TileRouteParams& p) {
        x = std::max(p.minX, 0);
        y = std::max(p.minY, 0);
        w = std::max(std::min(p.maxX, map.tileRowLength) - x, 0);
        h = std::max(std::min(p.maxY, map.tileRows) - y, 0);
    }
};

}  // namespace

// The rules of a search's tile costs, looked up by the bytes of a tile: worked
// out once per search from the cost tables and the search's parameters, so that
// a block of tiles is costed by a few loads per tile.
TileRouteSearch::TileCostRules::TileCostRules(const TileRouteParams& p)
    : mobilityClass(std::min<uint32_t>(p.mobilityClass, kMobilityClassCount - 1)),
      proximityLimit(p.proximityLimit),
      allowNearObstacle(p.allowNearObstacle),
      excluded(p.excludedTiles) {
    const uint32_t c = mobilityClass;
    for (uint32_t t = 0; t < 256; ++t) {
        if (t >= kTerrainTypeCount) {
            terrainCost[t] = kBlocking;
            continue;
        }
        int32_t v = derivedCostTable[t].cost[c];
        if (c == 0 && v <= 9998) v = std::min(v, 60);
        terrainCost[t] = v;
        // A blocking tile of a type routes may pass is only impassable, not
        // blocking, where its cell's terrain does not block.
        routePassable[t] = terrainTypeTable[t].routePassable ? 1 : 0;
        cellOpen[t] = derivedCostTable[t].cost[c] != kBlocking ? 1 : 0;
        // A tile near an obstacle a class could cross counts as farther from it.
        softSource[t] = c != 0 && terrainTypeTable[t].baseCost[c] < kBlocking ? 1 : 0;
    }
    for (uint32_t k = 0; k < 8; ++k) obstacleExtra[k] = obstacleClassTable[k].extraCost[c];
    for (uint32_t k = 1; k < 8; ++k) {
        if (c == 0 || p.proximityLimit <= 0) continue;
        if (k < 3) {
            if (p.allowNearObstacle)
                proximityExtra[k] = 12000;
            else
                proximityBlocks[k] = 1;
        } else {
            proximityExtra[k] = kProximityPenalty[std::clamp(3 - p.proximityLimit + int32_t(k), 0, 9)];
        }
    }
}

// The cost tables the rules come from are filled when the first map is made
// and never change after, so rules of the same parameters stay right.
bool TileRouteSearch::TileCostRules::serve(const TileRouteParams& p) const {
    return mobilityClass == std::min<uint32_t>(p.mobilityClass, kMobilityClassCount - 1) &&
           proximityLimit == p.proximityLimit && allowNearObstacle == p.allowNearObstacle;
}

inline int32_t TileRouteSearch::TileCostRules::cost(const BattleMap& map, int32_t x, int32_t y,
                                                    bool mayBeExcluded) const {
    // An excluded tile costs the same whatever lies on it, walls included: the
    // caller excludes tiles it wants avoided, not closed.
    if (mayBeExcluded && excluded && excluded->count(tileKey(x, y))) return 8999;
    const MapTile& t = map.tile(x, y);
    int32_t v = terrainCost[t.terrain];
    if (v == kBlocking) {
        if (!routePassable[t.terrain]) return kBlocking;
        const MapCell& cell = map.cellGrid.cellAtTile(x, y);
        const uint32_t ct = cell.terrain < kTerrainTypeCount ? cell.terrain : 0u;
        if (!cellOpen[ct]) return kBlocking;
        v = kImpassable;
    }
    uint32_t k = t.proximity();
    if ((k == 1 || k == 2) && softSource[t.proximitySource]) k = 3;
    if (proximityBlocks[k]) return kBlocking;
    const int64_t w = int64_t(v) + obstacleExtra[t.obstacleClass()] + proximityExtra[k];
    return static_cast<int32_t>(std::min<int64_t>(w, kBlocking));
}

namespace {

}  // namespace

void TileRouteSearch::prepareBox(const BattleMap& map, const TileRouteParams& p) {
    const SearchBox box(map, p);
    boxX = box.x;
    boxY = box.y;
    boxW = box.w;
    boxH = box.h;
    constexpr int32_t kBlock = 1 << kBlockShift;
    gridX = boxX - kPad;
    gridY = boxY - kPad;
    gridW = (boxW + 2 * kPad + kBlock - 1) & ~(kBlock - 1);
    gridH = (boxH + 2 * kPad + kBlock - 1) & ~(kBlock - 1);
    const size_t need = size_t(gridW) * size_t(gridH);
    if (costs.size() < need) {
        costs.resize(need);
        nodes.resize(need);
        reached.resize(need);
    }
    const size_t blocks = size_t(gridW >> kBlockShift) * size_t(gridH >> kBlockShift);
    if (blockStamps.size() < blocks) blockStamps.resize(blocks, 0);
    if (!rules || !rules->serve(p)) rules.emplace(p);
    rules->excluded = p.excludedTiles;
    blockExcluded.assign(blocks, 0);
    if (p.excludedTiles)
        for (const uint32_t key : *p.excludedTiles) {
            const int32_t gx = tileKeyX(key) - gridX, gy = tileKeyY(key) - gridY;
            if (uint32_t(gx) < uint32_t(gridW) && uint32_t(gy) < uint32_t(gridH))
                blockExcluded[size_t(gy >> kBlockShift) * size_t(gridW >> kBlockShift) + size_t(gx >> kBlockShift)] = 1;
        }
    for (uint32_t i = 0; i < 32; ++i) {
        const TileMove& mv = kMoves[i];
        moveOffsets[i].target = ptrdiff_t(mv.dy) * gridW + mv.dx;
        for (uint32_t v = 0; v < mv.viaCount; ++v) moveOffsets[i].via[v] = ptrdiff_t(mv.via[v][1]) * gridW + mv.via[v][0];
    }
}

inline void TileRouteSearch::prefetchBlockTiles(const BattleMap& map, int32_t bx, int32_t by) const {
    constexpr int32_t kBlock = 1 << kBlockShift;
    const int32_t x0 = std::clamp(gridX + (bx << kBlockShift), 0, std::max(map.tileRowLength - 1, 0));
    const int32_t y0 = gridY + (by << kBlockShift);
    for (int32_t y = std::max(y0, 0); y < std::min(y0 + kBlock, map.tileRows); ++y) __builtin_prefetch(&map.tile(x0, y));
}

void TileRouteSearch::fillBlock(const BattleMap& map, int32_t bx, int32_t by) {
    constexpr int32_t kBlock = 1 << kBlockShift;
    const int32_t x0 = gridX + (bx << kBlockShift), y0 = gridY + (by << kBlockShift);
    const TileCostRules& r = *rules;
    const bool mayBeExcluded = blockExcluded[size_t(by) * size_t(gridW >> kBlockShift) + size_t(bx)] != 0;
    for (int32_t y = y0; y < y0 + kBlock; ++y) {
        const size_t row = gridIndex(x0, y);
        const bool rowInBox = uint32_t(y - boxY) < uint32_t(boxH);
        for (int32_t x = x0; x < x0 + kBlock; ++x) {
            const bool inBox = rowInBox && uint32_t(x - boxX) < uint32_t(boxW);
            costs[row + size_t(x - x0)] = inBox ? r.cost(map, x, y, mayBeExcluded) : kBlocking;
            nodes[row + size_t(x - x0)] = kNoRouteNode;
            reached[row + size_t(x - x0)] = kNotReached;
        }
    }
}

inline bool TileRouteSearch::prepareAround(const BattleMap& map, int32_t x, int32_t y) {
    constexpr int32_t kReach = 5;  // the longest move
    const int32_t lx = x - kReach - gridX, ly = y - kReach - gridY;
    const int32_t hx = x + kReach - gridX, hy = y + kReach - gridY;
    if (lx < 0 || ly < 0 || hx >= gridW || hy >= gridH) return false;
    const int32_t blocksPerRow = gridW >> kBlockShift;
    // The blocks still to work out, their map rows asked for all at once: the
    // map's tiles lie far apart, one row of a block to a cache line.
    int32_t todo[9][2];
    uint32_t count = 0;
    for (int32_t by = ly >> kBlockShift; by <= hy >> kBlockShift; ++by)
        for (int32_t bx = lx >> kBlockShift; bx <= hx >> kBlockShift; ++bx) {
            uint32_t& st = blockStamps[size_t(by) * size_t(blocksPerRow) + size_t(bx)];
            if (st == stamp) continue;
            st = stamp;
            todo[count][0] = bx;
            todo[count][1] = by;
            ++count;
            prefetchBlockTiles(map, bx, by);
        }
    for (uint32_t i = 0; i < count; ++i) fillBlock(map, todo[i][0], todo[i][1]);
    return true;
}

void TileRouteSearch::passableTiles(const BattleMap& map, const TileRouteParams& p, std::vector<uint64_t>& out) {
    const SearchBox box(map, p);
    const size_t count = size_t(box.w) * size_t(box.h);
    out.assign((count + 63) / 64, 0);
    const TileCostRules rules(p);
    size_t i = 0;
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x, ++i)
            if (rules.cost(map, x, y, true) != kBlocking) out[i / 64] |= uint64_t(1) << (i % 64);
}

bool TileRouteSearch::canReach(const BattleMap& map, const TileRouteParams& p, uint32_t start,
                               const std::vector<uint64_t>& passable) {
    if (start == p.goalKey) return true;
    const SearchBox box(map, p);
    const int32_t gx = tileKeyX(p.goalKey) - box.x, gy = tileKeyY(p.goalKey) - box.y;
    // A goal outside the box is never entered; a start outside it (on the map's
    // last row or column) may still step into it.
    if (uint32_t(gx) >= uint32_t(box.w) || uint32_t(gy) >= uint32_t(box.h)) return false;
    const auto bit = [](const std::vector<uint64_t>& bits, size_t i) { return ((bits[i / 64] >> (i % 64)) & 1u) != 0; };
    const auto open = [&](int32_t x, int32_t y) {
        return uint32_t(x) < uint32_t(box.w) && uint32_t(y) < uint32_t(box.h) &&
               bit(passable, size_t(y) * size_t(box.w) + size_t(x));
    };
    floodReached.assign(passable.size(), 0);
    floodOpen.clear();
    const uint32_t moves = kMoveSetSize[std::min<uint32_t>(p.moveSet, 3)];
    // Marks the tiles one move from (x, y) reached; true once the goal is one.
    const auto stepFrom = [&](int32_t x, int32_t y) {
        for (uint32_t i = 0; i < moves; ++i) {
            const TileMove& mv = kMoves[i];
            const int32_t nx = x + mv.dx, ny = y + mv.dy;
            if (!open(nx, ny)) continue;
            const size_t to = size_t(ny) * size_t(box.w) + size_t(nx);
            if (bit(floodReached, to)) continue;
            bool clear = true;
            for (uint32_t v = 0; v < mv.viaCount && clear; ++v) clear = open(x + mv.via[v][0], y + mv.via[v][1]);
            if (!clear) continue;
            if (nx == gx && ny == gy) return true;
            floodReached[to / 64] |= uint64_t(1) << (to % 64);
            floodOpen.push_back(uint32_t(to));
        }
        return false;
    };
    const int32_t sx = tileKeyX(start) - box.x, sy = tileKeyY(start) - box.y;
    if (uint32_t(sx) < uint32_t(box.w) && uint32_t(sy) < uint32_t(box.h)) {
        const size_t first = size_t(sy) * size_t(box.w) + size_t(sx);
        floodReached[first / 64] |= uint64_t(1) << (first % 64);
    }
    if (stepFrom(sx, sy)) return true;
    while (!floodOpen.empty()) {
        const uint32_t at = floodOpen.back();
        floodOpen.pop_back();
        if (stepFrom(int32_t(at % uint32_t(box.w)), int32_t(at / uint32_t(box.w)))) return true;
    }
    return false;
}

void TileRouteSearch::reset(const BattleMap& map, uint32_t goal, const TileRouteParams& params) {
    // A paused search (or a reset not followed by a search) leaves work behind.
    if (pending || !open.empty()) clearWork();
    pending = 0;
    prepareBox(map, params);
    const uint32_t id = newNode(startKey);
    RouteNode& n = work[id];
    n.extra = startExtra;
    const int32_t dx = std::abs(tileKeyX(startKey) - tileKeyX(goal));
    const int32_t dy = std::abs(tileKeyY(startKey) - tileKeyY(goal));
    n.f = (5 * std::abs(dx - dy) + 7 * std::min(dx, dy)) * int32_t(params.heuristicWeight);
    pushOpen(id);
}

void TileRouteSearch::expand(const BattleMap& map, const TileRouteParams& p, uint32_t id, uint32_t parentKey) {
    const RouteNode& n = work[id];
    const int32_t x = tileKeyX(n.key), y = tileKeyY(n.key);
    // A node whose moves would leave the padded grid stands far outside the
    // box (a start off the map): every tile it could reach is closed to it.
    if (!prepareAround(map, x, y)) return;
    const uint32_t e = n.extra;
    const int32_t h0 = int32_t(e & 63u);
    const uint32_t m = (e >> 6) & 3u;
    const int32_t c = int32_t(std::min<uint32_t>(e >> 8, 240));
    const uint32_t row = mobilityClassTable[std::min<uint32_t>(p.mobilityClass, 9)].turnRow ? 1u : 0u;
    const int32_t gx = tileKeyX(p.goalKey), gy = tileKeyY(p.goalKey);
    const int32_t tx = tileKeyX(saved.goal), ty = tileKeyY(saved.goal);
    const int32_t weight = int32_t(p.heuristicWeight);
    const int32_t* here = costs.data() + gridIndex(x, y);
    uint32_t* nodesHere = nodes.data() + gridIndex(x, y);
    int32_t* reachedHere = reached.data() + gridIndex(x, y);

    struct Candidate {
        uint32_t key;
        int32_t step;
        uint16_t extra;
        int32_t x, y;
        ptrdiff_t offset;
    };
    Candidate cand[32];
    uint32_t count = 0;
    const uint32_t moves = kMoveSetSize[std::min<uint32_t>(p.moveSet, 3)];
    // Costs never exceed kBlocking, so the highest cost over a move's target
    // and the tiles it passes over is kBlocking exactly when one of them
    // blocks. The moves come in groups of one number of tiles passed over;
    // each group is worked out without a branch, into a bit per move that
    // may lead somewhere. Most moves lead to tiles already reached more
    // cheaply: the turn and, after it, the goal's turn and the jitter only
    // add, so the tile's cost and the move's turn (both worked out without a
    // branch) settle those at once, and only the moves left are worked out in
    // full. With jitter every open move takes its draw, in the order the moves
    // come, so none is dropped before it.
    const bool jittered = p.jitter > 0;
    const int32_t gHere = n.g;
    const int64_t g0 = gHere;
    int32_t moveCost[32];
    uint32_t live = 0;
    // A start may name any heading; the nodes after it name one of the 32.
    int32_t otherTurns[32];
    const int32_t* turnPaid = kNoTurns;
    if (m != 3) {
        if (h0 < 32) {
            turnPaid = kMoveTurns->paid[row][m][h0][std::min(c, kTurnRunCounters - 1)];
        } else {
            workOutTurns(row, m, h0, c, otherTurns);
            turnPaid = otherTurns;
        }
    }
    // Whether a move may lead somewhere, given its cost.
    const auto settle = [&](uint32_t i, int32_t w) {
        moveCost[i] = w;
        const int64_t least =
            g0 + std::min<int64_t>(int64_t(w) * kMoves[i].multiplier + turnPaid[i], 0x3FFFFFFF);
        const bool open = (w < kBlocking) & (jittered | (least < reachedHere[moveOffsets[i].target]));
        live |= uint32_t(open) << i;
    };
    const auto group = [&]<uint32_t Vias>(uint32_t first, uint32_t last) {
        for (uint32_t i = first; i < last; ++i) {
            const MoveOffsets& off = moveOffsets[i];
            int32_t w = here[off.target];
            for (uint32_t v = 0; v < Vias; ++v) w = higherCost(w, here[off.via[v]]);
            settle(i, w);
        }
    };
    group.template operator()<0>(0, 4);
    if (moves > 4) group.template operator()<2>(4, 8);
    if (moves > 16) {
        // The three long moves of one direction pass over many of the same
        // tiles: their highest costs are worked out from shared parts. Tiles
        // named as in the first direction, (1, 0) one to the side.
        for (uint32_t k = 0; k < 8; ++k) {
            const MoveOffsets& a = moveOffsets[8 + k];   // to (5, 2)
            const MoveOffsets& b = moveOffsets[16 + k];  // to (5, 1)
            const MoveOffsets& d = moveOffsets[24 + k];  // to (3, 2)
            const int32_t near = higherCost(higherCost(here[a.via[0]], here[a.via[1]]), here[a.via[3]]);
            const int32_t along = higherCost(higherCost(near, here[a.via[2]]), higherCost(here[a.via[4]], here[a.via[6]]));
            const int32_t at32 = here[a.via[5]];
            settle(24 + k, higherCost(higherCost(near, here[d.via[3]]), at32));
            settle(8 + k, higherCost(higherCost(along, at32), higherCost(here[a.via[7]], here[a.target])));
            settle(16 + k, higherCost(higherCost(along, here[b.via[4]]), higherCost(here[b.via[6]], here[b.target])));
        }
    } else if (moves > 8) {
        group.template operator()<8>(8, 16);
    }
    for (uint32_t bits = live; bits != 0; bits &= bits - 1) {
        const uint32_t i = uint32_t(std::countr_zero(bits));
        const TileMove& mv = kMoves[i];
        const MoveOffsets& off = moveOffsets[i];
        const int32_t w = moveCost[i];
        const int32_t nx = x + mv.dx, ny = y + mv.dy;
        const uint32_t key = tileKey(nx, ny);
        if (key == parentKey) continue;
        int64_t s = int64_t(w) * mv.multiplier + turnPaid[i];
        if (nx == gx && ny == gy && p.goalHeading >= 0)
            s += int64_t(kTurnCost[row][foldHeading(int32_t(mv.heading) - p.goalHeading)]) * 2250;
        const int32_t r = mv.multiplier / 5;
        int32_t counter;
        uint32_t mode = m;
        if (m == 3 || int32_t(mv.heading) == h0) {
            counter = c + r;
        } else {
            counter = std::max(r - 1, 0);
            mode = turnMode(int32_t(mv.heading) - h0);
        }
        if (jittered) s += std::min(int32_t(mapRandom01() * float(p.jitter + 1)), p.jitter);
        const int32_t step = static_cast<int32_t>(std::min<int64_t>(s, 0x3FFFFFFF));
        // The tiles the moves reach are all different, so no candidate changes
        // what another one finds there: the test can come before any is taken.
        // Which moves pass it follows no pattern, so every move is written and
        // only those that pass are counted.
        const uint16_t extra =
            static_cast<uint16_t>((uint32_t(std::min(counter, 255)) << 8) | (mv.heading & 63u) | (mode << 6));
        cand[count] = {key, step, extra, nx, ny, off.target};
        count += uint32_t(gHere + step < reachedHere[off.target]);
    }
    for (uint32_t i = count; i > 0; --i) {
        const Candidate& cd = cand[i - 1];
        const int32_t dx = std::abs(cd.x - tx), dy = std::abs(cd.y - ty);
        const int32_t h = (5 * std::abs(dx - dy) + 7 * std::min(dx, dy)) * weight;
        uint32_t& at = nodesHere[cd.offset];
        if (at == kNoRouteNode) at = newNode(cd.key);
        RouteNode& node = work[at];
        const int32_t g = gHere + cd.step;
        node.parent = id;
        node.g = g;
        reachedHere[cd.offset] = g;
        node.f = cd.key == saved.goal ? g : g + h;
        node.extra = cd.extra;
        if (node.state == 1)
            siftUp(heapPlace[at]);
        else
            pushOpen(at);
    }
}

RouteResult TileRouteSearch::search(const BattleMap& map, const RouteRequest& r, const TileRouteParams& p) {
    saved.goal = r.goal;
    return run(
        r, true, [&](uint32_t n, uint32_t parentKey) { expand(map, p, n, parentKey); },
        [&] {
            savedParams = p;
            savedMap = &map;
        });
}

// ---------------------------------------------------------------------------
// Cell search

CellRouteSearch::CellRouteSearch() : RouteSearch(10532) {}

CellRouteSearch::EstimateGoal::EstimateGoal(const MapCell& g)
    : split(g.isSplit()), cellX(g.cellX), cellY(g.cellY), refX(g.refX), refY(g.refY),
      storey(int32_t(g.buildingStorey())) {}

namespace {

CellRouteTable::Place tablePlace(const MapCell& c) {
    CellRouteTable::Place p;
    p.refX = c.refX;
    p.refY = c.refY;
    p.cellX = c.cellX;
    p.cellY = c.cellY;
    p.storey = int32_t(c.buildingStorey());
    p.split = c.isSplit();
    return p;
}

// The cell search's estimate, in line where its nodes are made.
inline int32_t cellEstimate(const CellRouteTable::Place& ca, const CellRouteSearch::EstimateGoal& cb) {
    int32_t h;
    if (!ca.split && !cb.split) {
        const int32_t dx = std::abs(int32_t(ca.cellX) - cb.cellX);
        const int32_t dy = std::abs(int32_t(ca.cellY) - cb.cellY);
        h = static_cast<int32_t>(static_cast<float>(5 * std::abs(dx - dy) + 7 * std::min(dx, dy)) * 0.75f);
    } else {
        const float dx = static_cast<float>(ca.refX - cb.refX), dy = static_cast<float>(ca.refY - cb.refY);
        h = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) * 0.46875f);
    }
    return h + 4 * std::abs(ca.storey - cb.storey);
}

}  // namespace

int32_t CellRouteSearch::estimate(const MapCell& from, const EstimateGoal& goal) {
    return cellEstimate(tablePlace(from), goal);
}

void CellRouteTable::readCells(const MapCellGrid& g) {
    grid = &g;
    revision = mapCellRevision();
    count = g.size();
    ++rebuildCount;
    places.resize(count);
    occupants.resize(count);
    for (uint32_t n = 0; n < count; ++n) {
        const MapCell& c = g[n];
        places[n] = tablePlace(c);
        occupants[n] = c.occupant;
    }
    for (ClassLinks& k : classes) k.revision = 0;
}

const CellRouteTable::ClassLinks& CellRouteTable::update(const MapCellGrid& g, uint32_t mobilityClass) {
    if (grid != &g || revision != mapCellRevision() || count != g.size()) readCells(g);
    ClassLinks& k = classes[std::min<uint32_t>(mobilityClass, 9)];
    if (k.revision == revision) return k;
    // Only the links the class may take and that stay inside the grid: the
    // search passes over the others before anything else, draws included.
    const uint32_t c = std::min<uint32_t>(mobilityClass, 9);
    k.first.resize(size_t(count) + 1);
    k.links.clear();
    for (uint32_t n = 0; n < count; ++n) {
        k.first[n] = uint32_t(k.links.size());
        const MapCell& cell = g[n];
        for (const MapCellLink& l : cell.links)
            if (l.cost[c] != kLinkImpassable && l.neighbour < count) k.links.push_back({l.neighbour, l.cost[c]});
    }
    k.first[count] = uint32_t(k.links.size());
    k.revision = revision;
    return k;
}

int32_t CellRouteSearch::estimate(const MapCellGrid& grid, uint32_t a, uint32_t b) const {
    return estimate(grid[a], EstimateGoal(grid[b]));
}

void CellRouteSearch::reset(const MapCellGrid& grid, uint32_t goal, const CellRouteParams& params) {
    if (pending || !open.empty()) clearWork();
    pending = 0;
    (void)params;
    if (slots.size() < grid.size()) slots.resize(grid.size());
    const uint32_t id = newNode(startKey);
    work[id].f = (startKey < grid.size() && goal < grid.size()) ? estimate(grid, startKey, goal) : 0;
    pushOpen(id);
}

void CellRouteSearch::expand(const CellRouteTable::ClassLinks& table, const CellRouteParams& p, uint32_t id,
                             uint32_t parentKey, uint32_t goal, const EstimateGoal* goalCell) {
    const uint32_t key = work[id].key;
    const int32_t gHere = work[id].g;
    const uint32_t cellCount = cellTable.size();
    if (key >= cellCount) return;
    // The top of the open list is the likely next cell to expand: its links are
    // asked for now, while this cell's neighbours are worked through.
    if (!open.empty() && work[open.front().node].key < cellCount)
        __builtin_prefetch(table.links.data() + table.first[work[open.front().node].key]);
    int32_t leaveExtra = 0;
    if (p.occupantMode != 0) {
        const CellOccupant* occupant = cellTable.occupant(key);
        if (occupant && (occupant->revealed() || occupant->side() == p.side)) {
            const uint32_t st = occupant->state();
            leaveExtra = (st == 2 || (st == 1 && p.occupantMode == 1)) ? 200 : 10000;
        }
    }
    const bool useOccupied = p.occupiedCells && !p.occupiedCells->empty();
    const CellRouteTable::Link* const first = table.links.data() + table.first[key];
    const CellRouteTable::Link* const last = table.links.data() + table.first[key + 1];
    // The neighbours' slots and places lie far apart in memory: ask for them
    // all before the first is needed.
    for (const CellRouteTable::Link* l = first; l != last; ++l) {
        __builtin_prefetch(&slots[l->neighbour]);
        __builtin_prefetch(&cellTable.place(l->neighbour));
    }
    for (const CellRouteTable::Link* l = first; l != last; ++l) {
        const uint32_t neighbour = l->neighbour;
        if (neighbour == parentKey) continue;
        int32_t s = int32_t(l->cost) * 16;
        if (p.cautious) s = s / 10 + 30;
        if (useOccupied && p.occupiedCells->count(neighbour)) s += 4;
        s += leaveExtra;
        if (p.randomSpread != 0.0f) {
            float t = p.randomSpread * mapRandom01() + 1.0f;
            if (mapRandom01() < 0.5f) t = 1.0f / t;
            s = static_cast<int32_t>(static_cast<float>(s) * t);
        }
        Slot& sl = slots[neighbour];
        if (sl.stamp != stamp) {
            sl.stamp = stamp;
            sl.node = kNoRouteNode;
        }
        if (sl.node == kNoRouteNode) {
            sl.node = newNode(neighbour);
            // A new node keeps its estimate in f until it is first reached.
            work[sl.node].f =
                (neighbour == goal || !goalCell) ? 0 : cellEstimate(cellTable.place(neighbour), *goalCell);
        }
        RouteNode& node = work[sl.node];
        const int32_t g = gHere + s;
        if (node.state != 0 && g >= node.g) continue;
        const int32_t h = node.state == 0 ? node.f : node.f - node.g;
        node.parent = id;
        node.g = g;
        node.f = g + h;
        if (node.state == 1)
            siftUp(heapPlace[sl.node]);
        else
            pushOpen(sl.node);
    }
}

RouteResult CellRouteSearch::search(const MapCellGrid& grid, const RouteRequest& r, const CellRouteParams& p) {
    if (slots.size() < grid.size()) slots.resize(grid.size());
    // A goal outside the grid is never reached; its nodes are estimated at 0.
    std::optional<EstimateGoal> goalCell;
    if (r.goal < grid.size()) goalCell.emplace(grid[r.goal]);
    const EstimateGoal* g = goalCell ? &*goalCell : nullptr;
    const CellRouteTable::ClassLinks& links = cellTable.update(grid, p.mobilityClass);
    return run(
        r, false, [&](uint32_t n, uint32_t parentKey) { expand(links, p, n, parentKey, r.goal, g); },
        [&] {
            savedParams = p;
            savedGrid = &grid;
        });
}
