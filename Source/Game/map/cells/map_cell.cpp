/*
 * Gives map cells their behaviour: what a tile costs to enter, where a cell lies, how passable and
 * covered it is, which links it has and how it is saved. Most cell queries branch the same way,
 * first storey cells (answered by their building), then bridge cells (answered through the map
 * host), then ground cells, which read the map at their reference tile. The grid builds one cell
 * per 8 by 8 tile square and finds cells by that numbering. Links are held by both cells they
 * join, so the unlinking methods edit both lists. Revision counters tell caches that cells or
 * terrain have changed. After a cell is read, its building pointer stays null until
 * resolveBuilding() is called.
 */
#include "map/cells/map_cell.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "core/math/shape.h"
#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

// ---------------------------------------------------------------------------
// Tile movement costs

int32_t tileMovementCost(const MapTile& tile, uint32_t c) {
    // An unknown terrain number is priced as type 0. Blocking from either table wins outright.
    // Otherwise the two costs are added only while both are below kImpassable, so an impassable
    // part gives exactly kImpassable and not a larger sum.
    const int32_t t = terrainTypeTable[tile.terrain < kTerrainTypeCount ? tile.terrain : 0].baseCost[c];
    if (t > 9998) return kBlocking;
    const int32_t o = obstacleClassTable[tile.obstacleClass()].extraCost[c];
    if (o > 9998) return kBlocking;
    return (t < kImpassable && o < kImpassable) ? t + o : kImpassable;
}

// Proximity kind of a tile as one mobility class sees it; class 0 ignores proximity. The link cost
// code treats kinds from 1 up to the class's proximityLimit as blocked.
uint32_t tileCrossingKind(const MapTile& tile, uint32_t c) {
    if (c == 0) return 0;
    const uint32_t k = tile.proximity();
    // Being near terrain that the class can cross itself is no obstacle, so kinds 1 and 2 are
    // raised to 3. With a proximityLimit of 2, a tile of kind 1 would stop the walk, while the
    // raised 3 passes.
    if ((k == 1 || k == 2) && tile.proximitySource < kTerrainTypeCount &&
        terrainTypeTable[tile.proximitySource].baseCost[c] < kBlocking)
        return 3;
    return k;
}

// One class that can enter is enough to return false. Link costing uses this on the two reference
// tiles to give up a pair before walking or searching.
bool tileImpassableForAll(const MapTile& tile) {
    for (uint32_t c = 0; c < kMobilityClassCount; ++c)
        if (tileMovementCost(tile, c) < kImpassable) return false;
    return true;
}

// The key's range tells its kind: below 0x80000000 a tile, below 0xC0000000 a building interior,
// above that a bridge. A tile key sets x and y but leaves out.z as it was. Without a map host,
// interior and bridge keys still return their kind but leave out untouched, so callers should give
// it a starting value.
RouteKeyKind unpackRouteKey(uint32_t key, Vec3& out) {
    if (key < 0x80000000u) {
        out.x = static_cast<float>(tileKeyX(key));
        out.y = static_cast<float>(tileKeyY(key));
        return RouteKeyKind::Tile;
    }
    const MapHost* host = mapHost();
    if (key < 0xC0000000u) {
        if (host) host->interiorNodePosition(key, out);
        return RouteKeyKind::BuildingInterior;
    }
    if (host) host->bridgeRouteKeyPosition(key, out);
    return RouteKeyKind::Bridge;
}

// ---------------------------------------------------------------------------
// Cell queries

void MapCell::position(const BattleMap& map, Vec3& out, const Vec3* toward) const {
    if (isStoreyCell()) {
        building->storeyCellPosition(buildingStorey(), toward, out);
        return;
    }
    // A bridge cell whose bridge the host cannot supply falls through to the ground position of
    // its reference tile.
    if (const CellBridge* b = bridge()) {
        b->cellPosition(*this, out);
        return;
    }
    out.x = static_cast<float>(refX);
    out.y = static_cast<float>(refY);
    out.z = map.groundHeightAt(out.x, out.y);
}

// Row of terrainTypeTable that describes the cell now: fixed rows for storey and bridge cells,
// otherwise the terrain of the reference tile, clamped into the map. tileOut is set only in the
// ground case and is null for the other two.
uint32_t MapCell::terrainRow(const BattleMap& map, const MapTile** tileOut) const {
    if (tileOut) *tileOut = nullptr;
    if (isStoreyCell()) return 18;
    if (isBridgeCell()) return 30;
    const int32_t x = std::clamp(refX.get(), 0, map.tileRowLength - 1);
    const int32_t y = std::clamp(refY.get(), 0, map.tileRows - 1);
    const MapTile& t = map.tile(x, y);
    if (tileOut) *tileOut = &t;
    return t.terrain < kTerrainTypeCount ? t.terrain : 0u;
}

const CellBridge* MapCell::bridge() const {
    // bridgeIndex counts from 1 so that 0 can mean no bridge; the host's list counts from 0.
    if (bridgeIndex == 0) return nullptr;
    const MapHost* host = mapHost();
    return host ? host->bridgeAt(bridgeIndex - 1u) : nullptr;
}

// Two terrains have to agree: the one found at the reference tile now and the one stored in the
// cell. A building floor or obstacle ground excuses the stored terrain's cost, but not a blocking
// cost in the first check. The class is range-checked before it indexes the cost tables.
bool MapCell::isPassable(const BattleMap& map, uint32_t c) const {
    if (blocked) return false;
    if (c >= kMobilityClassCount) return false;
    if (terrainTypeTable[terrainRow(map)].baseCost[c] > 9998) return false;
    const TerrainType& own = terrainTypeTable[terrain < kTerrainTypeCount ? terrain : 0];
    return own.baseCost[c] < kImpassable || own.buildingFloor || own.obstacleGround;
}

namespace {
// A cover class's value for a cell: the larger of its ground cover and its
// second posture's cover.
float cellClassValue(int32_t row) {
    if (row < 0 || uint32_t(row) >= terrainClassTable.size()) return 0.0f;
    const TerrainClass& c = terrainClassTable[uint32_t(row)];
    return std::max(c.groundCover, c.postureCover[1]);
}

float classPairCover(uint32_t terrainType) {
    const TerrainType& t = terrainTypeTable[terrainType < kTerrainTypeCount ? terrainType : 0];
    const float a = cellClassValue(t.coverClass);
    const float b = cellClassValue(t.spreadClass);
    return a >= b ? a : (a + b) / 2.0f;
}
}  // namespace

// Cover from 0 to 1 is built up in steps for a ground cell: terrain, then a fortification if it is
// better, then the cover objects, then the floor and the cap. Storey and bridge cells take the
// value of their building or bridge and skip all of these steps.
float MapCell::coverFactor(const BattleMap& map) const {
    if (isStoreyCell()) return building->coverValue();
    if (isBridgeCell()) {
        const CellBridge* b = bridge();
        return b ? b->coverValue() : 0.0f;
    }
    float c = classPairCover(terrainRow(map));
    if (const MapHost* host = mapHost()) {
        const int32_t f = host->fortificationTerrainAt(*this);
        if (f >= 0) c = std::max(c, classPairCover(static_cast<uint32_t>(f)));
    }
    // At most three objects are used, whatever the count says. Each one covers its share of what
    // is still exposed: 0.5 from terrain and an object of 0.5 give 0.75. Combined this way, the
    // order of the objects does not matter apart from rounding.
    for (uint32_t i = std::min<uint32_t>(coverObjectCount, 3); i > 0; --i) {
        const CellCoverObject* o = coverObjects[i - 1];
        if (!o) continue;
        const double p = o->protection();
        c = static_cast<float>(p * (1.0 - c) + c);
    }
    // minimumCover lifts the finished value to 0.4, so it cannot add to cover that is already
    // higher.
    if (c < 0.4f && minimumCover) return 0.4f;
    return std::min(c, 1.0f);
}

// Counts the tiles of the cell's 8 by 8 square whose edge class, on the side opposite to the
// heading's octant, has flag 2 set. Three such tiles are enough, and the scan stops there.
bool MapCell::hasEdgeCoverToward(const BattleMap& map, float heading) const {
    if (isStoreyCell() || isBridgeCell()) return false;
    const uint32_t d = directionTable[octantOfAngle(heading)].opposite;
    const bool split = alternate >= 0;
    // Two cells share a split square, and the tile flag says which one a tile belongs to. Flagged
    // tiles go to the higher-numbered cell, so tiles of the other cell can be left out below.
    const bool ownFlag = split && number > uint32_t(alternate);
    uint32_t found = 0;
    for (int32_t y = 8 * cellY; y < 8 * cellY + 8; ++y)
        for (int32_t x = 8 * cellX; x < 8 * cellX + 8; ++x) {
            if (!map.tileInside(x, y)) continue;
            const uint32_t ec = map.edgeClass(x, y, d);
            if (ec >= terrainClassTable.size() || !terrainClassTable[ec].flags[2]) continue;
            if (split && map.tile(x, y).alternateCell() != ownFlag) continue;
            if (++found == 3) return true;
        }
    return false;
}

// Returns 0 when the weapon cannot be used here, 1 when it can be used as in the open, and 2 when
// it is fired from inside a building. A storey number at or past the building's storey count is
// handled like open ground.
uint32_t MapCell::canUseWeapon(const CellWeapon& w) const {
    if (!w.crewServed) return 0;
    if (!isStoreyCell()) return 1;
    if (buildingStorey() >= building->storeyCount()) return 1;
    if (w.category != 0 && w.category != 1) return 0;
    return w.canFireIndoors ? 2u : 0u;
}

namespace {
// The map's own generator, for callers that bring none.
class MapDraws : public UniformSource {
public:
    float next01() override { return mapRandom01(); }
};
}  // namespace

bool MapCell::vegetationHit(const BattleMap& map, bool flag, uint32_t& impactId, float z) const {
    MapDraws draws;
    return vegetationHit(map, flag, impactId, z, draws);
}

// A shot at height z hits the vegetation if it passes below the plant tops and the draw goes
// against it. The first draw decides the hit and a second, made only on a hit, picks the effect. A
// miss leaves impactId unchanged, and the early returns use no draws, which matters to callers
// that depend on the sequence of their generator.
bool MapCell::vegetationHit(const BattleMap& map, bool flag, uint32_t& impactId, float z,
                            UniformSource& draws) const {
    const TerrainType& t = terrainTypeTable[terrain < kTerrainTypeCount ? terrain : 0];
    const float h = t.vegetationHeight;
    if (h == 0.0f) return false;
    const size_t i = size_t(cellY) * size_t(map.cellsPerRow) + cellX;
    // A cell without a stored ground level is taken to lie at height 0.
    const float ground = i < map.cellGroundLevel.size() ? map.cellGroundLevel[i] : 0.0f;
    if (h + ground < z) return false;
    float p = t.passChance;
    // The flag closes a quarter of the gap to certain passage: a passChance of 0.6 becomes 0.7, so
    // the chance of a hit falls from 0.4 to 0.3.
    if (flag) p = p + (1.0f - p) * 0.25f;
    const float u = draws.next01();
    if (!(1.0f - p > u)) return false;
    // The limit of 3 keeps the index inside the four effects even if the source returns exactly 1.
    const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(draws.next01() * 4.0f), 3);
    impactId = t.impactEffects[k];
    return true;
}

// Counts the support missions whose area reaches the cell and, on request, sums their lethality
// per unit of area. The intensity is set to 0 first, so every early return leaves a defined value.
int32_t MapCell::incomingFire(const BattleMap& map, float* intensity) const {
    if (intensity) *intensity = 0.0f;
    // Storeys below the top one are under a roof.
    if (isStoreyCell() && buildingStorey() + 1 < building->storeyCount()) return 0;
    const MapHost* host = mapHost();
    if (!host) return 0;
    std::vector<SupportFireMission> missions;
    host->supportFireMissions(missions);
    Vec3 p;
    position(map, p);
    int32_t count = 0;
    double sum = 0.0;
    constexpr double kPi = 3.14159265358979323846;
    for (const SupportFireMission& m : missions) {
        if (m.queuedKind != 4) continue;
        // The reach is the mission's radius plus a margin of 10, or of 20 for target kind 86, so
        // cells just outside the nominal radius count too.
        double r = double(m.radius) + 10.0, area = 0.0, distance;
        if (m.targetKind == 88) {
            distance = std::sqrt(double(Line::fromPoints(m.a, m.b).segmentDistanceSquared(p)));
            const Vec3 d = m.b - m.a;
            // A line target covers a strip with rounded ends. This is the strip; the two half
            // circles at its ends are the circle area added when the sum is formed.
            area = 2.0 * r * std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        } else if (m.targetKind == 87 || m.targetKind == 86) {
            if (m.targetKind == 86) r = double(m.radius) + 20.0;
            const Vec3 d = p - m.a;
            distance = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        } else {
            continue;
        }
        if (distance > r) continue;
        ++count;
        if (intensity) {
            double scale = 1.0;
            switch (m.activeKind) {
                case 0: case 2: scale = 0.7; break;
                case 3: scale = 0.4; break;
                case 4: case 5: case 6: case 8: scale = 0.1; break;
                case 7: case 9: scale = 0.2; break;
                default: break;
            }
            sum += double(m.lethality) * scale / (area + kPi * r * r);
        }
    }
    if (intensity) *intensity = static_cast<float>(sum);
    return count;
}

// ---------------------------------------------------------------------------
// Links

namespace {
// Relaxed: cells change from one thread at a time; a reader only needs to see
// that the number moved.
std::atomic<uint64_t> cellRevision{1};
std::atomic<uint64_t> terrainRevision{1};
}  // namespace

uint64_t mapCellRevision() { return cellRevision.load(std::memory_order_relaxed); }
// The load and the store are separate steps, so two threads noting changes at once could lose a
// count. Writers must therefore not overlap.
void noteMapCellChange() {
    cellRevision.store(cellRevision.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
uint64_t mapCellTerrainRevision() { return terrainRevision.load(std::memory_order_relaxed); }
// Moves both counters, so a cache that watches just the cell revision notices terrain changes as
// well.
void noteMapCellTerrainChange() {
    terrainRevision.store(terrainRevision.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    noteMapCellChange();
}

// Index of the link in this cell's list, or -1 when there is none.
int32_t MapCell::findLink(uint32_t neighbour) const {
    for (uint32_t i = 0; i < links.size(); ++i)
        if (links[i].neighbour == neighbour) return int32_t(i);
    return -1;
}

// Drops this cell's half of a link. The neighbour's list is left alone, so the caller has to
// remove the other half to keep links two-way.
bool MapCell::removeLinkTo(uint32_t neighbour) {
    const int32_t i = findLink(neighbour);
    if (i < 0) return false;
    removeLinkAt(uint32_t(i));
    return true;
}

// Cells live in separately allocated blocks, so growth does not move existing cells and pointers
// to them stay good. A block is added only at a block boundary where none exists yet. The mask
// test needs kBlockSize to be a power of two that matches kBlockBits.
MapCell& MapCellStore::push_back(const MapCell& c) {
    if ((count & (kBlockSize - 1)) == 0 && (count >> kBlockBits) >= blocks.size())
        blocks.push_back(std::make_unique<MapCell[]>(kBlockSize));
    MapCell& slot = (*this)[count];
    slot = c;
    ++count;
    noteMapCellChange();  // the grid grew: a table of its cells is out of date
    return slot;
}

void MapCellStore::assign(std::size_t n, const MapCell& c) {
    clear();
    // New cells come with the default terrain, which no assignment notes.
    noteMapCellTerrainChange();
    blocks.reserve((n + kBlockSize - 1) / kBlockSize);
    for (std::size_t i = 0; i < n; ++i) push_back(c);
}

// Numbers the cells row by row, which cellAtTile() relies on to compute a cell from a tile. With
// 10 cells per row, cell (3, 2) gets number 23 and the reference tile (28, 20) in the middle of
// its square.
void MapCellGrid::createSquareCells() {
    const int32_t w = map->cellsPerRow, h = map->cellRows;
    cells.assign(size_t(w) * size_t(h), MapCell{});
    for (int32_t cy = 0; cy < h; ++cy)
        for (int32_t cx = 0; cx < w; ++cx) {
            MapCell& c = cells[size_t(cy) * size_t(w) + size_t(cx)];
            c.number = uint32_t(cy * w + cx);
            c.cellX = static_cast<uint16_t>(cx);
            c.cellY = static_cast<uint16_t>(cy);
            c.refX = 8 * cx + 4;
            c.refY = 8 * cy + 4;
            c.terrain = map->tileInside(c.refX, c.refY) ? map->terrainAt(c.refX, c.refY) : 20u;
        }
}

const MapCell& MapCellGrid::cellAtTile(int32_t x, int32_t y) const {
    // Tiles beyond the map, and those in its last column or row, are answered with the nearest
    // tile inside that limit. Taking the maximum last keeps the result at 0 or above on a tiny
    // map.
    x = std::max(std::min(x, map->tileRowLength - 2), 0);
    y = std::max(std::min(y, map->tileRows - 2), 0);
    // Shifting by 3 divides by the 8 tiles of a cell: tile (29, 17) with 10 cells per row gives 2
    // * 10 + 3 = 23. A flagged tile then leads on to the square's alternate cell, if that number
    // is valid.
    uint32_t n = uint32_t((y >> 3) * map->cellsPerRow + (x >> 3));
    if (map->tile(x, y).alternateCell()) {
        const int32_t a = cells[n].alternate;
        if (a >= 0 && uint32_t(a) < cells.size()) n = uint32_t(a);
    }
    return cells[n];
}

MapCell& MapCellGrid::cellAtTile(int32_t x, int32_t y) {
    // The grid is not const here, so the cast only gives back the write access the caller already
    // had.
    return const_cast<MapCell&>(static_cast<const MapCellGrid&>(*this).cellAtTile(x, y));
}

// Neighbours come out in reverse link order. With class0Only, links that class 0 cannot use are
// left out. The pointers refer to the grid's own cells.
void MapCellGrid::collectNeighbours(const MapCell& cell, std::vector<const MapCell*>& out, bool class0Only) const {
    out.clear();
    for (uint32_t i = cell.linkCount(); i > 0; --i) {
        const MapCellLink& l = cell.links[i - 1];
        if (class0Only && l.cost[0] == kLinkImpassable) continue;
        if (l.neighbour < cells.size()) out.push_back(&cells[l.neighbour]);
    }
}

// The neighbours must forget this cell first, because the list cleared at the end is what names
// them.
void MapCellGrid::unlinkOwn(MapCell& cell) {
    for (uint32_t i = 0; i < cell.linkCount(); ++i) {
        const uint32_t n = cell.links[i].neighbour;
        if (n < cells.size()) cells[n].removeLinkTo(cell.number);
    }
    cell.links.clear();
}

// Clears a split square as a whole by unlinking the alternate cell too. For a storey cell the
// alternate number is ignored.
void MapCellGrid::unlinkAll(MapCell& cell) {
    unlinkOwn(cell);
    if (!cell.isStoreyCell() && cell.alternate >= 0 && uint32_t(cell.alternate) < cells.size())
        unlinkOwn(cells[uint32_t(cell.alternate)]);
}

// Removes every link except the one to the cell numbered one lower, if there is one. That
// neighbour is skipped in the loop, so its link back survives and the kept link stays two-way.
void MapCellGrid::unlinkAllButBelow(MapCell& cell) {
    MapCellLink below;
    bool keep = false;
    if (cell.number > 0) {
        const int32_t i = cell.findLink(cell.number - 1);
        if (i >= 0) {
            // A copy, costs included, because clearing the list would destroy the original before
            // it is put back.
            below = cell.links[uint32_t(i)];
            keep = true;
        }
    }
    for (uint32_t i = 0; i < cell.linkCount(); ++i) {
        const uint32_t n = cell.links[i].neighbour;
        if (n < cells.size() && (!keep || n != below.neighbour)) cells[n].removeLinkTo(cell.number);
    }
    cell.links.clear();
    if (keep) cell.links.append(below);
}

// ---------------------------------------------------------------------------
// Saved form

namespace {

// Takes 3 bytes in a wide grid and 2 otherwise. The reader has no marker for the width, so both
// sides must derive it from the same grid cell count.
void writeCellNumber(Stream& s, uint32_t n, bool wide) {
    if (wide) {
        s.writeBits(n & 0xFFFFFFu, 24);
        s.flushBits(3);
    } else {
        writeU16(s, static_cast<uint16_t>(n));
    }
}

bool readCellNumber(Stream& s, bool wide, uint32_t& n) {
    if (wide) {
        if (!s.loadBits(3)) return false;
        n = s.readBits(24);
        return true;
    }
    uint16_t v = 0;
    if (!readU16(s, v)) return false;
    n = v;
    return true;
}

}  // namespace

// The flags, square coordinates and link count fill exactly 32 bits (four flags, 11, 1, 11 and 5),
// followed by whole-byte fields. The order must match read(), which takes this layout for versions
// from 143 on. Being a storey outranks the alternate and bridge flags, so at most one of the
// building, bridge and ground parts is written.
void MapCell::write(Stream& s, uint32_t gridCellCount) const {
    const bool wide = gridCellCount > 65535;
    const bool storey = isStoreyCell();
    const bool hasAlternate = !storey && alternate >= 0;
    const bool isBridge = !storey && isBridgeCell();
    s.writeBits(hasAlternate ? 1u : 0u, 1);
    s.writeBits(storey ? 1u : 0u, 1);
    s.writeBits(isBridge ? 1u : 0u, 1);
    s.writeBits(blocked ? 1u : 0u, 1);
    s.writeBits(cellX, 11);
    s.writeBits(minimumCover ? 1u : 0u, 1);
    s.writeBits(cellY, 11);
    s.writeBits(linkCount(), 5);
    s.flushBits(4);
    writeCellNumber(s, number, wide);
    writeU8(s, static_cast<uint8_t>(terrain));
    if (hasAlternate) writeCellNumber(s, uint32_t(alternate), wide);
    if (storey) {
        // Stored one higher than the list index, leaving 0 to mean no building.
        writeU16(s, static_cast<uint16_t>(building->listIndex() + 1));
    } else if (isBridge) {
        writeU8(s, bridgeIndex);
        writeU32(s, static_cast<uint32_t>(refX));
        writeU32(s, static_cast<uint32_t>(refY));
    } else {
        // The reference tile is kept as an offset of 0 to 15 from the square's corner: cellX 3 and
        // refX 28 store 4. An offset outside that range would not survive the mask. Bridge cells
        // store full coordinates instead.
        s.writeBits(static_cast<uint32_t>(refX - 8 * int32_t(cellX)) & 15u, 4);
        s.writeBits(static_cast<uint32_t>(refY - 8 * int32_t(cellY)) & 15u, 4);
        s.flushBits(1);
    }
    for (uint32_t i = 0; i < linkCount(); ++i) {
        writeCellNumber(s, links[i].neighbour, wide);
        s.write(links[i].cost.data(), 10);
    }
}

// Parses everything into locals and changes the cell only once the whole record has passed, so a
// failed read leaves the cell as it was, though the stream has moved on.
CellReadResult MapCell::read(Stream& s, uint32_t version, uint32_t gridCellCount) {
    const bool wide = gridCellCount > 65535;
    if (!s.loadBits(4)) return CellReadResult::Truncated;
    const bool hasAlternate = s.readBits(1) != 0;
    const bool storey = s.readBits(1) != 0;
    const bool bridgeBit = s.readBits(1) != 0;
    // Versions before 49 do not use this bit for bridges, so it is read but ignored.
    const bool isBridge = version >= 49 && bridgeBit;
    const uint8_t blockedBit = static_cast<uint8_t>(s.readBits(1));
    const uint32_t cx = s.readBits(11);
    const uint8_t minCover = static_cast<uint8_t>(s.readBits(1));
    const uint32_t cy = s.readBits(11);
    const uint32_t count = s.readBits(version <= 9 ? 4 : 5);
    // Checked before the links are read, since the local array holds kMaxCellLinks entries.
    if (count > kMaxCellLinks) return CellReadResult::BadLinkCount;

    uint32_t n = 0;
    if (!readCellNumber(s, wide, n)) return CellReadResult::Truncated;
    if (n >= gridCellCount) return CellReadResult::BadCellNumber;
    uint8_t t = 0;
    if (!readU8(s, t)) return CellReadResult::Truncated;
    // The terrain byte is signed in the saved form; no terrain type is negative.
    if (static_cast<int8_t>(t) < 0 || t >= kTerrainTypeCount) return CellReadResult::BadTerrain;
    int32_t alt = -1;
    // Read even for a storey cell, which drops the value later; skipping it would shift all the
    // fields that follow.
    if (hasAlternate) {
        uint32_t a = 0;
        if (!readCellNumber(s, wide, a)) return CellReadResult::Truncated;
        if (a >= gridCellCount) return CellReadResult::BadCellNumber;
        alt = int32_t(a);
    }
    uint32_t buildingReference = 0;
    uint8_t bridgeNumber = 0;
    int32_t rx = 0, ry = 0;
    if (storey) {
        uint16_t b = 0;
        if (!readU16(s, b)) return CellReadResult::Truncated;
        buildingReference = b;
    } else if (isBridge) {
        if (!readU8(s, bridgeNumber)) return CellReadResult::Truncated;
        if (version >= 126) {
            uint32_t x = 0, y = 0;
            if (!readU32(s, x) || !readU32(s, y)) return CellReadResult::Truncated;
            rx = static_cast<int32_t>(x);
            ry = static_cast<int32_t>(y);
        } else {
            uint8_t x = 0, y = 0;
            if (!readU8(s, x) || !readU8(s, y)) return CellReadResult::Truncated;
            rx = x;
            ry = y;
        }
    } else {
        if (!s.loadBits(1)) return CellReadResult::Truncated;
        rx = int32_t(8 * cx + s.readBits(4));
        ry = int32_t(8 * cy + s.readBits(4));
    }
    const uint32_t costBytes = version < 133 ? 7u : (version < 143 ? 9u : 10u);
    const uint32_t perLink = (wide ? 3u : 2u) + costBytes;
    // Rejects a link list longer than the rest of the stream before reading it. In a wide grid of
    // the newest version a link takes 3 + 10 bytes, so 12 links need 156.
    if (uint64_t(count) * perLink > s.remaining()) return CellReadResult::Truncated;
    std::array<MapCellLink, kMaxCellLinks> read{};
    for (uint32_t i = 0; i < count; ++i) {
        MapCellLink& l = read[i];
        if (!readCellNumber(s, wide, l.neighbour)) return CellReadResult::Truncated;
        if (l.neighbour >= gridCellCount) return CellReadResult::BadCellNumber;
        uint8_t b[10] = {};
        if (s.read(b, costBytes) != costBytes) return CellReadResult::Truncated;
        if (costBytes == 7) {
            // Older records hold fewer classes, so the missing ones borrow a stored cost: here
            // classes 3 and 9 take that of class 1, and class 5 that of class 2. The 9-byte form
            // lacks only class 9.
            l.cost = {b[0], b[1], b[2], b[1], b[3], b[2], b[4], b[5], b[6], b[1]};
        } else if (costBytes == 9) {
            l.cost = {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[1]};
        } else {
            std::copy(b, b + 10, l.cost.begin());
        }
    }

    // The whole record is good: take it over.
    number = n;
    cellX = static_cast<uint16_t>(cx);
    cellY = static_cast<uint16_t>(cy);
    blocked = blockedBit;
    minimumCover = minCover;
    terrain = t;
    alternate = storey ? -1 : alt;
    // The saved reference cannot be turned into a pointer here; it waits in buildingRef for
    // resolveBuilding().
    building = nullptr;
    buildingRef = buildingReference;
    bridgeIndex = bridgeNumber;
    refX = rx;
    refY = ry;
    links.assign(read, count);
    // The occupant and cover objects are not part of the record, so leftovers from the cell's
    // earlier use are cleared.
    occupant = nullptr;
    coverObjectCount = 0;
    coverObjects = {};
    return CellReadResult::Ok;
}

// Call this once the host can supply its buildings: the reference is dropped whether or not one is
// found, so a later call does nothing.
void MapCell::resolveBuilding() {
    if (buildingRef == 0) return;
    const MapHost* host = mapHost();
    building = host ? host->buildingAt(buildingRef - 1) : nullptr;
    buildingRef = 0;
}
