// The rules of a unit's link to its headquarters that depend only on their
// inputs: the chance that a radio link holds or forms under the enemy's
// electronic warfare, whether a drawn chance links, and the data link a
// unit's gear gives.
#pragma once

#include <cstdint>

// The chance of a radio link by the enemy side's electronic warfare strength
// (1..3; anything else is the quiet default), whether the link was held at
// the last refresh, and whether both ends carry the first kind of radio.
float radioLinkChance(uint32_t enemyWarfare, bool held, bool bothFirstRadio);
// Whether the chance links: outside the turn's execution a positive chance
// always does; otherwise a draw in [0, 1) below it does.
bool radioLinks(float chance, bool executing, float draw);
// The data link (0 none, 1 by the fourth gear flag, 2 by the third) under the
// enemy's electronic warfare; draw is a uniform number in [0, 1).
uint32_t dataLinkLevel(bool thirdGearFlag, bool fourthGearFlag, uint32_t enemyWarfare, float draw);
