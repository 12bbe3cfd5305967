// Puts the battle view in place for the game application (the camera control's
// input, the battle screen's widgets, the hooks the battle calls).
#pragma once

#include <cstdint>

class GameApp;

void installGameBattleView(GameApp& app);
void uninstallGameBattleView();

// A battle key the camera did not take: the command popup, the hot keys and
// the control panel's group keys; true when it was used.
bool gameBattleKey(GameApp& app, int32_t key, bool numpad);

// Option with a digit: the group stored under the digit becomes the selection
// (its first member) and the group selection (the others).
void recallSelectionGroup(GameApp& app, int32_t digitKey);
