// The game screen: the widget that shows the battle, the 3D view with the head-up
// display drawn over it. So far it holds the timed texts the game application's
// key feedback uses; the scene passes and the HUD come with the battle view.
#pragma once

#include <cstdint>
#include <string>

#include "ui/widget.h"

// A display time on the monotonic clock: a text shows until the timer expires.
struct DisplayTimer {
    uint8_t enabled = 1;
    uint32_t durationMs = 1;
    uint32_t startMs = 0;
    uint32_t endMs = 0;  // passed at construction, so nothing shows before a text is set
    float timeFactor = 1.0f;

    // Starts the timer now for durationMs (divided by the factor when it is not 1).
    void set(uint32_t durationMs, uint32_t nowMs);
    // Enabled, with a duration, and the clock has reached the end.
    bool expired(uint32_t nowMs) const;
};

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
