// The battle view's switchable full-screen effects: the blur over the game
// screen and the bump mapping of the battle's models.
#pragma once

class Widget;

// Creates the blur over the game screen on first use; later calls switch it
// off and on. True when it is now on.
bool toggleBlurEffect(const Widget& gameScreen);
// Builds the bump-mapping program when there is none, else switches it off.
// True when it is now on.
bool toggleBumpMapping();
