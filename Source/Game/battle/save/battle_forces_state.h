// The forces and the computer player in the saved battle: the soldiers' kit and
// the items lying on the ground, the formations, squads, teams and soldiers
// (in the order the battle steps them), the vehicles with their crews and
// riders, the reinforcement marks of waiting objects, and the computer
// player's plan queues and groups. Each object is written by its own saved
// record; the running timers those records leave out follow it, so that a
// loaded battle goes on exactly as the one never saved.
#pragma once

#include <cstdint>

#include "battle/save/battle_state.h"

class Battle;
class Stream;

void writeBattleForces(Battle& battle, Stream& s);
// Reads into a battle without forces; every count is bounded by the bytes left
// and every record must be whole, else the battle is to be discarded.
BattleStateResult readBattleForces(Battle& battle, Stream& s, int32_t dataVersion);

void writeComputerPlayerState(Battle& battle, Stream& s);
// Reads after the forces (the groups name their units by id).
BattleStateResult readComputerPlayerState(Battle& battle, Stream& s);
