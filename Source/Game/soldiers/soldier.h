// A soldier: its entity part takes part in the battle's entity lists. Only what
// the battle needs of it is here so far.
#pragma once

#include "units/unit.h"

class Soldier : public GameEntity {
public:
    Team* team = nullptr;
};
