// The game screen: the widget that shows the battle, the 3D view with the head-up
// display drawn over it. So far it holds the timed texts the game application's
// key feedback uses; the scene passes and the HUD come with the battle view.
#pragma once

#include <cstdint>
#include <string>

#include "battle/battle_view.h"
#include "ui/widget.h"

class GameScreen : public Widget {
public:
    static constexpr uint32_t kBriefTextMs = 1500;

    GameScreen(Widget* parent, int x, int y, int width, int height);

    // Key feedback: shows the text for 1500 ms.
    void showBriefText(const std::string& text);
    // The brief text while its timer runs, else empty.
    std::string visibleBriefText(uint32_t nowMs) const;

    DisplayTimer briefTimer;
    std::string briefText;
};
