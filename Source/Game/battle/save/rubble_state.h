// The rubble piles of a saved battle: the fallen buildings' leavings, in their
// slot of the battle state section. Files older than kBattleRubbleVersion hold
// an empty list there, and their battles go on without piles.
#pragma once

#include <cstdint>

#include "battle/save/battle_state.h"

class Battle;
class Stream;

void writeSavedRubble(const Battle& battle, Stream& s, int32_t layoutVersion);
BattleStateResult readSavedRubble(Battle& battle, Stream& s, int32_t dataVersion);
