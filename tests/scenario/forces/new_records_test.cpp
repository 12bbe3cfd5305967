/*
 * Checks how a bought record is completed: open option slots are drawn, a default place is given,
 * and companies, platoons and squads are numbered. The fixture installs small global tables, and
 * each test builds records by hand or with expandTemplate before passing them to finishNewRecord,
 * chooseOption, changeOption or renumberRecord. Draws come from a seeded MapRandom, so the counts
 * and choices can be repeated. The record registry, the installed tables and smallBattleFlag are
 * shared with the rest of the program, which is why they are set before each test and put back or
 * cleared after it.
 */
#include "scenario/forces/new_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "record_signature.h"
#include "scenario/content_modules.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

// Availability by (kind, row); everything else free.
class OptionLevels : public TableElementSource {
public:
    std::map<std::pair<uint32_t, uint32_t>, int32_t> levels;
    int32_t level(uint32_t kind, uint32_t row) const {
        auto it = levels.find({kind, row});
        // A pair missing from the map counts as 7, the highest level, so a test lists only the
        // options it wants scarcer.
        return it == levels.end() ? 7 : it->second;
    }
    int32_t teamAvailability(uint32_t row, int32_t, int32_t, uint32_t) const override { return level(6, row); }
    int32_t squadAvailability(uint32_t row, int32_t, int32_t, uint32_t) const override { return level(5, row); }
    bool numbersPlatoons(uint32_t, uint32_t) const override { return platoons; }
    bool platoons = true;
};

// Groups: 3 (teams 1..4 of classes 4, 5, 4, 5), 4 (same-choice: teams 1 or 2), 5
// (nested: group 4 or a vehicle with crew family 1797 at -2). Templates: 5 a
// platoon of a team and three squads, 6 a company of three platoons, 7 a
// battalion of three companies.
class NewRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // The copies have to be taken before the first install below, or TearDown would put the
        // test tables back.
        saved = organisationTables();
        savedTeams = teamTypeTable();
        savedSquads = squadTypeTable();
        OrganisationTables t;
        t.templates.resize(kTemplateRowCount);
        t.optionGroups.resize(kOptionGroupRowCount);
        auto group = [&](uint32_t row, uint32_t same, std::vector<OptionEntry> options) {
            // The id is 30 above the row (group 3 has id 33), so code that takes one for the other
            // finds nothing useful.
            t.optionGroups[row] = OptionGroupRow{row, 30 + row, 0, same, {}};
            for (size_t i = 0; i < options.size(); ++i) t.optionGroups[row].options[i] = options[i];
        };
        // An option reads kind, row, label, class, crew value: the first is team 1 with label 11
        // in class 4.
        group(3, 0, {{6, 1, 11, 4, 0}, {6, 2, 12, 5, 0}, {6, 3, 13, 4, 0}, {6, 4, 14, 5, 0}});
        group(4, 1, {{6, 1, 11, 2, 0}, {6, 2, 12, 2, 0}});
        // The first option is itself a group, row 4, so a draw can need a second draw before it
        // reaches a team.
        group(5, 0, {{3, 4, 0, 2, 0}, {4, 9, 0, 2, -2}});
        t.templates[5] = FormationTemplateRow{5, 105, 6, {}, 80, {}, {}};
        t.templates[5].children[0] = {1, kElementTeam, 1, 0, 0};
        // The leading number is a count: this one child stands for three squads of type 1.
        t.templates[5].children[1] = {3, kElementSquad, 1, 0, 0};
        t.templates[6] = FormationTemplateRow{6, 106, 7, {}, 80, {}, {}};
        t.templates[6].children[0] = {3, kElementFormation, 5, 0, 0};
        t.templates[7] = FormationTemplateRow{7, 107, 8, {}, 80, {}, {}};
        t.templates[7].children[0] = {3, kElementFormation, 6, 0, 0};
        t.crewVariants.push_back(CrewVariantRow{1797, {21, 22, 23}});
        installOrganisationTables(t);
        std::vector<TeamTypeRow> teams(30);
        for (uint32_t i = 0; i < teams.size(); ++i) teams[i].c[0] = int32_t(i), teams[i].c[1] = int32_t(i), teams[i].c[3] = 500;
        installTeamTypeTable(teams);
        std::vector<SquadTypeRow> squads(4);
        // Squads 1 and 2 get different name texts, 701 and 700, which the numbering test below
        // relies on to mix two kinds of squad.
        for (uint32_t i = 0; i < squads.size(); ++i) squads[i].index = i, squads[i].typeId = i, squads[i].nameText = 700 + i % 2;
        installSquadTypeTable(squads);
        initContentModules();
        RosterRecordRegistry::instance().reset();
        smallBattleFlag = false;
    }
    void TearDown() override {
        RosterRecordRegistry::instance().reset();
        installOrganisationTables(saved);
        installTeamTypeTable(savedTeams);
        installSquadTypeTable(savedSquads);
        smallBattleFlag = false;
    }
    OrganisationTables saved;
    std::vector<TeamTypeRow> savedTeams;
    std::vector<SquadTypeRow> savedSquads;
    TemplateCatalogue catalogue;
    OptionLevels levels;
    // The counter in here moves on with each team placed, so records finished in the same test
    // take successive places. Each test has a fixture of its own and starts from a fresh one.
    NewRecordParams params;
    MapRandom draws{1};
};

// An open slot is a record of the group kind whose typeRow is the group's row. Choosing an option
// overwrites both fields with those of the option drawn, and the group's row is then found in
// optionGroups instead.
std::unique_ptr<RosterRecord> groupRecord(uint32_t group) {
    auto r = std::make_unique<RosterRecord>();
    r->kind = kElementOptionGroup;
    r->typeRow = group;
    return r;
}

TEST_F(NewRecords, DefaultPlacesFillAStaggeredGrid) {
    for (int32_t i = 0; i < 14; ++i) {
        RosterRecord team;
        team.kind = kElementTeam;
        team.typeRow = 1;
        finishNewRecord(team, nullptr, catalogue, params, draws, nullptr, false, levels);
        // The first team belongs near (12, 12), the middle of grid cell (1, 1) with cells 8 wide.
        // The ranges leave room for a random shift of 0.8 in x and 0.4 in y.
        if (i == 0) {
            EXPECT_GE(team.placement.x, 11.2f);
            EXPECT_LT(team.placement.x, 12.8f);
            EXPECT_GE(team.placement.y, 11.6f);
            EXPECT_LT(team.placement.y, 12.4f);
        }
        // Index 13 is a full row of twelve and one more. Dividing by 8 compares cells only,
        // because the exact position carries the random shift.
        if (i == 13) {  // column 2 of the second row
            EXPECT_EQ(int32_t(team.placement.x / 8.0f), 2);
            EXPECT_EQ(int32_t(team.placement.y / 8.0f), 2);
        }
        EXPECT_EQ(team.placement.orderFlag, 1);
        EXPECT_EQ(team.newFlag, 1);
        // The registry was reset in SetUp, so ids start at 1. They keep rising although each team
        // is destroyed at the end of its pass.
        EXPECT_EQ(team.id, uint64_t(i + 1));
    }
    EXPECT_EQ(params.counter, 14);
}

TEST_F(NewRecords, FormationsAndOffMapSupportKeepTheirPlacement) {
    for (uint32_t kind : {uint32_t(kElementFormation), uint32_t(kElementArtillery), uint32_t(kElementAircraft)}) {
        RosterRecord r;
        r.kind = kind;
        r.placement.x = 77;
        finishNewRecord(r, nullptr, catalogue, params, draws, nullptr, false, levels);
        EXPECT_FLOAT_EQ(r.placement.x, 77.0f) << kind;
    }
    // Records that keep their placement must not use up a place in the grid either.
    EXPECT_EQ(params.counter, 0);
}

TEST_F(NewRecords, TicketsGrowSteeplyWithAvailability) {
    const int32_t normal[] = {1, 1, 2, 7, 24, 63, 143, 286};
    const int32_t small[] = {1, 1, 1, 1, 1, 7, 51, 277};
    for (int32_t level = 0; level < 8; ++level) {
        smallBattleFlag = false;
        EXPECT_EQ(optionTickets(level, false, false), normal[level]) << level;
        EXPECT_EQ(optionTickets(level, true, false), 10 * normal[level]) << level;
        // The third argument cancels the tenfold weight of the second: level 6 holds 143 tickets,
        // 1430 with the second flag, and 143 again with both.
        EXPECT_EQ(optionTickets(level, true, true), normal[level]) << level;
        smallBattleFlag = true;
        EXPECT_EQ(optionTickets(level, false, false), small[level]) << level;
    }
}

// How often each option row comes out of n draws on group g.
std::map<uint32_t, int32_t> drawMany(const PurchaseCatalogue& catalogue, const OptionLevels& levels,
                                     uint32_t group, int32_t quality, int32_t n) {
    // A fixed seed gives the same counts on each run, so the tolerances in the tests cannot fail
    // now and then by chance.
    MapRandom draws(1234);
    std::map<uint32_t, int32_t> counts;
    for (int32_t i = 0; i < n; ++i) {
        auto r = groupRecord(group);
        // The memo can fix a group's option, so each draw needs a new one to be independent of the
        // draw before.
        ChoiceMemo memo;
        chooseOption(*r, catalogue, memo, quality, false, NewRecordParams{}, draws, levels);
        ++counts[r->typeRow];
    }
    return counts;
}

TEST_F(NewRecords, OptionsOutsideTheQualityFilterFallBackToEvenChances) {
    // Mode 0 accepts classes 0 and 1 only; all four options are 4 or 5.
    levels.levels = {{{6, 1}, 7}, {{6, 2}, 1}, {{6, 3}, 4}, {{6, 4}, 0}};
    // By tickets the four would hold 286, 1, 24 and 1 of 312, and team 1 would come out about 3667
    // times in 4000. Some 1000 each shows that the fallback leaves the levels out.
    const auto counts = drawMany(catalogue, levels, 3, 0, 4000);
    for (uint32_t row = 1; row <= 4; ++row) EXPECT_NEAR(counts.at(row), 1000, 150) << row;
}

TEST_F(NewRecords, RareOptionsAreDrawnSeldomButStillDrawn) {
    // Mode 4 takes classes 4 and 5: all four, with levels 4, 1, 0, 1.
    levels.levels = {{{6, 1}, 4}, {{6, 2}, 1}, {{6, 3}, 0}, {{6, 4}, 1}};
    // The 24 + 1 + 1 + 1 = 27 tickets share 5400 draws, which makes 200 draws a ticket and 24 *
    // 200 = 4800 for team 1.
    auto counts = drawMany(catalogue, levels, 3, 4, 5400);
    // 24 tickets against one each.
    EXPECT_NEAR(counts[1], 4800, 150);
    EXPECT_GT(counts[3], 50);  // availability 0 still holds a ticket
    smallBattleFlag = true;
    counts = drawMany(catalogue, levels, 3, 4, 4000);
    EXPECT_NEAR(counts[1], 1000, 150);  // levels 0 to 4 weigh alike in a small battle
}

TEST_F(NewRecords, ASameChoiceGroupGivesOneOptionToTheWholePurchase) {
    // Four separate even draws between two teams would agree in one trial of eight, so a single
    // trial would prove little; twenty in a row do.
    for (int32_t trial = 0; trial < 20; ++trial) {
        RosterRecord platoon;
        platoon.kind = kElementFormation;
        platoon.typeRow = 5;
        for (int32_t i = 0; i < 4; ++i) {
            platoon.children.push_back(groupRecord(4));
            platoon.children.back()->parent = &platoon;
        }
        finishNewRecord(platoon, nullptr, catalogue, params, draws, nullptr, false, levels);
        for (auto& c : platoon.children) {
            EXPECT_EQ(c->typeRow, platoon.children[0]->typeRow);
            // The slot remembers the group it was drawn from, which lets a later change find it
            // although its kind is now a team.
            EXPECT_EQ(c->optionGroups, std::vector<uint32_t>{4});
            EXPECT_EQ(c->optionLabel, c->typeRow == 1 ? 11 : 12);
        }
    }
}

TEST_F(NewRecords, NestedGroupsResolveDownToAVehicleWithItsFamilyCrew) {
    // The fixed seed settles the sequence, and within these 40 draws both the vehicle and the
    // nested group have to turn up.
    draws.reseed(99);
    bool sawVehicle = false, sawTeam = false;
    for (int32_t i = 0; i < 40; ++i) {
        auto r = groupRecord(5);
        // Before the choice crewTeam holds the crew family, not a team. Choosing the vehicle moves
        // 1797 to crewFamily and puts the crew found for -2 in its place.
        r->crewTeam = 1797;
        ChoiceMemo memo;
        chooseOption(*r, catalogue, memo, 2, false, NewRecordParams{}, draws, levels);
        if (r->kind == kElementVehicle) {
            sawVehicle = true;
            EXPECT_EQ(r->typeRow, 9u);
            EXPECT_EQ(r->crewTeam, 22u);  // the family's crew for -2
            EXPECT_EQ(r->crewFamily, 1797);
            EXPECT_EQ(r->crewAdjustment, -2);
        } else {
            sawTeam = true;
            EXPECT_EQ(r->kind, uint32_t(kElementTeam));
            // The path runs from the outer group to the inner one.
            EXPECT_EQ(r->optionGroups, (std::vector<uint32_t>{5, 4}));
        }
    }
    EXPECT_TRUE(sawVehicle && sawTeam);
}

// A platoon of four option slots bought with a generator of the seed. The
// system generator is stirred first: it must not reach the purchase.
RecordSignature buyPlatoon(const PurchaseCatalogue& catalogue, const OptionLevels& levels, uint32_t seed) {
    // Without the reset the second purchase of a seed would start from a registry already used by
    // the first.
    RosterRecordRegistry::instance().reset();
    std::srand(seed + 17u);
    for (int i = 0; i < 5; ++i) (void)std::rand();
    RosterRecord platoon;
    platoon.kind = kElementFormation;
    platoon.typeRow = 5;
    for (int32_t i = 0; i < 4; ++i) {
        // Slots 0 and 2 draw from group 3 and slots 1 and 3 from group 5, so a purchase holds
        // plain and nested draws.
        platoon.children.push_back(groupRecord(i % 2 == 0 ? 3 : 5));
        platoon.children.back()->parent = &platoon;
    }
    // Local params are used because the fixture's counter would go on from one purchase to the
    // next.
    NewRecordParams params;
    MapRandom draws = purchaseDraws(seed, 0);
    finishNewRecord(platoon, nullptr, catalogue, params, draws, nullptr, false, levels);
    RecordSignature out;
    appendSignature(platoon, out);
    return out;
}

TEST_F(NewRecords, TheSameSeedBuysTheSameRecordsAndAnotherSeedOthers) {
    // Equal levels give the four teams of group 3 even chances, so that different seeds have room
    // to give different purchases.
    levels.levels = {{{6, 1}, 4}, {{6, 2}, 4}, {{6, 3}, 4}, {{6, 4}, 4}};
    const uint32_t seeds[] = {0u, 1u, 2u, 977u, 0x80000000u, 0xFFFFFFFFu};
    std::vector<RecordSignature> bought;
    for (uint32_t seed : seeds) {
        const RecordSignature first = buyPlatoon(catalogue, levels, seed);
        EXPECT_EQ(buyPlatoon(catalogue, levels, seed), first) << seed;
        // Each purchase is compared with those of all earlier seeds, which makes 15 pairs for the
        // six seeds.
        for (size_t i = 0; i < bought.size(); ++i) EXPECT_NE(bought[i], first) << seed << " against " << seeds[i];
        bought.push_back(first);
    }
}

TEST_F(NewRecords, TheTwoSidesOfOneBattleDrawApart) {
    // The third generator repeats seed and side of the first. It shows that the side alone
    // accounts for the difference between the other two.
    MapRandom a = purchaseDraws(42, 0), b = purchaseDraws(42, 1), again = purchaseDraws(42, 0);
    const uint32_t first = a.next();
    EXPECT_NE(first, b.next());
    EXPECT_EQ(first, again.next());
}

TEST_F(NewRecords, ACompanyNumbersItsVehicleAndSquads) {
    RosterRecord company;
    company.kind = kElementFormation;
    company.typeRow = 6;
    auto add = [&](uint32_t kind, uint32_t row) {
        company.children.push_back(std::make_unique<RosterRecord>());
        company.children.back()->kind = kind;
        company.children.back()->typeRow = row;
        // The stale 9 has to be overwritten everywhere, even on the vehicle, which ends with 0.
        company.children.back()->number = 9;
    };
    add(kElementVehicle, 3);
    add(kElementSquad, 1);
    add(kElementSquad, 1);
    add(kElementSquad, 2);
    int32_t companies = 0, platoons = 0;
    renumberRecord(company, companies, platoons, levels);
    std::vector<int32_t> numbers;
    for (auto& c : company.children) numbers.push_back(c->number);
    // The squads count 1, 2, 3 straight through, although the last is of another type and name,
    // and the vehicle takes no number from them.
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(NewRecords, PlatoonNumbersRunOnAcrossCompanies) {
    auto battalion = expandTemplate(7, 0, 1);
    // Bought platoons carry their place in the company (1..3); companies theirs.
    int32_t c = 0;
    for (auto& company : battalion->children) {
        company->number = ++c;
        int32_t p = 0;
        for (auto& platoon : company->children) platoon->number = ++p;
    }
    int32_t companies = 0, platoons = 0;
    // Both counters are passed by reference and run on through the tree: the first platoon of
    // company 2 goes from 1 to 3 + 1 = 4.
    renumberRecord(*battalion, companies, platoons, levels);
    std::vector<int32_t> numbers;
    for (auto& company : battalion->children)
        for (auto& platoon : company->children) numbers.push_back(platoon->number);
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(platoons, 9);
    EXPECT_EQ(companies, 3);

    // If the source says that platoons are not numbered, they keep their place in the company and
    // the platoon counter stays at 0.
    levels.platoons = false;
    auto again = expandTemplate(6, 0, 1);
    int32_t p = 0;
    for (auto& platoon : again->children) platoon->number = ++p;
    companies = 0, platoons = 0;
    renumberRecord(*again, companies, platoons, levels);
    EXPECT_EQ(again->children[2]->number, 3);
    EXPECT_EQ(platoons, 0);
}

TEST_F(NewRecords, ATemplateExpandsIntoOneRecordPerElement) {
    auto company = expandTemplate(6, 9, 1);
    ASSERT_EQ(company->children.size(), 3u);
    const RosterRecord& platoon = *company->children[1];
    EXPECT_EQ(platoon.kind, uint32_t(kElementFormation));
    EXPECT_EQ(platoon.parent, company.get());
    // One team and three squads make four records, as a count of three becomes three children. The
    // nation must reach them two levels below the company.
    ASSERT_EQ(platoon.children.size(), 4u);
    EXPECT_EQ(platoon.children[3]->kind, uint32_t(kElementSquad));
    EXPECT_EQ(platoon.children[3]->nation, 9u);
}

TEST_F(NewRecords, AnEditorChangeSetsTheSlotWhereverItOccurs) {
    RosterRecord platoon;
    platoon.kind = kElementFormation;
    platoon.typeRow = 5;
    for (int i = 0; i < 2; ++i) {
        platoon.children.push_back(groupRecord(3));
        platoon.children.back()->parent = &platoon;
    }
    draws.reseed(5);
    // This resolves both slots by draw, so the change below meets teams and not open groups.
    finishNewRecord(platoon, nullptr, catalogue, params, draws, nullptr, false, levels);
    // Set both slots to team 3, then ask for team 3 again: nothing changes.
    const OptionChoice three{kElementTeam, 3, 13, 4, 0};
    changeOption(platoon, catalogue, 3, &three, false, params, draws, levels);
    for (auto& c : platoon.children) {
        EXPECT_EQ(c->typeRow, 3u);
        EXPECT_EQ(c->optionLabel, 13);
        EXPECT_EQ(c->optionGroups, std::vector<uint32_t>{3});
    }
    // Type and label would look the same after a needless rebuild, so the id is compared.
    const uint64_t idBefore = platoon.children[1]->id;
    changeOption(platoon, catalogue, 3, &three, false, params, draws, levels);
    EXPECT_EQ(platoon.children[1]->id, idBefore) << "a slot already set is left as it is";
    std::vector<OptionChoice> choices;
    collectOptionChoices(platoon, 3, choices);
    // One choice comes back for each slot, repeats included.
    EXPECT_EQ(choices, (std::vector<OptionChoice>{{kElementTeam, 3, 0, 0, 0}, {kElementTeam, 3, 0, 0, 0}}));
    EXPECT_EQ(platoon.countOptionGroupUses(3), 2u);
    const OptionChoice four{kElementTeam, 4, 14, 5, 0};
    changeOption(platoon, catalogue, 3, &four, false, params, draws, levels);
    for (auto& c : platoon.children) EXPECT_EQ(c->typeRow, 4u);
}

TEST_F(NewRecords, ChangingANestedSlotRebuildsFromTheOuterGroup) {
    auto r = groupRecord(5);
    r->crewTeam = 1797;
    ChoiceMemo memo;
    // The memo holds an option index by group row. Fixing index 0 of group 5 makes sure that the
    // slot starts out as a nested team.
    memo[5] = 0;  // the nested group 4
    chooseOption(*r, catalogue, memo, 2, false, params, draws, levels);
    ASSERT_EQ(r->optionGroups, (std::vector<uint32_t>{5, 4}));
    const OptionChoice vehicle{kElementVehicle, 9, 0, 2, -2};
    changeOption(*r, catalogue, 5, &vehicle, false, params, draws, levels);
    EXPECT_EQ(r->kind, uint32_t(kElementVehicle));
    // Group 4 has to leave the path, since the vehicle comes straight from group 5.
    EXPECT_EQ(r->optionGroups, std::vector<uint32_t>{5});
    // The choice itself names only -2, so 22 can be found only if family 1797 was kept while the
    // slot held a team.
    EXPECT_EQ(r->crewTeam, 22u);
}

}  // namespace
