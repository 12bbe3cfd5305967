/*
 * Fills one flat array with each square cell's vegetation top and sight factor; build() stamps it
 * with the terrain revision, which current() compares to tell refresh() whether to rebuild.
 */
#include "map/sight/cell_vegetation.h"

#include <algorithm>
#include <limits>

#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

static_assert(std::numeric_limits<float>::has_quiet_NaN, "a cell without vegetation is marked by a NaN top");

CellVegetation::Entry CellVegetation::measure(const BattleMap& map, std::size_t i) {
    const MapCell& cell = map.cellGrid[uint32_t(i)];
    const TerrainType& type = terrainTypeTable[cell.terrain < kTerrainTypeCount ? cell.terrain : 0];
    const float h = type.vegetationHeight;
    const float ground = i < map.cellGroundLevel.size() ? map.cellGroundLevel[i] : 0.0f;
    // The type's height alone decides: height 2 on ground 5 gives top 7, but height 0 there gives
    // NaN, not 5.
    return {h == 0.0f ? std::numeric_limits<float>::quiet_NaN() : h + ground, type.vegetationSightFactor};
}

void CellVegetation::build(const BattleMap& map) {
    columns = std::max(map.cellsPerRow, 0);
    rows = std::max(map.cellRows, 0);
    const std::size_t count = std::size_t(columns) * std::size_t(rows);
    // A grid without all its square cells yet has nothing to summarise.
    if (map.cellGrid.size() < count) {
        entries.clear();
        // Zero keeps current() false, so the next refresh() tries again.
        revision = 0;
        return;
    }
    entries.resize(count);
    for (std::size_t i = 0; i < count; ++i) entries[i] = measure(map, i);
    revision = mapCellTerrainRevision();
}

// Ground levels are not compared here; after they change, only forget() makes this false.
bool CellVegetation::current(const BattleMap& map) const {
    return revision != 0 && revision == mapCellTerrainRevision() && columns == map.cellsPerRow &&
           rows == map.cellRows;
}
