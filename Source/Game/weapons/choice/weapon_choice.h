// Turning a kit's weapon type number into a concrete weapon row: choice lists
// are drawn by weight, filtered by nation and mission date, scaled by the
// weapon's availability and the unit's quality; lists may name lists.
#pragma once

#include <cstdint>

struct MissionDate {
    uint32_t region = 0;
    int32_t year = 1944;
    int32_t month = 6;
};

// Where the mission date comes from: the battle's mission, else the editor's,
// else the quick battle's; installed by whichever exists.
extern MissionDate (*currentMissionDate)();

struct ChoiceList;
// Where the draw finds a list: the compiled table unless a caller installs another.
extern const ChoiceList* (*choiceListSource)(uint32_t type);

// Nation number that stands for any nation.
constexpr uint32_t kAnyNation = 13;
// Most lists one pick follows through lists naming lists; a longer chain is
// taken for a cycle and ends at the fallback.
constexpr uint32_t kLongestChoiceChain = 16;

// The concrete type (a weapon row or a variant number 142..145) for a type
// number; kitCode receives the kit code of the last option drawn and is left
// alone when the type is not a list. Without random the first candidate is
// taken; with it the draw comes from the multiply-with-carry generator both
// players share. quality 0 (best) .. 4.
uint32_t pickWeaponType(uint32_t type, uint32_t quality, uint32_t nation, uint32_t& kitCode, bool random);
uint32_t pickWeaponTypeAt(uint32_t type, uint32_t quality, uint32_t nation, uint32_t& kitCode, bool random,
                          const MissionDate& date);
// The availability rating (0..8) of an option's weapon type at the date: 7 for
// lists, the variant row's for 142..145, row 0's for 141.
uint32_t weaponTypeAvailability(uint32_t type, const MissionDate& date);
