// Building the cell graph of a battle map (square cells, alternate cells of split
// squares, building storeys, bridge decks), choosing the tile each cell stands for,
// and keeping the graph right when the ground changes during a battle.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/time/game_timer.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/sight/target_ref.h"
#include "map/terrain/terrain_types.h"

namespace {

// A cell of a square split in two (storey cells keep their building apart).
bool belongsToSplitSquare(const MapCell& c) { return c.alternate >= 0 && c.terrain != kTerrainBuildingFootprint; }

// An alternate cell is appended after its partner, so the square's first cell carries the lower
// number of the pair. For a pair numbered 5 and 900, this holds for 5 with alternate 900, and
// isSplitAlternateCell holds for 900 with alternate 5.
bool isSplitSquareCell(const MapCell& c) { return belongsToSplitSquare(c) && c.number < uint32_t(c.alternate); }

bool isSplitAlternateCell(const MapCell& c) { return belongsToSplitSquare(c) && c.number > uint32_t(c.alternate); }

// Whether tile (x, y) of the cell's square is one of the cell's own tiles.
bool ownsTile(const BattleMap& map, const MapCell& c, int32_t x, int32_t y) {
    if (!map.tileInside(x, y)) return false;
    if (!belongsToSplitSquare(c)) return true;
    // The tile's flag names the owner within the square: a set flag means the higher-numbered
    // cell, a clear one the lower.
    return map.tile(x, y).alternateCell() == (c.number > uint32_t(c.alternate));
}

// A relink waiting in the battle's timer queue.
class MapCellUpdate final : public CellUpdateJob {
public:
    MapCellUpdate(BattleMap& m, uint32_t n) : map(m), number(n) {}
    // The cell is looked up by number on each call, so the job keeps no cell address while it
    // waits.
    const void* cell() const override { return &map.cellGrid[number]; }
    bool isStoreyCell() const override { return map.cellGrid[number].isStoreyCell(); }
    int32_t cellIndex() const override { return int32_t(number); }
    int32_t pairedIndex() const override { return map.cellGrid[number].alternate; }
    void apply() override { map.runCellUpdate(number, neighbours); }

    BattleMap& map;
    uint32_t number;
    // Square numbers to link again once the cell's old links are gone; left empty for a storey,
    // whose links its building makes.
    std::vector<uint32_t> neighbours;
};

}  // namespace

// Ratings fall into bands that chooseReferenceTile tests against 14. Unusable tiles get -300, -200
// or -100; crossing kind 0 gets 26; kinds 1 and 2 get 2 and 4 and so miss the mark; kind 3 gets 16
// and higher kinds more, so they pass.
int32_t tileRating(const MapTile& tile, uint32_t c) {
    const TerrainType& t = terrainTypeTable[tile.terrain < kTerrainTypeCount ? tile.terrain : 0];
    if (!t.openGround || t.baseCost[0] == kBlocking) return -300;
    if (obstacleClassTable[tile.obstacleClass()].flags[1]) return -200;
    if (t.baseCost[9] == kBlocking) return -100;
    const int32_t k = int32_t(tileCrossingKind(tile, c));
    if (k == 0) return 26;
    if (k <= 2) return 2 * k;
    return 2 * k + 10;
}

// Square cells come first, so the cell of square (x, y) has the number y * cellsPerRow + x, and
// relinkCell finds neighbours by that sum. Alternate cells are appended behind them in the order
// their squares are met. Storey and bridge cells must therefore be added later.
void BattleMap::buildSquareCells(const std::vector<MapSquare>& squares, OverlayCellLookup pieces,
                                 const std::set<std::pair<int32_t, int32_t>>* stepSquares) {
    const uint32_t count = uint32_t(cellsPerRow) * uint32_t(cellRows);
    cellGrid.cells.clear();
    for (uint32_t i = 0; i < count; ++i) cellGrid.cells.push_back(MapCell{});
    const MapSquare none;
    for (uint32_t i = 0; i < count; ++i) {
        // A list shorter than the grid is allowed: the remaining squares are built from a default
        // square without overlay or buildings.
        const MapSquare& square = i < squares.size() ? squares[i] : none;
        const int32_t x = int32_t(i % uint32_t(cellsPerRow)), y = int32_t(i / uint32_t(cellsPerRow));
        // This reference is used again after addAlternateCell has appended to the grid, so it
        // relies on the cell store keeping its elements in place as it grows.
        MapCell& cell = cellGrid[i];
        cell.number = i;
        cell.cellX = static_cast<uint16_t>(x);
        cell.cellY = static_cast<uint16_t>(y);
        cell.alternate = -1;
        const OverlayCellShape* piece = (pieces && square.overlayPiece != 0) ? pieces(square.overlayPiece) : nullptr;
        if (piece) {
            int32_t a = 0, b = 0;
            // The sign of cellRefX only marks the cell as blocked, so it is dropped before the
            // coordinates are turned with the square. A piece with reference (-3, 6) gives a
            // blocked cell whose pattern tile is (3, 6).
            transformSquareCoords(square, 8, std::abs(int32_t(piece->cellRefX)), piece->cellRefY,
                                  SquareTransform::FromPiece, a, b);
            cell.refX = 8 * x + a;
            cell.refY = 8 * y + b;
            cell.blocked = piece->cellRefX < 0 ? 1 : 0;
            cell.terrain = piece->cellTerrain < kTerrainTypeCount ? piece->cellTerrain : uint32_t(kTerrainDirt);
            // The alternate starts as a copy of this cell, so the terrain must be set before the
            // call.
            if (piece->splits) addAlternateCell(square, cell, *piece, 8 * x, 8 * y);
        } else {
            cell.refX = 8 * x + 3;
            cell.refY = 8 * y + 3;
            cell.terrain = square.terrainType();
        }
        bool nearBuilding = false;
        // The count is capped because the square has room for only four references.
        for (uint32_t k = 0; k < std::min<uint32_t>(square.buildingRefCount, 4); ++k)
            if (square.buildingRefFlags[k]) nearBuilding = true;
        if (nearBuilding) {
            reevaluateCellTerrain(cell, kTerrainRubbleGround, 0.4f);
            if (belongsToSplitSquare(cell)) reevaluateCellTerrain(cellGrid[uint32_t(cell.alternate)], kTerrainRubbleGround, 0.4f);
        }
    }
    computeCellGroundLevels();
    // Only the square's first cell gets the minimum cover; the alternate of a split square keeps
    // its own value.
    if (stepSquares)
        for (const auto& [cx, cy] : *stepSquares)
            if (cx >= 0 && cy >= 0 && cx < cellsPerRow && cy < cellRows)
                cellGrid[uint32_t(cy * cellsPerRow + cx)].minimumCover = 1;
}

// Appends the second cell of a split square, pairs the two by number and flags the tiles that
// belong to the new one. The caller must have filled in the first cell, because everything not set
// here is copied from it.
void BattleMap::addAlternateCell(const MapSquare& square, MapCell& cell, const OverlayCellShape& piece, int32_t x8,
                                 int32_t y8) {
    MapCell d = cell;
    // Taken before the push, the grid's size is the index the new cell will get.
    d.number = cellGrid.size();
    d.alternate = int32_t(cell.number);
    d.occupant = nullptr;
    d.blocked = piece.altRefX < 0 ? 1 : 0;
    int32_t a = 0, b = 0;
    transformSquareCoords(square, 8, std::abs(int32_t(piece.altRefX)), piece.altRefY, SquareTransform::FromPiece, a,
                          b);
    d.refX = x8 + a;
    d.refY = y8 + b;
    cell.alternate = int32_t(d.number);
    cellGrid.cells.push_back(d);
    // The walk goes over the square's tiles and maps each back into the piece's pattern, so every
    // tile is decided once whatever the turn or mirror.
    for (int32_t tb = 0; tb < 8; ++tb)
        for (int32_t ta = 0; ta < 8; ++ta) {
            int32_t pa = 0, pb = 0;
            transformSquareCoords(square, 8, ta, tb, SquareTransform::ToPiece, pa, pb);
            if (pa < 0 || pb < 0 || pa > 7 || pb > 7 || piece.altMask[pb][pa] == 0) continue;
            if (tileInside(x8 + ta, y8 + tb)) tile(x8 + ta, y8 + tb).setAlternateCell(true);
        }
}

// Gives the cell terrain t when at least the share q of its own tiles has it. With q = 0.4 a whole
// square of 64 tiles needs 25.6, so 26 tiles are enough and 25 are not. A q of zero or less sets t
// without counting.
void BattleMap::reevaluateCellTerrain(MapCell& cell, uint32_t t, float q) {
    if (cell.terrain == t) return;
    if (!(q > 0.0f)) {
        cell.terrain = t;
        return;
    }
    int32_t n = 0, m = 0;
    for (int32_t y = 8 * cell.cellY; y < 8 * cell.cellY + 8; ++y)
        for (int32_t x = 8 * cell.cellX; x < 8 * cell.cellX + 8; ++x) {
            if (!ownsTile(*this, cell, x, y)) continue;
            ++n;
            if (tile(x, y).terrain == t) ++m;
        }
    // A cell that owns no tile inside the map passes as 0 >= 0 and takes t.
    if (static_cast<float>(m) >= static_cast<float>(n) * q) cell.terrain = t;
}

// Keeps the present reference tile if it rates 14 or more; otherwise the best tile of the cell's
// square is searched, with closeness to a starting point weighed against rating. A cell with no
// tile inside the map keeps the reference it had.
void BattleMap::chooseReferenceTile(MapCell& cell) {
    if (tileInside(cell.refX, cell.refY) && tileRating(tile(cell.refX, cell.refY), 1) >= 14) return;
    const bool split = belongsToSplitSquare(cell);
    // A split cell searches outward from its own reference, since the middle of the square may lie
    // on the other half or on the wall.
    const int32_t ox = split ? cell.refX : 8 * cell.cellX + 4;
    const int32_t oy = split ? cell.refY : 8 * cell.cellY + 4;
    int32_t best = -999, bx = 0, by = 0;
    bool found = false;
    for (int32_t x = 8 * cell.cellX; x <= 8 * cell.cellX + 7; ++x)
        for (int32_t y = 8 * cell.cellY; y <= 8 * cell.cellY + 7; ++y) {
            if (!tileInside(x, y)) continue;
            // Tiles of the other half are left out, so the two cells of a square never pick the
            // same tile here.
            if (split && cellGrid.cellAtTile(x, y).number != cell.number) continue;
            const double dx = x - ox, dy = y - oy;
            // Each tile of distance costs 3 points: a tile rated 26 at distance 5 scores 11 and
            // loses to one rated 16 at distance 1, which scores 13. On equal scores the first tile
            // scanned stays, the one with the lower x, then the lower y.
            const int32_t score =
                static_cast<int32_t>(double(tileRating(tile(x, y), 1)) - 3.0 * std::sqrt(dx * dx + dy * dy));
            if (score > best) {
                best = score;
                bx = x;
                by = y;
                found = true;
            }
        }
    if (!found) return;
    cell.refX = bx;
    cell.refY = by;
}

void BattleMap::updateReferenceTiles() {
    for (MapCell& c : cellGrid.cells)
        if (!c.isStoreyCell() && !c.isBridgeCell()) chooseReferenceTile(c);
}

// Links the whole grid once: first the two halves of each split square, then neighbouring squares.
// It has to run before storey and bridge cells are appended, because the second loop leaves out
// nothing but alternate cells.
void BattleMap::linkSquareCells() {
    for (MapCell& c : cellGrid.cells)
        if (isSplitSquareCell(c) && uint32_t(c.alternate) < cellGrid.size())
            cellGrid.linkIfReachable(c, cellGrid[uint32_t(c.alternate)]);
    for (MapCell& c : cellGrid.cells)
        if (!isSplitAlternateCell(c)) relinkCell(c, nullptr, false, false);
}

// Links a cell to the squares around it, or queues that work. Without leaveOut only directions 0
// to 3 are taken, which suits a pass over all squares, as the opposite four are covered from the
// other side. With leaveOut all eight are taken, because the neighbours may not be visited
// themselves.
void BattleMap::relinkCell(MapCell& c, const std::set<uint32_t>* leaveOut, bool queued, bool withAlternate) {
    std::vector<uint32_t> listed;
    // A queued relink skips this step because runCellUpdate links the pair itself.
    if (!queued && withAlternate && isSplitSquareCell(c)) linkToAlternate(c);
    for (int32_t d = leaveOut ? 7 : 3; d >= 0; --d) {
        const int32_t nx = int32_t(c.cellX) + directionTable[uint32_t(d)].dx;
        const int32_t ny = int32_t(c.cellY) + directionTable[uint32_t(d)].dy;
        if (nx < 0 || ny < 0 || nx >= cellsPerRow || ny >= cellRows) continue;
        const uint32_t n = uint32_t(ny * cellsPerRow + nx);
        if (n == c.number) continue;
        // A neighbour in the set is relinked in its own turn and reaches this cell through the
        // opposite direction, one of 0 to 3. If cells 10 and 11 lie side by side in the set, 10
        // links east to 11 and 11 skips 10.
        if (d >= 4 && leaveOut && leaveOut->count(n) != 0) continue;
        if (queued) listed.push_back(n);
        else linkCellPair(c, cellGrid[n]);
    }
    if (queued) queueCellUpdate(c.number, std::move(listed));
}

void BattleMap::queueCellUpdate(uint32_t number, std::vector<uint32_t> neighbours) {
    if (number >= cellGrid.size()) return;
    auto job = std::make_unique<MapCellUpdate>(*this, number);
    job->neighbours = std::move(neighbours);
    // Without a battle (tools, tests) nothing would run the queue: relink at once.
    if (timerQueue) timerQueue->enqueueCellUpdate(std::move(job));
    else job->apply();
}

// Drops all links of the cell and builds them anew. A storey is relinked by its building, the
// first cell of a split square also regains its partner, and the listed squares follow in either
// case.
void BattleMap::runCellUpdate(uint32_t number, const std::vector<uint32_t>& neighbours) {
    // Checked again here because the job may run long after it was queued.
    if (number >= cellGrid.size()) return;
    MapCell& c = cellGrid[number];
    cellGrid.unlinkAll(c);
    if (c.isStoreyCell()) {
        MapHost* host = mapHost();
        if (MapBuilding* b = host ? host->mapBuilding(c.building->listIndex()) : nullptr) {
            b->linkAllWallOpenings();
            b->linkStoreyCells();
        }
    } else if (isSplitSquareCell(c)) {
        linkToAlternate(c);
    }
    for (uint32_t n : neighbours)
        if (n < cellGrid.size() && n != number) linkCellPair(c, cellGrid[n]);
}

// Relinks a group of cells at once, numbers past the grid being ignored.
void BattleMap::relinkCells(const std::set<uint32_t>& cells, bool chooseReferenceTiles) {
    for (uint32_t n : cells) {
        if (n >= cellGrid.size()) continue;
        if (chooseReferenceTiles) chooseReferenceTile(cellGrid[n]);
        cellGrid.unlinkAll(cellGrid[n]);
    }
    // Linking waits for a second pass: in a single one, unlinking a later cell would drop the link
    // an earlier cell had just made to it.
    for (uint32_t n : cells) {
        if (n >= cellGrid.size()) continue;
        MapCell* c = &cellGrid[n];
        // An alternate cell is relinked through its square's first cell, from which the links to
        // both the partner and the surrounding squares are made.
        if (isSplitAlternateCell(*c) && uint32_t(c->alternate) < cellGrid.size()) c = &cellGrid[uint32_t(c->alternate)];
        relinkCell(*c, &cells, false, true);
    }
}

// Picks the linking routine by which sides are split; linkToSquare takes the undivided cell first
// and the split one second. In linkSquareCells both arguments are first cells of their squares, so
// alternates get their links to other squares only through these calls.
void BattleMap::linkCellPair(MapCell& a, MapCell& b) {
    const bool sa = belongsToSplitSquare(a), sb = belongsToSplitSquare(b);
    if (!sa && !sb) cellGrid.linkIfReachable(a, b);
    else if (!sa) cellGrid.linkToSquare(a, b);
    else if (!sb) cellGrid.linkToSquare(b, a);
    else cellGrid.linkSquareToSquare(a, b);
}

void BattleMap::linkToAlternate(MapCell& c) {
    if (c.alternate >= 0 && uint32_t(c.alternate) < cellGrid.size() && uint32_t(c.alternate) != c.number)
        cellGrid.linkIfReachable(c, cellGrid[uint32_t(c.alternate)]);
}

// Blocks every entry of the cost list except entry 0, so only movers using that entry can take the
// link.
void BattleMap::linkCellsOnFoot(uint32_t a, uint32_t b, int32_t cost) {
    if (a >= cellGrid.size() || b >= cellGrid.size() || a == b) return;
    std::array<int32_t, 10> costs;
    costs.fill(kBlocking);
    costs[0] = cost;
    cellGrid.setLinkCosts(cellGrid[a], cellGrid[b], costs);
}

// Swaps the terrain under bridges for the type's under-bridge terrain, then relinks the touched
// cells. Without a host the tile list is emptied and nothing is relinked.
void BattleMap::applyBridgeTiles() {
    if (MapHost* host = mapHost()) host->collectBridgeCells(bridgeTiles);
    else bridgeTiles.clear();
    std::set<uint32_t> changed;
    for (const auto& [x, y] : bridgeTiles) {
        if (!tileInside(x, y)) continue;
        const uint32_t t = terrainAt(x, y);
        const uint32_t u = terrainTypeTable[t < kTerrainTypeCount ? t : 0].underBridgeTerrain;
        // The tile stays as it is when its type maps to itself or to no valid row.
        if (u == t || u >= kTerrainTypeCount) continue;
        setTerrain(x, y, u);
        // The set holds each cell once, so a cell with many changed tiles is relinked a single
        // time.
        changed.insert(cellGrid.cellAtTile(x, y).number);
    }
    relinkCells(changed, true);
}

// Works in stages over all buildings: append storey cells, link each building inside and to its
// surroundings, join adjacent buildings, mark shared walls. Every building has its cells before
// any linking starts, so a link may reach into a building later in the list.
void BattleMap::addBuildingStoreyCells() {
    MapHost* host = mapHost();
    if (!host) return;
    const uint32_t count = host->buildingCount();
    std::vector<MapBuilding*> buildings;
    for (uint32_t i = 0; i < count; ++i)
        if (MapBuilding* b = host->mapBuilding(i)) buildings.push_back(b);
    for (MapBuilding* b : buildings) {
        // A building's storeys take consecutive numbers from here on; collapseBuilding finds them
        // by this first number and the count.
        const uint32_t first = cellGrid.size();
        b->setFirstCellNumber(first);
        const Vec3 p = b->mapPosition();
        // The position is rounded to a tile and then divided down to a square: 19.7 tiles becomes
        // tile 20, in square 2. The inner max keeps the upper bound from falling below 0 on an
        // empty grid, which std::clamp does not allow.
        const int32_t cx = std::clamp(int32_t(p.x * inverseSpacing + 0.5f) / 8, 0, std::max(cellsPerRow - 1, 0));
        const int32_t cy = std::clamp(int32_t(p.y * inverseSpacing + 0.5f) / 8, 0, std::max(cellRows - 1, 0));
        for (uint32_t k = 0; k < b->storeyCellCount(); ++k) {
            MapCell c;
            c.number = first + k;
            c.terrain = kTerrainBuildingFootprint;
            c.building = b;
            c.cellX = static_cast<uint16_t>(cx);
            c.cellY = static_cast<uint16_t>(cy);
            c.refX = 0;
            c.refY = 0;
            cellGrid.cells.push_back(c);
        }
    }
    for (MapBuilding* b : buildings) {
        b->linkStoreyCells();
        b->linkAllWallOpenings();
    }
    for (size_t i = 0; i < buildings.size(); ++i)
        for (size_t j = i + 1; j < buildings.size(); ++j) {
            // Each pair is tried once, and only when the bounding spheres touch; comparing squared
            // lengths avoids the root.
            const Sphere si = buildings[i]->boundingSphere(), sj = buildings[j]->boundingSphere();
            const Vec3 d = si.centre - sj.centre;
            const float r = si.radius + sj.radius;
            if (d.x * d.x + d.y * d.y + d.z * d.z <= r * r) buildings[i]->linkAdjacentBuilding(*buildings[j]);
        }
    for (MapBuilding* b : buildings) b->markSharedWalls();
}

// The ground under the decks is changed and relinked first, then every bridge gets its cells, and
// only then are decks linked, so all deck cells exist by that time.
void BattleMap::addBridgeCells() {
    applyBridgeTiles();
    MapHost* host = mapHost();
    if (!host) return;
    std::vector<MapBridge*> bridges;
    for (uint32_t i = 0; i < host->bridgeCount(); ++i)
        if (MapBridge* b = host->mapBridge(i)) bridges.push_back(b);
    for (MapBridge* b : bridges) {
        const uint32_t first = cellGrid.size();
        const uint32_t n = b->deckCellCount();
        for (uint32_t k = 0; k < n; ++k) cellGrid.cells.push_back(MapCell{});
        for (uint32_t k = 0; k < n; ++k) b->initDeckCell(cellGrid[first + k], first + k);
    }
    for (MapBridge* b : bridges) b->linkDeckCells();
}

// Splits an undivided square cell in two during a battle: c keeps its number and stands for part
// a, a new cell at the end of the grid stands for part b. The refusals come before any change, so
// a failed call leaves the graph as it was.
BattleMap::SplitResult BattleMap::splitCell(MapCell& c, const CellSet& a, const CellSet& b) {
    if (a.cells.empty() || b.cells.empty()) return SplitResult::EmptyPart;
    if (c.isStoreyCell() || c.isBridgeCell() || c.number >= uint32_t(cellsPerRow) * uint32_t(cellRows))
        return SplitResult::NotSquareCell;
    // The square already has two cells; a third would leave tiles no flag can name.
    if (c.alternate >= 0) return SplitResult::AlreadySplit;
    Vec3 ca, cb;
    a.centroid(*this, ca);
    b.centroid(*this, cb);
    // Neighbours in the same row or column are noted before unlinkAll empties the list they are
    // read from.
    std::vector<uint32_t> remembered;
    for (uint32_t i = 0; i < c.linkCount(); ++i) {
        const uint32_t n = c.links[i].neighbour;
        if (n >= cellGrid.size()) continue;
        const MapCell& l = cellGrid[n];
        if (l.isStoreyCell() || l.isBridgeCell()) continue;
        if (l.cellX == c.cellX || l.cellY == c.cellY) remembered.push_back(n);
    }
    cellGrid.unlinkAll(c);
    MapCell d = c;
    d.links.clear();
    d.number = cellGrid.size();
    d.alternate = int32_t(c.number);
    d.refX = static_cast<int32_t>(double(cb.x) * 0.125 + 0.5);
    d.refY = static_cast<int32_t>(double(cb.y) * 0.125 + 0.5);
    c.alternate = int32_t(d.number);
    c.refX = static_cast<int32_t>(double(ca.x) * 0.125 + 0.5);
    c.refY = static_cast<int32_t>(double(ca.y) * 0.125 + 0.5);
    MapCell& dc = cellGrid.cells.push_back(d);
    // Only the square's own tiles can belong to its alternate cell.
    for (const auto& [x, y] : b.cells)
        if (tileInside(x, y) && x >> 3 == c.cellX && y >> 3 == c.cellY) tile(x, y).setAlternateCell(true);
    // The tile flags must be set by now, because the search accepts only tiles that the grid
    // assigns to the cell in question.
    chooseReferenceTile(c);
    chooseReferenceTile(dc);
    if (c.occupant) {
        const Vec3 p = c.occupant->occupantPosition();
        // The new cell was copied with the occupant in it, so exactly one of the two must let go:
        // c when the occupant stands on part b, the new cell otherwise.
        if (cellAt(p).number != c.number) {
            c.occupant->setCellNumber(dc.number);
            c.occupant = nullptr;
        } else {
            dc.occupant = nullptr;
        }
    } else {
        dc.occupant = nullptr;
    }
    // An empty set differs from null here: it makes relinkCell try all eight directions, where
    // null would cover only four.
    const std::set<uint32_t> none;
    relinkCell(c, &none, false, true);
    relinkCell(dc, &none, false, true);
    // Two side neighbours, such as the squares to the east and to the north, meet at a corner of
    // this square. A link they already have is judged again now that the square is divided; no
    // pair without one is tried.
    for (size_t i = 0; i < remembered.size(); ++i)
        for (size_t j = i + 1; j < remembered.size(); ++j) {
            MapCell& li = cellGrid[remembered[i]];
            if (li.findLink(remembered[j]) >= 0) linkCellPair(li, cellGrid[remembered[j]]);
        }
    return SplitResult::Split;
}

// Finds the cell at the map's edge in the direction of angle, in radians, as seen from the given
// cell; null when the line misses the map.
MapCell* BattleMap::edgeCellToward(const MapCell& cell, float angle) {
    Vec3 p;
    cell.position(*this, p);
    const Vec3 v(static_cast<float>(99999.0 * std::cos(double(angle))),
                 static_cast<float>(99999.0 * std::sin(double(angle))), 0.0f);
    AlignedBox box;
    box.set(0.0f, mapWidth, 0.0f, mapHeight, p.z - 999.0f, p.z + 999.0f);
    Vec3 hit;
    // The segment starts far outside and runs back to the cell, so it enters the box at the edge
    // wanted. It is level and the box reaches 999 above and below it, so only the side walls can
    // be hit.
    if (!box.intersectSegment(Line(p + v, Vec3(-v.x, -v.y, -v.z)), hit)) return nullptr;
    const float x = std::clamp(hit.x, 0.1f, mapWidth - 0.1f);
    const float y = std::clamp(hit.y, 0.1f, mapHeight - 0.1f);
    return &cellGrid.cellAtTile(static_cast<int32_t>(x + 0.5f), static_cast<int32_t>(y + 0.5f));
}

// Takes the storeys out of the graph, turns the footprint into rubble and has the ground cells and
// the joined storeys linked again. The storey cells stay in the grid without links, so no other
// cell's number shifts.
void BattleMap::collapseBuilding(MapBuilding& building) {
    const uint32_t first = building.firstCellNumber();
    const uint32_t count = building.storeyCellCount();
    std::vector<uint32_t> keptStoreys;
    bool collected = false;
    for (uint32_t n = first; n < first + count && n < cellGrid.size(); ++n) {
        MapCell& c = cellGrid[n];
        if (!c.isStoreyCell() || c.building != &building) continue;
        if (!collected) {
            // The storeys joined to the lowest remaining storey, of this building
            // or another, are linked again by their buildings once the links
            // through the collapsed storeys are gone.
            collected = true;
            std::vector<const MapCell*> neighbours;
            cellGrid.collectNeighbours(c, neighbours, false);
            for (const MapCell* m : neighbours)
                if (m->isStoreyCell()) keptStoreys.push_back(m->number);
        }
        cellGrid.unlinkAll(c);
    }
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    building.footprintBounds(x0, y0, x1, y1);
    std::set<uint32_t> remembered;
    // The bounds are widened to whole samples and cut to the map; containsPoint then decides tile
    // by tile, as a turned building does not fill its bounding rectangle.
    const int32_t i0 = std::max(int32_t(std::floor(x0 * inverseSpacing)), 0);
    const int32_t i1 = std::min(int32_t(std::ceil(x1 * inverseSpacing)), samplesX - 1);
    const int32_t j0 = std::max(int32_t(std::floor(y0 * inverseSpacing)), 0);
    const int32_t j1 = std::min(int32_t(std::ceil(y1 * inverseSpacing)), samplesY - 1);
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j) {
            if (!building.containsPoint(float(i) * spacing, float(j) * spacing) || !tileInside(i, j)) continue;
            setTileTerrain(i, j, kTerrainRubbleGround);
            remembered.insert(cellGrid.cellAtTile(i, j).number);
        }
    // This waits until all tiles are changed, since the share of rubble is counted over the
    // finished ground.
    for (uint32_t n : remembered) reevaluateCellTerrain(cellGrid[n], kTerrainRubbleGround, 0.4f);
    for (uint32_t n : remembered) {
        MapCell* c = &cellGrid[n];
        if (isSplitAlternateCell(*c)) c = &cellGrid[uint32_t(c->alternate)];
        relinkCell(*c, &remembered, true, true);
    }
    // No squares are listed, so the update rebuilds only what the storey's own building links.
    for (uint32_t n : keptStoreys) queueCellUpdate(n, {});
}

// Detaches the bridge's cells but leaves them in the grid, so later numbers stay valid. The range
// includes its last cell, and a negative first means there is nothing to unlink.
void BattleMap::unlinkBridgeCells(const MapBridge& bridge) {
    int32_t first = 0, last = -1;
    bridge.cellRange(first, last);
    if (first < 0) return;
    // The 64-bit counter can step past the largest 32-bit last value without overflowing.
    for (int64_t n = first; n <= last && n < int64_t(cellGrid.size()); ++n) cellGrid.unlinkAll(cellGrid[uint32_t(n)]);
}
