// The game start sequence: every game, from whatever source, is loaded and
// started here (GameApp::advanceGameStart, in start_sequence.cpp), together
// with the pieces it needs that do not depend on the battle: which phase row the
// loader starts a game in for each start command, the campaign held aside while
// a campaign battle chosen by hand is inspected, and the side byte of the kept
// scenario header. The client's request for the reinforcement times once its
// battle is loaded is NetSession::requestReinforcementTimes.
#pragma once

#include <cstdint>

class Campaign;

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

// The running campaign, held aside while a campaign battle chosen by hand is
// loaded for inspection; null otherwise.
extern Campaign* heldCampaign;

// The side choice of a scenario header, read from the header block's bytes by
// the layout of data version `version` (the current layout when `currentLayout`
// is set). False when the block is cut short or holds a value out of range.
bool scenarioHeaderSide(const uint8_t* bytes, uint32_t size, int32_t version, bool currentLayout,
                        uint8_t& side);
