// Front-end screens opened by the game application. Each is a window under the
// given parent; only their construction exists so far.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/briefing/briefing_screen.h"
#include "frontend/network/network_screens.h"
#include "frontend/notices/notices.h"
#include "frontend/options/options_screen.h"
#include "frontend/player/player_screens.h"
#include "frontend/progress/load_progress_screen.h"
#include "frontend/results/victory_screen.h"
#include "frontend/save/save_game_screen.h"
#include "ui/widget.h"

class ModuleRequirements;

// A full-size screen on its parent that draws nothing of its own yet.
class FrontEndScreen : public Widget {
public:
    explicit FrontEndScreen(Widget* parent);
};


