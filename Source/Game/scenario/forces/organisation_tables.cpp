/*
 * Keeps one process-wide set of organisation tables and moves it to and from its binary form. The
 * first call of organisationTables() that finds a resource manager loads the data: the bytes are
 * read into a separate copy, range-checked field by field, measured for runaway nesting, and
 * installed once all of that has passed. The lookups at the end go through organisationTables(),
 * so any of them can trigger that load. Writer and reader must list the same fields in the same
 * order, since apart from the leading tag nothing in the data marks where a field belongs.
 */
#include "scenario/forces/organisation_tables.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "scenario/force_table.h"

uint32_t FormationTemplateRow::childCount() const { return countTemplateEntries(children); }

uint32_t countTemplateEntries(const std::array<TemplateChild, kTemplateChildSlots>& entries) {
    // Counting stops at the first entry with count 0, so an entry placed after a gap is not
    // counted, written or measured. The size test comes first because a full row of 17 has no
    // ending entry.
    uint32_t n = 0;
    while (n < entries.size() && entries[n].count >= 1) ++n;
    return n;
}

namespace {

// Written first and compared first, so data of another kind is refused before any count in it is
// believed.
constexpr uint32_t kOrganisationTag = 0x5447524Fu;  // "ORGT"

void writeSchedule(Stream& s, const DatedSchedule& d) {
    for (const ScheduleStep& step : d.steps) {
        writeI32(s, step.month);
        writeI32(s, step.year);
        writeI32(s, step.level);
    }
}

bool readSchedule(Stream& s, DatedSchedule& d) {
    for (ScheduleStep& step : d.steps) {
        if (!readI32(s, step.month) || !readI32(s, step.year) || !readI32(s, step.level)) return false;
        // Months run from 0 to 11, so 5 is June.
        if (step.month < 0 || step.month > 11 || step.level < 0 || step.level > kFreelyAvailable) return false;
    }
    return true;
}

bool readTemplate(Stream& s, FormationTemplateRow& r) {
    uint32_t children = 0;
    if (!readU32(s, r.id) || !readU32(s, r.echelon)) return false;
    for (uint32_t& v : r.nameBlock)
        if (!readU32(s, v)) return false;
    if (!readU32(s, r.percentage) || !readU32(s, r.uniformValues[0]) || !readU32(s, r.uniformValues[1])) return false;
    // The count is checked before the loop uses it as an index into the fixed array of 17 slots.
    if (!readU32(s, children) || children > kTemplateChildSlots) return false;
    // An id of 0 marks an empty row, so a stored row must not carry it: the check for repeated
    // rows relies on a filled row no longer being empty.
    if (r.echelon > 8 || r.percentage > 100 || r.id == 0) return false;
    for (uint32_t i = 0; i < children; ++i) {
        TemplateChild& c = r.children[i];
        if (!readU32(s, c.count) || !readU32(s, c.kind) || !readU32(s, c.row) || !readU32(s, c.crewTeam) ||
            !readU32(s, c.extra))
            return false;
        if (c.count < 1 || c.count > 99 || !isElementKind(c.kind)) return false;
        // The row of a formation or option group points back into these tables and is held to
        // their size. For the other kinds no limit is applied here.
        if (c.kind == kElementFormation && c.row >= kTemplateRowCount) return false;
        if (c.kind == kElementOptionGroup && c.row >= kOptionGroupRowCount) return false;
    }
    return true;
}

bool readOptionGroup(Stream& s, OptionGroupRow& g) {
    uint32_t options = 0;
    if (!readU32(s, g.id) || !readU32(s, g.nameText) || !readU32(s, g.sameChoice) || !readU32(s, options))
        return false;
    if (g.id == 0 || g.sameChoice > 1 || options > kOptionSlots) return false;
    for (uint32_t i = 0; i < options; ++i) {
        OptionEntry& o = g.options[i];
        if (!readU32(s, o.kind) || !readU32(s, o.row) || !readU32(s, o.nameText) || !readU32(s, o.optionClass) ||
            !readI32(s, o.crewValue))
            return false;
        // A kind of 0 is refused here too, since it would end the option list early and hide the
        // options after it.
        if (!isElementKind(o.kind) || o.optionClass > 5 || o.crewValue < -6 || o.crewValue > 1795) return false;
        if (o.kind == kElementFormation && o.row >= kTemplateRowCount) return false;
        if (o.kind == kElementOptionGroup && o.row >= kOptionGroupRowCount) return false;
    }
    return true;
}

// What a template fields when expanded: itself, each child as often as it is
// counted, a formation child with all it fields, an option group as its largest
// option. A template or group that reaches itself fields without end; the
// reader refuses tables where any template fields more than the game can hold.
class ExpansionSizes {
public:
    explicit ExpansionSizes(const OrganisationTables& t)
        : tables(t), templateSize(t.templates.size(), 0), groupSize(t.optionGroups.size(), 0),
          templateState(t.templates.size(), kUnseen), groupState(t.optionGroups.size(), kUnseen) {}

    // kTooMany when the template loops or fields more than kMaxTemplateElements.
    uint64_t ofTemplate(uint32_t row) {
        // A row beyond the table counts as a single element, as an empty template does.
        if (row >= templateState.size()) return 1;
        // Finished sizes are kept, so a template shared by many parents is walked once.
        if (templateState[row] == kDone) return templateSize[row];
        // Still open means the walk has come back to a template it is in the middle of measuring,
        // so it nests in itself. The too-large answer spreads to all templates on the way back up.
        if (templateState[row] == kOpen) return kTooMany;
        templateState[row] = kOpen;
        const FormationTemplateRow& r = tables.templates[row];
        // The template itself is one element. With three squads and an option group whose largest
        // option fields 4, the total is 1 + 3 + 4 = 8.
        uint64_t total = 1;
        // The sum stops once it passes the limit. Each child's size is capped at 100001 and its
        // count at 99 by the reader, so one step adds at most 9900099 and cannot overflow 64 bits.
        for (uint32_t i = 0; i < r.childCount() && total < kTooMany; ++i)
            total += r.children[i].count * ofElement(r.children[i].kind, r.children[i].row);
        templateState[row] = kDone;
        return templateSize[row] = std::min(total, kTooMany);
    }

private:
    static constexpr uint8_t kUnseen = 0, kOpen = 1, kDone = 2;
    // One more than the limit stands for every larger size as well as for endless nesting, so a
    // single comparison by the caller catches both.
    static constexpr uint64_t kTooMany = uint64_t(kMaxTemplateElements) + 1;

    uint64_t ofElement(uint32_t kind, uint32_t row) {
        if (kind == kElementFormation) return ofTemplate(row);
        if (kind == kElementOptionGroup) return ofGroup(row);
        return 1;
    }

    uint64_t ofGroup(uint32_t row) {
        if (row >= groupState.size()) return 1;
        if (groupState[row] == kDone) return groupSize[row];
        // Groups can loop as well, directly or through a formation among their options, so they
        // need the same open mark.
        if (groupState[row] == kOpen) return kTooMany;
        groupState[row] = kOpen;
        // Starting at 1 makes a group without options count as the one group record itself.
        uint64_t largest = 1;
        // All eight slots are looked at, including those optionGroupUsableOptions() leaves out, so
        // the size is never lower than what a usable option fields.
        for (const OptionEntry& o : tables.optionGroups[row].options)
            if (o.kind != 0) largest = std::max(largest, ofElement(o.kind, o.row));
        groupState[row] = kDone;
        return groupSize[row] = std::min(largest, kTooMany);
    }

    // Held by reference: the tables must outlive this object and keep their row counts while it is
    // used.
    const OrganisationTables& tables;
    std::vector<uint64_t> templateSize, groupSize;
    std::vector<uint8_t> templateState, groupState;
};

struct OrganisationStore {
    OrganisationTables tables;
    // True once a load was attempted with a resource manager present, or tables were installed. It
    // stays true after a failed load, so missing data is not looked for again on each lookup.
    bool tried = false;
};

// Gives both tables their full number of empty rows, so row 0, the fallback of the row lookups,
// exists even before anything is loaded.
OrganisationTables emptyOrganisationTables() {
    OrganisationTables t;
    t.templates.resize(kTemplateRowCount);
    t.optionGroups.resize(kOptionGroupRowCount);
    return t;
}

OrganisationStore& organisationStore() {
    // Built on the first call, so it is ready even for callers that run during static
    // initialisation.
    static OrganisationStore store{emptyOrganisationTables(), false};
    return store;
}

}  // namespace

void writeOrganisationTables(Stream& s, const OrganisationTables& t) {
    writeU32(s, kOrganisationTag);
    // The count goes ahead of the rows, so this pass must leave out exactly the rows the writing
    // loop skips.
    uint32_t used = 0;
    for (const FormationTemplateRow& r : t.templates) used += r.empty() ? 0 : 1;
    writeU32(s, used);
    for (uint32_t i = 0; i < t.templates.size(); ++i) {
        const FormationTemplateRow& r = t.templates[i];
        if (r.empty()) continue;
        // The row index is stored because empty rows are skipped; references between rows would
        // break if the rows closed up on reading.
        writeU32(s, i);
        writeU32(s, r.id);
        writeU32(s, r.echelon);
        for (uint32_t v : r.nameBlock) writeU32(s, v);
        writeU32(s, r.percentage);
        writeU32(s, r.uniformValues[0]);
        writeU32(s, r.uniformValues[1]);
        const uint32_t n = r.childCount();
        writeU32(s, n);
        for (uint32_t c = 0; c < n; ++c) {
            const TemplateChild& e = r.children[c];
            for (uint32_t v : {e.count, e.kind, e.row, e.crewTeam, e.extra}) writeU32(s, v);
        }
    }
    used = 0;
    for (const OptionGroupRow& g : t.optionGroups) used += g.id == 0 ? 0 : 1;
    writeU32(s, used);
    for (uint32_t i = 0; i < t.optionGroups.size(); ++i) {
        const OptionGroupRow& g = t.optionGroups[i];
        if (g.id == 0) continue;
        writeU32(s, i);
        writeU32(s, g.id);
        writeU32(s, g.nameText);
        writeU32(s, g.sameChoice);
        // Options end at the first kind of 0, and the slot limit ends the count for a group with
        // all eight filled.
        uint32_t n = 0;
        while (n < kOptionSlots && g.options[n].kind != 0) ++n;
        writeU32(s, n);
        for (uint32_t o = 0; o < n; ++o) {
            const OptionEntry& e = g.options[o];
            for (uint32_t v : {e.kind, e.row, e.nameText, e.optionClass}) writeU32(s, v);
            writeI32(s, e.crewValue);
        }
    }
    writeU32(s, uint32_t(t.lists.size()));
    for (const FormationList& l : t.lists) {
        writeU32(s, l.nation);
        writeU32(s, l.branchCode);
        writeU32(s, uint32_t(l.entries.size()));
        for (const FormationListEntry& e : l.entries) {
            writeU32(s, e.templateId);
            writeSchedule(s, e.schedules.general);
            writeU32(s, e.schedules.region);
            writeSchedule(s, e.schedules.regional);
            writeU32(s, e.moduleCode);
        }
    }
    writeU32(s, uint32_t(t.crewVariants.size()));
    for (const CrewVariantRow& v : t.crewVariants) {
        writeU32(s, v.family);
        for (uint32_t crew : v.crews) writeU32(s, crew);
    }
}

bool readOrganisationTables(Stream& s, OrganisationTables& out) {
    out = OrganisationTables{};
    OrganisationTables t = emptyOrganisationTables();
    uint32_t tag = 0, count = 0;
    if (!readU32(s, tag) || tag != kOrganisationTag) return false;
    // Row 0 stays empty, so at most 3062 of the 3063 rows can be stored.
    if (!readU32(s, count) || count >= kTemplateRowCount) return false;
    std::set<uint32_t> ids;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t row = 0;
        if (!readU32(s, row) || row == 0 || row >= kTemplateRowCount || !t.templates[row].empty()) return false;
        FormationTemplateRow& r = t.templates[row];
        // insert reports false for an id already seen. Ids must be unique because
        // templateRowOfId() returns the first match.
        if (!readTemplate(s, r) || !ids.insert(r.id).second) return false;
        r.row = row;
    }
    // Template and option group ids are separate: the same number may occur once in each table.
    ids.clear();
    if (!readU32(s, count) || count >= kOptionGroupRowCount) return false;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t row = 0;
        if (!readU32(s, row) || row == 0 || row >= kOptionGroupRowCount || t.optionGroups[row].id != 0) return false;
        OptionGroupRow& g = t.optionGroups[row];
        if (!readOptionGroup(s, g) || !ids.insert(g.id).second) return false;
        g.row = row;
    }
    if (!readU32(s, count) || count > kFormationListLimit) return false;
    t.lists.resize(count);
    for (FormationList& l : t.lists) {
        uint32_t entries = 0;
        if (!readU32(s, l.nation) || !readU32(s, l.branchCode) || !readU32(s, entries)) return false;
        // The entry count is checked before the resize below, so a damaged count cannot ask for a
        // huge allocation.
        if (l.nation >= kForceRowCount || l.branchCode > 18 || entries > kListEntrySlots) return false;
        l.entries.resize(entries);
        for (FormationListEntry& e : l.entries) {
            if (!readU32(s, e.templateId) || e.templateId == 0 || !readSchedule(s, e.schedules.general) ||
                !readU32(s, e.schedules.region) || !readSchedule(s, e.schedules.regional) || !readU32(s, e.moduleCode))
                return false;
            if (e.moduleCode > 0xFF) return false;
        }
    }
    // One row per family at most: 1806 - 1797 + 1 = 10.
    if (!readU32(s, count) || count > kLastCrewFamily - kFirstCrewFamily + 1) return false;
    t.crewVariants.resize(count);
    std::set<uint32_t> families;
    for (CrewVariantRow& v : t.crewVariants) {
        if (!readU32(s, v.family) || !isCrewFamily(v.family) || !families.insert(v.family).second) return false;
        // A crew must lie below the first family row, so looking up a variant never yields another
        // family.
        for (uint32_t& crew : v.crews)
            if (!readU32(s, crew) || crew >= kFirstCrewFamily) return false;
    }
    // Expanding a template that nests in itself, or fields more than any force
    // holds, would never end or exhaust the memory.
    ExpansionSizes sizes(t);
    // Runs after all rows are read, since a template may refer to rows stored later than itself.
    for (uint32_t row = 1; row < t.templates.size(); ++row)
        if (!t.templates[row].empty() && sizes.ofTemplate(row) > kMaxTemplateElements) return false;
    // Until here out has no rows at all, not even row 0; it is filled in one step after the last
    // check.
    out = std::move(t);
    return true;
}

const OrganisationTables& organisationTables() {
    OrganisationStore& store = organisationStore();
    // Asked before the resources are up (a tool, a test, an early screen), the
    // tables stay empty for now but are read on the first call that can.
    if (!store.tried) {
        if (ResourceManager* resources = ResourceManager::current()) {
            // Set before loading, because a load that fails returns without installing anything
            // and would otherwise be repeated on every call.
            store.tried = true;
            loadOrganisationTables(*resources);
        }
    }
    return store.tables;
}

// References to rows obtained earlier must not be used after this, as the vectors holding them are
// replaced.
void forgetOrganisationTables() { organisationStore() = OrganisationStore{emptyOrganisationTables(), false}; }

bool loadOrganisationTables(ResourceManager& resources) {
    MemoryStream s(1);
    if (!resources.readWhole(kOrganisationTablesFileName, s, true)) return false;
    // Reading has to begin at the tag, the first value in the data.
    s.rewind();
    OrganisationTables t;
    if (!readOrganisationTables(s, t)) return false;
    installOrganisationTables(std::move(t));
    return true;
}

void installOrganisationTables(OrganisationTables tables) {
    OrganisationStore& store = organisationStore();
    // Short tables are filled up with empty rows and long ones cut, so the loops below and the row
    // 0 fallback can index without further checks.
    tables.templates.resize(kTemplateRowCount);
    tables.optionGroups.resize(kOptionGroupRowCount);
    if (tables.lists.size() > kFormationListLimit) tables.lists.resize(kFormationListLimit);
    // The row fields are set from the position, whatever the caller left in them.
    for (uint32_t i = 0; i < kTemplateRowCount; ++i) tables.templates[i].row = i;
    for (uint32_t i = 0; i < kOptionGroupRowCount; ++i) tables.optionGroups[i].row = i;
    store.tables = std::move(tables);
    store.tried = true;
}

const FormationTemplateRow& formationTemplate(uint32_t row) {
    const auto& rows = organisationTables().templates;
    // The reference points into the shared tables and lasts until they are next installed or
    // forgotten.
    return rows[row < rows.size() ? row : 0];
}

const OptionGroupRow& optionGroup(uint32_t row) {
    const auto& rows = organisationTables().optionGroups;
    return rows[row < rows.size() ? row : 0];
}

uint32_t templateRowOfId(uint32_t id) {
    const auto& rows = organisationTables().templates;
    if (id == 0) return 0;  // the empty row's id
    for (uint32_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return i;
    // Row 1 can also be a true match, so the result alone does not tell a caller that the id was
    // missing.
    return 1;
}

uint32_t templateIdOfRow(uint32_t row) { return formationTemplate(row).id; }

uint32_t optionGroupRowOfId(uint32_t id) {
    const auto& rows = organisationTables().optionGroups;
    if (id == 0) return 0;
    for (uint32_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return i;
    return 1;
}

uint32_t optionGroupIdOfRow(uint32_t row) { return optionGroup(row).id; }

uint32_t crewVariantOf(uint32_t family, int32_t adjustment) {
    // Adjustment 0, the normal crew, has no variant and gives 0 like anything else outside the
    // range.
    if (adjustment < -3 || adjustment > -1) return 0;
    for (const CrewVariantRow& v : organisationTables().crewVariants)
        if (v.family == family) return v.crews[size_t(-adjustment - 1)];
    return 0;
}

uint32_t optionGroupUsableOptions(uint32_t row) {
    const OptionGroupRow& g = optionGroup(row);
    // A group with seven filled slots gives 5 in an ordinary row and 6 in row 512; options past
    // the limit stay in the table but are not counted.
    const uint32_t limit = (row == 512 || row == 542) ? 6u : 5u;
    uint32_t n = 0;
    while (n < limit && g.options[n].kind != 0) ++n;
    return n;
}
