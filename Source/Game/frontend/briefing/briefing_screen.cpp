#include "frontend/briefing/briefing_screen.h"

#include "frontend/front_end_host.h"
#include "scenario/campaign_script.h"

BriefingScreen::BriefingScreen(uint32_t modeIn, uint32_t side)
    : Widget(nullptr, 0, 0, -1, -1, false, true, true), mode(modeIn), sections(6) {
    (void)side;
    setFillBackground(true);
    setBackgroundColor(0.0f, 0.0f, 0.0f);
    bool anyText = !notes.empty();
    for (const std::string& text : sections) anyText = anyText || !text.empty();
    // Nothing to read: the screen is left at once, so the battle is not held
    // behind an empty window.
    if (!anyText && !currentCampaign) handleCommand(kContinue);
}

bool BriefingScreen::handleCommand(int command) {
    if (command != kContinue) return false;
    close();
    if (frontEndHost) frontEndHost->briefingClosed(mode);
    return true;
}
