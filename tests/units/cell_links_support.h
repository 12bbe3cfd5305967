// A test map's cell graph: every cell leads to its four neighbours on foot.
#pragma once

#include "map/battle_map.h"
#include "map/cells/map_cell.h"

namespace unittest {

// Square cells over the map, each linked to the cells east, west, north and
// south of it at cost 8 for every mobility class.
inline void linkCellsToFourNeighbours(BattleMap& map) {
    map.cellGrid.createSquareCells();
    const int32_t w = map.cellsPerRow, h = map.cellRows;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            MapCell& c = map.cellGrid.cells[size_t(y * w + x)];
            const int32_t around[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& d : around) {
                const int32_t nx = x + d[0], ny = y + d[1];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                MapCellLink link;
                link.neighbour = uint32_t(ny * w + nx);
                link.cost.fill(8);
                c.links.append(link);
            }
        }
}

}  // namespace unittest
