// The battle's field works as the computer player's force objects: a
// fortification, a minefield or an IED of a computer side, seen through the
// force-member operations its group places them with. The works themselves
// stay the battle's; these stand for them while the groups deploy.
#pragma once

#include <memory>
#include <vector>

#include "units/force_member.h"

class AiPlayer;
class Battle;

// Enters the field works of the battle's computer sides (not the local
// player's, unless the computer already plays it too) into the groups their
// formation tag's second number names (group 0 without one). Only while the
// current phase row places forces (deployment): the works are laid out then
// and never after.
void enterComputerFieldWorks(Battle& battle, AiPlayer& player);

// The fortification kind of a force object (1 wire .. 7 target reference
// marker), -1 for anything but a fortification.
int32_t aiFortificationKind(const ForceMember& object);
// How strongly works of the kind line up side by side across the enemy's line.
float aiFortificationLineFactor(int32_t kind);
