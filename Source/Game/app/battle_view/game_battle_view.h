// Puts the battle view in place for the game application (the camera control's
// input, the battle screen's widgets, the hooks the battle calls).
#pragma once

class GameApp;

void installGameBattleView(GameApp& app);
void uninstallGameBattleView();
