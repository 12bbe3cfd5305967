// The organisation tables: what a formation of each kind consists of (formation
// templates), the slots that one of several alternatives fills (option groups),
// and for each nation and branch the templates it fields and when (formation
// lists). Rows refer to each other by row index; files store the id column. The
// tables are game data made by our generator ("organisation tables.tbl").
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scenario/forces/dated_schedule.h"

class ResourceManager;
class Stream;

// The element kinds of template entries and roster records alike.
enum ElementKind : uint32_t {
    kElementNone = 0,
    kElementFormation = 2,
    kElementOptionGroup = 3,
    kElementVehicle = 4,
    kElementSquad = 5,
    kElementTeam = 6,
    kElementMinefield = 7,
    kElementIed = 8,
    kElementArtillery = 9,
    kElementAircraft = 10,
    kElementFortification = 11,
};
constexpr bool isElementKind(uint32_t k) { return k >= kElementFormation && k <= kElementFortification; }

constexpr uint32_t kTemplateRowCount = 3063;
constexpr uint32_t kOptionGroupRowCount = 723;
constexpr uint32_t kFormationListLimit = 146;
constexpr uint32_t kTemplateChildSlots = 17;
constexpr uint32_t kOptionSlots = 8;
constexpr uint32_t kListEntrySlots = 40;
// The most elements one template may field, all its formations expanded and
// each option group counted as its largest option.
constexpr uint32_t kMaxTemplateElements = 100000;
// The one template that needs module 2 whatever list names it.
constexpr uint32_t kModuleTwoTemplateRow = 2154;

struct TemplateChild {
    uint32_t count = 0;  // 0 ends the list
    uint32_t kind = 0;
    uint32_t row = 0;
    uint32_t crewTeam = 0;  // team type row of a vehicle's crew
    uint32_t extra = 0;
};

struct FormationTemplateRow {
    uint32_t row = 0;
    uint32_t id = 0;
    uint32_t echelon = 0;  // 0, 3..8
    std::array<uint32_t, 5> nameBlock{};  // name text, kind word, two name fields, name flag
    uint32_t percentage = 0;
    std::array<TemplateChild, kTemplateChildSlots> children{};
    std::array<uint32_t, 2> uniformValues{};

    uint32_t childCount() const;
    bool empty() const { return id == 0; }
};

struct OptionEntry {
    uint32_t kind = 0;  // 0 ends the list
    uint32_t row = 0;
    uint32_t nameText = 0;
    uint32_t optionClass = 0;  // 0, 2..5
    int32_t crewValue = 0;     // 0 or a crew adjustment -1..-3
};

struct OptionGroupRow {
    uint32_t row = 0;
    uint32_t id = 0;
    uint32_t nameText = 0;
    uint32_t sameChoice = 0;
    std::array<OptionEntry, kOptionSlots> options{};
};

struct FormationListEntry {
    uint32_t templateId = 0;  // below 1 ends the list
    DatedSchedulePair schedules;
    uint32_t moduleCode = 0;
};

struct FormationList {
    uint32_t nation = 0;      // force table row
    uint32_t branchCode = 0;  // 1..9 ordinary lists, 12..18 alternative ones
    std::vector<FormationListEntry> entries;  // at most kListEntrySlots
};

// Crew families: team type rows 1797..1806 stand for a family of vehicle crews,
// each with the crews of the adjustments -1, -2 and -3.
constexpr uint32_t kFirstCrewFamily = 1797, kLastCrewFamily = 1806;
constexpr bool isCrewFamily(uint32_t row) { return row >= kFirstCrewFamily && row <= kLastCrewFamily; }
struct CrewVariantRow {
    uint32_t family = 0;
    std::array<uint32_t, 3> crews{};  // team type rows for adjustments -1, -2, -3
};

struct OrganisationTables {
    std::vector<FormationTemplateRow> templates;  // kTemplateRowCount rows, row 0 empty
    std::vector<OptionGroupRow> optionGroups;     // kOptionGroupRowCount rows, row 0 empty
    std::vector<FormationList> lists;             // at most kFormationListLimit
    std::vector<CrewVariantRow> crewVariants;     // at most one per family
};

constexpr const char* kOrganisationTablesFileName = "organisation tables.tbl";

// u32 tag "ORGT"; the non-empty template rows (u32 count, each with its row
// index), the non-empty option groups likewise, then the lists.
void writeOrganisationTables(Stream& s, const OrganisationTables& t);
// False (t left empty) when the bytes run out or anything is out of range: rows
// beyond the tables, kinds outside 2..11, rows repeated, ids repeated, more
// entries than a row holds, levels outside 0..7, a template or option group
// that nests in itself or a template fielding more than kMaxTemplateElements.
bool readOrganisationTables(Stream& s, OrganisationTables& t);

// The tables in use: loaded from the data on the first call made while a
// resource manager is up; until then only the empty rows exist.
const OrganisationTables& organisationTables();
// Empties the tables; the next call of organisationTables() reads them again.
void forgetOrganisationTables();
bool loadOrganisationTables(ResourceManager& resources);
void installOrganisationTables(OrganisationTables tables);

// A row beyond the table reads row 0.
const FormationTemplateRow& formationTemplate(uint32_t row);
const OptionGroupRow& optionGroup(uint32_t row);
// The row whose id column equals id; row 1 when none.
uint32_t templateRowOfId(uint32_t id);
uint32_t templateIdOfRow(uint32_t row);
// The option group row with the id; 1 when none.
uint32_t optionGroupRowOfId(uint32_t id);
uint32_t optionGroupIdOfRow(uint32_t row);
// Leading child entries with a count of at least 1 (0..17).
uint32_t countTemplateEntries(const std::array<TemplateChild, kTemplateChildSlots>& entries);
// The crew of a family for an adjustment -1..-3 (0 when the table has none).
uint32_t crewVariantOf(uint32_t family, int32_t adjustment);
// Options of a group that count (the sixth only for the two groups that have one).
uint32_t optionGroupUsableOptions(uint32_t row);
