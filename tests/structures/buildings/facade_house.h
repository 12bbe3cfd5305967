// A 12 m x 8 m facade house of the given storeys with every wall of one
// kind, for the tests of its mesh and drawing.
#pragma once

#include <cstdint>

#include "structures/building.h"

namespace buildingtest {

inline BuildingPlacement facadeHouse12x8(uint32_t storeys, uint32_t kind) {
    BuildingPlacement p;
    p.footprintType = 2;  // 12 m x 8 m
    p.storeyCount = storeys;
    p.facade = 2;
    p.variant = 1;
    p.walls.resize(storeys);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{kind, 0, false, kind};
    return p;
}

}  // namespace buildingtest
