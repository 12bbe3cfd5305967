// The few mission-table answers the game application needs before the scenario
// tables themselves exist: region and force variant tags, the force rows' side
// groups and the default nation of a side, the muddy chance of a ground
// condition, the snow range, and daylight by month.
#pragma once

#include <cstdint>

#include "scenario/force_table.h"

// Minutes of the day at which the sun rises and sets in a month (0-based);
// months outside 0..11 take January's.
int32_t sunriseMinute(int32_t month);
int32_t sunsetMinute(int32_t month);
// Whether the minute of the day (taken modulo 1440) lies between sunrise and sunset.
bool isDaylight(int32_t minute, int32_t month);

// Ground-condition rows 5 to 8 are the snow range.
bool isGroundConditionInSnowRange(uint32_t row);
// The chance in [0, 1] that a force's loads use the "muddy" variants (0 outside the table).
float groundConditionMudChance(uint32_t row);

// The resource variant tag of a region (0 or 1); "" for none.
const char* regionVariantTag(uint32_t region);
// The resource variant tag of a force row (0..12); "" for none.
const char* forceVariantTag(uint32_t forceRow);

// The side group of a force row (0 the first side's nations, rows 0..8; 1 the
// second side's, rows 9..12); 0 outside the table.
uint32_t forceSideGroup(uint32_t forceRow);
// The content-module code a force row needs (0 none; 0 outside the table).
uint32_t forceModuleCode(uint32_t forceRow);
// The first force row of the side group `side` that needs no content module
// (the default quick-battle nation of that side); 0 when none.
int32_t firstNationOfSide(int32_t side);
