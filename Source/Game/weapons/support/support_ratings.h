// What off-map support is worth and how it reads, without creating it: the
// purchase ratings of a battery and of an aircraft, and the one-line
// descriptions the roster, the editor and the support cards show.
#pragma once

#include <cstdint>
#include <string>

class TextDatabase;

// Two purchase figures: a (against armour) and b (against everything else).
struct SupportRating {
    float a = 0.0f;
    float b = 0.0f;
};
// Per-round figures of an aircraft's weapon.
struct SupportRoundRating {
    float soft = 0.0f;
    float hard = 0.0f;
};

// A battery of `count` pieces of the piece row; nothing for a piece without rounds.
SupportRating rateBattery(uint32_t pieceRow, uint32_t count);
SupportRating rateBatteryRow(uint32_t batteryRow);
SupportRoundRating rateSupportRound(uint32_t supportAmmunitionRow);
SupportRating rateAircraft(uint32_t aircraftTypeRow);

// The curves that weigh an aircraft by how soon it answers and how soon it
// comes round again (seconds).
float aircraftResponseWeight(float baseResponseSeconds);
float aircraftTurnaroundWeight(float turnaroundSeconds);

// Append "4 x 105mm Howitzer (M2A1 105mm)"; short: "4 x Howitzer".
void describeBattery(uint32_t batteryRow, bool shortForm, const TextDatabase& texts, std::string& out);
// Append "P-51 D (Fighter-bomber)"; short: "Fighter-bomber".
void describeAircraft(uint32_t aircraftTypeRow, bool shortForm, const TextDatabase& texts, std::string& out);
