// The map the team's moves are planned on: the map being played. Cells are
// named by number; a number the map does not have answers null.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "units/unit_environment.h"

inline BattleMap* teamMoveMap() { return currentMap; }

inline const MapCell* teamMoveCell(uint32_t n) {
    const BattleMap* m = currentMap;
    return m && n < m->cellGrid.size() ? &m->cellGrid[n] : nullptr;
}

// The cell's centre; the environment answers when no map is loaded.
inline Vec3 teamMoveCellCentre(uint32_t n) {
    if (const MapCell* c = teamMoveCell(n)) {
        Vec3 p;
        c->position(*currentMap, p);
        return p;
    }
    return unitEnv().cellPosition(n);
}

// Speed-class columns the team reads (the soldiers keep the whole table):
// classes whose teams take their own position around the squad's destination,
// and classes whose cell route search takes the first variant.
inline bool speedClassTakesSquadPosition(uint32_t speedClass) { return speedClass >= 2 && speedClass <= 4; }
inline bool speedClassUsesFirstSearchVariant(uint32_t speedClass) {
    return speedClass == 0 || speedClass == 2 || speedClass == 4 || speedClass == 9;
}
