// The rules of the player-options screen: which play mode a menu item stands
// for, and which play-mode and skill items may be chosen together.
#pragma once

#include <array>
#include <cstdint>

constexpr int32_t kPlayerConfigItems = 6;
constexpr int32_t kSkillItems = 6;

// Menu item i gives play mode {0, 1, 3, 4, 6, 2}[i]; items past the table give 0.
uint32_t playModeOfItem(int32_t item);
// The item that shows play mode m: {0, 1, 5, 2, 3, 0, 4}[m]; other modes item 0.
int32_t itemOfPlayMode(uint32_t mode);

struct PlayerChoiceInput {
    int32_t playerItem = 0;
    int32_t skillItem = 0;
    bool networkBarred = false;  // a game saved in its set-up phase cannot go on a network
    bool campaign = false;
    bool humanOpponentAllowed = false;
};

struct PlayerChoiceRules {
    int32_t playerItem = 0;  // the choices after the rules
    int32_t skillItem = 0;
    std::array<bool, kPlayerConfigItems> playerEnabled{};
    std::array<bool, kSkillItems> skillEnabled{};
};

PlayerChoiceRules playerChoiceRules(const PlayerChoiceInput& in);
