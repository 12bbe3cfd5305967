// The small map with linked square cells that the field-work targets read
// their records onto, and a field-works host that forgets every trench once
// the input is done.
#pragma once

#include <cstdint>
#include <vector>

#include "map/battle_map.h"
#include "map/build/map_square.h"
#include "structures/fieldworks/field_works_host.h"

inline BattleMap& fieldWorksFuzzMap() {
    static BattleMap* map = [] {
        auto* m = new BattleMap(2, 2, nullptr);
        std::vector<MapSquare> squares(16);
        for (size_t i = 0; i < squares.size(); ++i) {
            squares[i].x = int32_t(i % 4);
            squares[i].y = int32_t(i / 4);
            squares[i].kind = 8;
        }
        m->buildSquareCells(squares, nullptr);
        m->updateReferenceTiles();
        m->linkSquareCells();
        return m;
    }();
    currentMap = map;
    return *map;
}

struct FieldWorksFuzzHost : FieldWorksHost {
    FieldWorksFuzzHost() { setFieldWorksHost(this); }
    ~FieldWorksFuzzHost() override { setFieldWorksHost(nullptr); }
};
