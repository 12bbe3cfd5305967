#include "map/battle_map.h"
#include "map/obstacles/map_trees.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "map/clutter/clutter_sway.h"
#include "map/map_random.h"
#include "map/obstacles/obstacle_grid.h"
#include "map/terrain/map_water.h"
#include "map/terrain/terrain_types.h"

BattleMap* currentMap = nullptr;
SquareCoordSet* currentWaterSquares = nullptr;
float currentWaterLevel = 0.0f;

namespace {
MapHost* installedHost = nullptr;
}  // namespace

const std::vector<const MapTrench*>& MapHost::trenches() const {
    static const std::vector<const MapTrench*> none;
    return none;
}

void setMapHost(MapHost* host) { installedHost = host; }
MapHost* mapHost() { return installedHost; }

namespace {
// A map outside a battle (tests, tools) draws from a generator of its own with a
// fixed seed, so that its draws too repeat from run to run.
MapRandom& unhostedRandom() {
    static MapRandom random(0x4D415030u);
    return random;
}
}  // namespace

float MapHost::random01() { return unhostedRandom().fraction(); }

float mapRandom01() { return installedHost ? installedHost->random01() : unhostedRandom().fraction(); }

int32_t mapRandomBelow(int32_t n) {
    if (n <= 0) return 0;
    return std::min(static_cast<int32_t>(mapRandom01() * static_cast<float>(n)), n - 1);
}

void BattleMap::ensureDerivedCosts() {
    // The derived costs are built at start-up; a map made without the game (tests,
    // tools) builds them here. Building them again gives the same table.
    static const bool costsReady = [] {
        buildDerivedCostTable();
        return true;
    }();
    (void)costsReady;
}

BattleMap::BattleMap(int32_t w, int32_t h, const FloatGrid* heights, PatchErrors errors)
    : Terrain(w, h, 0, heights, 1.0f, errors) {
    ensureDerivedCosts();
    initServices(GridContents::Fresh);
}

BattleMap::~BattleMap() {
    releaseMapWaterEffect(*this);  // its water reads this map
    if (currentWaterSquares == waterSquares.get()) currentWaterSquares = nullptr;
    if (currentMap == this) {
        currentMap = nullptr;
        // The shared tree models point into the resources this map was built with,
        // which may go before the next map is built.
        clearTreeModelCache();
    }
    for (TextureRef& t : clutterTextures) t.release();
    forgetObstacleGrid(*this);
    forgetClutterSwayOf(*this);
}

void BattleMap::initServices(GridContents contents) {
    currentMap = this;
    if (installedHost != nullptr) installedHost->mapRegistered(*this);
    if (installedHost != nullptr) installedHost->loadProgressStep();
    tileRowLength = samplesX;
    tileRows = samplesY;
    if (contents == GridContents::Fresh) createTileGrid();
    createCellGrid(contents);
    coarseSampleCache = std::make_unique<CoarseSampleCache>();
    coarseSampleCache->width = static_cast<uint32_t>(mapWidth * 0.25f + 1.0f);
    coarseSampleCache->height = static_cast<uint32_t>(mapHeight * 0.25f + 1.0f);
    coarseSampleCache->values.assign(static_cast<std::size_t>(coarseSampleCache->width) * coarseSampleCache->height, -1.0f);
    objectSquareHits.rehash(100);
    objectSquareMisses.rehash(100);
    mapBounds.set(0.6f, mapWidth - 0.6f, 0.6f, mapHeight - 0.6f, -5000.0f, 9999.0f);
    squareClutter.assign(static_cast<std::size_t>(cellsPerRow) * static_cast<std::size_t>(cellRows), 0);
    if (installedHost != nullptr) installedHost->resetSightCache();
}

void BattleMap::createTileGrid() {
    tileRowLength = samplesX;
    tileRows = samplesY;
    const std::size_t n = static_cast<std::size_t>(tileRowLength) * static_cast<std::size_t>(tileRows);
    tiles.assign(n, MapTile{});
    edgeClasses.assign(n, 0u);
}

void BattleMap::createCellGrid(GridContents contents) {
    cellsPerRow = 2 * blocksX;
    cellRows = 2 * blocksY;
    cellGroundLevel.assign(static_cast<std::size_t>(cellsPerRow) * static_cast<std::size_t>(cellRows), 0.0f);
    cellVegetation.forget();
    if (contents == GridContents::Fresh) cellGrid.createSquareCells();
}

void BattleMap::clearSquareCaches() {
    // Objects came or went: the shade they cast on the clutter is worked out anew.
    noteGroundEdit();
    objectSquareHits.clear();
    objectSquareMisses.clear();
}

void BattleMap::adoptWaterSquares(std::unique_ptr<SquareCoordSet> squares) {
    if (currentWaterSquares == waterSquares.get()) currentWaterSquares = nullptr;
    waterSquares = std::move(squares);
    if (waterSquares) currentWaterSquares = waterSquares.get();
}

void BattleMap::finishObstacles() {
    std::vector<LinearObstacle*> all;
    all.reserve(obstacles.size());
    for (const auto& p : obstacles) all.push_back(p.get());
    // A piece's neighbours stand one sub-square from it along its arms. Each
    // piece is shown only the pieces in the grid cells around it, in their
    // order in the whole list, so the first match it takes is the one the
    // whole list would give, without the whole list searched for each piece.
    // The match allows 0.1 m; the rest is slack for the rounding of the positions.
    const float reach = LinearObstacle::kSubSquare * spacing + 0.5f;
    const float cellSize = std::max(reach, 1.0f);
    const auto cellOf = [&](float v) { return static_cast<int64_t>(std::floor(v / cellSize)); };
    const auto keyOf = [](int64_t cx, int64_t cy) { return (cx << 32) ^ (cy & 0xFFFFFFFFll); };
    const auto placeable = [](const LinearObstacle* p) {
        return std::isfinite(p->position.x) && std::isfinite(p->position.y) && std::fabs(p->position.x) < 1e7f &&
               std::fabs(p->position.y) < 1e7f;
    };
    bool gridded = true;
    std::unordered_map<int64_t, std::vector<int32_t>> cells;
    for (std::size_t i = 0; i < all.size() && gridded; ++i) {
        if (!placeable(all[i])) gridded = false;
        else cells[keyOf(cellOf(all[i]->position.x), cellOf(all[i]->position.y))].push_back(int32_t(i));
    }
    if (!gridded) {
        for (LinearObstacle* p : all) p->linkNeighbours(all, spacing);
    } else {
        std::vector<int32_t> nearIndices;
        std::vector<LinearObstacle*> near;
        for (LinearObstacle* p : all) {
            const int64_t cx = cellOf(p->position.x), cy = cellOf(p->position.y);
            nearIndices.clear();
            for (int64_t y = cy - 1; y <= cy + 1; ++y)
                for (int64_t x = cx - 1; x <= cx + 1; ++x)
                    if (auto it = cells.find(keyOf(x, y)); it != cells.end())
                        nearIndices.insert(nearIndices.end(), it->second.begin(), it->second.end());
            std::sort(nearIndices.begin(), nearIndices.end());
            near.clear();
            for (int32_t i : nearIndices) near.push_back(all[size_t(i)]);
            p->linkNeighbours(near, spacing);
        }
    }
    obstacleQuadtree.build(all, 30.0f, 3.0f);
    forgetObstacleGrid(*this);
}

void BattleMap::fillSquare(int32_t cx, int32_t cy, uint32_t terrain) {
    if (cx < 0 || cy < 0 || cx >= cellsPerRow || cy >= cellRows || terrain >= kTerrainTypeCount) return;
    for (int32_t y = 8 * cy; y < 8 * cy + 8; ++y)
        for (int32_t x = 8 * cx; x < 8 * cx + 8; ++x) setTerrain(x, y, terrain);
}
