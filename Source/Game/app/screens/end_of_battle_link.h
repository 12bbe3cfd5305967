// The game application's side of the end of a battle: the end-of-battle window
// (the victory screen, evaluated here or read from the host's results), the
// results message the host sends, leaving the battle afterwards, and the
// options each player keeps at a hot seat.
#pragma once

class GameApp;

void installEndOfBattleLink(GameApp& app);
