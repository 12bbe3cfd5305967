// A soldier: its entity part takes part in the battle's entity lists. Only what
// the battle needs of it is here so far.
#pragma once

#include "units/unit.h"

class Soldier : public GameEntity {
public:
    Soldier() : GameEntity(0, 0) {}
    void onStateChanged(int32_t, int32_t) override {}
    void update(uint32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    Team* team = nullptr;
};
