// Building a battle map from a scenario's squares: snow, tile terrain and its
// refinement, the overlay pieces' tiles, smoothed heights, road decals and the
// obstacle pieces of walls and hedges, zones, proximity and edge classes. Every
// stage relies on the ones before it; every random draw comes from a generator
// seeded from the map's seed for that stage.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/build/map_block_loader.h"
#include "map/map_random.h"
#include "map/build/map_records.h"
#include "map/terrain/map_water.h"
#include "map/build/overlay_catalogue.h"
#include "map/terrain/terrain_types.h"

// Builds a finished map inside one constructor, which calls the other methods in a fixed order.
// The squares are the shared source: they are first brought to grid size, numbered and adjusted
// for ground cover, and later stages write tiles, heights, obstacles and zones from them. Tile
// terrain has to be in place before the heights are smoothed, because smoothing chooses its
// samples by terrain. Buildings level their ground after that, and obstacles take their height
// from the result. Bridges and buildings are made through the map host and are skipped when there
// is none.
uint32_t currentGroundCondition = 0;

namespace {

// The catalogue as the cell construction reads it.
const OverlayCellShape* overlayCellShape(uint32_t piece) {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // pointers stay valid.
    static const std::array<OverlayCellShape, kOverlayPieceRows> shapes = [] {
        std::array<OverlayCellShape, kOverlayPieceRows> out{};
        for (uint32_t k = 0; k < kOverlayPieceRows; ++k) {
            const OverlayPiece& p = overlayPieceTable()[k];
            OverlayCellShape& c = out[k];
            c.cellRefX = p.cellRefX;
            c.cellRefY = p.cellRefY;
            c.cellTerrain = p.cellTerrain;
            c.splits = p.splits;
            c.altRefX = p.altRefX;
            c.altRefY = p.altRefY;
            std::memcpy(c.altMask, p.altMask, sizeof c.altMask);
        }
        return out;
    }();
    // The overlayPieceAt test guards the index, since shapes is read without a bounds check.
    // Callers must accept null for a piece without a row.
    return overlayPieceAt(piece) != nullptr ? &shapes[piece] : nullptr;
}

}  // namespace

// The delegated constructor runs before this body and reads the heights through a raw pointer that
// input still owns. The body then moves parts out of input, so a stage that needs squares must use
// the member and not input.squares.
BattleMap::BattleMap(MapBuildInput input, const MapBuildConditions& c)
    : BattleMap(input.blocksX, input.blocksY, input.elevation.heights.get(), PatchErrors::AtRegionChange) {
    MapHost* host = mapHost();
    auto step = [host] {
        if (host != nullptr) host->loadProgressStep();
    };
    squares = std::move(input.squares);
    // Has to come before the numbering loop, so that filler squares get coordinates too.
    fitSquareCount(c.mapSeed);
    adoptWaterSquares(std::move(input.elevation.waterSquares));
    currentWaterLevel = waterSquares ? input.elevation.waterLevel : 0.0f;
    for (std::size_t i = 0; i < squares.size(); ++i) {
        MapSquare& q = squares[i];
        // Squares are stored row by row: with 20 cells per row, square 45 gets x 5 and y 2.
        q.x = int32_t(i % std::size_t(cellsPerRow));
        q.y = int32_t(i / std::size_t(cellsPerRow));
        // addBuildingReferences appends at this count, so it must start from zero whatever the
        // input held.
        q.buildingRefCount = 0;
    }
    // Needs the coordinates set above and must precede writeSquareTerrain, because it can replace
    // a square's kind and remove its overlay piece.
    applyGroundCover(c.groundCoverClass);
    // Bridges are made this early because smoothHeights asks the host for the cells beneath them.
    if (host != nullptr) host->createBridges(input.bridges);
    step();
    writeSquareTerrain();
    ditherTerrainBorders(c.mapSeed);
    markSteepSquares(squares);
    step();
    loadGroundTextures(collectGroundTextures(squares, c.baseTexture,
                                             [](uint32_t piece) {
                                                 const OverlayPiece* p = overlayPieceAt(piece);
                                                 return p != nullptr ? p->groundTexture : kNoGroundTexture;
                                             }),
                       c.baseTexture, c.cloudCover, c.fogClass);
    // Must run before layOverlayTiles, which lays the footprint tiles from these references.
    addBuildingReferences(input.buildings);
    paintTerrainWeights();
    layOverlayTiles();
    copyEdgeTiles();
    fillDiagonalCorners();
    // The painted weights become each patch's blend textures once every tile is final.
    rebuildBlendMasks(false);
    step();
    smoothHeights();
    currentGroundCondition = c.groundCondition;
    placeBuildings(input.buildings, c.mapSeed);
    step();
    buildSquareCells(squares, overlayCellShape, &input.elevation.stepSquares);
    layOverlayDecals();
    placeLinearObstacles(c.mapSeed);
    finishObstacles();
    step();
    scatterTrees(squares);
    fillZones();
    placeLabels(squares);
    flavorRecords.clear();
    // Each record starts as not placed and without an object; placeFlavorObject turns away a
    // record already marked as placed.
    for (const FlavorObjectRecord& r : input.flavorObjects) flavorRecords.push_back({r, false, nullptr});
    placeFlavorObjects(c.mapSeed);
    placeScenarioCraters(squares, c.groundFactor);
    step();
    markObstacleProximity();
    step();
    updateReferenceTiles();
    linkSquareCells();
    addBuildingStoreyCells();
    step();
    markSlopesAndSpread();
    regionChanged(0, 0, samplesX - 1, samplesY - 1, true);
    assignTreesToCells();
    step();
    buildMinimap();
    addBridgeCells();
    updateReferenceTiles();
    if (c.mergeZones) mergeSideZones(c.swapSides);
    collectWaterSquares();
    createMapWaterEffect(*this);
}

// Makes the list match the grid exactly: a short list is padded and a long one is cut at the end.
// A list that already fits returns before a generator is made.
void BattleMap::fitSquareCount(uint32_t mapSeed) {
    const std::size_t n = std::size_t(cellsPerRow) * std::size_t(cellRows);
    if (squares.size() == n) return;
    MapRandom rng(MapRandom::stageSeed(mapSeed, uint32_t(MapStage::DefaultSquare)));
    MapSquare filler;
    // One draw decides the kind for the whole padding, so the added squares are all alike.
    filler.kind = fillerSquareKind(rng.below(100));
    squares.resize(n, filler);
}

// Applies ground cover class c to the squares in place. Overlay pieces not shown at that class are
// removed, and kinds whose threshold is reached turn into their snow kind. Both changes feed the
// later terrain stages.
void BattleMap::applyGroundCover(int32_t c) {
    // One entry per grid cell; squares that keep their kind stay at 0.
    squareClutter.assign(std::size_t(cellsPerRow) * std::size_t(cellRows), 0);
    for (MapSquare& q : squares) {
        if (c >= 3) q.variant = 0;
        bool removedRoad = false;
        if (q.overlayPiece != 0) {
            // A piece number beyond the table becomes 0, which the test below removes without
            // treating it as a road.
            const uint32_t p = q.overlayPiece < kOverlayPieceRows ? q.overlayPiece : 0;
            const OverlayPiece& piece = overlayPieceTable()[p];
            if (p == 0 || !overlayKindShown(piece.kind, c)) {
                // Remembered here because the piece number is cleared next, while the kind that
                // depends on it is chosen only further down.
                removedRoad = p != 0 && piece.cellTerrain < kTerrainTypeCount &&
                              terrainTypeTable[piece.cellTerrain].roadLike != 0;
                q.overlayPiece = 0;
            }
        }
        if (q.kind >= squareKindTable.size()) continue;
        const SquareKind& kind = squareKindTable[q.kind];
        // A kind with threshold 3 changes at class 3 and above and is left alone at class 2.
        if (int32_t(kind.snowThreshold) > c) continue;
        const std::size_t at = std::size_t(std::min(q.y, cellRows - 1)) * std::size_t(cellsPerRow) +
                               std::size_t(std::min(q.x, cellsPerRow - 1));
        // Read before the kind is replaced, so the entry records the terrain the square had until
        // now.
        squareClutter[at] = uint8_t(terrainTypeTable[q.terrainType()].clutterProfile);
        q.kind = kind.snowKind;
        // Where a road was removed, snow kinds 31 to 33 give way to kind 35. This must follow the
        // assignment above, which would otherwise overwrite it.
        if (removedRoad && (kind.snowKind >= 31 && kind.snowKind <= 33)) q.kind = 35;
    }
}

void BattleMap::writeSquareTerrain() {
    for (const MapSquare& q : squares) fillSquare(q.x, q.y, q.terrainType());
}

// Notes on each square which footprint edges of which buildings touch it. The order of the records
// matters: the first four references are kept, and where kept ones overlap, layOverlayTiles lets
// the later one win.
void BattleMap::addBuildingReferences(const std::vector<BuildingMapRecord>& buildings) {
    std::vector<FootprintEdge> edges;
    for (const BuildingMapRecord& b : buildings) {
        edges.clear();
        listFootprintEdges(b.footprintType, b.x, b.y, edges);
        for (const FootprintEdge& e : edges) {
            // A footprint may reach over the map's border; those edges have no square to go to.
            if (e.x < 0 || e.y < 0 || e.x >= cellsPerRow || e.y >= cellRows) continue;
            MapSquare& q = squares[std::size_t(e.y) * std::size_t(cellsPerRow) + std::size_t(e.x)];
            if (q.buildingRefCount >= 4) continue;  // a fifth reference is dropped
            q.buildingRefs[q.buildingRefCount] = uint32_t(e.kind);
            // A building laid as rubble marks its ground as rubble.
            q.buildingRefFlags[q.buildingRefCount] = b.damageState == 4 ? 1 : 0;
            ++q.buildingRefCount;
        }
    }
}

void BattleMap::layOverlayTiles() {
    for (const MapSquare& q : squares) {
        // The tiles under the square's building references first, the last
        // reference that covers a tile deciding it; the piece leaves them alone.
        for (uint32_t r = 0; r < std::min<uint32_t>(q.buildingRefCount, 4); ++r)
            for (int32_t b = 0; b < 8; ++b)
                for (int32_t a = 0; a < 8; ++a)
                    if (footprintPieceCovers(int32_t(q.buildingRefs[r]), a, b) && tileInside(8 * q.x + a, 8 * q.y + b))
                        setTerrain(8 * q.x + a, 8 * q.y + b,
                                   q.buildingRefFlags[r] != 0 ? kTerrainRubbleGround : kTerrainBuildingFootprint);
        const OverlayPiece* p = overlayPieceAt(q.overlayPiece);
        if (p == nullptr) continue;
        // Roads and tracks keep their patch from the coarsest meshes, which would
        // cut through their edges.
        if ((q.overlayPiece >= 1 && q.overlayPiece <= 82) || (q.overlayPiece >= 215 && q.overlayPiece <= 219))
            if (TerrainPatch* patch = patchAt(q.x / 2, q.y / 2))
                patch->fixedMinLod = 2;
        // A patch spans two squares each way, so square (5, 3) belongs to patch (2, 1). The loops
        // below visit the square's 64 tiles in map orientation.
        for (int32_t b = 0; b < 8; ++b)
            for (int32_t a = 0; a < 8; ++a) {
                int32_t pa = 0, pb = 0;
                // Turns the map tile into the piece's own coordinates, undoing the square's
                // placement. The tables are therefore read at [pb][pa] while the paint goes to (a,
                // b).
                transformSquareCoords(q, 8, a, b, SquareTransform::ToPiece, pa, pb);
                const uint8_t v = p->tileTerrain[pb][pa];
                // A kept tile retains what is already there, including footprint terrain laid just
                // above. Values beyond the terrain table are skipped as well.
                if (v == kOverlayKeepsTile || v >= kTerrainTypeCount) continue;
                paintPieceTile(8 * q.x + a, 8 * q.y + b, p->groundTexture, v, p->blend[pb][pa]);
            }
    }
}

// Flags the samples that take part, turns each into a fixed averaging stencil, repeats the
// averaging 40 times and finally adds the terrain's own height offsets. Samples without a stencil
// keep their height through the passes but still feed their neighbours' means.
void BattleMap::smoothHeights() {
    const int32_t W = tileRowLength, H = tileRows;
    // Leaving out the outermost samples gives every smoothed one eight neighbours, so the stencil
    // offsets cannot step outside the grid.
    const int32_t lastX = W - 2, lastY = H - 2;  // interior samples run 1 .. 16W - 1
    if (lastX < 1 || lastY < 1) return;
    // Set A: the windows of wet tiles, capped at their height; set B: road surfaces
    // and set A. Kept as flags per sample.
    enum : uint8_t { kInA = 1, kInB = 2 };
    std::vector<uint8_t> in(std::size_t(W) * std::size_t(H), 0);
    auto at = [W](int32_t x, int32_t y) { return std::size_t(y) * std::size_t(W) + std::size_t(x); };
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // The remainder keeps an unexpected terrain value inside the table.
            const TerrainType& t = terrainTypeTable[terrainAt(x, y) % kTerrainTypeCount];
            if (t.wet != 0)
                for (int32_t j = std::max(1, y - 4); j <= std::min(lastY, y + 4); ++j)
                    for (int32_t i = std::max(1, x - 4); i <= std::min(lastX, x + 4); ++i) in[at(i, j)] |= kInA;
            // A wet tile marks a window of 9 by 9 samples, so one at (10, 10) covers 6 to 14 each
            // way, cut to the interior. A road tile marks just itself.
            if (t.roadLike != 0 && x >= 1 && y >= 1 && x <= lastX && y <= lastY) in[at(x, y)] |= kInB;
        }
    // Ground under a bridge keeps its shape: the bridges stand by now, and their
    // tiles take part in no smoothing.
    std::set<std::pair<int32_t, int32_t>> underBridges;
    if (MapHost* host = mapHost()) host->collectBridgeCells(underBridges);
    for (const auto& [x, y] : underBridges)
        if (x >= 0 && y >= 0 && x < W && y < H) in[at(x, y)] = 0;

    // A stencil is the sample and those of its eight neighbours that take part,
    // as a mask over the 3 x 3 window (bit 3 (j + 1) + (i + 1) for offset (i, j)).
    struct Stencil {
        uint32_t key;
        uint16_t mask;
        uint8_t capped;
        // The height before the first pass. It is never updated, so a capped sample may sink but
        // cannot end above where it started.
        float cap;
        float weight;  // 1 / the number of points
    };
    std::vector<Stencil> stencils;
    for (int32_t y = 1; y <= lastY; ++y)
        for (int32_t x = 1; x <= lastX; ++x) {
            const uint8_t f = in[at(x, y)];
            if (f == 0) continue;
            // A capped sample averages all nine points, flagged or not, which ties it to the
            // surrounding ground. A road sample averages flagged points only, so the terrain
            // beside the road does not pull on it.
            const bool capped = (f & kInA) != 0;
            uint16_t mask = 0;
            int32_t count = 0;
            for (int32_t j = -1; j <= 1; ++j)
                for (int32_t i = -1; i <= 1; ++i)
                    if (capped || in[at(x + i, y + j)] != 0) {
                        mask = uint16_t(mask | (1u << (3 * (j + 1) + (i + 1))));
                        ++count;
                    }
            // Fewer than five points means too little surface to smooth. A straight road one tile
            // wide has three points per sample and stays as it is; one two tiles wide has six and
            // is smoothed.
            if (count >= 5)
                stencils.push_back({uint32_t(at(x, y)), mask, uint8_t(capped ? 1 : 0), heights.at(x, y), 1.0f / float(count)});
        }
    float* h = &heights.ref(0, 0);
    // In the order of the mask bits, so bit p belongs to offsets[p]. This relies on the heights
    // being stored W to a row.
    const std::ptrdiff_t offsets[9] = {-W - 1, -W, -W + 1, -1, 0, 1, W - 1, W, W + 1};
    // New heights are held back until the pass is complete. Writing them directly would mix old
    // and new values and make the result depend on the order of the stencils.
    std::vector<float> next(stencils.size());
    for (int pass = 0; pass < 40; ++pass) {
        for (std::size_t k = 0; k < stencils.size(); ++k) {
            const Stencil& s = stencils[k];
            const float* c = h + s.key;
            float sum = 0.0f;
            if (s.mask == 0x1FF) {
                for (std::ptrdiff_t o : offsets) sum += c[o];
            } else {
                for (int32_t p = 0; p < 9; ++p)
                    if (s.mask & (1u << p)) sum += c[offsets[p]];
            }
            const float mean = sum * s.weight;
            // With a cap of 3.0, a mean of 3.2 gives 3.0 and a mean of 2.8 stays 2.8.
            next[k] = s.capped ? std::min(mean, s.cap) : mean;
        }
        for (std::size_t k = 0; k < stencils.size(); ++k) h[stencils[k].key] = next[k];
    }
    for (int32_t y = 1; y <= lastY; ++y)
        for (int32_t x = 1; x <= lastX; ++x) {
            // Added after the passes, since averaging would otherwise wear the offsets away.
            const float offset = terrainTypeTable[terrainAt(x, y) % kTerrainTypeCount].heightOffset;
            if (offset != 0.0f) heights.ref(x, y) += offset;
        }
}

void BattleMap::layOverlayDecals() {
    // Successive entries are a quarter turn apart, indexed by the square's rotation.
    static const Vec3 directions[4] = {Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, -1, 0), Vec3(1, 0, 0)};
    for (const MapSquare& q : squares) {
        const OverlayPiece* p = overlayPieceAt(q.overlayPiece);
        // Only pieces up to 82 that have no ground texture of their own get a decal.
        if (p == nullptr || q.overlayPiece > 82 || p->groundTexture != kOverlayNoTexture) continue;
        char name[40];
        overlayDecalName(*p, name);
        const float m = q.mirrored != 0 ? 1.0f : 0.0f;
        // The centre lies midway between the square's first and last tile: square 2 spans tiles 16
        // to 23, so 8 * 2 + 3.5 = 19.5. Mirroring swaps m and 1 - m.
        addDecal(Vec3(8.0f * float(q.x) + 3.5f, 8.0f * float(q.y) + 3.5f, 0.0f), 0, &directions[q.rotation & 3], name, 0,
                 m, 0.0f, 1.0f - m, 1.0f, 8.0f, 8.0f);
    }
}

void BattleMap::placeLinearObstacles(uint32_t mapSeed) {
    // One generator is handed to every obstacle in turn, so changing the order of the loops can
    // change the obstacles a given seed produces.
    MapRandom rng(MapRandom::stageSeed(mapSeed, uint32_t(MapStage::Obstacles)));
    const double s = spacing;
    for (const MapSquare& q : squares) {
        const OverlayPiece* p = overlayPieceAt(q.overlayPiece);
        if (p == nullptr || p->obstacleType == 0 || p->obstacleType >= kLinearObstacleKinds) continue;
        for (int32_t b = 0; b < 3; ++b)
            for (int32_t a = 0; a < 3; ++a) {
                int32_t pa = 0, pb = 0;
                transformSquareCoords(q, 3, a, b, SquareTransform::ToPiece, pa, pb);
                const OverlaySubCell& sub = p->subCells[pb][pa];
                if (sub.shape == 0 || sub.shape >= kObstacleShapes) continue;
                // The middle of one third of the square, moved back half a tile. For square 0 the
                // middle sub-cell gives 0.5 * 8 - 0.5 = 3.5 tiles, the same centre the decals use.
                const double x = ((a + 0.5) / 3.0 + q.x) * 8.0 * s - 0.5 * s;
                const double y = ((b + 0.5) / 3.0 + q.y) * 8.0 * s - 0.5 * s;
                const Vec3 position(float(x), float(y), heightAt(float(x), float(y)));
                const uint32_t cell = cellAt(position).number;
                obstacles.push_back(std::make_unique<LinearObstacle>(a, b, p->obstacleType, sub.shape, q.mirrored != 0,
                                                                     (sub.rotation + q.rotation) % 4u, position, cell,
                                                                     rng, &ground()));
            }
    }
}

void BattleMap::fillZones() {
    // Key 0 means the square is in no zone; other keys create their zone when first met.
    for (const MapSquare& q : squares)
        if (q.zoneKey != 0) {
            CellSet& zone = zones[q.zoneKey];
            zone.id = q.zoneKey;
            zone.cells.insert({q.x, q.y});
        }
}

void BattleMap::mergeSideZones(bool swapSides) {
    for (int32_t side = 0; side < 2; ++side) {
        // Side 0 gathers zones 2 and 3 into 1, and side 1 gathers 5 and 6 into 4. The indexing
        // below creates zones 1 and 4 even if no square named them, so the swap finds both.
        const int32_t k = 3 * side + 1;
        CellSet& merged = zones[k];
        merged.id = k;
        for (int32_t extra = k + 1; extra <= k + 2; ++extra) {
            auto it = zones.find(extra);
            if (it == zones.end()) continue;
            merged.cells.insert(it->second.cells.begin(), it->second.cells.end());
            zones.erase(it);
        }
    }
    // The side swap trades the zones whole, ids and cells.
    if (swapSides) std::swap(zones[1], zones[4]);
}

void BattleMap::collectWaterSquares() {
    if (!waterSquares) return;
    for (const MapSquare& q : squares) {
        if (terrainTypeTable[q.terrainType()].water == 0) continue;
        // Takes the neighbours along with the water square itself. The pairs are stored row first,
        // and sharpenWaterPatches unpacks them in that order.
        for (int32_t j = q.y - 1; j <= q.y + 1; ++j)
            for (int32_t i = q.x - 1; i <= q.x + 1; ++i)
                if (i >= 0 && j >= 0 && i < cellsPerRow && j < cellRows) waterSquares->insert({j, i});
    }
    sharpenWaterPatches();
}

void BattleMap::sharpenWaterPatches() {
    if (!waterSquares) return;
    // The patches under and around water keep finer meshes, so that the shore
    // line stays where the water meets the ground. A square's centre lies inside
    // one patch, the same for every square of that patch: each is sharpened once.
    std::set<std::pair<int32_t, int32_t>> sharpened;
    // Squares 4 and 5 both halve to patch 2, so only the first of them to arrive triggers the
    // call.
    for (const auto& [y, x] : *waterSquares)
        if (sharpened.insert({x / 2, y / 2}).second) sharpenAround(8 * x + 4, 8 * y + 4);
}

// Has the host create the buildings, then lowers the ground inside each footprint to its lowest
// sample and sets the building on that height. Ground terrain follows for those not in rubble.
void BattleMap::placeBuildings(const std::vector<BuildingMapRecord>& records, uint32_t mapSeed) {
    MapHost* host = mapHost();
    if (host == nullptr) return;
    host->createBuildings(records, mapSeed);
    std::vector<MapBuilding*> buildings;
    for (uint32_t i = 0; i < host->buildingCount(); ++i)
        if (MapBuilding* b = host->mapBuilding(i)) buildings.push_back(b);
    // Each building's inside set: the samples of its footprint's box whose point
    // lies inside the ground footprint. A sample inside two buildings is lowered
    // by neither.
    const int32_t W = samplesX, H = samplesY;
    std::vector<uint8_t> insideCount(std::size_t(W) * std::size_t(H), 0);
    std::vector<std::vector<uint32_t>> inside(buildings.size());
    std::vector<std::pair<int32_t, int32_t>> tilesOf;
    for (std::size_t k = 0; k < buildings.size(); ++k) {
        buildings[k]->groundTiles(tilesOf);
        if (tilesOf.empty()) continue;
        int32_t x0 = tilesOf[0].first, x1 = x0, y0 = tilesOf[0].second, y1 = y0;
        for (const auto& [x, y] : tilesOf) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        // The box reaches one sample past the last tile: samples sit on tile corners.
        for (int32_t y = std::max(0, y0); y <= std::min(H - 1, y1 + 1); ++y)
            for (int32_t x = std::max(0, x0); x <= std::min(W - 1, x1 + 1); ++x)
                if (buildings[k]->containsPoint(float(x) * spacing, float(y) * spacing)) {
                    const uint32_t key = uint32_t(y) * uint32_t(W) + uint32_t(x);
                    inside[k].push_back(key);
                    // Stops at 255 because a wrapped counter could come round to 1 and pass for a
                    // sample inside a single building.
                    if (insideCount[key] < 255) ++insideCount[key];
                }
    }
    float* h = &heights.ref(0, 0);
    for (std::size_t k = 0; k < buildings.size(); ++k) {
        MapBuilding& b = *buildings[k];
        if (!inside[k].empty()) {
            // Inside samples of 2.0, 1.5 and 1.8 give a base of 1.5, and the unshared ones drop to
            // it. Shared samples count towards the minimum but keep their height, so no building
            // alters a sample another one reads and the order of buildings does not matter.
            float m = h[inside[k][0]];
            for (uint32_t key : inside[k]) m = std::min(m, h[key]);
            for (uint32_t key : inside[k])
                if (insideCount[key] == 1 && h[key] > m) h[key] = m;
            b.setBaseHeight(m);
        } else {
            // A footprint that contains no sample has nothing to level, so the building takes the
            // ground height at its own position.
            const Vec3 p = b.mapPosition();
            b.setBaseHeight(heightAt(p.x, p.y));
        }
        // Rubble keeps the terrain its tiles already have.
        if (b.isRubble()) continue;
        // Asked for again because tilesOf still holds the tiles of another building from the
        // earlier loop.
        b.groundTiles(tilesOf);
        for (const auto& [x, y] : tilesOf)
            if (tileInside(x, y)) setTerrain(x, y, kTerrainBuildingGround);
    }
}
