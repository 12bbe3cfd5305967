/*
 * Converts between menu items and play modes through two small tables, and settles which player
 * and skill items may stand together. playerChoiceRules corrects the skill first, then bars items
 * for a campaign or a barred network, and last replaces a barred player item by item 0.
 */
#include "frontend/player/player_choice.h"

#include <cstddef>

uint32_t playModeOfItem(int32_t item) {
    static const uint32_t modes[kPlayerConfigItems] = {0, 1, 3, 4, 6, 2};
    return item >= 0 && item < kPlayerConfigItems ? modes[item] : 0;
}

int32_t itemOfPlayMode(uint32_t mode) {
    // Undoes the table above: item 4 gives mode 6, and mode 6 gives item 4. Mode 5 has no item and
    // shows item 0.
    static const int32_t items[7] = {0, 1, 5, 2, 3, 0, 4};
    return mode < 7 ? items[mode] : 0;
}

PlayerChoiceRules playerChoiceRules(const PlayerChoiceInput& in) {
    PlayerChoiceRules r;
    r.playerItem = in.playerItem;
    r.skillItem = in.skillItem;
    r.playerEnabled.fill(true);
    r.skillEnabled.fill(true);
    // The highest skill is for games against the computer: a two-player mode
    // chosen with it takes the skill down, and then nothing else is barred.
    const bool corrected = in.playerItem >= 2 && in.playerItem <= 5 && in.skillItem == 5;
    if (corrected) {
        r.skillItem = 1;
    } else {
        for (int32_t i = 2; i < kPlayerConfigItems; ++i) r.playerEnabled[std::size_t(i)] = r.skillItem != 5;
        r.skillEnabled[5] = r.playerItem < 2 || r.playerItem > 5 || r.skillItem == 5;
    }
    if (!in.campaign) {
        if (in.networkBarred) r.playerEnabled[3] = r.playerEnabled[4] = false;
    } else {
        if (!in.humanOpponentAllowed) r.playerEnabled[5] = false;
        r.playerEnabled[2] = r.playerEnabled[3] = r.playerEnabled[4] = false;
    }
    if (r.playerItem < 0 || r.playerItem >= kPlayerConfigItems || !r.playerEnabled[std::size_t(r.playerItem)]) r.playerItem = 0;
    return r;
}
