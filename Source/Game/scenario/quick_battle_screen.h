// The quick battle set-up screen. Only the shape the game application relies on
// exists so far.
#pragma once

#include "ui/widget.h"

class QuickBattleScreen : public Widget {
public:
    explicit QuickBattleScreen(Widget* parent);
    // Takes the entry chosen on the load-game screen as the battle's map.
    void useChosenMap(const void* entry);
};
