#include "battleview/game_screen.h"

#include "core/time/clock.h"

void DisplayTimer::set(uint32_t duration, uint32_t nowMs) {
    durationMs = duration;
    startMs = nowMs;
    if (timeFactor == 1.0f)
        endMs = nowMs + duration;
    else
        endMs = nowMs + static_cast<uint32_t>(static_cast<double>(static_cast<float>(duration) / timeFactor) + 0.0001);
}

bool DisplayTimer::expired(uint32_t nowMs) const {
    // Signed difference: correct across the wrap of the 32-bit clock.
    return enabled && durationMs != 0 && static_cast<int32_t>(nowMs - endMs) >= 0;
}

GameScreen::GameScreen(Widget* parent, int x, int y, int width, int height)
    : Widget(parent, x, y, width, height, true, false, false) {}

void GameScreen::showBriefText(const std::string& text) {
    briefText = text;
    briefTimer.set(kBriefTextMs, monotonicMs());
}

std::string GameScreen::visibleBriefText(uint32_t nowMs) const {
    return briefTimer.expired(nowMs) ? std::string() : briefText;
}
