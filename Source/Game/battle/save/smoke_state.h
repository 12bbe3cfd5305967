// The smoke of a battle beyond the puffs' particle records: how each puff moves
// and looks (which its record leaves out) and where the puffs' own stream of
// draws stands. The turn's snapshot keeps it so that a replay moves the smoke
// as the computation did; the saved battle keeps it so that a loaded battle's
// smoke drifts, grows and blocks sight as the saved battle's would have.
#pragma once

#include "battle/save/battle_state.h"

class Battle;
class GrowingPuff;
class Stream;

// The velocity as it is (reading the record back rescales it), a grey puff's
// size factor and its looks.
void writePuffMotion(Stream& s, const GrowingPuff& puff);
// False, the puff as it was, for a cut-short part or a value that is no number.
bool readPuffMotion(Stream& s, GrowingPuff& puff);

// The saved battle's part: the stream's state, then the motion of each puff the
// battle state section wrote, in the same order.
void writeSavedSmoke(const Battle& battle, Stream& s);
// Reads after the puffs: a count other than theirs is refused.
BattleStateResult readSavedSmoke(Battle& battle, Stream& s);
