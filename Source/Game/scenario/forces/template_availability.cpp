/*
 * Answers how available an organisation element is on a date, and whether the content it needs is
 * installed. One search of the organisation lists by nation and category feeds the schedule, the
 * module code and the module check. The level comes from a recursive walk: a formation takes the
 * lowest of its own schedule and its children, an option group the highest of its options, while
 * vehicles, squads, teams and support ask the ElementSource.
 */
#include "scenario/forces/template_availability.h"

#include <algorithm>

#include "scenario/content_modules.h"
#include "scenario/force_table.h"
#include "scenario/forces/organisation_tables.h"

namespace {

// Vehicle rows from here on are not purchasable.
constexpr uint32_t kFirstUnlistedVehicleRow = 272;
// Wildcards just past the ranges of categories (up to 9) and nations (up to 12); a caller that
// passes 10 or 13 outright also gets no filtering.
constexpr uint32_t kCategoryAny = 10, kNationAny = 13;

bool categoryEnabled(const ElementSource& source, uint32_t nation, uint32_t category) {
    return source.branchEnableWord(nation, category) != 0;
}

// The first list entry naming the template under the filters, or null.
const FormationListEntry* findListEntry(uint32_t templateRow, int32_t nation, int32_t category, bool useAlternative,
                                        const ElementSource& source) {
    const OrganisationTables& t = organisationTables();
    const uint32_t id = formationTemplate(templateRow).id;
    // An id of 0 must not be searched for, or it would match a list entry whose templateId is 0.
    if (id == 0) return nullptr;
    const uint32_t wantNation = nation < 0 ? kNationAny : uint32_t(nation);
    const uint32_t wantCategory = category < 1 ? kCategoryAny : uint32_t(category);
    for (uint32_t l = 0; l < t.lists.size(); ++l) {
        const FormationList& list = t.lists[l];
        if (wantNation != kNationAny && list.nation != wantNation) continue;
        // The category belongs to the list, not to the template, and with useAlternative depends
        // on what the list's nation enables, so it is worked out per list row.
        if (wantCategory != kCategoryAny && formationTemplateCategory(l, useAlternative, source) != wantCategory)
            continue;
        for (const FormationListEntry& e : list.entries)
            if (e.templateId == id) return &e;
    }
    return nullptr;
}

}  // namespace

uint32_t formationTemplateCategory(uint32_t listRow, bool useAlternative, const ElementSource& source) {
    const auto& lists = organisationTables().lists;
    if (listRow >= lists.size()) return 0;
    const FormationList& list = lists[listRow];
    const uint32_t code = list.branchCode;
    // Codes 1 to 9 are the categories themselves. Code 14 gives 0 here, but 3 with useAlternative
    // if the nation enables category 3; code 3 gives 3 here and 0 with useAlternative.
    if (!useAlternative) return code < 10 ? code : 0;
    // Code 0 has no fixed partner: category 2 is tried before 6, so a nation with both enabled
    // gets 2.
    if (code == 0) {
        if (categoryEnabled(source, list.nation, 2)) return 2;
        if (categoryEnabled(source, list.nation, 6)) return 6;
        return 0;
    }
    static constexpr std::pair<uint32_t, uint32_t> kAlternativeCategory[] = {
        {12, 1}, {14, 3}, {15, 4}, {13, 5}, {16, 7}, {17, 8}, {18, 9}};
    for (const auto& [alternative, category] : kAlternativeCategory)
        if (code == alternative) return categoryEnabled(source, list.nation, category) ? category : 0;
    return 0;
}

const DatedSchedulePair& templateAvailabilitySchedule(uint32_t templateRow, bool freeWhenMissing, int32_t nation,
                                                      int32_t category, bool useAlternative,
                                                      const ElementSource& source) {
    // Both fallbacks are static because the function returns a reference, which must outlive the
    // call.
    static const DatedSchedulePair kAlwaysFree{};
    static const DatedSchedulePair kNever{makeSchedule({{0, 1, 0}}), 0, {}};
    if (const FormationListEntry* e = findListEntry(templateRow, nation, category, useAlternative, source))
        return e->schedules;
    return freeWhenMissing ? kAlwaysFree : kNever;
}

uint32_t templateListModuleCode(uint32_t templateRow, int32_t nation, int32_t category, bool useAlternative,
                                const ElementSource& source) {
    // Wildcards are refused here: nation -1 gives 0, the same result as no matching entry.
    if (nation < 1 || nation > 12 || category < 1 || category > 9) return 0;
    const FormationListEntry* e = findListEntry(templateRow, nation, category, useAlternative, source);
    return e != nullptr ? e->moduleCode : 0;
}

bool templateListModulesInstalled(uint32_t templateRow, int32_t nation, int32_t category, bool useAlternative,
                                  const ElementSource& source) {
    if (templateRow == kModuleTwoTemplateRow && !isModuleInstalled(2)) return false;
    // Stays 0 for filters out of range or no entry, and that 0 is what gets tested below. Nation 0
    // passes this range check, unlike the one in templateListModuleCode.
    uint32_t code = 0;
    if (nation >= 0 && uint32_t(nation) < kForceRowCount && category >= 1 && category <= 9)
        if (const FormationListEntry* e = findListEntry(templateRow, nation, category, useAlternative, source))
            code = e->moduleCode;
    return isModuleCodeInstalled(uint8_t(code));
}

bool elementModulesInstalled(uint32_t kind, uint32_t row, const ElementSource& source) {
    if (kind == kElementFormation) return !(row == kModuleTwoTemplateRow && !isModuleInstalled(2));
    if (kind == kElementVehicle)
        return row < kFirstUnlistedVehicleRow && isModuleCodeInstalled(uint8_t(source.vehicleModuleCode(row)));
    return true;
}

namespace {

// Templates nest (companies of platoons); a cycle in damaged data must not recurse without end.
constexpr int32_t kTemplateNestingLimit = 8;

int32_t elementAvailability(bool useAlternative, uint32_t kind, uint32_t row, int32_t month, int32_t year,
                            uint32_t region, int32_t nation, int32_t category, const ElementSource& source,
                            int32_t depth) {
    switch (kind) {
        case kElementFormation: {
            if (row == kModuleTwoTemplateRow && !isModuleInstalled(2)) return 0;
            // Depths 0 to 8 are worked out, deeper ones give 0. That 0 pulls the formations above
            // it down to 0, unless an option group on the way has a better option.
            if (depth > kTemplateNestingLimit) return 0;
            // freeWhenMissing is true, so a nested template that no list names does not hold back
            // its parent.
            int32_t level = templateAvailabilitySchedule(row, true, nation, category, useAlternative, source)
                                .valueForNation(month, year, region);
            const FormationTemplateRow& t = formationTemplate(row);
            for (uint32_t c = 0; c < t.childCount(); ++c)
                level = std::min(level, elementAvailability(useAlternative, t.children[c].kind, t.children[c].row,
                                                            month, year, region, nation, category, source, depth + 1));
            return level;
        }
        case kElementOptionGroup: {
            if (row == 0 || depth > kTemplateNestingLimit) return 0;
            // A formation at 5 with a squad at 3 and a group offering 2 and 6 gets min(5, 3, 6) =
            // 3. A group without usable options stays at 0 and blocks its formation.
            int32_t best = 0;
            const OptionGroupRow& g = optionGroup(row);
            for (uint32_t o = 0; o < optionGroupUsableOptions(row); ++o)
                best = std::max(best, elementAvailability(useAlternative, g.options[o].kind, g.options[o].row, month,
                                                          year, region, nation, category, source, depth + 1));
            return best;
        }
        case kElementVehicle:
            if (!elementModulesInstalled(kElementVehicle, row, source)) return 0;
            return std::clamp(source.vehicleAvailability(row, month, year, region), 0, 7);
        case kElementSquad: return std::clamp(source.squadAvailability(row, month, year, region), 0, 7);
        case kElementTeam: return std::clamp(source.teamAvailability(row, month, year, region), 0, 7);
        case kElementArtillery:
        case kElementAircraft: return std::clamp(source.supportAvailability(kind, row, month, year, region), 0, 7);
        case kElementFortification:
            // Depends on the nation instead of the date; the wildcard -1 becomes nation 0 before
            // the unsigned cast, which would turn it into a huge number.
            return std::clamp(source.fortificationAvailability(row, uint32_t(std::max(nation, 0))), 0, 7);
        default: return kFreelyAvailable;  // minefields, IEDs and unknown kinds
    }
}

}  // namespace

int32_t templateAvailability(bool useAlternative, uint32_t kind, uint32_t row, int32_t month, int32_t year,
                             uint32_t region, int32_t nation, int32_t category, const ElementSource& source) {
    return elementAvailability(useAlternative, kind, row, month, year, region, nation, category, source, 0);
}
