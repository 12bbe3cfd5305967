// Puts the battle view in place: the battle screen's game screen and control
// panel, and the camera control behind the battle's key, wheel and edge calls.
#pragma once

void installBattleView();

// The camera took the last key offered to it (cleared by each offer).
bool cameraTookLastKey();
