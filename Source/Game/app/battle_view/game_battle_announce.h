// What the battle view tells a test that drives the running game from outside
// (only while the end-to-end tests ask for announcements): each new phase and
// its order stage with where the player's teams stand, where their markers and
// the go button are on the screen, and each new selection.
#pragma once

class GameApp;

// Called once a frame while a battle is shown; prints only what changed.
void announceBattleView(GameApp& app);
