// The catalogue of squad types: two or three team types under one name, and
// whether the squad breaks up into its teams as soon as it runs. The rows are
// game data made by our generator and loaded from "squad types.tbl".
#pragma once

#include <cstdint>
#include <vector>

#include "units/tables/unit_lookups.h"

class Stream;
class ResourceManager;

constexpr uint32_t kSquadTypeRowCount = 320;

struct SquadTypeRow {
    uint32_t index = 0;
    uint32_t typeId = 0;           // what saved games and rosters store
    uint32_t nameText = 0, kindWord = 0, nameC = 0, nameD = 0;
    uint32_t splitAtStart = 0;     // 1: breaks up into its teams as soon as it runs
    uint32_t teamTypes[3] = {};    // rows of the team type table; the third 0 for two teams
};

constexpr const char* kSquadTypeFileName = "squad types.tbl";

// u32 tag "STYP", u32 row count, then each row's ten u32 columns.
void writeSquadTypeTable(Stream& s, const std::vector<SquadTypeRow>& rows);
// False (rows left empty) when the bytes run out, the count is out of bounds or
// a row breaks the rules: row 0 empty, indexes the row numbers, identifiers
// unique and ascending, two or three team types that name rows of the team table.
bool readSquadTypeTable(Stream& s, std::vector<SquadTypeRow>& rows);
bool squadTypeRowsAreSound(const std::vector<SquadTypeRow>& rows);

const std::vector<SquadTypeRow>& squadTypeTable();
bool loadSquadTypeTable(ResourceManager& resources);
void installSquadTypeTable(std::vector<SquadTypeRow> rows);

// A row beyond the table reads row 0.
const SquadTypeRow& squadTypeRow(uint32_t row);
// The first row with the identifier; 1 when none has it.
uint32_t squadTypeRowOfId(uint32_t typeId);
uint32_t squadTypeTeamCount(uint32_t row);
// The module codes of the row's team types, in order (see teamTypeModuleCodes).
void squadTypeModuleCodes(uint32_t row, std::vector<uint8_t>& out);
UnitNameRecord squadTypeNameRecord(uint32_t row);
