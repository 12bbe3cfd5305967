/*
 * Keeps one fixed row of figures for each condition level and looks rows up by level.
 */
#include "units/tables/unit_condition.h"

const UnitConditionRow unitConditionTable[kUnitConditionCount] = {
    {1.0f, 0, 1, 0, 0, 1.0f, 1.0f, 1, 300, 1.1f, 1.67f},
    {1.2f, 0, 1, 0, 0, 0.95f, 0.9f, 2, 750, 1.3f, 2.33f},
    {1.5f, 0, 1, 0, 1, 0.85f, 0.7f, 3, 1500, 1.6f, 3.0f},
    {2.0f, 1, 1, 0, 2, 0.65f, 0.5f, 4, 3250, 3.3f, 9999.0f},
    {3.0f, 1, 0, 0, 2, 0.15f, 0.2f, 5, 5000, 5.0f, 9999.0f},
    {9999.0f, 1, 0, 1, 3, 0.0f, 0.0f, 6, 0, 1.3f, 5.0f},
    {2.0f, 1, 1, 0, 1, 0.25f, 0.3f, 0, 0, 3.0f, 2.5f},
};

const UnitConditionRow& unitConditionRow(uint32_t level) {
    // The check comes before the indexing, so a level of 7 or more yields row 0, not memory past
    // the table.
    return unitConditionTable[level < kUnitConditionCount ? level : 0];
}
