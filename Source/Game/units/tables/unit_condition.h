// The condition levels of a unit (its morale, shown with the text key
// "morale"): 0 fresh to 5 broken, 6 out of touch without casualties.
#pragma once

#include <cstdint>

struct UnitConditionRow {
    float factor;         // also widens a covered arc in rare draws
    uint8_t flagA;
    uint8_t canAct;       // the unit takes orders
    uint8_t flees;
    uint32_t band;
    float valueA;
    float valueB;
    uint32_t nextLevel;
    uint32_t threshold;   // stress at which this level gives way to the next
    float valueC;
    float valueD;
};

constexpr uint32_t kUnitConditionCount = 7;
extern const UnitConditionRow unitConditionTable[kUnitConditionCount];
// Levels from files and messages are range-checked: an unknown one reads as 0.
const UnitConditionRow& unitConditionRow(uint32_t level);
