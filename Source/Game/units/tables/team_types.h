// The catalogue of every kind of team: rifle and assault teams, headquarters,
// weapon crews, vehicle crews and specialists of all nations. Each row holds
// the type's identifier (what files store), its contact class, its name record
// and up to seven soldier slots with their ranks. The rows are game data made
// by our generator and loaded from "team types.tbl".
#pragma once

#include <cstdint>
#include <vector>

#include "units/tables/unit_lookups.h"

class Stream;
class ResourceManager;

constexpr uint32_t kTeamTypeColumns = 21;
constexpr uint32_t kTeamTypeRowCount = 1796;
constexpr uint32_t kTeamTypeSlots = 7;

struct TeamTypeRow {
    int32_t c[kTeamTypeColumns] = {};

    int32_t id() const { return c[1]; }
    int32_t contactClass() const { return c[2]; }
    int32_t soldierType(uint32_t slot) const { return c[7 + 2 * slot]; }
    int32_t rank(uint32_t slot) const { return c[8 + 2 * slot]; }
};

// The name of the table's file in the data.
constexpr const char* kTeamTypeFileName = "team types.tbl";

// u32 tag "TTYP", u32 row count, then the rows' columns as i32.
void writeTeamTypeTable(Stream& s, const std::vector<TeamTypeRow>& rows);
// False (rows left empty) when the bytes run out, the count is out of bounds or
// a row breaks the table's rules: row 0 empty, columns 0 the row number,
// identifiers unique and ascending, slots filled from slot 0 without gaps.
bool readTeamTypeTable(Stream& s, std::vector<TeamTypeRow>& rows);
bool teamTypeRowsAreSound(const std::vector<TeamTypeRow>& rows);

// The table in use: loaded from the data on first use; until then (or without
// the data) only row 0 and the fallback row 1 exist.
const std::vector<TeamTypeRow>& teamTypeTable();
bool loadTeamTypeTable(ResourceManager& resources);
void installTeamTypeTable(std::vector<TeamTypeRow> rows);

// Queries by row; a row beyond the table reads row 0.
const TeamTypeRow& teamTypeRow(uint32_t row);
int32_t teamTypeIdOfRow(uint32_t row);
// The first row with the identifier; 1 (the fallback type) when none has it.
uint32_t teamTypeRowOfId(int32_t id);
uint32_t teamTypeSoldierCount(uint32_t row);
void teamTypeSoldierTypes(uint32_t row, std::vector<uint32_t>& out, bool append);
UnitNameRecord teamTypeNameRecord(uint32_t row);

// A crew-served weapon of a soldier type: family 0 a weapon row, 1 a launcher
// row, 2 a mortar row.
struct TeamTypeWeapon {
    uint32_t family = 0;
    uint32_t row = 0;
    bool operator==(const TeamTypeWeapon&) const = default;
};

// What the team-type queries read of soldier types (the soldiers install it).
struct SoldierTypeFacts {
    // The soldier type's role has link level 4 (an observer who calls support).
    bool (*roleHasLevel4Link)(uint32_t soldierType) = nullptr;
    // Weights in kg of the crew-served weapons a soldier type brings for a
    // nation; a gun whose row allows packing weighs 99999.
    void (*crewServedWeights)(uint32_t soldierType, uint32_t nation, std::vector<float>& out) = nullptr;
    // The soldier type's role is an engineer.
    bool (*roleIsEngineer)(uint32_t soldierType) = nullptr;
    // Link level of a soldier role (columns 5 and 6 of the role table).
    uint32_t (*roleLinkLevel)(uint32_t role, bool secondColumn) = nullptr;
    // Whether the soldier type brings a crew-served weapon for the nation; its
    // weapons (family and row) and its carried item are appended to the lists.
    bool (*crewServedWeapons)(uint32_t soldierType, uint32_t nation, std::vector<TeamTypeWeapon>& weapons,
                              std::vector<uint32_t>& carriedItems) = nullptr;
    // The content module codes (low nibble a module, high nibble an
    // alternative) the soldier type's weapons and launcher need, appended.
    void (*moduleCodes)(uint32_t soldierType, std::vector<uint8_t>& out) = nullptr;
};
extern SoldierTypeFacts soldierTypeFacts;

// The module codes the soldier types of the row's filled slots need, in slot
// order; none for row 0. (The scenario floor turns them into the row's
// module requirements.)
void teamTypeModuleCodes(uint32_t row, std::vector<uint8_t>& out);

bool teamTypeHasLevel4Link(uint32_t row);
// The weight of the team's crew-served weapons of more than 100 kg.
uint32_t teamTypeTally(uint32_t row, uint32_t nation);
// The crew-served weapons and carried items the row's soldiers bring for the
// nation, appended in slot order; returns how many of them bring one.
uint32_t teamTypeArmedSoldiers(uint32_t row, uint32_t nation, std::vector<TeamTypeWeapon>& weapons,
                               std::vector<uint32_t>& carriedItems);
