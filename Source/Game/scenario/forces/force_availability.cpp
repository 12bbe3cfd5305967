/*
 * Works out which purchase categories each nation can open in a given month. Organisation lists
 * are mapped to a category and scanned until an entry's dated schedules give a level other than 0.
 * That hit stores the element source's enable word; words no list touches stay 0.
 */
#include "scenario/forces/force_availability.h"

#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/template_availability.h"

namespace {

constexpr uint32_t kClosedUnlessIncluded = 8;

}  // namespace

ForceAvailability updateForceAvailability(bool useAlternative, int32_t year, int32_t month, int32_t /*day*/,
                                          bool includeKind8, uint32_t region, const ElementSource& source) {
    ForceAvailability out{};
    const auto& lists = organisationTables().lists;
    for (uint32_t row = 0; row < lists.size(); ++row) {
        const uint32_t category = formationTemplateCategory(row, useAlternative, source);
        const FormationList& list = lists[row];
        if (category < 1 || category > kPurchaseCategories || list.nation >= kForceRowCount) continue;
        // Lists of one nation and category share this word, so the later row's write stands.
        uint32_t& word = out[list.nation][category - 1];
        if (list.branchCode == kClosedUnlessIncluded && !includeKind8) {
            word = 0;
            continue;
        }
        for (const FormationListEntry& e : list.entries) {
            if (e.templateId < 1) break;
            if (e.schedules.valueForNation(month, year, region) != 0) {
                word = source.branchEnableWord(list.nation, category);
                break;
            }
        }
    }
    return out;
}
