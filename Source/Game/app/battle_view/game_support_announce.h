// What the battle view tells a test of the player's support (only while the
// end-to-end tests ask for announcements): the button that opens the support
// panel, the panel's roster and buttons with their screen points, the
// response the panel expects, the missions the player's batteries hold, and
// where support rounds and explosions came down.
#pragma once

#include <cstdint>

class Battle;

// Called once a frame while a battle is shown, after the battle view's own
// announcements; prints only what changed.
void announceSupportView(Battle& battle, uint32_t localSide);
