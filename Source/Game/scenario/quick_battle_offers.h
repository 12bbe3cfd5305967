// What the quick battle set-up offers each side: the nation entries (every force
// row, then the random entry and the two force groups) and, per entry, the force
// types fielded at the chosen date and region. The offers follow the nations'
// purchase-category availability as last refreshed for that date.
#pragma once

#include <cstdint>
#include <vector>

#include "scenario/force_table.h"
#include "scenario/forces/force_availability.h"

// Nation entries: the force rows, then these three.
constexpr uint32_t kNationEntryRandom = kForceRowCount;
constexpr uint32_t kNationEntryGroup0 = kForceRowCount + 1;
constexpr uint32_t kNationEntryGroup1 = kForceRowCount + 2;
constexpr uint32_t kNationEntryCount = kForceRowCount + 3;

// The force-type codes that follow the branches when two or more are offered.
constexpr int32_t kForceTypeAll = -2;
constexpr int32_t kForceTypeRandom = -1;

// The quick battle's settings: a list of values kept with the options, at these indices.
constexpr uint32_t kQuickBattleValueCount = 91;
namespace qbvalue {
constexpr uint32_t kBattleType = 0, kEnvironment = 1, kMapSize = 2, kRegion = 3, kTimeOfDay = 4, kWeather = 5,
                   kForceAdjustment = 6, kNation = 7, kPurchaseMethod = 9, kEquipmentQuality = 11, kFifthValue = 13,
                   kForceTypeBase = 15, kYearIndex = 78, kMonth = 79, kScenarioSize = 80, kRarity = 81,
                   kMapChoice = 82, kMapPreview = 83, kGameLength = 85, kGroundCondition = 88;
// The force-type entry of side s for nation entry n.
constexpr uint32_t forceType(uint32_t side, uint32_t nationEntry) { return kForceTypeBase + side + 2 * nationEntry; }
}  // namespace qbvalue

// A purchase category (1..9) is a force type a quick battle side can be given:
// the manoeuvre branches; artillery, air and fortifications only come as parts
// of a force.
bool isQuickBattleBranch(uint32_t category);

// The force rows an entry stands for: the row itself, every row for the random
// entry, the rows of a force group for a group entry; none beyond the entries.
bool nationEntryCovers(uint32_t nationEntry, uint32_t forceRow);

// The force types (categories 1..9, in order) that nation entry n offers: a
// quick-battle branch that one of the entry's rows has available at the date and
// whose content module is installed. With two or more, kForceTypeAll and
// kForceTypeRandom follow.
std::vector<int32_t> quickBattleForceTypes(const ForceAvailability& availability, uint32_t nationEntry);

// The region, year and month the settings choose: the region clamped to the two
// regions, the year counted from the earliest installed year, the month clamped
// to 0..11.
struct QuickBattleDate {
    uint32_t region = 0;
    int32_t year = 0;
    int32_t month = 0;
};
QuickBattleDate quickBattleDate(const int32_t* values);
