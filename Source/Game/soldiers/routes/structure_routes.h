// What a soldier's route planning asks of the buildings and bridges it walks
// through. The storeys of a house and the deck of a bridge are cells of the map's
// route graph, but across a storey's floor or along a deck a soldier's way is
// the structure's own search, and between a cell outside and a storey or a deck
// he goes through a door, up the stairs or over the deck's end. The battle's
// soldier world answers these questions (it sees the structures); without it a
// soldier walks straight at points inside structures.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "core/math/vec3.h"
#include "map/cells/route_search.h"

class Bridge;
class Building;
class Soldier;
class Team;

// Where a point or a route node lies: open ground, a storey of a building or
// the deck of a bridge, with its route node (tile key, interior node or deck
// key) and the map cell standing for it.
struct StructurePlace {
    enum class Kind : uint8_t { Ground = 0, Building = 1, Bridge = 2 };
    Kind kind = Kind::Ground;
    Building* building = nullptr;
    Bridge* bridge = nullptr;
    int32_t storey = 0;
    uint32_t node = 0;
    uint32_t cell = 0;
    bool inStructure() const { return kind != Kind::Ground; }
    // Both in the same storey of one building, or both on one bridge's deck.
    bool sameFloorAs(const StructurePlace& o) const {
        if (kind != o.kind || kind == Kind::Ground) return false;
        return kind == Kind::Building ? building == o.building && storey == o.storey : bridge == o.bridge;
    }
};

class SoldierStructureRoutes {
public:
    virtual ~SoldierStructureRoutes() = default;

    // The place of a world point: the building holding it at its height (the
    // storey test), else the bridge deck under it, else its ground tile.
    virtual StructurePlace placeAt(const Vec3& point) const = 0;
    // The place of a route node, and its world point (on the floor or the deck).
    virtual StructurePlace placeOfNode(uint32_t node, Vec3& point) const = 0;
    // The place a map cell stands for; a storey or deck cell's node is that of
    // its middle.
    virtual StructurePlace placeOfCell(uint32_t cell) const = 0;

    // A path across one storey's floor or one deck between two of its nodes (the
    // start left out, the goal last), time-sliced like the map's searches: the
    // budget is in and out. A goal on another floor is never found.
    virtual RouteResult findStructurePath(uint32_t start, uint32_t goal, std::vector<uint32_t>& path,
                                          const std::set<uint32_t>* blocked, uint32_t* budgetMs) = 0;
    virtual RouteResult continueStructurePath(std::vector<uint32_t>& path, uint32_t* budgetMs) = 0;
    virtual bool structurePathPending() const = 0;
    virtual void restartStructurePath() = 0;

    // The step from the place `at` (in the cell from) into the cell `to`: the
    // node he walks to on his side (`leave`: a door's floor cell, the foot of
    // the stairs, the deck's end, or the ground tile before a door or a deck)
    // and the node he steps to beyond it (`arrive`). False when no door, stairs
    // or deck end joins them. Always the same answer for the same question.
    virtual bool crossing(const StructurePlace& at, uint32_t to, uint32_t& leave, uint32_t& arrive) const = 0;

    // The route node of the soldier's spot in his team's destination cell; false
    // when the team gave him none.
    virtual bool spotNode(const Team& team, const Soldier& s, uint32_t& node) const = 0;
};

// The structure routes of the installed soldier world, or null when it has none.
SoldierStructureRoutes* soldierStructureRoutes();
