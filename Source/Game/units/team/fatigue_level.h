// A man's fatigue in the levels the units and the census read.
#pragma once

#include <cstdint>

// The level 0..5 a man's fatigue has reached (a team's level is its most
// tired member's).
uint32_t fatigueLevelOf(int32_t fatigue);
