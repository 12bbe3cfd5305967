// The few mission-table answers the game application needs before the scenario
// tables themselves exist: region and force variant tags, the muddy chance of a
// ground condition, the snow range, and daylight by month.
#pragma once

#include <cstdint>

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
constexpr uint32_t kForceRowCount = 13;
