// The off-map support of the saved battle: the batteries and aircraft in play
// and waiting, each with its make-up, its replicated state (the record the
// state sync and the journal carry), what that record leaves out and its
// running timers, so that a loaded battle's missions in flight, rounds left
// and attack runs go on exactly as the saved battle's.
#pragma once

#include "battle/save/battle_state.h"

class Battle;
class Stream;

void writeBattleSupport(Battle& battle, Stream& s);
// Reads after the forces (a mission names its requester and target by id) into
// a battle without support units; every count is bounded by the bytes left.
BattleStateResult readBattleSupport(Battle& battle, Stream& s);
