// Routes across a bridge deck: the time-sliced A* over 1 m deck positions named
// by bridge route keys, with unit and double moves, positions under standing
// vehicles made 25 times dearer, and random jitter unless a vehicle asks.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "structures/routes/grid_route_search.h"

class Bridge;
class Vec3;

// The bridge of a list index, or null.
using BridgeLookup = std::function<const Bridge*(uint32_t index)>;
// The bridge list of the registered map host.
const Bridge* hostBridgeAt(uint32_t index);

// The world point on the deck of a bridge route key; null for no such bridge.
const Bridge* bridgeRouteKeyPosition(uint32_t key, Vec3* out, const BridgeLookup& lookup = hostBridgeAt);

class BridgeRouteSearch : public GridRouteSearch {
public:
    // The keys under the vehicles standing or creeping on a bridge, the asking
    // vehicle left out; the battle fills them.
    using ObstacleKeys = std::function<void(std::set<uint32_t>& out, const Bridge& bridge, const void* vehicle)>;

    explicit BridgeRouteSearch(BridgeLookup lookup = hostBridgeAt, ObstacleKeys obstacles = nullptr);

    // A search on the bridge of the start key. A vehicle (may be null) drives the
    // path: its own position does not block and the path has no jitter.
    RouteSearchResult find(uint32_t startKey, uint32_t goalKey, const uint32_t* extraKey, bool replaceLast,
                           std::vector<uint32_t>* path, const std::set<uint32_t>* extraBlocked, uint32_t* budgetMs,
                           const void* vehicle);

private:
    int32_t heuristic(uint32_t key) const override;
    void expand(const Node& n, std::vector<Step>& out) const override;

    BridgeLookup lookup;
    ObstacleKeys obstacles;
    std::set<uint32_t> blocked;
    int32_t deckLength = 0;
    int32_t deckWidth = 0;
    bool noJitter = false;
};
