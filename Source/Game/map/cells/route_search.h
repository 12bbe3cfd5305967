// Time-budgeted A* searches over the battle map: TileRouteSearch plans the exact
// track over the 1 m tiles (headings, turning costs, long straight moves and
// clearance from obstacles); CellRouteSearch plans the coarse route over the
// graph of 8 m map cells. A search that runs out of its millisecond budget pauses
// with its nodes kept and is resumed on a later frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class BattleMap;
class MapCell;
class MapCellGrid;

struct MobilityClass {
    int32_t number;
    uint8_t vehicle;   // 0 for infantry on foot
    uint8_t flagB;
    uint8_t turnRow;   // row of the turn-cost table
    uint8_t flagD;
    int32_t proximityLimit;
    int32_t size;      // a tile request widens its box by 12 + 8 x size
    int32_t speedValue;
    float slopeFactor;
    int32_t moveSet;
    int32_t bridgeValue;
    int32_t reuseCostsOf;  // class whose link costs this class takes over; 11 none
};
extern const std::array<MobilityClass, 10> mobilityClassTable;

enum class RouteResult : uint32_t { NoRoute = 0, Paused = 1, Found = 2 };

struct TileRouteParams {
    int32_t minX = 0, maxX = 0;  // max bounds are exclusive
    int32_t minY = 0, maxY = 0;
    int32_t jitter = 0;
    int32_t goalHeading = -1;  // 0..31, -1 none
    uint32_t goalKey = 0;
    uint32_t mobilityClass = 0;
    uint32_t moveSet = 1;
    int32_t proximityLimit = 0;
    uint32_t heuristicWeight = 10;
    uint8_t allowNearObstacle = 0;
    const std::set<uint32_t>* excludedTiles = nullptr;
};

struct CellRouteParams {
    uint32_t mobilityClass = 0;
    uint32_t side = 0;
    uint32_t occupantMode = 0;  // 0 ignore minefields, 1 marked ones cost 200, 2 all active
    uint8_t cautious = 0;
    const std::set<uint32_t>* occupiedCells = nullptr;
    float randomSpread = 0.0f;
};

// What a search call hands back and how its path is cut, thinned and finished.
struct RouteRequest {
    uint32_t goal = 0;
    bool hasFinalKey = false;
    uint32_t finalKey = 0;
    bool replaceLast = false;
    std::vector<uint32_t>* path = nullptr;
    bool includeStart = false;
    bool thin = false;
    uint32_t* cost = nullptr;    // 0x7FFFFFFF when no route
    uint32_t* budget = nullptr;  // ms in/out; null or 0 unlimited
    float cutFraction = 0.0f;
};

inline constexpr uint32_t kNoRouteNode = 0xFFFFFFFFu;

// A search node, named by its place in the search's node list.
struct RouteNode {
    uint32_t parent = kNoRouteNode;
    int32_t g = 0;
    int32_t f = 0;
    uint32_t key = 0;
    uint16_t extra = 0;
    uint8_t state = 0;  // 0 new, 1 open, 2 closed
};

// The design both searches share: nodes in one list, named by their places in
// it, an open list kept as a binary heap on f, the paused state, and the walk
// back that builds the path.
class RouteSearch {
public:
    explicit RouteSearch(uint32_t nodesReserved);
    virtual ~RouteSearch() = default;
    RouteSearch(const RouteSearch&) = delete;
    RouteSearch& operator=(const RouteSearch&) = delete;

    bool isPending() const { return pending != 0; }
    void clearPending() { pending = 0; }
    void markPending() { pending = 1; }
    // Nodes expanded since construction (benchmarks read it).
    uint64_t expandedTotal() const { return expanded; }

    uint32_t startKey = 0;
    // The request a paused search keeps (its path, cost and budget are the caller's).
    RouteRequest saved;
    uint32_t finalKeyMode = 0;  // 0 none, 1 replace the last element, 2 append

protected:
    // A new node's place in the node list; the list may move.
    uint32_t newNode(uint32_t key);
    void pushOpen(uint32_t node);
    uint32_t popOpen();
    // Moves the entry at the heap place up as the node's (lowered) f asks.
    void siftUp(uint32_t place);
    void clearWork();
    // Writes the path of a found goal node as the request asks.
    void extractPath(uint32_t goal, const RouteRequest& r, bool thinTiles);
    void savePaused(const RouteRequest& r);
    // The loop both searches run: pop, test for the goal, expand, check the
    // budget; then the path, cost and budget outputs.
    template <class Expand, class OnPause>
    RouteResult run(const RouteRequest& r, bool thinTiles, Expand&& expand, OnPause&& onPause);

    // An open list entry carries its node's f, so that the heap compares without
    // reaching into the nodes; each node's place in the heap lies in a list of
    // its own, which the heap's moves keep up to date without touching the nodes.
    struct OpenEntry {
        int32_t f;
        uint32_t node;
    };

    std::vector<RouteNode> work;
    std::vector<uint32_t> heapPlace;
    std::vector<OpenEntry> open;
    uint8_t pending = 0;
    uint32_t stamp = 1;  // table entries of an older stamp are empty
    uint64_t expanded = 0;
};

class TileRouteSearch : public RouteSearch {
public:
    TileRouteSearch();
    void reset(const BattleMap& map, uint32_t goal, const TileRouteParams& params);
    RouteResult search(const BattleMap& map, const RouteRequest& request, const TileRouteParams& params);

    // The tiles of the parameters' box a search may step on, one bit per tile in
    // row order. Which goals a search can reach depends on nothing else, so a
    // search whose passable tiles are among those of one that found no route
    // finds none either.
    static void passableTiles(const BattleMap& map, const TileRouteParams& params, std::vector<uint64_t>& out);
    // Whether a search from the start tile could reach the parameters' goal: a
    // flood over the passable tiles (as passableTiles lists them) by the moves
    // of the parameters' move set. The search's own work is left as it is.
    bool canReach(const BattleMap& map, const TileRouteParams& params, uint32_t start,
                  const std::vector<uint64_t>& passable);

    uint16_t startExtra = 0;
    TileRouteParams savedParams;
    const BattleMap* savedMap = nullptr;

private:
    // The tile costs of the search's box live in a grid padded by kPad tiles
    // on every side (the padding costs kBlocking, as does every tile outside
    // the box), so that every move of a node in or next to the box reads its
    // tiles without bounds checks. Costs are worked out a block of 8 x 8 tiles
    // at a time, when a node first needs one; the block's node pointers are
    // cleared with it.
    static constexpr int32_t kPad = 16;
    static constexpr int32_t kBlockShift = 3;
    struct TileCostRules {
        explicit TileCostRules(const TileRouteParams& p);
        // Whether the rules are those of the parameters, excluded tiles aside.
        bool serve(const TileRouteParams& p) const;
        // The cost of stepping on tile (x, y) of the box; the excluded tiles are
        // only looked up where some may lie.
        int32_t cost(const BattleMap& map, int32_t x, int32_t y, bool mayBeExcluded) const;

        uint32_t mobilityClass = 0;
        int32_t proximityLimit = 0;
        uint8_t allowNearObstacle = 0;
        const std::set<uint32_t>* excluded = nullptr;
        int32_t terrainCost[256] = {};
        uint8_t routePassable[256] = {};
        uint8_t cellOpen[256] = {};
        uint8_t softSource[256] = {};
        int32_t obstacleExtra[8] = {};
        int64_t proximityExtra[8] = {};
        uint8_t proximityBlocks[8] = {};
    };
    void prepareBox(const BattleMap& map, const TileRouteParams& p);
    // Makes sure the costs of the tiles within 5 of (x, y) are worked out; false
    // when some of them lie outside the padded grid.
    bool prepareAround(const BattleMap& map, int32_t x, int32_t y);
    void fillBlock(const BattleMap& map, int32_t bx, int32_t by);
    void prefetchBlockTiles(const BattleMap& map, int32_t bx, int32_t by) const;
    size_t gridIndex(int32_t x, int32_t y) const { return size_t(y - gridY) * size_t(gridW) + size_t(x - gridX); }
    void expand(const BattleMap& map, const TileRouteParams& p, uint32_t node, uint32_t parentKey);

    std::optional<TileCostRules> rules;
    // Per block of the padded grid, whether an excluded tile may lie in it.
    std::vector<uint8_t> blockExcluded;
    int32_t boxX = 0, boxY = 0, boxW = 0, boxH = 0;
    int32_t gridX = 0, gridY = 0, gridW = 0, gridH = 0;  // the padded grid, whole blocks
    std::vector<int32_t> costs;
    std::vector<uint32_t> nodes;  // the node on each tile, kNoRouteNode none
    // The g of the node on each tile, beside the costs, so that a move to a
    // tile already reached more cheaply is dropped without visiting the node.
    static constexpr int32_t kNotReached = 0x7FFFFFFF;
    std::vector<int32_t> reached;
    std::vector<uint32_t> blockStamps;
    // Each move's target and the tiles it passes over as offsets in the grid.
    struct MoveOffsets {
        ptrdiff_t target;
        ptrdiff_t via[8];
    };
    MoveOffsets moveOffsets[32] = {};
    // canReach's tiles reached and tiles still to step from.
    std::vector<uint64_t> floodReached;
    std::vector<uint32_t> floodOpen;
};

class CellOccupant;

// What the cell search reads of the cells, kept in a few dense arrays instead
// of the cells themselves (several hundred bytes each, most of it nothing the
// search needs): each cell's estimate inputs and minefield, and per mobility
// class each cell's links that class may take, with their cost bytes. Worked
// out again whenever the cell revision moved or the grid is another one.
class CellRouteTable {
public:
    struct Place {
        int32_t refX = 0, refY = 0;
        uint16_t cellX = 0, cellY = 0;
        int32_t storey = 0;
        bool split = false;
    };
    struct Link {
        uint32_t neighbour;
        uint32_t cost;  // the class's cost byte
    };
    struct ClassLinks {
        uint64_t revision = 0;  // 0: never worked out
        std::vector<uint32_t> first;  // each cell's first link, then the end
        std::vector<Link> links;
    };

    // Brings the table up to date with the grid for the class.
    const ClassLinks& update(const MapCellGrid& grid, uint32_t mobilityClass);
    uint32_t size() const { return count; }
    const Place& place(uint32_t cell) const { return places[cell]; }
    CellOccupant* occupant(uint32_t cell) const { return occupants[cell]; }
    // How many times the cells were read into the table (tests and benchmarks read it).
    uint64_t rebuilds() const { return rebuildCount; }

private:
    void readCells(const MapCellGrid& grid);

    const MapCellGrid* grid = nullptr;
    uint64_t revision = 0;
    uint32_t count = 0;
    uint64_t rebuildCount = 0;
    std::vector<Place> places;
    std::vector<CellOccupant*> occupants;
    std::array<ClassLinks, 10> classes;
};

class CellRouteSearch : public RouteSearch {
public:
    CellRouteSearch();
    void reset(const MapCellGrid& grid, uint32_t goal, const CellRouteParams& params);
    RouteResult search(const MapCellGrid& grid, const RouteRequest& request, const CellRouteParams& params);
    int32_t estimate(const MapCellGrid& grid, uint32_t a, uint32_t b) const;

    // What the estimate needs of the goal cell, read once per search.
    struct EstimateGoal {
        bool split = false;
        int32_t cellX = 0, cellY = 0, refX = 0, refY = 0;
        int32_t storey = 0;
        explicit EstimateGoal(const MapCell& goal);
    };
    static int32_t estimate(const MapCell& from, const EstimateGoal& goal);

    CellRouteParams savedParams;
    const MapCellGrid* savedGrid = nullptr;
    const CellRouteTable& table() const { return cellTable; }

private:
    struct Slot {
        uint32_t stamp = 0;
        uint32_t node = kNoRouteNode;
    };
    void expand(const CellRouteTable::ClassLinks& links, const CellRouteParams& p, uint32_t node, uint32_t parentKey,
                uint32_t goal, const EstimateGoal* goalCell);

    std::vector<Slot> slots;
    CellRouteTable cellTable;
};

// Heading index of an angle in radians: 32 directions, -1 for a negative angle.
int32_t routeHeadingIndex(float radians);
// Turn cost of a turn row for two headings (the difference folded into 0..16).
int32_t routeTurnCost(uint32_t row, int32_t headingDifference);
