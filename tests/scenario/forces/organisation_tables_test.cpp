/*
 * Tests the organisation tables: lookup by id and row, their file form and its checks, and the
 * availability worked out from them. The Organisation tests install a small hand-made table, while
 * the OrganisationData tests load the game data made by the build. The tables are global, so a
 * test that replaces them keeps a copy and installs it again at the end. The last test follows a
 * nation's infantry list through templates, squads, teams and soldiers down to the weapon rows.
 */
#include "scenario/forces/organisation_tables.h"

#include <gtest/gtest.h>

#include <map>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "scenario/content_modules.h"
#include "scenario/forces/template_availability.h"
#include "battle/links/soldier_loadout_links.h"
#include "scenario/force_table.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/figure_tables.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "weapons/tables/weapon_table.h"

namespace {

// A small table: row 5 a platoon (team 30, squad 7, a group), row 6 a company of
// two platoons, row 9 obstacles; group 3 offers team 31 or team 32.
OrganisationTables smallOrganisation() {
    OrganisationTables t;
    // Both tables get their full row count, so that rows not filled in below can still be looked
    // up and read as empty.
    t.templates.resize(kTemplateRowCount);
    t.optionGroups.resize(kOptionGroupRowCount);
    // Ids are 100 above the row here, so a mix-up of row and id shows at once. Echelon 6 and
    // percentage 80 are the other single numbers.
    t.templates[5] = FormationTemplateRow{5, 105, 6, {1071, 481, 0, 0, 0}, 80, {}, {}};
    t.templates[5].children[0] = {1, kElementTeam, 30, 0, 0};
    t.templates[5].children[1] = {3, kElementSquad, 7, 0, 0};
    t.templates[5].children[2] = {1, kElementOptionGroup, 3, 0, 0};
    t.templates[6] = FormationTemplateRow{6, 106, 7, {1071, 487, 0, 0, 0}, 60, {}, {}};
    t.templates[6].children[0] = {2, kElementFormation, 5, 0, 0};
    t.templates[9] = FormationTemplateRow{9, 109, 0, {}, 15, {}, {}};
    t.templates[9].children[0] = {4, kElementMinefield, 2, 0, 0};
    t.optionGroups[3] = OptionGroupRow{3, 33, 900, 1, {}};
    t.optionGroups[3].options[0] = {kElementTeam, 31, 1, 2, 0};
    // The crew value is negative to show that the sign survives the file form.
    t.optionGroups[3].options[1] = {kElementTeam, 32, 2, 3, -1};
    FormationListEntry platoon;
    platoon.templateId = 105;
    // The platoon is at level 5 from 1943 on and at 0 before that.
    platoon.schedules.general = makeSchedule({{0, 1943, 5}});
    FormationListEntry company;
    company.templateId = 106;
    // The tests refer to the lists by position: 0 is nation 0 with code 1, 1 is nation 9 with code
    // 14, and 2 is nation 9 with code 0.
    t.lists.push_back(FormationList{0, 1, {platoon, company}});
    t.lists.push_back(FormationList{9, 14, {platoon}});
    t.lists.push_back(FormationList{9, 0, {company}});
    return t;
}

class Organisation : public ::testing::Test {
protected:
    void SetUp() override {
        saved = organisationTables();
        installOrganisationTables(smallOrganisation());
        initContentModules();
    }
    void TearDown() override { installOrganisationTables(saved); }
    OrganisationTables saved;
};

TEST_F(Organisation, IdsResolveToRowsAndUnknownIdsToRowOne) {
    EXPECT_EQ(templateRowOfId(105), 5u);
    // An unknown id gives row 1 and no error, so a caller cannot tell it from the id that really
    // belongs to row 1.
    EXPECT_EQ(templateRowOfId(4242), 1u);
    EXPECT_EQ(templateIdOfRow(6), 106u);
    EXPECT_EQ(templateIdOfRow(99999), 0u);  // beyond the table: the empty row
    EXPECT_EQ(optionGroupRowOfId(33), 3u);
    EXPECT_EQ(optionGroupRowOfId(34), 1u);
    // Entries are counted, not elements: one team, three squads and one group are 3 entries though
    // they field 5.
    EXPECT_EQ(countTemplateEntries(formationTemplate(5).children), 3u);
}

TEST_F(Organisation, TablesRoundTripThroughTheirFileForm) {
    MemoryStream s(1024);
    writeOrganisationTables(s, organisationTables());
    s.rewind();
    OrganisationTables back;
    ASSERT_TRUE(readOrganisationTables(s, back));
    EXPECT_EQ(back.templates[5].children[1].row, 7u);
    EXPECT_EQ(back.templates[6].echelon, 7u);
    EXPECT_EQ(back.optionGroups[3].options[1].crewValue, -1);
    ASSERT_EQ(back.lists.size(), 3u);
    EXPECT_EQ(back.lists[0].entries[0].schedules.general.steps[0].level, 5);
    // Nothing may be left over, or the reader and the writer would disagree about the length.
    EXPECT_EQ(s.remaining(), 0u);
}

TEST_F(Organisation, DamagedTablesAreRefusedWhole) {
    MemoryStream good(1024);
    // The same bytes serve all the cuts below; only the length copied from them changes.
    writeOrganisationTables(good, organisationTables());
    // Every truncation fails.
    for (uint32_t cut = 0; cut < good.size(); cut += 7) {
        MemoryStream s(1024);
        s.write(good.data(), cut);
        s.rewind();
        OrganisationTables out;
        EXPECT_FALSE(readOrganisationTables(s, out)) << cut;
        // A table read before the cut must not be left behind in the result.
        EXPECT_TRUE(out.templates.empty());
    }
    struct Damage { const char* what; void (*apply)(OrganisationTables&); };
    // Each entry spoils one thing in a table that is otherwise valid. The loops close in different
    // ways: row 6 already fields row 5, so adding 6 under 5 makes a pair, and group 3 is already a
    // child of row 5.
    const Damage damages[] = {
        {"unknown kind", [](OrganisationTables& t) { t.templates[5].children[0].kind = 12; }},
        {"repeated id", [](OrganisationTables& t) { t.templates[6].id = 105; }},
        {"group beyond the table", [](OrganisationTables& t) { t.templates[5].children[2].row = kOptionGroupRowCount; }},
        {"level above 7", [](OrganisationTables& t) { t.lists[0].entries[0].schedules.general.steps[0].level = 8; }},
        {"nation beyond the forces", [](OrganisationTables& t) { t.lists[1].nation = kForceRowCount; }},
        // Expanding these would never end, or fill the memory.
        {"a template that fields itself", [](OrganisationTables& t) { t.templates[6].children[1] = {1, kElementFormation, 6, 0, 0}; }},
        {"templates that field each other",
         [](OrganisationTables& t) { t.templates[5].children[3] = {1, kElementFormation, 6, 0, 0}; }},
        {"a group offering the template that holds it",
         [](OrganisationTables& t) { t.optionGroups[3].options[2] = {kElementFormation, 5, 3, 2, 0}; }},
        {"a group offering itself", [](OrganisationTables& t) { t.optionGroups[3].options[2] = {kElementOptionGroup, 3, 3, 2, 0}; }},
        {"a template fielding millions",
         [](OrganisationTables& t) {
             // Rows 20 to 23 each field 3 * 99 = 297 of the next row, and 297 to the fourth power
             // is about 7.8 thousand million. No row comes round again, so looking for loops alone
             // would let this through.
             for (uint32_t row = 20; row < 24; ++row) {
                 t.templates[row] = FormationTemplateRow{row, 100 + row, 5, {}, 50, {}, {}};
                 for (uint32_t c = 0; c < 3; ++c) t.templates[row].children[c] = {99, kElementFormation, row + 1, 0, 0};
             }
             // Row 24 ends the chain with a plain team, which keeps it free of loops.
             t.templates[24] = FormationTemplateRow{24, 124, 3, {}, 50, {}, {}};
             t.templates[24].children[0] = {99, kElementTeam, 30, 0, 0};
         }},
    };
    for (const Damage& d : damages) {
        // Each damage is done to a fresh table, so that a refusal can only come from that one
        // change.
        OrganisationTables t = smallOrganisation();
        d.apply(t);
        MemoryStream s(1024);
        // The writer has to let the damaged table through; refusing it is the reader's part.
        writeOrganisationTables(s, t);
        s.rewind();
        OrganisationTables out;
        EXPECT_FALSE(readOrganisationTables(s, out)) << d.what;
    }
}

// Everything free except the levels set per (kind, row).
class LevelsByRow : public TableElementSource {
public:
    std::map<std::pair<uint32_t, uint32_t>, int32_t> levels;
    std::map<uint32_t, uint32_t> disabledCategories;  // category -> nation
    int32_t level(uint32_t kind, uint32_t row) const {
        auto it = levels.find({kind, row});
        return it == levels.end() ? 7 : it->second;
    }
    int32_t squadAvailability(uint32_t row, int32_t, int32_t, uint32_t) const override { return level(5, row); }
    int32_t teamAvailability(uint32_t row, int32_t, int32_t, uint32_t) const override { return level(6, row); }
    uint32_t branchEnableWord(uint32_t nation, uint32_t category) const override {
        auto it = disabledCategories.find(category);
        // A word of 0 closes the category. The map holds one nation for each category, so a
        // category can be closed to a single nation at a time.
        return it != disabledCategories.end() && it->second == nation ? 0 : 2;
    }
};

TEST_F(Organisation, AlternativeListsMapToTheirCategoryWhenTheNationEnablesIt) {
    LevelsByRow source;
    // The first argument is the position of the list. Code 14 stands for category 3 in the
    // alternative set and for none in the ordinary one.
    EXPECT_EQ(formationTemplateCategory(1, true, source), 3u);
    EXPECT_EQ(formationTemplateCategory(1, false, source), 0u);
    EXPECT_EQ(formationTemplateCategory(0, false, source), 1u);
    EXPECT_EQ(formationTemplateCategory(2, true, source), 2u);  // code 0: category 2 first
    source.disabledCategories = {{3, 9}, {2, 9}};
    EXPECT_EQ(formationTemplateCategory(1, true, source), 0u);
    // With category 2 closed to nation 9, the list with code 0 falls through to category 6. The
    // list with code 14 has no second category and gives 0.
    EXPECT_EQ(formationTemplateCategory(2, true, source), 6u);
}

TEST_F(Organisation, AFormationIsAsAvailableAsItsScarcestElement) {
    LevelsByRow source;
    // The platoon's own entry gives 5 in 1944, before 1943 nothing.
    EXPECT_EQ(templateAvailability(false, kElementFormation, 5, 0, 1944, 0, 0, 1, source), 5);
    EXPECT_EQ(templateAvailability(false, kElementFormation, 5, 0, 1942, 0, 0, 1, source), 0);
    // One team type not yet available makes the whole formation unavailable.
    source.levels[{kElementTeam, 30}] = 0;
    EXPECT_EQ(templateAvailability(false, kElementFormation, 5, 0, 1944, 0, 0, 1, source), 0);
    // The company holds team 30 only through its platoons, one level further down.
    EXPECT_EQ(templateAvailability(false, kElementFormation, 6, 0, 1944, 0, 0, 1, source), 0);
    // A template no list names counts as free on its own.
    EXPECT_EQ(templateAvailability(false, kElementFormation, 9, 0, 1944, 0, 0, 1, source), 7);
}

TEST_F(Organisation, AnOptionGroupIsAvailableWhenAnyOptionIs) {
    LevelsByRow source;
    source.levels = {{{kElementTeam, 31}, 0}, {{kElementTeam, 32}, 2}};
    // A group takes its best option, here 2 out of 0 and 2, where a formation takes its worst
    // element.
    EXPECT_EQ(templateAvailability(false, kElementOptionGroup, 3, 0, 1944, 0, 0, 0, source), 2);
    source.levels[{kElementTeam, 32}] = 0;
    EXPECT_EQ(templateAvailability(false, kElementOptionGroup, 3, 0, 1944, 0, 0, 0, source), 0);
    // Row 0 is an empty group, and with no option to choose it is not available.
    EXPECT_EQ(templateAvailability(false, kElementOptionGroup, 0, 0, 1944, 0, 0, 0, source), 0);
}

TEST_F(Organisation, MinefieldsAndIedsAreAlwaysAvailable) {
    // The year 1900 lies before the small table's schedules. Kind 12, which the reader refuses in
    // a file, still gives 7 here.
    for (uint32_t kind : {uint32_t(kElementMinefield), uint32_t(kElementIed), 1u, 12u})
        EXPECT_EQ(templateAvailability(false, kind, 3, 0, 1900, 0, 0, 0), 7) << kind;
}

TEST_F(Organisation, ASchedulelessTemplateIsFreeOrNeverAsAsked) {
    // No list names template 9, so the second argument decides: true gives 7 and false gives 0.
    EXPECT_EQ(templateAvailabilitySchedule(9, true, -1, 0, false).valueForNation(0, 1944, 0), 7);
    EXPECT_EQ(templateAvailabilitySchedule(9, false, -1, 0, false).valueForNation(0, 1944, 0), 0);
    // The entry found is the first list of the nation that passes the filters.
    EXPECT_EQ(templateAvailabilitySchedule(5, false, 9, 0, false).valueForNation(0, 1944, 0), 5);
}

TEST(OrganisationData, TablesAskedForBeforeTheResourcesAreUpAreReadOnceTheyAre) {
    // The test needs a time without any resource manager, which it cannot arrange while another
    // one is alive.
    if (ResourceManager::current() != nullptr) GTEST_SKIP() << "a resource manager of another test is alive";
    const OrganisationTables saved = organisationTables();
    // Without this the tables of an earlier test would answer, and nothing would have to be read.
    forgetOrganisationTables();
    // This lookup finds only an empty row, and that failure must not be remembered, or the lookup
    // after the scan would stay empty too.
    EXPECT_EQ(formationTemplate(1).id, 0u);  // nothing to read them from yet
    {
        ResourceManager resources;
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        // No load is called here: the lookup itself has to read the tables now that a manager
        // exists.
        EXPECT_EQ(formationTemplate(1).id, 1u) << "make the game data first";
    }
    installOrganisationTables(saved);
}

TEST(OrganisationData, TheGeneratedTablesHoldTheTellingRows) {
    const OrganisationTables saved = organisationTables();
    ResourceManager resources;
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    ASSERT_TRUE(loadOrganisationTables(resources)) << "make the game data first";
    // The columns are row, id, echelon, percentage and number of child entries. In the last three
    // rows id and row differ, as in row 42 with id 50.
    struct Row { uint32_t row, id, echelon, percentage, children; };
    const Row rows[] = {{1, 1, 5, 40, 3}, {2, 2, 7, 10, 4}, {4, 4, 6, 30, 3},
                        {42, 50, 8, 50, 5}, {244, 312, 4, 100, 1}, {294, 364, 0, 15, 1}};
    for (const Row& r : rows) {
        const FormationTemplateRow& t = formationTemplate(r.row);
        EXPECT_EQ(t.id, r.id) << r.row;
        EXPECT_EQ(t.echelon, r.echelon) << r.row;
        EXPECT_EQ(t.percentage, r.percentage) << r.row;
        EXPECT_EQ(t.childCount(), r.children) << r.row;
    }
    EXPECT_EQ(formationTemplate(42).children[2].crewTeam, 124u);
    // Row 294 has a single child entry, but it stands for ten elements.
    EXPECT_EQ(formationTemplate(294).children[0].count, 10u);
    EXPECT_EQ(templateRowOfId(364), 294u);
    installOrganisationTables(saved);
}

// What a template fields, followed down through its formations, option groups
// and squads to the team type rows.
void collectTeamTypes(uint32_t templateRow, std::vector<uint32_t>& teams, std::vector<uint32_t>& squads, int depth = 0) {
    // The limit stops the recursion if the data should hold a loop.
    ASSERT_LT(depth, 8) << "templates nest in a loop";
    const FormationTemplateRow& t = formationTemplate(templateRow);
    ASSERT_FALSE(t.empty()) << "template row " << templateRow;
    // Squads are only noted by row here and the caller looks up their teams. Counts are not
    // applied, so three squads of one type add one entry, and other kinds are passed over.
    auto element = [&](uint32_t kind, uint32_t row) {
        if (kind == kElementFormation) collectTeamTypes(row, teams, squads, depth + 1);
        if (kind == kElementTeam) teams.push_back(row);
        if (kind == kElementSquad) squads.push_back(row);
    };
    for (uint32_t i = 0; i < t.childCount(); ++i) {
        const TemplateChild& c = t.children[i];
        if (c.kind != kElementOptionGroup) {
            element(c.kind, c.row);
            continue;
        }
        // All options are followed and not just one, so the result covers whatever a purchase
        // might draw.
        const OptionGroupRow& g = optionGroup(c.row);
        ASSERT_NE(g.id, 0u) << "option group " << c.row;
        for (const OptionEntry& o : g.options)
            if (o.kind != 0) element(o.kind, o.row);
    }
}

TEST(OrganisationData, ASovietRifleCompanyIsListedAndFieldsArmedSovietTeams) {
    const OrganisationTables saved = organisationTables();
    const std::vector<TeamTypeRow> savedTeams = teamTypeTable();
    const std::vector<SquadTypeRow> savedSquads = squadTypeTable();
    ResourceManager resources;
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    ASSERT_TRUE(loadOrganisationTables(resources)) << "make the game data first";
    ASSERT_TRUE(loadTeamTypeTable(resources));
    ASSERT_TRUE(loadSquadTypeTable(resources));
    installSoldierFigureTables(&defaultSoldierFigureTables());

    // A nation's number is its row in the force table, so the row is searched by name and not
    // written down here.
    int32_t soviet = -1;
    for (uint32_t row = 0; row < kForceRowCount; ++row)
        if (std::string(forceTable[row].nation) == "soviet") soviet = int32_t(row);
    ASSERT_GE(soviet, 0) << "the force table has no Soviet force";
    // Every branch our lists give the other nations, the Soviet force has too.
    std::map<uint32_t, const FormationList*> lists;
    for (const FormationList& l : organisationTables().lists)
        if (l.nation == uint32_t(soviet)) lists[l.branchCode] = &l;
    for (uint32_t branch : {1u, 2u, 4u, 7u, 9u}) EXPECT_TRUE(lists.count(branch)) << "no Soviet list of branch " << branch;
    // This one must stop the test: lists[1] on a missing key would add a null pointer, and the
    // loop below would follow it.
    ASSERT_TRUE(lists.count(1u));

    // The infantry list holds a company: a template of three or more
    // formations that fields squads; every team it fields is armed.
    bool company = false;
    for (const FormationListEntry& e : lists[1]->entries) {
        std::vector<uint32_t> teams, squads;
        // An id missing from the table would turn into row 1 here and be checked as that template.
        collectTeamTypes(templateRowOfId(e.templateId), teams, squads);
        for (uint32_t squad : squads) {
            // The range is tested first, because the next line uses the squad as a row number.
            ASSERT_LT(squad, squadTypeTable().size());
            const SquadTypeRow& sq = squadTypeRow(squad);
            ASSERT_NE(sq.typeId, 0u) << "squad type " << squad;
            // A 0 in the squad row is an unused team place.
            for (uint32_t team : sq.teamTypes)
                if (team != 0) teams.push_back(team);
        }
        for (uint32_t team : teams) {
            // Teams from the template and teams from its squads are checked together from here on.
            ASSERT_LT(team, teamTypeTable().size()) << "template id " << e.templateId;
            const TeamTypeRow& row = teamTypeTable()[team];
            ASSERT_NE(row.id(), 0) << "team type " << team;
            // Every man of the team is armed with a weapon of the weapon table.
            for (uint32_t slot = 0; slot < 7 && row.soldierType(slot) != 0; ++slot) {
                // The way to a weapon has three steps: the soldier type gives a weapon type, the
                // nation picks its own type for that, and the variant gives the row in the weapon
                // table.
                const uint32_t weaponType = weaponTableLoadouts().loadout(uint32_t(row.soldierType(slot))).mainWeapon;
                const uint32_t picked = weaponTableLoadouts().resolveWeaponVariant(
                    weaponTableLoadouts().pickWeaponType(weaponType, uint32_t(soviet)));
                // Row 0 does not count as a weapon. The range is tested before the row is read,
                // and a weapon without ammunition fails as well.
                EXPECT_TRUE(picked >= 1 && picked < kWeaponRows && weaponAmmunitionCount(weaponTableRow(picked)) > 0)
                    << "team type " << team << " slot " << slot << " weapon type " << weaponType;
            }
        }
        // Three or more formations under it, and squads among what it fields.
        uint32_t formations = 0;
        const FormationTemplateRow& t = formationTemplate(templateRowOfId(e.templateId));
        // Counts matter here: one child that stands for three platoons is enough. Only direct
        // children are looked at.
        for (uint32_t i = 0; i < t.childCount(); ++i)
            if (t.children[i].kind == kElementFormation) formations += t.children[i].count;
        // One such entry is enough, so the list may also offer single platoons.
        company = company || (formations >= 3 && !squads.empty());
    }
    EXPECT_TRUE(company) << "no Soviet list entry fields a company of three platoons";

    installSoldierFigureTables(nullptr);
    installSquadTypeTable(savedSquads);
    installTeamTypeTable(savedTeams);
    // The saved organisation goes in last, after the checks have finished with the pointers in
    // lists.
    installOrganisationTables(saved);
}

}  // namespace
