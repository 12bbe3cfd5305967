// The battle's census (core/census/census.h): the battle owns the tally,
// tells it when the battle records and which turn it is, and counts the
// journal's records at the one place they are posted.
//
// Counted once: the computation of a turn (and continuous play as it records),
// never its replay, a rewind or a network client's copy, since those apply the
// journal's records without posting them and the game's own counting lines
// run only where the battle records.
#pragma once

#include <cstdint>

class Battle;
class BattleCensus;
class EventRecord;
class Weapon;

// Installs the battle's tally, empty, and the journal's post observer; the
// battle does this as it is made and removes them as it goes. One battle
// lives in a process at a time, so its tally is kept here rather than in the
// battle object itself.
void installBattleCensus(Battle& battle);
void removeBattleCensus(Battle& battle);
// The tally of the battle (that of the battle last made, if it is gone).
BattleCensus& battleCensusOf(Battle& battle);

// The turn a census count falls in: the battle's minute, from 1 (a computed
// turn's, its last step past the minute included).
uint32_t battleCensusTurn(const Battle& battle);
// The battle computes the turn that starts at this game time.
void noteCensusTurnComputed(uint32_t startMs);

// The census's name of a weapon's class: pistol, rifle, smg (automatic and
// short-ranged), mg, heavy_mg and gun (11 mm and up), flamethrower, launcher,
// mortar, artillery, vehicle_gun or vehicle_mg (the last two for weapons
// mounted on a vehicle); "none" without a weapon.
const char* censusWeaponClass(const Weapon* weapon);

// The journal's side of the census: counts what one posted record says.
void tallyPostedRecord(const EventRecord& record);
