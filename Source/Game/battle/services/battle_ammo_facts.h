// What the ammunition tallies read of the ammunition table while a battle
// runs: persistent ids, masses, the penetrator type of a round's projectile
// kind, its category and whether its warhead class is left out of a weapon's
// usable rounds.
#pragma once

#include "units/supply/ammo_tally.h"

// The facts the ammunition table gives; installBattleAmmoTypeFacts keeps the
// ones it replaces and removeBattleAmmoTypeFacts puts them back.
AmmoTypeFacts ammunitionTableTypeFacts();
void installBattleAmmoTypeFacts();
void removeBattleAmmoTypeFacts();
