// The time-sliced A* search shared by the searches over 1 m positions inside a
// building storey and on a bridge deck: nodes named by packed route keys, a
// binary heap on f, a millisecond budget measured on an installable monotonic
// clock, and a path of keys from the first step to the goal with an optional
// end key. A search that runs out of budget is suspended and resumed later;
// one search can be pending at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

enum class RouteSearchResult : int32_t { NoPath = 0, Pending = 1, Found = 2 };

class GridRouteSearch {
public:
    GridRouteSearch();
    virtual ~GridRouteSearch() = default;

    // Continues a pending search; NoPath when none is pending.
    RouteSearchResult resume(std::vector<uint32_t>* path, uint32_t* budgetMs);
    // Throws a pending search's progress away and starts it again from its start.
    void restart();
    bool pending() const { return isPending; }

    // The clock the budgets are measured by (installable for tests).
    std::function<uint32_t()> clockMs;

protected:
    struct Node {
        int32_t parent = -1;
        int32_t g = 0;
        int32_t f = 0;
        int32_t state = 0;  // 0 new, 1 open, 2 closed
        uint32_t id = 0;
    };
    struct Step {
        uint32_t id;
        int32_t cost;
    };

    // Starts a search (a pending one is dropped): endId (may be null) is appended
    // to the path, or replaces its last entry with replaceLast. budgetMs (null
    // or 0: no limit) is in and out: what is left when the search ends (at
    // least 1), 0 when it was used up.
    RouteSearchResult start(uint32_t startKey, uint32_t goalKey, const uint32_t* endId, bool replaceLast,
                            std::vector<uint32_t>* path, uint32_t* budgetMs);
    // Drops everything of the current search.
    void reset();
    // The key the node was reached from (its own for the start).
    uint32_t parentKey(const Node& n) const { return n.parent >= 0 ? nodes[size_t(n.parent)].id : n.id; }

    virtual int32_t heuristic(uint32_t key) const = 0;
    // The moves from a node with their costs.
    virtual void expand(const Node& n, std::vector<Step>& out) const = 0;
    // May drop nodes from the chain (goal first) before the path is written.
    virtual void straighten(std::vector<uint32_t>& /*chainGoalFirst*/) const {}

    uint32_t goalId = 0;

private:
    void seed();
    RouteSearchResult run(std::vector<uint32_t>* path, uint32_t* budgetMs);
    void extractPath(int32_t goalNode, std::vector<uint32_t>& path) const;
    void heapPush(int32_t node);
    int32_t heapPop();
    void heapSiftUp(size_t i);

    std::vector<Node> nodes;
    std::unordered_map<uint32_t, int32_t> table;
    std::vector<int32_t> heap;
    std::vector<Step> steps;
    bool isPending = false;
    uint32_t startId = 0;
    uint32_t endIdValue = 0;
    int32_t endMode = 0;  // 0 none, 1 replace the last entry, 2 append
};
