// Weapon, launcher and mortar rows condensed into four comparable figures, so
// that a soldier's kit, a team and a unit type can be rated without firing a
// shot: against armour, against men, support and how the weapon lets its
// crew move. The figures read only table data, the battle's date and the
// ballistic range tables; they change no state.
#pragma once

#include <array>
#include <cstdint>

// The four figures (WeaponEffectiveness) and the rounds a kit or a vehicle
// carries, (ammunition type, rounds) pairs (RatingAmmunition), are the ones
// the soldier types' rating reads.
#include "soldiers/loadout/loadout_queries.h"

using EffectivenessFigures = WeaponEffectiveness;
using RatedAmmunition = RatingAmmunition;

constexpr std::array<float, 17> weaponRatingRanges = {50,  100, 150, 200,  250,  300,  400,  500, 600,
                                                      800, 1000, 1250, 1500, 1750, 2000, 2500, 3000};
constexpr std::array<float, 14> launcherRatingRanges = {10, 25, 50, 75, 100, 150, 200, 250, 300, 400, 500, 1000, 2000, 3000};

// A row of the weapon table. Without ammunition (null) every entry of the row is
// rated with as many rounds as the rating counts; with it, only the listed types
// the row fires, with their own rounds. rateScale scales the row's own sustained
// rate (not the kind's default). Rows whose range tables are not built yet have
// them built now.
EffectivenessFigures weaponEffectiveness(uint32_t weaponRow, const RatedAmmunition* ammunition, uint32_t month,
                                         uint32_t year, float rateScale = 1.0f);
// A row of the launcher table; support stays 0.
EffectivenessFigures launcherEffectiveness(uint32_t launcherRow, const RatedAmmunition* ammunition, uint32_t month,
                                           uint32_t year);
// A row of the mortar table, from its default round alone.
EffectivenessFigures mortarEffectiveness(uint32_t mortarRow);
// A grenade type: smoke (5..12) supports, the others add a little against both.
EffectivenessFigures grenadeEffectiveness(uint32_t grenadeType);

// How far carrying w kg slows a crew: 1 - 0.01 w from 0.85 down to 0.5 up to
// 100 kg; past that a towed piece, 0.15 falling to 0 at 4000 kg.
float crewCarryMobility(float weightKg);
