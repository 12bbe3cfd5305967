// The mortar table: infantry mortars from the light one-man pieces to the
// heavier tubes carried in two parts, and the rows saved mortar ids name.
#pragma once

#include <array>
#include <cstdint>

#include "weapons/tables/date_schedule.h"

constexpr uint32_t kMortarRows = 11;  // row 0 empty
constexpr uint32_t kMortarAmmunitionEntries = 24;

struct MortarAmmunitionEntry {
    uint32_t ammunitionType = 0;  // 0 ends the list
    float rangeLimit = 0.0f;      // m: the greatest range with this round
};

struct MortarRow {
    uint32_t rowNumber = 0;
    uint32_t mortarId = 0;
    uint32_t nameNumber = 0;
    uint32_t dispersionKind = 0;  // 1, 2 or 3
    uint32_t crewSize = 0;
    uint32_t crewLayout = 0;
    int32_t rateOfFire = 0;  // rounds per minute
    std::array<MortarAmmunitionEntry, kMortarAmmunitionEntries> ammunitionList{};
    float traverseFigureDeg = 0.0f;
    float traverseLimitDeg = 0.0f;  // either side of forward
    float weightKg = 0.0f;
    uint32_t fireSound = 0;
    std::array<uint32_t, 2> requiredParts{};
    uint32_t firingPosture = 0;  // 1 kneeling, 2 lying
    uint32_t setupCode = 3;
    uint32_t holdStyle = 0;
    const char* modelName = "";
    DateSchedule availability;
};

// Row `row`, or the empty row 0 outside the table.
const MortarRow& mortarTableRow(uint32_t row);
// The row a saved mortar id names; ids of 16 and up, and ids no row has, read row 1.
uint32_t mortarRowById(uint32_t id);
// Files older than this version saved the 2-inch mortar under id 12.
constexpr uint32_t kMortarIdRenumberVersion = 105;
