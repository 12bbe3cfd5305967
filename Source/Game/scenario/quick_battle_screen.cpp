#include "scenario/quick_battle_screen.h"

QuickBattleScreen::QuickBattleScreen(Widget* parent) : Widget(parent, 0, 0, -1, -1, false, true, true) {}

// The map choice and the assembly of the battle come with the quick battle code.
void QuickBattleScreen::useChosenMap(const void*) {}
