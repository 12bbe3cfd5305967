// The briefing screen: the local side's briefing sections and notes before and
// during a battle, read from the briefing block of the game files. A briefing
// with no text and no notes outside a campaign closes at once without being seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/widget.h"

class BriefingTexts;

class BriefingScreen : public Widget {
public:
    static constexpr int kContinue = 351, kNextPage = 352, kPreviousPage = 353;
    static constexpr int kPanelWidth = 900, kPanelHeight = 640;
    // Where the continue button sits in the panel (its lower left corner).
    static constexpr int kContinueX = kPanelWidth - 110, kContinueY = 20;

    // mode 0 the scenario's briefing, 1 the campaign's, 2 the campaign's before
    // its battle; side is the side whose texts are shown.
    BriefingScreen(uint32_t mode, uint32_t side);
    bool handleCommand(int command) override;
    void draw() override;

    uint32_t mode = 0;
    // The six section texts of the side and the notes.
    std::vector<std::string> sections;
    std::string notes;

private:
    void takeTexts(const BriefingTexts& texts, uint32_t side);
    void buildPanel();
    bool announced = false;
};
