// The weapons aircraft carry into an attack run: guns, bombs and rockets with
// their release heights, run-in distances, speeds, cues, dispersion, rate and
// rounds per pass, and the range table of each, built once at start.
#pragma once

#include <array>
#include <cstdint>

class RangeTable;

enum class SupportWeaponKind : uint32_t { Gun = 0, Bomb = 1, Rocket = 2 };

struct SupportAmmunitionRow {
    uint32_t index;
    SupportWeaponKind kind;
    uint32_t guidance;
    uint32_t classCode;  // compared with the rate setting
    uint32_t infantryRating, armourRating, shelterRating;
    uint32_t ammunition;  // row of the ammunition table
    float releaseHeight;  // m
    float runIn;          // m
    float speed;          // m/s of the round
    uint32_t firstCue, lastCue;
    float dispersion;          // rad
    float accurateDispersion;  // rad
    float accuracy;            // 0..1
    uint32_t rate;             // rounds a minute
    uint32_t roundsPerPass;
    uint8_t lowLevel;
};
constexpr uint32_t kSupportAmmunitionRows = 28;
extern const std::array<SupportAmmunitionRow, kSupportAmmunitionRows> supportAmmunitionTable;
// Rows outside the table read as the empty row 0.
const SupportAmmunitionRow& supportAmmunitionRow(uint32_t row);

// Builds the support rows' range tables, one row per call or all of them;
// answers how many rows have theirs (28 when done; later calls do nothing).
uint32_t precomputeSupportRangeTables(bool all);
// Null until the row's table is built.
const RangeTable* supportRangeTable(uint32_t row);
// Drops every table (a new data set; the benchmark builds them again).
void resetSupportRangeTables();
