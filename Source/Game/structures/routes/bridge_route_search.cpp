/*
 * Plans a path over one bridge's deck by giving the general A* its neighbours, step costs and
 * distance estimate. A position is a packed key, and steps rewrite only its x and y, so a search
 * stays on the bridge of its start key. find sets the blocked keys, deck size and jitter choice
 * before it starts the base search, because expand reads them from the first node on.
 */
#include "structures/routes/bridge_route_search.h"

#include <algorithm>
#include <cstdlib>

#include "core/math/random.h"
#include "map/battle_map.h"
#include "structures/bridge.h"

namespace {

struct DeckMove {
    int32_t dx, dy, cost;
};
// The moves run round the compass, straight ones at even indexes and diagonals at odd; expand
// pairs neighbours in this order to build double moves.
constexpr DeckMove kDeckMoves[8] = {{1, 0, 5},  {1, 1, 7},   {0, 1, 5},  {-1, 1, 7},
                                    {-1, 0, 5}, {-1, -1, 7}, {0, -1, 5}, {1, -1, 7}};
constexpr int32_t kDeckBlockedFactor = 25;
constexpr int32_t kDeckTurnCost = 2;
constexpr int32_t kDeckDoubleStraightCost = 17;
constexpr int32_t kDeckDoubleTurnCost = 19;

int32_t deckX(uint32_t key) { return int32_t((key >> 10) & 0x3FF); }
int32_t deckY(uint32_t key) { return int32_t(key & 0x3FF); }
uint32_t deckBridge(uint32_t key) { return (key >> 20) & 0x3FF; }
uint32_t deckKey(uint32_t key, int32_t x, int32_t y) {
    // The mask keeps the top twelve bits, which hold the key's kind and the bridge index; x takes
    // bits 10 to 19 and y bits 0 to 9.
    return (key & 0xFFF00000u) | (uint32_t(x & 0x3FF) << 10) | uint32_t(y & 0x3FF);
}

}  // namespace

const Bridge* hostBridgeAt(uint32_t index) {
    MapHost* host = mapHost();
    return host ? dynamic_cast<const Bridge*>(host->mapBridge(index)) : nullptr;
}

const Bridge* bridgeRouteKeyPosition(uint32_t key, Vec3* out, const BridgeLookup& lookup) {
    if ((key >> 30) != 3u) return nullptr;
    const Bridge* b = lookup(deckBridge(key));
    if (b && out) {
        *out = b->localToWorld(float(deckX(key)), float(deckY(key)));
        b->deckHeightAt(*out, true);
    }
    return b;
}

BridgeRouteSearch::BridgeRouteSearch(BridgeLookup lookup_, ObstacleKeys obstacles_)
    : lookup(std::move(lookup_)), obstacles(std::move(obstacles_)) {}

RouteSearchResult BridgeRouteSearch::find(uint32_t startKey, uint32_t goalKey, const uint32_t* extraKey,
                                          bool replaceLast, std::vector<uint32_t>* path,
                                          const std::set<uint32_t>* extraBlocked, uint32_t* budgetMs,
                                          const void* vehicle) {
    const Bridge* bridge = (startKey >> 30) == 3u ? lookup(deckBridge(startKey)) : nullptr;
    blocked.clear();
    if (!bridge) {
        if (path) path->clear();
        // Drops a search still pending from an earlier call, so resume cannot continue it.
        reset();
        return RouteSearchResult::NoPath;
    }
    if (obstacles) obstacles(blocked, *bridge, vehicle);
    if (extraBlocked) blocked.insert(extraBlocked->begin(), extraBlocked->end());
    noJitter = vehicle != nullptr;
    // A key has ten bits for each coordinate, so 1023 is the highest it can name.
    deckLength = std::min(int32_t(bridge->row().length), 1023);
    deckWidth = std::min(int32_t(bridge->row().width), 1023);
    return GridRouteSearch::start(startKey, goalKey, extraKey, replaceLast, path, budgetMs);
}

int32_t BridgeRouteSearch::heuristic(uint32_t key) const {
    const int32_t dx = std::abs(deckX(key) - deckX(goalId)), dy = std::abs(deckY(key) - deckY(goalId));
    // With dx 5 and dy 2 this is three straights and two diagonals, 15 + 14 = 29, before turn,
    // blocked or jitter costs.
    return 5 * std::abs(dx - dy) + 7 * std::min(dx, dy);
}

void BridgeRouteSearch::expand(const Node& n, std::vector<Step>& out) const {
    out.clear();
    const int32_t L = deckLength, W = deckWidth;
    const int32_t x = std::min(deckX(n.id), L);
    // Steps keep off the deck's edge rows, so on a deck 8 wide y runs from 1 to 7; a node on an
    // edge row is expanded as if one row inside.
    const int32_t y = deckY(n.id) == 0 ? 1 : std::min(deckY(n.id), W - 1);
    const uint32_t p = parentKey(n);
    const int32_t ldx = deckX(n.id) - deckX(p), ldy = deckY(n.id) - deckY(p);
    bool valid[8] = {};
    for (int32_t k = 0; k < 8; ++k) {
        const DeckMove& m = kDeckMoves[k];
        const int32_t nx = x + m.dx, ny = y + m.dy;
        if (nx < 0 || nx > L || ny < 1 || ny > W - 1) continue;
        valid[k] = true;
        const uint32_t key = deckKey(n.id, nx, ny);
        // Blocked positions stay passable but dear: a straight step onto one costs 5 x 25 = 125,
        // plus 2 when it changes direction.
        int32_t cost = m.cost * (blocked.count(key) ? kDeckBlockedFactor : 1);
        if (m.dx != ldx || m.dy != ldy) cost += kDeckTurnCost;
        if (!noJitter) cost += battleRandomBelow(3);
        out.push_back({key, cost});
    }
    auto addDouble = [&](int32_t a, int32_t b) {
        // Both unit moves must stay on the deck; (1, 0) and (1, 1) then join into (2, 1).
        if (!valid[a] || !valid[b]) return;
        const int32_t dx = kDeckMoves[a].dx + kDeckMoves[b].dx, dy = kDeckMoves[a].dy + kDeckMoves[b].dy;
        const int32_t nx = x + dx, ny = y + dy;
        if (nx < 0 || nx > L - 1 || ny < 1 || ny > W - 1) return;
        out.push_back({deckKey(n.id, nx, ny), (dx == ldx && dy == ldy) ? kDeckDoubleStraightCost : kDeckDoubleTurnCost});
    };
    for (int32_t k = 0; k < 8; k += 2) {
        addDouble(k, k + 1);
        addDouble(k + 1, (k + 2) % 8);
    }
}
