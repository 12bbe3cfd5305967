// IEDs, minefields, fortifications and trenches as the battle's lists hold them;
// their behaviour comes with the buildings and battlefield objects subsystem.
#pragma once

#include <cstdint>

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

class Fortification : public BattleObject {};
class Trench : public BattleObject {};
