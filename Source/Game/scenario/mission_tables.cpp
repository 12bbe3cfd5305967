/*
 * Answers lookups by month, ground row, region and force row from small constant tables, giving a
 * fixed fallback for an index outside them.
 */
#include "scenario/mission_tables.h"

#include "scenario/force_table.h"

namespace {

const int32_t kSunrise[12] = {506, 478, 436, 385, 346, 331, 344, 373, 403, 434, 470, 500};
const int32_t kSunset[12] = {1079, 1117, 1149, 1182, 1213, 1236, 1234, 1202, 1153, 1103, 1065, 996};
// Holds the same values as the muddyChance column of groundConditionTable; change both together.
const float kMudChance[9] = {0.0f, 0.0f, 0.1f, 0.4f, 1.0f, 0.3f, 0.2f, 0.0f, 0.0f};
const char* const kRegionTags[2] = {"", "north"};

}  // namespace

int32_t sunriseMinute(int32_t month) { return month >= 0 && month < 12 ? kSunrise[month] : kSunrise[0]; }
int32_t sunsetMinute(int32_t month) { return month >= 0 && month < 12 ? kSunset[month] : kSunset[0]; }

bool isDaylight(int32_t minute, int32_t month) {
    // Minutes past midnight wrap: 1946 becomes 506, January's sunrise, which already counts as
    // day. The sunset minute itself counts as night.
    const int32_t d = minute % 1440;
    return sunriseMinute(month) <= d && d < sunsetMinute(month);
}

bool isGroundConditionInSnowRange(uint32_t row) { return row >= 5 && row <= 8; }

float groundConditionMudChance(uint32_t row) { return row < 9 ? kMudChance[row] : 0.0f; }

const char* regionVariantTag(uint32_t region) { return region < 2 ? kRegionTags[region] : ""; }

const char* forceVariantTag(uint32_t forceRow) {
    return forceRow < kForceRowCount ? forceTable[forceRow].variantTag : "";
}

uint32_t forceSideGroup(uint32_t forceRow) { return forceRow < kForceRowCount ? forceTable[forceRow].sideGroup : 0; }

uint32_t forceModuleCode(uint32_t forceRow) { return forceRow < kForceRowCount ? forceTable[forceRow].moduleCode : 0; }

int32_t firstNationOfSide(int32_t side) {
    // The lowest matching row wins, so the order of forceTable decides the default. A result of 0
    // can mean row 0 or no match.
    for (uint32_t row = 0; row < kForceRowCount; ++row)
        if (int64_t(forceTable[row].sideGroup) == side && forceTable[row].moduleCode == 0) return int32_t(row);
    return 0;
}
