// The request side of the route searches: units ask the map for cell and tile
// routes; a request checks and packs its arguments, collects what other vehicles
// occupy, chooses the search box and start state, eases off under load, and lets
// a paused search be resumed or restarted on a later frame.
#include <algorithm>
#include <cmath>

#include "core/time/game_timer.h"
#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

// Each find method clamps the mobility class, fills a parameter block, gives the searcher its
// start key, then calls reset and search, which may return Paused. A paused search stays in the
// searcher: the continue methods feed its saved request back with fresh output pointers until some
// other result comes, while the restart methods rewind it without searching. The occupied cells
// and excluded tiles are members that the parameters only point to, so they must stay intact as
// long as those parameters are in use. straightTileRoute stands apart and tests a single line of
// tiles.
RouteResult BattleMap::findCellRoute(uint32_t start, uint32_t goal, std::vector<uint32_t>* path, bool includeStart,
                                     uint32_t* cost, uint32_t mobilityClass, uint32_t side, uint32_t occupantMode,
                                     bool cautious, uint32_t* budget, float randomSpread) {
    if (start >= cellGrid.size() || goal >= cellGrid.size()) return RouteResult::NoRoute;
    const uint32_t c = std::min<uint32_t>(mobilityClass, kMobilityClassCount - 1);
    MapHost* host = mapHost();
    occupiedCells.clear();
    if (host) host->collectVehiclesAtRest(occupiedCells, c != 0);
    CellRouteParams p;
    p.mobilityClass = c;
    p.side = side;
    p.occupantMode = occupantMode;
    p.cautious = cautious ? 1 : 0;
    p.occupiedCells = &occupiedCells;
    p.randomSpread = randomSpread;
    if (host) host->mapSearchStarted(1);
    if (path) path->clear();
    cellSearch->startKey = start;
    cellSearch->reset(cellGrid, goal, p);
    RouteRequest r;
    r.goal = goal;
    r.path = path;
    r.includeStart = includeStart;
    r.thin = c != 0;
    r.cost = cost;
    r.budget = budget;
    return cellSearch->search(cellGrid, r, p);
}

// Takes the goal and options from the saved request but the output pointers from this call, since
// those of the first call may no longer be valid. The path is not cleared here. Any result but
// Paused ends the pending state, so a further call returns NoRoute.
RouteResult BattleMap::continueCellRoute(std::vector<uint32_t>* path, uint32_t* cost, uint32_t* budget) {
    if (!cellSearch->isPending() || !cellSearch->savedGrid) return RouteResult::NoRoute;
    RouteRequest r = cellSearch->saved;
    r.path = path;
    r.cost = cost;
    r.budget = budget;
    const CellRouteParams p = cellSearch->savedParams;
    const RouteResult res = cellSearch->search(*cellSearch->savedGrid, r, p);
    if (res != RouteResult::Paused) cellSearch->clearPending();
    return res;
}

// Produces no result itself; the next continueCellRoute does the searching. Request and parameters
// are copied out before reset and written back after it, so they survive whatever reset does to
// them. The start key is not set again, so the one from findCellRoute has to be still in the
// searcher.
void BattleMap::restartCellRoute() {
    if (!cellSearch->isPending() || !cellSearch->savedGrid) return;
    const RouteRequest saved = cellSearch->saved;
    const CellRouteParams p = cellSearch->savedParams;
    cellSearch->reset(*cellSearch->savedGrid, saved.goal, p);
    cellSearch->saved = saved;
    cellSearch->savedParams = p;
    cellSearch->markPending();
}

RouteResult BattleMap::findTileRoute(const TileRouteAsk& a) {
    const uint32_t c = std::min<uint32_t>(a.mobilityClass, kMobilityClassCount - 1);
    const MobilityClass& mc = mobilityClassTable[c];
    // The search box is the rectangle around start and goal, widened by this margin and cut to the
    // map. With size 1 the margin is 20, so a start at x 100 and a goal at x 130 give columns 80
    // to 150.
    const int32_t margin = 8 * mc.size + 12;
    const int32_t xs = tileKeyX(a.start), ys = tileKeyY(a.start);
    const int32_t xg = tileKeyX(a.goal), yg = tileKeyY(a.goal);
    TileRouteParams p;
    p.minX = std::max(std::min(xs, xg) - margin, 0);
    p.maxX = std::min(std::max(xs, xg) + margin, tileRowLength - 1);
    p.minY = std::max(std::min(ys, yg) - margin, 0);
    p.maxY = std::min(std::max(ys, yg) + margin, tileRows - 1);
    MapHost* host = mapHost();
    if (host) host->clearStructureSearchFlags();
    uint32_t moveSet = uint32_t(mc.moveSet);
    // With 15 or more jobs queued, a low frame rate swaps the class's own move set for a fixed
    // one: 1 for class 0 below 10 frames per second, 2 for the others below 20. Without a host the
    // rate counts as 1000, so nothing is eased.
    if (timerQueue && timerQueue->queuedJobs() >= 15) {
        const float fps = host ? host->framesPerSecond(4) : 1000.0f;
        if (c == 0 && fps < 10.0f) moveSet = 1;
        if (c != 0 && fps < 20.0f) moveSet = 2;
    }
    excludedTiles.clear();
    if (host) host->collectVehicleTiles(excludedTiles, p.minX, p.maxX, p.minY, p.maxY, a.vehicle);
    if (a.extraExcluded) excludedTiles.insert(a.extraExcluded->begin(), a.extraExcluded->end());
    p.jitter = 0;
    p.goalHeading = routeHeadingIndex(a.goalHeading);
    p.goalKey = a.goal;
    p.mobilityClass = c;
    p.moveSet = moveSet;
    p.proximityLimit = a.proximityLimit;
    p.heuristicWeight = 10;
    p.allowNearObstacle = a.allowShallow ? 1 : 0;
    p.excludedTiles = excludedTiles.empty() ? nullptr : &excludedTiles;
    uint16_t extra;
    // A negative start heading means none is given. Otherwise the heading index is merged with
    // flag bits that depend on the move set after easing, so this must follow the load check:
    // index 3 gives 0x83 with move set 2, but 0xC3 with move set 1.
    if (a.startHeading >= 0.0f)
        extra = static_cast<uint16_t>(routeHeadingIndex(a.startHeading) | (moveSet > 1 ? 0x80 : 0xC0));
    else
        extra = 0xC0 | 0xFF00;
    if (host) host->mapSearchStarted(2);
    if (a.path) a.path->clear();
    tileSearch->startKey = a.start;
    tileSearch->startExtra = extra;
    tileSearch->reset(*this, a.goal, p);
    RouteRequest r;
    r.goal = a.goal;
    // The separate flag tells an absent final key from a real key of 0.
    r.hasFinalKey = a.finalKey != nullptr;
    r.finalKey = a.finalKey ? *a.finalKey : 0u;
    r.replaceLast = a.replaceLast;
    r.path = a.path;
    r.includeStart = false;
    r.thin = a.thin;
    r.cost = a.cost;
    r.budget = a.budget;
    r.cutFraction = a.cutFraction;
    return tileSearch->search(*this, r, p);
}

RouteResult BattleMap::continueTileRoute(std::vector<uint32_t>* path, uint32_t* cost, uint32_t* budget) {
    if (!tileSearch->isPending() || !tileSearch->savedMap) return RouteResult::NoRoute;
    RouteRequest r = tileSearch->saved;
    // The two final key options are rebuilt from finalKeyMode: 0 means no final key, 1 means it
    // replaces the last entry, and other values mean it is present without replacing.
    r.hasFinalKey = tileSearch->finalKeyMode != 0;
    r.replaceLast = tileSearch->finalKeyMode == 1;
    r.path = path;
    r.cost = cost;
    r.budget = budget;
    const TileRouteParams p = tileSearch->savedParams;
    const RouteResult res = tileSearch->search(*tileSearch->savedMap, r, p);
    if (res != RouteResult::Paused) tileSearch->clearPending();
    return res;
}

void BattleMap::restartTileRoute() {
    if (!tileSearch->isPending() || !tileSearch->savedMap) return;
    const RouteRequest saved = tileSearch->saved;
    const TileRouteParams p = tileSearch->savedParams;
    // The mode has to be carried across reset too, because continueTileRoute derives its final key
    // options from it.
    const uint32_t mode = tileSearch->finalKeyMode;
    tileSearch->reset(*tileSearch->savedMap, saved.goal, p);
    tileSearch->saved = saved;
    tileSearch->savedParams = p;
    tileSearch->finalKeyMode = mode;
    tileSearch->markPending();
}

// On success the path holds just the end tile, as everything between is a straight line; on
// failure it is empty. The start tile is tested like the rest, so a unit on a blocked tile gets
// NoRoute.
RouteResult BattleMap::straightTileRoute(const Vec3& from, const Vec3& to, uint32_t mobilityClass,
                                         int32_t proximityLimit, std::vector<uint32_t>& path) const {
    path.clear();
    const uint32_t c = std::min<uint32_t>(mobilityClass, kMobilityClassCount - 1);
    // Crossing kinds 1 and 2 block whatever the caller passes; a limit of 4 also blocks 3 and 4,
    // and kind 0 passes.
    const int32_t limit = std::max(proximityLimit, 2);
    const int32_t x0 = roundToTile(from.x), y0 = roundToTile(from.y);
    const int32_t x1 = roundToTile(to.x), y1 = roundToTile(to.y);
    GridLineWalker walk;
    walk.start(x0, y0, x1, y1, false, false);
    // The longer axis sets the tile count, both ends included: from (2,3) to (7,5) it is 6 tiles
    // and 5 steps. The 64-bit arithmetic keeps far apart coordinates from overflowing.
    const int64_t tiles = int64_t(std::max(std::llabs(int64_t(x1) - x0), std::llabs(int64_t(y1) - y0))) + 1;
    for (int64_t i = 0; i < tiles; ++i) {
        const int32_t x = walk.x, y = walk.y;
        if (!tileInside(x, y)) return RouteResult::NoRoute;
        const MapTile& t = tile(x, y);
        if (derivedCostTable[t.terrain].cost[c] > 9998) return RouteResult::NoRoute;
        const uint32_t k = tileCrossingKind(t, c);
        if (k >= 1 && int32_t(k) <= limit) return RouteResult::NoRoute;
        if (tileMovementCost(t, c) > 9998) return RouteResult::NoRoute;
        if (bridgeTiles.count({x, y})) return RouteResult::NoRoute;
        if (obstacleClassTable[t.obstacleClass()].kind > 1) return RouteResult::NoRoute;
        if (i + 1 < tiles) walk.step();
    }
    path.push_back(tileKey(x1, y1));
    return RouteResult::Found;
}
