// The briefing screen: the local side's briefing sections, pictures and notes
// before and during a battle. Until the game files hand it a briefing record
// there is nothing to show, and a briefing with no text and no notes outside a
// campaign closes at once without being seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/widget.h"

class BriefingScreen : public Widget {
public:
    static constexpr int kContinue = 351, kNextPage = 352, kPreviousPage = 353;

    // mode 0 the scenario's briefing, 1 the campaign's, 2 the campaign's before
    // its battle; side picks the background.
    BriefingScreen(uint32_t mode, uint32_t side);
    bool handleCommand(int command) override;

    uint32_t mode = 0;
    // The six section texts of the local side and the notes.
    std::vector<std::string> sections;
    std::string notes;
};
