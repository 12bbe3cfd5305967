// A soldier for tests that need one to exist (in a list, a registry, a team)
// but not any particular type: a rifleman of the given side and team slot.
#pragma once

#include <cstdint>
#include <memory>

#include "soldiers/soldier.h"

inline std::unique_ptr<Soldier> makeTestSoldier(uint32_t side = 0, uint32_t slot = 0) {
    SoldierUnitData unit;
    unit.side = side;
    return Soldier::create(5, 3, slot, unit, nullptr);
}
