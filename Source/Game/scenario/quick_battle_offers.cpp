/*
 * Works out which force types a nation entry can field and turns the stored settings into a usable
 * date. quickBattleForceTypes tests every branch against the rows that nationEntryCovers accepts,
 * using the availability table it is given, so that table must already match the chosen date.
 */
#include "scenario/quick_battle_offers.h"

#include <algorithm>

#include "scenario/content_modules.h"
#include "scenario/forces/dated_schedule.h"
#include "scenario/mission_tables.h"

bool isQuickBattleBranch(uint32_t category) { return category >= 1 && category <= 6; }

bool nationEntryCovers(uint32_t nationEntry, uint32_t forceRow) {
    if (forceRow >= kForceRowCount) return false;
    if (nationEntry < kForceRowCount) return nationEntry == forceRow;
    if (nationEntry == kNationEntryRandom) return true;
    if (nationEntry == kNationEntryGroup0) return forceSideGroup(forceRow) == 0;
    if (nationEntry == kNationEntryGroup1) return forceSideGroup(forceRow) == 1;
    return false;
}

std::vector<int32_t> quickBattleForceTypes(const ForceAvailability& availability, uint32_t nationEntry) {
    std::vector<int32_t> out;
    for (uint32_t category = 1; category <= kPurchaseCategories; ++category) {
        if (!isQuickBattleBranch(category)) continue;
        for (uint32_t row = 0; row < kForceRowCount; ++row) {
            // Categories count from 1 but the table's columns from 0, so category 6 reads column
            // 5.
            if (!nationEntryCovers(nationEntry, row) || availability[row][category - 1] == 0) continue;
            if (!isModuleCodeInstalled(uint8_t(forceModuleCode(row)))) continue;
            out.push_back(int32_t(category));
            // One fielding row is enough; going on would list the category again for the next row.
            break;
        }
    }
    if (out.size() >= 2) {
        out.push_back(kForceTypeAll);
        out.push_back(kForceTypeRandom);
    }
    return out;
}

QuickBattleDate quickBattleDate(const int32_t* values) {
    QuickBattleDate d;
    d.region = uint32_t(std::clamp(values[qbvalue::kRegion], 0, 1));
    int32_t earliest = 0;
    installedDateRange(&earliest, nullptr);
    // Only negative indices are corrected: with 1939 as the earliest year, 3 gives 1942 and -1
    // gives 1939. No upper bound is applied.
    d.year = earliest + std::max(values[qbvalue::kYearIndex], 0);
    d.month = std::clamp(values[qbvalue::kMonth], 0, 11);
    return d;
}
