// Reads a scenario's map block from arbitrary bytes (the first byte picks the data
// version), then follows what was read: a good block is written back and read
// again, and its records answer the questions the map build asks of them. A small
// window goes on to build its battle map, with its flavor objects made as the
// battle makes them, and the map and the objects must stay on its grids.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/build/map_block.h"
#include "map/build/map_block_loader.h"
#include "map/terrain/terrain_types.h"
#include "structures/flavor_object.h"

namespace {

// The battle's side of the flavor objects: it makes and keeps them.
struct FlavorHost : MapHost {
    BattleMap* map = nullptr;
    std::vector<std::unique_ptr<FlavorObject>> owned;
    std::vector<FlavorObject*> objects;
    void mapRegistered(BattleMap& m) override { map = &m; }
    void loadProgressStep() override {}
    void resetSightCache() override {}
    MapFlavorObject* createFlavorObject(BattleMap& m, const FlavorObjectRecord& record, uint32_t side, bool revealed,
                                        float x, float y) override {
        owned.push_back(std::make_unique<FlavorObject>(m, record, side, revealed, x, y));
        objects.push_back(owned.back().get());
        return owned.back().get();
    }
    MapFlavorObject* flavorObjectAtTile(const Vec3& point, const MapFlavorObject* exclude) override {
        return map ? findFlavorObjectAtTile(*map, objects, point, dynamic_cast<const FlavorObject*>(exclude)) : nullptr;
    }
};

struct HostScope {
    explicit HostScope(MapHost* h) { setMapHost(h); }
    ~HostScope() { setMapHost(nullptr); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static ElevationGrid* grid = new ElevationGrid();
    const int32_t versions[8] = {30, 47, 52, 60, 100, 128, 141, 155};
    const int32_t version = versions[data[0] & 7];
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    MapBlock block;
    if (readMapBlock(s, version, block, *grid) != MapBlockError::None) return 0;
    for (const PlacedBuilding& b : block.buildings) {
        BuildingMapRecord r;
        b.toMapRecord(r, 2 * block.x, 2 * block.y, 0);
        std::vector<FootprintEdge> edges;
        listFootprintEdges(b.footprintType, b.x, b.y, edges);
    }
    std::set<std::pair<int32_t, int32_t>> covered;
    for (const BridgeRecord& b : block.bridges) coveredSquares(b, 30.0f, 6.0f, covered);
    for (const MapSquare& q : block.squares) {
        int32_t x = 0, y = 0;
        q.transformOverlayTile(4, 1, 2, true, x, y);
        if (q.terrainType() >= 107 || x < 0 || x > 3 || y < 0 || y > 3) __builtin_trap();
    }
    MemoryStream out(1024);
    writeMapBlock(out, block, *grid);
    out.rewind();
    MapBlock again;
    if (readMapBlock(out, 155, again, *grid) != MapBlockError::None) __builtin_trap();
    if (again.squares.size() != block.squares.size() || again.buildings.size() != block.buildings.size())
        __builtin_trap();

    // Building costs grow with the window: only windows up to 40 x 40 squares
    // are built here, through the scenario loader's own path.
    if (block.width > 40 || block.height > 40) return 0;
    s.rewind();
    MapBuildConditions c;
    c.groundCoverClass = int32_t(data[0] >> 3) & 3;
    c.swapSides = (data[0] & 0x20) != 0;
    c.mergeZones = (data[0] & 0x40) == 0;
    MapBlockError error = MapBlockError::None;
    FlavorHost host;
    HostScope scope(&host);
    std::unique_ptr<BattleMap> map = readFromMapBlock(s, version, c, error);
    if (!map) return 0;
    for (const FlavorObject* f : host.objects)
        if (!(f->position.x >= 0.0f && f->position.y >= 0.0f && f->position.x < map->mapWidth &&
              f->position.y < map->mapHeight && std::isfinite(f->position.z) && f->type < kFlavorTypeCount))
            __builtin_trap();
    for (const PlacedFlavorRecord& r : map->flavorRecords)
        if (r.placed != (r.object != nullptr)) __builtin_trap();
    if (map->squares.size() != size_t(map->cellsPerRow) * size_t(map->cellRows)) __builtin_trap();
    for (const MapTile& t : map->tiles)
        if (t.terrain >= kTerrainTypeCount) __builtin_trap();
    // Every ground texture the tiles show is drawn with a layer the terrain has
    // (buildings and craters laid later may show one the map did not collect).
    if (map->layerWeights.size() != size_t(std::max(map->layerCount - 1, 0)) * size_t(map->sampleCount))
        __builtin_trap();
    for (const MapTile& t : map->tiles) {
        const int32_t layer = map->groundLayerOf(groundTextureOfTerrain(t.terrain));
        if (layer >= map->layerCount) __builtin_trap();
    }
    for (const auto& o : map->obstacles)
        if (!(o->position.x >= 0.0f && o->position.y >= 0.0f && o->position.x <= map->mapWidth &&
              o->position.y <= map->mapHeight && std::isfinite(o->position.z)))
            __builtin_trap();
    for (uint32_t n = 0; n < map->cellGrid.size(); ++n)
        if (!map->tileInside(map->cellGrid[n].refX, map->cellGrid[n].refY)) __builtin_trap();
    return 0;
}
