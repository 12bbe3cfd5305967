// The census as a person or a program reads it: a table of each side's
// totals, and a JSON document with a row per turn and side and the totals.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/census/census.h"

using CensusRows = std::map<CensusTurnSide, CensusRow>;

// Moves a battle's rows into a longer record (a run of many battles, one per
// load), adding to what that record holds for the same turn and side.
void takeCensusRows(BattleCensus& from, CensusRows& into);

// Each side's totals (side 2 the map's own), a line per count, every count
// named even when 0, then the details that were counted; a sampled count
// shows its samples, mean and most.
std::string censusTable(const CensusRows& rows);

// {"scenario": ..., "seed": ..., "rows": [{"turn", "side", "figures"}],
//  "totals": [{"side", "figures"}]}: a plain count is a number, a sampled one
// {"n", "sum", "min", "max"}; the totals name every count.
std::string censusJson(const CensusRows& rows, const std::string& scenario, uint32_t seed);
