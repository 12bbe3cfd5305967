// The facts of the current selection that the command availability reads,
// gathered from the selected object, its unit and vehicle and the battle.
#pragma once

#include <cstdint>

#include "battleview/commands/command_availability.h"

class Battle;
class ForceMember;

// The player may give orders in the battle now (the battle's answer: its phase
// row, the end-of-battle window, the pause and the network lag).
bool battleTakesOrders(const Battle* battle);

// Fills out for the selection (null: nothing selected). What the units and
// vehicles cannot answer yet keeps the cautious default of CommandFacts.
void gatherCommandFacts(ForceMember* selection, bool groupSelected, int32_t selectedWaypointIndex,
                        CommandFacts& out);
