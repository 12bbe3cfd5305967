// Placing the scenario's flavor objects while the map is built: each record's
// object is made by the battle, takes over the tiles it covers (obstacle class,
// proximity, edge classes, terrain) and flattens what stood there before; the
// vineyard squares get their grapevine rows.
#include <algorithm>
#include <set>
#include <utility>

#include "map/battle_map.h"
#include "map/map_random.h"
#include "map/terrain/terrain_types.h"

namespace {

constexpr uint32_t kGrapesNorthSouth = 46;
constexpr uint32_t kGrapesEastWest = 47;

// The terrain classes that spread from a flavor object or mark its tiles' edges.
bool marksEdges(int32_t c) {
    switch (c) {
        case 3: case 4: case 5: case 8: case 13: case 15:
            return true;
        default:
            return false;
    }
}

}  // namespace

void BattleMap::placeFlavorObjects(uint32_t mapSeed) {
    if (MapHost* host = mapHost()) host->resetFlavorObjectCounters();
    for (PlacedFlavorRecord& r : flavorRecords) placeFlavorObject(r, 2, false, false);

    // Every vineyard square gets three grapevine rows along its kind's direction.
    // The variants come from the map's own generator, so every load and both
    // ends of a network game grow the same vines.
    MapRandom rng(MapRandom::stageSeed(mapSeed, uint32_t(MapStage::Vineyards)));
    const int32_t variants = std::max(0, countFlavorModelVariants(kGrapevineType));
    for (const MapSquare& q : squares) {
        if (q.kind != kGrapesNorthSouth && q.kind != kGrapesEastWest) continue;
        const bool northSouth = q.kind == kGrapesNorthSouth;
        for (int32_t k = 0; k < 3; ++k) {
            PlacedFlavorRecord vine;
            vine.record.type = int32_t(kGrapevineType);
            vine.record.x = 8 * q.x + 1 + (northSouth ? 3 * k : 0);
            vine.record.y = 8 * q.y + 1 + (northSouth ? 0 : 3 * k);
            vine.record.rotation = northSouth ? 0 : 1;
            const int32_t v = int32_t(rng.fraction() * float(variants));
            vine.record.modelVariant = std::min(v, std::max(0, variants - 1));
            placeFlavorObject(vine, 2, false, false);
        }
    }
}

BattleMap::FlavorPlacement BattleMap::placeFlavorObject(PlacedFlavorRecord& r, uint32_t side, bool revealed,
                                                        bool failOnOverlap, float x, float y) {
    if (x < 0.0f) x = float(r.record.x);
    if (y < 0.0f) y = float(r.record.y);
    if (x < 0.0f || y < 0.0f || x >= mapWidth || y >= mapHeight) return FlavorPlacement::Outside;
    if (r.placed) return FlavorPlacement::AlreadyPlaced;
    const uint32_t type = uint32_t(r.record.type);
    if (!isFlavorTypeAvailable(type)) return FlavorPlacement::Unavailable;
    MapHost* host = mapHost();
    MapFlavorObject* object = host != nullptr ? host->createFlavorObject(*this, r.record, side, revealed, x, y) : nullptr;
    if (object == nullptr) return FlavorPlacement::NoObject;
    r.placed = true;
    r.object = object;

    std::set<std::pair<int32_t, int32_t>> covered;
    flavorObjectFootprintTiles(type, object->flavorPosition(), covered, object->flavorHeading());
    // What stood there goes, except field works, which keep the newcomer out only
    // when asked to.
    for (const auto& [tx, ty] : covered) {
        if (!tileInside(tx, ty)) continue;
        MapFlavorObject* other = host->flavorObjectAtTile(Vec3(float(tx), float(ty), groundHeightAt(float(tx), float(ty))),
                                                         object);
        if (other == nullptr || isFlavorFieldWork(other->flavorType())) continue;
        if (failOnOverlap) {
            object->markRemoved();
            return FlavorPlacement::Rejected;
        }
        other->flattenAfter(0);
    }

    const FlavorObjectType& row = flavorTypeRow(type);
    const uint32_t obstacle = uint32_t(row.obstacleClass) & 7u;
    for (const auto& [tx, ty] : covered) {
        if (!tileInside(tx, ty)) continue;
        const uint32_t t = terrainAt(tx, ty);
        if (t >= kTerrainTypeCount || !terrainTypeTable[t].openGround || t == kTerrainBuildingFootprint ||
            t == kTerrainBuildingGround)
            continue;
        tile(tx, ty).setObstacleClass(obstacle);
        markProximity(tx, ty, obstacleClassTable[obstacle].kind >= 2);
        if (marksEdges(row.spreadClass))
            spreadEdgeClass(tx, ty, uint32_t(row.spreadClass), terrainClassTable[uint32_t(row.spreadClass)].postureCover[2]);
        if (marksEdges(row.edgeClass)) {
            const float limit = terrainClassTable[uint32_t(row.edgeClass)].postureCover[2];
            for (uint32_t k = 0; k < 8; ++k)
                if (terrainClassValue(edgeClass(tx, ty, k)) <= limit) setEdgeClass(tx, ty, k, uint32_t(row.edgeClass));
        }
        if (uint32_t(row.tileTerrain) != kFlavorKeepsTerrain) setTerrain(tx, ty, uint32_t(row.tileTerrain));
        if (cellGrid.size() != 0) chooseReferenceTile(cellGrid.cellAtTile(tx, ty));
    }
    return FlavorPlacement::Placed;
}
