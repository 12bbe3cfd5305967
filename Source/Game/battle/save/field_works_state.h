// The field works of the saved battle: the fortifications still waiting to be
// stamped, the trenches, the minefields and the IEDs, each by its own saved
// record followed by the check timer the record leaves out, in the order the
// battle lists them. Written after the forces, so that an IED's trigger can
// name the unit or vehicle it waits for.
#pragma once

#include <cstdint>

#include "battle/save/battle_state.h"

class Battle;
class Stream;

// The trench flag and, when it is 1, the trench list, in the place the older
// layout keeps them: trenches stand and no fortification does (a
// fortification's trench is made again by the fortification, so a battle with
// fortifications keeps all its trenches in the field works block instead).
// The field-works layouts before kBattleTrenchFlagVersion write 0 there.
bool trenchesInTheirOwnRow(const Battle& battle, int32_t dataVersion);
void writeTrenchRow(const Battle& battle, Stream& s, int32_t dataVersion);
// Reads the flag and the trenches it announces into the battle's trench list.
BattleStateResult readTrenchRow(Battle& battle, Stream& s);

void writeBattleFieldWorks(const Battle& battle, Stream& s, int32_t dataVersion);
// Reads into a battle without field works; every count is bounded by the bytes
// left and every record must be whole, else the battle is to be discarded.
BattleStateResult readBattleFieldWorks(Battle& battle, Stream& s, int32_t dataVersion);
