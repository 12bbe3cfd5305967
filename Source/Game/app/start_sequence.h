// Pieces of the game start sequence that do not need the battle: which phase
// row the loader starts a game in for each start command, and the client's
// request for the reinforcement times once its battle is loaded (in
// NetSession::requestReinforcementTimes).
#pragma once

#include <cstdint>

// The start commands 325..329 (scenario, saved game, continuous play, turn
// file, campaign battle chosen by hand).
constexpr uint32_t kFirstStartCommand = 325;
constexpr uint32_t kLastStartCommand = 329;

// The first phase row handed to the loader, by start command - 325: row 51 lets
// the battle choose its first phase from the play mode, row 5 is continuous play.
extern const uint32_t startLoadKindTable[5];

// The row for a start command; false for a command outside 325..329 (the start
// sequence then returns to the main menu).
bool firstPhaseRowForStartCommand(uint32_t command, uint32_t* row);
