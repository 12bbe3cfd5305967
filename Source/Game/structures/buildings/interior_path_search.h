// The path across one storey's floor grid: a time-sliced A* over the 1 m floor
// cells of a building level, with single and knight's steps, that soldiers use
// to reach a door, a window, the stairs or a picked point inside a building.
// One search can be pending at a time; it is continued with a fresh budget.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

class Building;
class Vec3;

enum class InteriorSearchResult : int32_t { NoPath = 0, Pending = 1, Found = 2 };

// The building of a list index, or null.
using InteriorBuildingLookup = std::function<const Building*(uint32_t index)>;
// The building list of the registered map host.
const Building* hostBuildingAt(uint32_t index);

// Unpacks an interior node: its building, and the world point of its floor cell.
const Building* interiorNodePosition(uint32_t id, Vec3* out, const InteriorBuildingLookup& lookup = hostBuildingAt);

class InteriorPathSearch {
public:
    explicit InteriorPathSearch(InteriorBuildingLookup lookup = hostBuildingAt);

    // Starts a search from start to goal on the start's storey; a pending search
    // is dropped. endId (may be null) is appended after the path, or replaces its
    // last entry with replaceLast; blocked node ids may not be entered by single
    // steps. budgetMs (may be null or 0: no limit) is in and out: what is left of
    // it when the search ends (at least 1), 0 when it was used up.
    InteriorSearchResult find(uint32_t start, uint32_t goal, const uint32_t* endId, bool replaceLast,
                              std::vector<uint32_t>* path, const std::set<uint32_t>* blocked, uint32_t* budgetMs);
    // Continues a pending search; NoPath when none is pending.
    InteriorSearchResult resume(std::vector<uint32_t>* path, uint32_t* budgetMs);
    // Throws a pending search's progress away and starts it again from its start.
    void restart();
    bool pending() const { return isPending; }

    // The clock the budgets are measured by (installable for tests).
    std::function<uint32_t()> clockMs;

private:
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

    void reset();
    void seed();
    InteriorSearchResult run(std::vector<uint32_t>* path, uint32_t* budgetMs);
    int32_t heuristic(uint32_t id) const;
    void expand(const Node& n, std::vector<Step>& out) const;
    void extractPath(int32_t goalNode, std::vector<uint32_t>& path) const;
    void heapPush(int32_t node);
    int32_t heapPop();
    void heapSiftUp(size_t i);

    InteriorBuildingLookup lookup;
    const Building* building = nullptr;
    std::vector<Node> nodes;
    std::unordered_map<uint32_t, int32_t> table;
    std::vector<int32_t> heap;
    std::vector<Step> steps;
    bool isPending = false;
    uint32_t startId = 0;
    uint32_t goalId = 0;
    uint32_t endIdValue = 0;
    int32_t endMode = 0;  // 0 none, 1 replace the last entry, 2 append
    std::set<uint32_t> blockedSet;
};
