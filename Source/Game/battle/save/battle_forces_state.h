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
struct PeriodicTimer;

// The whole state of a running timer, its phase as well as its period; the
// records of the battle's objects leave it out.
constexpr uint32_t kSavedRunningTimerBytes = 1 + 4 + 4 + 4 + 4;
void writeRunningTimer(Stream& s, const PeriodicTimer& t);
// A u32 count of records of at least minBytes each; false when the bytes left
// cannot hold that many (or the count is cut short).
bool readBoundedCount(Stream& s, uint32_t minBytes, uint32_t& count);
// False when cut short or when the rate is no number a period can be divided by.
bool readRunningTimer(Stream& s, PeriodicTimer& t);

// From kBattleExactResumeVersion on, the soldiers' and vehicles' concealment
// timers go with their other running timers.
void writeBattleForces(Battle& battle, Stream& s, int32_t layoutVersion);
// Reads into a battle without forces; every count is bounded by the bytes left
// and every record must be whole, else the battle is to be discarded.
BattleStateResult readBattleForces(Battle& battle, Stream& s, int32_t dataVersion);

// The battle's lists of crew-served pieces (in play, out of play, waiting) by
// the pieces' weapon identifiers; read after the forces, whose kit holds them.
void writeCrewServedLists(Battle& battle, Stream& s);
BattleStateResult readCrewServedLists(Battle& battle, Stream& s);

// From kBattleExactResumeVersion on, each group's route searches of the launch
// under way go with it.
void writeComputerPlayerState(Battle& battle, Stream& s, int32_t layoutVersion);
// Reads after the forces (the groups name their units by id).
BattleStateResult readComputerPlayerState(Battle& battle, Stream& s, int32_t dataVersion);
