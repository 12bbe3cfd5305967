// Link costs between map cells: a straight tile walk between the two reference
// tiles answers most links; where it is blocked, a complete tile route search in
// the box around the two tiles gives the cost.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/cells/route_search.h"
#include "map/terrain/terrain_types.h"

namespace {
constexpr uint32_t kLinkCostOrder[10] = {0, 7, 1, 3, 2, 4, 5, 6, 8, 9};
}  // namespace

float linkSlope(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // Two cells at one horizontal position (storeys of one building) have no slope.
    if (!(d > 0.0f)) return 0.0f;
    const float s = std::fabs(a.z - b.z) / d;
    return std::isfinite(s) ? std::min(s, 0.577f) : 0.0f;
}

uint8_t linkCostByte(int32_t cost, uint32_t c, float s) {
    if (cost >= kBlocking) return kLinkImpassable;
    const bool vehicle = mobilityClassTable[std::min<uint32_t>(c, 9)].vehicle != 0;
    const float a = vehicle ? -0.96331f : -0.79238f;
    const float b = vehicle ? -1.0067f : -0.40657f;
    const int64_t divisor = vehicle ? 219 : 54;
    const int64_t scaled = static_cast<int64_t>(static_cast<float>(cost) / ((a * s + b) * s + 1.0f));
    return static_cast<uint8_t>(std::min<int64_t>((scaled + divisor - 1) / divisor, 254));
}

void MapCellGrid::walkBetween(int32_t xa, int32_t ya, int32_t xb, int32_t yb, LinkWalk& out) const {
    const int32_t adx = std::abs(xb - xa), ady = std::abs(yb - ya);
    float stretch = 1.0f;
    if (adx != 0 || ady != 0) {
        const float lo = static_cast<float>(std::min(adx, ady)), hi = static_cast<float>(std::max(adx, ady));
        stretch = std::sqrt((lo / hi) * (lo / hi) + 1.0f);
    }
    const float step = 18.0f * stretch;
    int32_t acc = 1;
    out.tiles.clear();
    GridLineWalker walk;
    walk.start(xa, ya, xb, yb, false, false);
    const int32_t tiles = std::max(adx, ady) + 1;
    for (int32_t i = 0; i < tiles; ++i) {
        acc = static_cast<int32_t>(static_cast<float>(acc) + step);
        const bool inside = map->tileInside(walk.x, walk.y);
        out.tiles.push_back(inside ? &map->tile(walk.x, walk.y) : nullptr);
        // A walk that leaves the map is stopped there for every class.
        if (!inside) break;
        if (i + 1 < tiles) walk.step();
    }
    out.cost = std::max(acc, 1);
}

int32_t MapCellGrid::computeClassCost(const LinkWalk& walk, int32_t xa, int32_t ya, int32_t xb, int32_t yb,
                                      uint32_t c, int32_t margin, NoRouteTiles& noRoute) {
    const int32_t limit = mobilityClassTable[c].proximityLimit;
    bool blocked = false;
    for (const MapTile* t : walk.tiles) {
        if (!t) {
            blocked = true;
            break;
        }
        const uint32_t k = tileCrossingKind(*t, c);
        if (derivedCostTable[t->terrain].cost[c] > 9998 || (k >= 1 && int32_t(k) <= limit) ||
            tileMovementCost(*t, c) > 9998 || obstacleClassTable[t->obstacleClass()].kind > 0) {
            blocked = true;
            break;
        }
    }
    if (!blocked) return walk.cost;

    TileRouteParams p;
    p.minX = std::clamp(std::min(xa, xb) - margin, 0, map->tileRowLength - 1);
    p.maxX = std::clamp(std::max(xa, xb) + margin, 0, map->tileRowLength - 1);
    p.minY = std::clamp(std::min(ya, yb) - margin, 0, map->tileRows - 1);
    p.maxY = std::clamp(std::max(ya, yb) + margin, 0, map->tileRows - 1);
    p.jitter = 0;
    p.goalHeading = -1;
    p.goalKey = tileKey(xb, yb);
    p.mobilityClass = c;
    p.moveSet = 1;
    p.proximityLimit = limit;
    p.heuristicWeight = 900;
    p.allowNearObstacle = 0;
    p.excludedTiles = nullptr;
    // Searches that cannot find a route are left out, as far as that is known
    // beforehand: a class that can step only on tiles where another class found
    // no route finds none either (a wall or a hedge parting the pair leaves the
    // vehicle classes without one), and a class whose searches mostly find none
    // is first asked whether its passable tiles join the two at all, a flood far
    // cheaper than a search that exhausts its box.
    std::vector<uint64_t> passable;
    SearchOutcomes& outcomes = searchOutcomes[c];
    const bool mostlyStopped = outcomes.withoutRoute > outcomes.withRoute;
    if (!noRoute.empty() || mostlyStopped) TileRouteSearch::passableTiles(*map, p, passable);
    bool withinStopped = false;
    for (const std::vector<uint64_t>& other : noRoute) {
        bool within = true;
        for (size_t i = 0; i < passable.size() && within; ++i) within = (passable[i] & ~other[i]) == 0;
        withinStopped = withinStopped || within;
    }
    TileRouteSearch& search = *map->tileSearch;
    const bool known = withinStopped || (mostlyStopped && !search.canReach(*map, p, tileKey(xa, ya), passable));
    // The search runs to completion on the map's tile search; a paused request
    // on it starts over when its owner resumes it.
    const bool wasPending = search.isPending();
    const RouteRequest savedRequest = search.saved;
    const TileRouteParams savedParams = search.savedParams;
    const uint32_t savedStart = search.startKey;
    const uint16_t savedExtra = search.startExtra;
    RouteResult res = RouteResult::NoRoute;
    uint32_t cost = 0;
    if (!known) {
        search.startKey = tileKey(xa, ya);
        search.startExtra = 0xFFFF;
        search.reset(*map, p.goalKey, p);
        RouteRequest r;
        r.goal = p.goalKey;
        r.cost = &cost;
        res = search.search(*map, r, p);
    }
    if (wasPending) {
        search.startKey = savedStart;
        search.startExtra = savedExtra;
        search.reset(*map, savedRequest.goal, savedParams);
        search.saved = savedRequest;
        search.savedParams = savedParams;
        search.markPending();
    }
    if (res != RouteResult::Found) {
        ++outcomes.withoutRoute;
        if (!withinStopped) {
            if (passable.empty()) TileRouteSearch::passableTiles(*map, p, passable);
            noRoute.push_back(std::move(passable));
        }
        return kBlocking;
    }
    ++outcomes.withRoute;
    return std::max<int32_t>(static_cast<int32_t>(cost), 1);
}

uint32_t MapCellGrid::computeLinkCosts(const MapCell& a, const MapCell& b, std::array<int32_t, 10>& costs) {
    const bool aInside = map->tileInside(a.refX, a.refY), bInside = map->tileInside(b.refX, b.refY);
    if (!aInside || !bInside || tileImpassableForAll(map->tile(a.refX, a.refY)) ||
        tileImpassableForAll(map->tile(b.refX, b.refY))) {
        costs.fill(kBlocking);
        return 0;
    }
    const int32_t m = 3 - std::min(std::abs(a.refX - b.refX), std::abs(a.refY - b.refY));
    const int32_t margin = m > 0 ? m : 1;
    costs.fill(0);
    std::array<bool, 10> reachable{};
    NoRouteTiles noRoute;
    walkBetween(a.refX, a.refY, b.refX, b.refY, linkWalk);
    bool changed = true;
    while (changed) {
        changed = false;
        for (uint32_t c : kLinkCostOrder) {
            if (costs[c] != 0) continue;
            const int32_t from = mobilityClassTable[c].reuseCostsOf;
            if (from >= 0 && from < 10) {
                const int32_t other = costs[size_t(from)];
                if (other == 0) continue;
                if (other != kBlocking) {
                    costs[c] = other;
                    reachable[c] = true;
                    changed = true;
                    continue;
                }
            }
            costs[c] = computeClassCost(linkWalk, a.refX, a.refY, b.refX, b.refY, c, margin, noRoute);
            reachable[c] = costs[c] != kBlocking;
            changed = true;
        }
    }
    const uint32_t n = uint32_t(std::count(reachable.begin(), reachable.end(), true));
    return n == 0 ? 0u : (n == 10 ? 2u : 1u);
}

void MapCellGrid::setLinkCosts(MapCell& a0, MapCell& b0, const std::array<int32_t, 10>& costs) {
    MapCell* a = &a0;
    MapCell* b = &b0;
    if (a->findLink(b->number) < 0 && b->findLink(a->number) >= 0) std::swap(a, b);
    // Both lists name each other: a full list gives up its last link, and the
    // dropped neighbour forgets its link back so that no link is one-way.
    // Returns the index of the link in the list.
    auto ensureLink = [this](MapCell& from, uint32_t to) -> uint32_t {
        const int32_t i = from.findLink(to);
        if (i >= 0) return uint32_t(i);
        MapCellLink fresh;
        fresh.neighbour = to;
        if (from.linkCount() >= kMaxCellLinks) {
            const uint32_t lastAt = kMaxCellLinks - 1;
            const uint32_t dropped = from.links[lastAt].neighbour;
            if (dropped < cells.size() && dropped != to) cells[dropped].removeLinkTo(from.number);
            from.links.set(lastAt, fresh);
            return lastAt;
        }
        return from.links.append(fresh);
    };
    const uint32_t ab = ensureLink(*a, b->number);
    const uint32_t ba = ensureLink(*b, a->number);
    Vec3 pa, pb;
    a->position(*map, pa);
    b->position(*map, pb);
    const float s = linkSlope(pa, pb);
    std::array<uint8_t, 10> bytes{};
    for (uint32_t c = 0; c < 10; ++c) bytes[c] = linkCostByte(costs[c], c, s);
    a->links.setCosts(ab, bytes);
    b->links.setCosts(ba, bytes);
}

void MapCellGrid::linkIfReachable(MapCell& a, MapCell& b) {
    std::array<int32_t, 10> costs{};
    if (computeLinkCosts(a, b, costs) != 0) setLinkCosts(a, b, costs);
}

void MapCellGrid::linkToBetterOfPair(MapCell& c, MapCell& p, MapCell* q) {
    if (q) {
        const int32_t i = p.findLink(q->number);
        bool allPassable = i >= 0;
        if (allPassable)
            for (uint32_t k = 0; k < 9; ++k)
                if (p.links[uint32_t(i)].cost[k] > 254) allPassable = false;
        if (allPassable) {
            std::array<int32_t, 10> cp{}, cq{};
            const uint32_t rp = computeLinkCosts(c, p, cp);
            const uint32_t rq = computeLinkCosts(c, *q, cq);
            // The chosen cell's costs are already known: nothing changed since.
            const bool toQ = rp < rq || (rp == rq && cp[0] >= cq[0]);
            if ((toQ ? rq : rp) != 0) setLinkCosts(c, toQ ? *q : p, toQ ? cq : cp);
            return;
        }
    }
    linkIfReachable(c, p);
    if (q) linkIfReachable(c, *q);
}

void MapCellGrid::linkToSquare(MapCell& c, MapCell& p) {
    MapCell* q = (p.alternate >= 0 && uint32_t(p.alternate) < cells.size()) ? &cells[uint32_t(p.alternate)] : nullptr;
    linkToBetterOfPair(c, p, q);
}

void MapCellGrid::linkSquareToSquare(MapCell& c, MapCell& p) {
    linkToSquare(c, p);
    if (c.alternate >= 0 && uint32_t(c.alternate) < cells.size()) linkToSquare(cells[uint32_t(c.alternate)], p);
}
