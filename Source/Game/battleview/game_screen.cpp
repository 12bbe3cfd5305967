#include "battleview/game_screen.h"

#include "core/time/clock.h"

GameScreen::GameScreen(Widget* parent, int x, int y, int width, int height)
    : Widget(parent, x, y, width, height, true, false, false) {}

void GameScreen::showBriefText(const std::string& text) {
    briefText = text;
    briefTimer.set(kBriefTextMs, monotonicMs());
}

std::string GameScreen::visibleBriefText(uint32_t nowMs) const {
    return briefTimer.expired(nowMs) ? std::string() : briefText;
}
