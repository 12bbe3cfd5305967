// Puts the battle view in place: the battle screen's game screen and control
// panel, and the camera control behind the battle's key, wheel and edge calls.
#pragma once

void installBattleView();
