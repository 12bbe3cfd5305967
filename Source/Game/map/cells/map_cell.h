// The 8 m map cells: the unit in which units move, hold and fire, the nodes of
// the coarse route graph and the place where cover, passability and weapon use
// are looked up. Every 8 m square has one square cell; a split square has a
// second, alternate cell; building storeys and bridge deck segments have cells
// of their own. Cells are named by their number everywhere; links between them
// carry one cost byte per mobility class.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/math/shape.h"
#include "core/math/uniform_source.h"
#include "core/math/vec3.h"
#include "map/cells/cell_spot.h"

class BattleMap;
class MapCell;
class Stream;
struct MapTile;

// What a cell asks of the building whose storey it is (the structures floor
// implements it).
class CellBuilding {
public:
    virtual ~CellBuilding() = default;
    virtual uint32_t firstCellNumber() const = 0;
    // Storeys below the roof; a storey index equal to it is the roof.
    virtual uint32_t storeyCount() const = 0;
    virtual void storeyCellPosition(uint32_t storey, const Vec3* toward, Vec3& out) const = 0;
    // The same point taken at a random place along the wall facing the shooter.
    virtual void storeyAimPosition(uint32_t storey, const Vec3* toward, Vec3& out) const {
        storeyCellPosition(storey, toward, out);
    }
    virtual float coverValue() const = 0;
    // Position in the battle's building list (the saved form stores it + 1).
    virtual uint32_t listIndex() const = 0;
    // Replaces the list with the storey's standing spots facing the direction
    // (0..7), rated from the spot of the given key when there is one.
    virtual void listCellSpots(const uint32_t* /*currentKey*/, uint32_t /*storey*/, uint32_t /*facing*/,
                               std::vector<CellSpot>& out) const {
        out.clear();
    }
};

// What a cell asks of the bridge whose deck it is part of.
class CellBridge {
public:
    virtual ~CellBridge() = default;
    virtual void cellPosition(const MapCell& cell, Vec3& out) const = 0;
    virtual float coverValue() const = 0;
    // The deck's width in metres.
    virtual float width() const { return 0.0f; }
    // The deck height under the point, set into it; false off the deck (and,
    // without force, for a point nearer the ground below a high deck).
    virtual bool deckHeightAt(Vec3& /*point*/, bool /*force*/) const { return false; }
    // Appends the standing spots of the deck cell.
    virtual void appendCellSpots(const MapCell&, std::vector<CellSpot>&) const {}
};

// What building the cell graph asks of a building: room for its storey cells and
// the links between them, through its openings and to the buildings it touches.
// The building reaches the map through the current-map pointer.
class MapBuilding : public CellBuilding {
public:
    // How many storey cells, the roof level included, the building needs.
    virtual uint32_t storeyCellCount() const = 0;
    virtual void setFirstCellNumber(uint32_t n) = 0;
    // Where the building stands (x, y in metres).
    virtual Vec3 mapPosition() const = 0;
    virtual Sphere boundingSphere() const = 0;
    virtual void linkStoreyCells() = 0;
    virtual void linkAllWallOpenings() = 0;
    virtual void linkAdjacentBuilding(MapBuilding& other) = 0;
    virtual void markSharedWalls() = 0;
    // What placing it on the ground asks: whether it lies in ruins, whether a
    // point (metres) lies inside its ground footprint, the tiles the footprint
    // covers, and the height it stands at. A building without a footprint (the
    // defaults) leaves the ground alone.
    virtual bool isRubble() const { return false; }
    virtual bool containsPoint(float, float) const { return false; }
    virtual void groundTiles(std::vector<std::pair<int32_t, int32_t>>& out) const { out.clear(); }
    virtual void setBaseHeight(float) {}
    // The footprint's bounds in metres (empty by default).
    virtual void footprintBounds(float& minX, float& minY, float& maxX, float& maxY) const {
        minX = minY = 0.0f;
        maxX = maxY = -1.0f;
    }
};

// What building the cell graph asks of a bridge: its deck cells and their links.
class MapBridge : public CellBridge {
public:
    virtual uint32_t deckCellCount() const = 0;
    // Fills one new deck cell (the first call records the bridge's first cell).
    virtual void initDeckCell(MapCell& cell, uint32_t number) = 0;
    virtual void linkDeckCells() = 0;
    // The bridge's first and last cell numbers (first -1 before its cells exist).
    virtual void cellRange(int32_t& first, int32_t& last) const = 0;
};

// A minefield lying in a cell, as the cell route search sees it.
class CellOccupant {
public:
    virtual ~CellOccupant() = default;
    virtual bool revealed() const = 0;
    virtual uint32_t side() const = 0;
    // 1 marked, 2 cleared, anything else active.
    virtual uint32_t state() const = 0;
    virtual Vec3 occupantPosition() const = 0;
    // The occupant now lies in another cell (a split gave its part a new number).
    virtual void setCellNumber(uint32_t number) = 0;
};

// A tree or other object that gives cover to the cell it stands in.
class CellCoverObject {
public:
    virtual ~CellCoverObject() = default;
    virtual float protection() const = 0;
    // What a sight line crossing the cell meets: the object's bounding sphere, its
    // trunk-and-crown capsule, how much it lets through (0 nothing, 1 all) and how
    // far it has fallen (1: lying flat). False for an object that never dims sight.
    virtual bool sightShape(Sphere& /*bounds*/, Capsule& /*body*/, float& /*seeThrough*/,
                            float& /*fallFraction*/) const {
        return false;
    }
};

// The traits of a weapon that decide where it can be set up and fired.
struct CellWeapon {
    bool crewServed = false;
    uint32_t category = 0;        // 0 small arms, 1 launcher, 2 mortar
    bool canFireIndoors = false;  // asked with its flag clear
};

// A support fire mission as a cell's threat count sees it (the battle gathers its
// off-map support units first, then the units holding on-map assets).
struct SupportFireMission {
    uint32_t queuedKind = 0;  // only kind 4 is landing
    uint32_t targetKind = 0;  // 86 spread point, 87 point, 88 line
    Vec3 a;                   // the centre, or the line's first end
    Vec3 b;                   // the line's second end
    float radius = 0.0f;
    float lethality = 0.0f;       // the estimate for the asset's type and round count
    uint32_t activeKind = 0;      // the kind of the asset's active mission
};

inline constexpr uint32_t kMaxCellLinks = 20;
inline constexpr uint8_t kLinkImpassable = 255;

struct MapCellLink {
    uint32_t neighbour = 0;
    std::array<uint8_t, 10> cost{};  // per mobility class; 255 impassable
    bool operator==(const MapCellLink&) const = default;
};

// The revision of the map cells the route search reads: every change of a
// cell's links or of the fields its estimate and its minefield test read
// raises it, so that a table worked out from the cells knows when it is out of
// date. Cells do not know their grid, so there is one revision for all maps;
// cells change from one thread at a time.
uint64_t mapCellRevision();
void noteMapCellChange();
// The revision of the cells' terrain alone (which a summary of the square
// cells' vegetation reads): raised with the cell revision by every change of a
// cell's terrain and whenever the cells are made anew.
uint64_t mapCellTerrainRevision();
void noteMapCellTerrainChange();

// A cell field the route search reads: read like the value, and every
// assignment that changes it raises the cell revision (through noteChange).
template <typename T, void (*noteChange)() = noteMapCellChange>
class CellField {
public:
    CellField() = default;
    explicit CellField(T v) : value(v) {}
    CellField(const CellField&) = default;
    CellField& operator=(const CellField& o) { return *this = o.value; }
    CellField& operator=(T v) {
        if (!(value == v)) {
            value = v;
            noteChange();
        }
        return *this;
    }
    operator T() const { return value; }  // NOLINT
    T get() const { return value; }
    T operator->() const
        requires std::is_pointer_v<T>
    {
        return value;
    }

private:
    T value{};
};

// A cell's links to its neighbours: read by index, changed only through the
// calls below, each of which raises the cell revision.
class MapCellLinks {
public:
    uint32_t size() const { return count; }
    const MapCellLink& operator[](uint32_t i) const { return slots[i]; }
    const MapCellLink* begin() const { return slots.data(); }
    const MapCellLink* end() const { return slots.data() + count; }

    MapCellLinks() = default;
    MapCellLinks(const MapCellLinks&) = default;
    MapCellLinks& operator=(const MapCellLinks& o) {
        if (count != o.count || !std::equal(begin(), end(), o.begin())) {
            count = o.count;
            slots = o.slots;
            noteMapCellChange();
        }
        return *this;
    }
    // Appends a link (the list must have room) and returns its index.
    uint32_t append(const MapCellLink& l) {
        slots[count] = l;
        noteMapCellChange();
        return count++;
    }
    void set(uint32_t i, const MapCellLink& l) {
        slots[i] = l;
        noteMapCellChange();
    }
    void setCost(uint32_t i, uint32_t mobilityClass, uint8_t cost) {
        slots[i].cost[mobilityClass] = cost;
        noteMapCellChange();
    }
    void setCosts(uint32_t i, const std::array<uint8_t, 10>& costs) {
        slots[i].cost = costs;
        noteMapCellChange();
    }
    // Copies the last link into the slot; order is not kept.
    void removeAt(uint32_t i) {
        if (i >= count) return;
        slots[i] = slots[count - 1u];
        --count;
        noteMapCellChange();
    }
    void clear() {
        count = 0;
        noteMapCellChange();
    }
    // The first n links of the array in place of the present ones.
    void assign(const std::array<MapCellLink, kMaxCellLinks>& from, uint32_t n) {
        slots = from;
        count = static_cast<uint8_t>(n);
        noteMapCellChange();
    }

private:
    uint8_t count = 0;
    std::array<MapCellLink, kMaxCellLinks> slots{};
};

enum class CellReadResult : uint8_t {
    Ok,
    Truncated,       // the stream ended inside the record
    BadLinkCount,    // more links than a cell can hold
    BadCellNumber,   // a cell, alternate or neighbour number outside the grid
    BadTerrain,      // a negative or unknown terrain type
};

class MapCell {
public:
    // The fields the route search reads into its table of the cells (see
    // CellRouteTable) are cell fields, and the links a list that raises the
    // cell revision on every change.
    CellField<uint32_t> number{0};
    CellField<uint16_t> cellX{0};
    CellField<uint16_t> cellY{0};
    CellField<int32_t> refX{0};
    CellField<int32_t> refY{0};
    CellField<uint32_t, noteMapCellTerrainChange> terrain{20};
    CellField<int32_t> alternate{-1};  // other cells: the other cell of a split square
    uint8_t coverObjectCount = 0;
    uint8_t bridgeIndex = 0;
    uint8_t minimumCover = 0;
    uint8_t blocked = 0;
    CellField<CellOccupant*> occupant{nullptr};  // transient
    MapCellLinks links;
    std::array<const CellCoverObject*, 3> coverObjects{};
    CellField<const CellBuilding*> building{nullptr};  // storey cells
    uint32_t buildingRef = 0;                // saved building index + 1 until resolved

    uint32_t linkCount() const { return links.size(); }
    bool isStoreyCell() const { return terrain == 17u && building.get() != nullptr; }
    bool isBridgeCell() const { return bridgeIndex > 0; }
    // Belongs to a square split in two.
    bool isSplit() const { return !isStoreyCell() && alternate >= 0; }

    void position(const BattleMap& map, Vec3& out, const Vec3* toward = nullptr) const;
    // Storey cells answer row 18, bridge cells row 30 (tile null); others their
    // reference tile's row and that tile.
    uint32_t terrainRow(const BattleMap& map, const MapTile** tileOut = nullptr) const;
    const CellBridge* bridge() const;
    uint32_t buildingStorey() const {
        if (!isStoreyCell()) return 0;
        const uint32_t first = building->firstCellNumber();
        return number >= first ? number - first : 0u;
    }
    bool isPassable(const BattleMap& map, uint32_t mobilityClass) const;
    float coverFactor(const BattleMap& map) const;
    bool hasEdgeCoverToward(const BattleMap& map, float heading) const;
    // 0 no, 1 yes, 2 yes from inside an upper storey.
    uint32_t canUseWeapon(const CellWeapon& weapon) const;
    bool vegetationHit(const BattleMap& map, bool flag, uint32_t& impactId, float z) const;
    // The same with the caller's draws (a round's or a burst's own generator).
    bool vegetationHit(const BattleMap& map, bool flag, uint32_t& impactId, float z, UniformSource& draws) const;
    // The number of support fire missions landing on the cell; with `intensity`,
    // their summed lethality per area.
    int32_t incomingFire(const BattleMap& map, float* intensity = nullptr) const;

    // Index of the link to the cell, or -1.
    int32_t findLink(uint32_t neighbour) const;
    // Copies the last link into the slot; order is not kept.
    void removeLinkAt(uint32_t i) { links.removeAt(i); }
    bool removeLinkTo(uint32_t neighbour);

    void write(Stream& s, uint32_t gridCellCount) const;
    CellReadResult read(Stream& s, uint32_t dataVersion, uint32_t gridCellCount);
    // Replaces the saved building reference with the building (after all exist).
    void resolveBuilding();
};

// Movement cost of one tile for a class: 9999999 when the terrain or the obstacle
// refuses the class, 9999 when either is merely impassable, else their sum.
int32_t tileMovementCost(const MapTile& tile, uint32_t mobilityClass);
// 0 for class 0; the tile's obstacle proximity, with 1 and 2 raised to 3 when the
// obstacle that set them does not block the class.
uint32_t tileCrossingKind(const MapTile& tile, uint32_t mobilityClass);
bool tileImpassableForAll(const MapTile& tile);

// Route keys: tiles are x << 15 | y; keys from 0x80000000 are building interior
// positions, from 0xC0000000 bridge positions.
inline constexpr uint32_t tileKey(int32_t x, int32_t y) { return (uint32_t(x) << 15) | uint32_t(y); }
inline constexpr int32_t tileKeyX(uint32_t key) { return int32_t(key >> 15); }
inline constexpr int32_t tileKeyY(uint32_t key) { return int32_t(key & 0x7FFFu); }
enum class RouteKeyKind : uint8_t { Tile = 0, BuildingInterior = 1, Bridge = 2 };
// Writes the position of a key (a tile's x and y; z untouched).
RouteKeyKind unpackRouteKey(uint32_t key, Vec3& out);

// The storage of a map's cells: indexed like a vector, but grown in fixed blocks
// that never move, so that a cell reference held by a route, a sight query or a
// unit stays valid while cells are added during a battle.
class MapCellStore {
public:
    static constexpr uint32_t kBlockBits = 8;
    static constexpr uint32_t kBlockSize = 1u << kBlockBits;

    template <typename Cell, typename Store>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = MapCell;
        using difference_type = std::ptrdiff_t;
        using pointer = Cell*;
        using reference = Cell&;
        Iter(Store* s, std::size_t i) : store(s), index(i) {}
        Cell& operator*() const { return (*store)[index]; }
        Cell* operator->() const { return &(*store)[index]; }
        Iter& operator++() {
            ++index;
            return *this;
        }
        bool operator==(const Iter& o) const { return index == o.index; }
        bool operator!=(const Iter& o) const { return index != o.index; }

    private:
        Store* store;
        std::size_t index;
    };
    using iterator = Iter<MapCell, MapCellStore>;
    using const_iterator = Iter<const MapCell, const MapCellStore>;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    MapCell& operator[](std::size_t n) { return blocks[n >> kBlockBits][n & (kBlockSize - 1)]; }
    const MapCell& operator[](std::size_t n) const { return blocks[n >> kBlockBits][n & (kBlockSize - 1)]; }
    MapCell& back() { return (*this)[count - 1]; }
    // Appends a copy; no cell already stored moves.
    MapCell& push_back(const MapCell& c);
    // n copies of the cell in place of the present ones.
    void assign(std::size_t n, const MapCell& c);
    void clear() {
        blocks.clear();
        count = 0;
        noteMapCellTerrainChange();
    }
    // Room for n cells' block pointers (the cells themselves never move anyway).
    void reserve(std::size_t n) { blocks.reserve((n + kBlockSize - 1) / kBlockSize); }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, count}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, count}; }

private:
    std::vector<std::unique_ptr<MapCell[]>> blocks;
    std::size_t count = 0;
};

// The cells of one battle map: square cells first, 2W x 2H of them in row order,
// then alternate, storey and bridge cells as created.
class MapCellGrid {
public:
    explicit MapCellGrid(BattleMap& map) : map(&map) {}

    // Plain square cells for every square, each standing for its centre tile.
    void createSquareCells();
    uint32_t size() const { return uint32_t(cells.size()); }
    MapCell& operator[](uint32_t n) { return cells[n]; }
    const MapCell& operator[](uint32_t n) const { return cells[n]; }
    MapCell& cellAtTile(int32_t x, int32_t y);
    const MapCell& cellAtTile(int32_t x, int32_t y) const;

    void collectNeighbours(const MapCell& cell, std::vector<const MapCell*>& out, bool class0Only) const;
    void unlinkOwn(MapCell& cell);
    void unlinkAll(MapCell& cell);
    void unlinkAllButBelow(MapCell& cell);

    // ---- Link costs ----
    // 0 no class can pass, 1 some can, 2 all ten can.
    uint32_t computeLinkCosts(const MapCell& a, const MapCell& b, std::array<int32_t, 10>& costs);
    void setLinkCosts(MapCell& a, MapCell& b, const std::array<int32_t, 10>& costs);
    void linkIfReachable(MapCell& a, MapCell& b);
    void linkToBetterOfPair(MapCell& c, MapCell& p, MapCell* q);
    void linkToSquare(MapCell& c, MapCell& p);
    void linkSquareToSquare(MapCell& c, MapCell& p);

    MapCellStore cells;
    BattleMap* map;

private:
    // The passable tiles of each class whose search found no route between the
    // pair of reference tiles being linked.
    using NoRouteTiles = std::vector<std::vector<uint64_t>>;
    // The straight walk between a pair's reference tiles, taken once for all
    // classes: the tiles it crosses (null where it leaves the map, where it
    // ends) and its cost when nothing on it stops a class.
    struct LinkWalk {
        std::vector<const MapTile*> tiles;
        int32_t cost = 1;
    };
    void walkBetween(int32_t xa, int32_t ya, int32_t xb, int32_t yb, LinkWalk& out) const;
    int32_t computeClassCost(const LinkWalk& walk, int32_t xa, int32_t ya, int32_t xb, int32_t yb, uint32_t c,
                             int32_t margin, NoRouteTiles& noRoute);

    LinkWalk linkWalk;  // reused from pair to pair
    // How the link cost searches of each class have ended so far.
    struct SearchOutcomes {
        uint32_t withRoute = 0;
        uint32_t withoutRoute = 0;
    };
    std::array<SearchOutcomes, 10> searchOutcomes{};
};

// The byte a link stores for a class cost at a slope (costs of 9999999 or more: 255).
uint8_t linkCostByte(int32_t cost, uint32_t mobilityClass, float slope);
// |dz| / horizontal distance, at most 0.577; 0 when both points share x and y.
float linkSlope(const Vec3& a, const Vec3& b);
