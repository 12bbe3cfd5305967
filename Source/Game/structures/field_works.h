// IEDs, minefields and fortifications as the battle's lists hold them, the
// trenches, and the interface through which they reach the battle.
#pragma once

#include <cstdint>

#include "structures/fieldworks/field_works_host.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/trench.h"

class BattleObject {
public:
    BattleObject() = default;
    virtual ~BattleObject() = default;
    BattleObject(const BattleObject&) = delete;
    BattleObject& operator=(const BattleObject&) = delete;
};

class Ied : public BattleObject {
public:
    // Finished: the battle moves it to its secondary list.
    virtual bool isSpent() const { return false; }
    uint64_t id = 4294967295u;
};

class Minefield : public BattleObject {
public:
    virtual void tick() {}
};
