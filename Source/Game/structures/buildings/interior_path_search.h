// The path across one storey's floor grid: the time-sliced A* over the 1 m floor
// cells of a building level, with single and knight's steps, that soldiers use
// to reach a door, a window, the stairs or a picked point inside a building.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "structures/routes/grid_route_search.h"

class Building;
class Vec3;

using InteriorSearchResult = RouteSearchResult;

// The building of a list index, or null.
using InteriorBuildingLookup = std::function<const Building*(uint32_t index)>;
// The building list of the registered map host.
const Building* hostBuildingAt(uint32_t index);

// Unpacks an interior node: its building, and the world point of its floor cell.
const Building* interiorNodePosition(uint32_t id, Vec3* out, const InteriorBuildingLookup& lookup = hostBuildingAt);

class InteriorPathSearch : public GridRouteSearch {
public:
    explicit InteriorPathSearch(InteriorBuildingLookup lookup = hostBuildingAt);

    // Starts a search from start to goal on the start's storey; a goal elsewhere
    // is never reached. Blocked node ids may not be entered by single steps.
    InteriorSearchResult find(uint32_t start, uint32_t goal, const uint32_t* endId, bool replaceLast,
                              std::vector<uint32_t>* path, const std::set<uint32_t>* blocked, uint32_t* budgetMs);

private:
    int32_t heuristic(uint32_t id) const override;
    void expand(const Node& n, std::vector<Step>& out) const override;
    void straighten(std::vector<uint32_t>& chain) const override;

    InteriorBuildingLookup lookup;
    const Building* building = nullptr;
    std::set<uint32_t> blockedSet;
};
