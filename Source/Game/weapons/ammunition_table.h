// The ammunition table: one row per ammunition type, the type number being the
// row number. Row 0 is the empty row ("none"); a type outside 1..549 is invalid.
#pragma once

#include <cstdint>

struct AmmunitionRow {
    uint32_t rowNumber = 0;
    uint32_t nameNumber = 0;        // entries of the text key "name" (0 none)
    uint32_t secondNameNumber = 0;
    uint32_t thirdNameNumber = 0;
    uint32_t ammunitionId = 0;      // persistent number in saved games, tallies and records
    uint32_t projectileKind = 0;    // row of projectileKindTable
    float calibreMm = 0.0f;         // for the name, rating and the penetration's angle fits
    float dragDiameterMm = 0.0f;
    float penetrationDiameterMm = 0.0f;
    float nominalCalibreMm = 0.0f;  // shown in texts (0: calibreMm)
    float massKg = 0.0f;
    float fillerKg = 0.0f;          // explosive filler
    uint32_t dragShape = 0;         // 0..13
    uint32_t ammunitionClass = 0;   // 5: shells, bombs and rockets; 2 keeps small arms off vehicles
    uint32_t warhead = 0;           // row of the warhead table
    // The penetration's adjustment; for shaped charges the rated penetration in
    // mm; for canister (projectile kind 33) the number of pellets in one round.
    float penetrationAdjust = 0.0f;
    float dragParameter = 0.0f;
    float motorThrust = 0.0f;       // rockets: kilograms-force
    uint32_t motorStartMs = 0;      // rockets; a carrier (kind 37): its submunition type
    uint32_t motorEndMs = 0;        // rockets; a carrier: its number of submunitions
    uint8_t launchBlast = 0;        // the launch throws up blast and dust
    uint32_t roundModel = 0;        // row of the round model table (0: not drawn)
    uint32_t tallyCategory = 0;
    int32_t availableMonth = 0;
    int32_t availableYear = 0;      // 0: always
    uint32_t substituteType = 0;    // the type issued before that date
    float dragLoad = 0.0f;          // filled at start-up by the flight model's preparation
};

constexpr uint32_t kAmmunitionRows = 550;
// The canister pellet: kinds of penetrator type 15 penetrate as this row.
constexpr uint32_t kCanisterPelletType = 545;

// Row `type` of the table; the empty row 0 for a type outside it.
const AmmunitionRow& ammunitionTableRow(uint32_t type);
// A type in 1..549 whose row describes a round (rows the data leaves empty do not).
bool ammunitionLaunchable(uint32_t type);
// The launchable row of a type, or null.
const AmmunitionRow* launchableAmmunitionRow(uint32_t type);

// The row whose ammunitionId is id; 1 for an unknown id (an old file's type).
uint32_t ammunitionIndexById(uint32_t id);
uint32_t ammunitionIdByIndex(uint32_t type);
// Follows the substitutes of type back to one that exists at the date.
void ammunitionForDate(uint32_t& type, int32_t month, int32_t year);

// d^2 / m of a row (d the drag diameter, plus 100 mm for drag shape 11); 0 for
// a row without mass.
float ammunitionDragLoad(const AmmunitionRow& row);
// Completes every row with its drag load; the table does it when first used,
// so this only makes that happen at start-up.
void prepareAmmunitionDragLoads();

// The lookup the battle's projectile spawn and launch read: the launchable row
// or null. The table's lookup unless a caller installs its own rows.
extern const AmmunitionRow* (*ammunitionRow)(uint32_t type);
