// The team type table: its reader's rules, the queries, and the generated
// table in the game's data.
#include <gtest/gtest.h>

#include <set>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

// Tests the team type table in three ways: the stream reader's rules and the queries on a small
// hand-made table, then the contents of the table generated into the game's data. Queries work on
// one globally installed table, which the fixture empties after each test. What a soldier type
// carries or needs comes from the callbacks in soldierTypeFacts; these are global too, and a test
// that sets one must put it back to null itself. Most queries take a row number and not an
// identifier, and row 0 is the empty row.
std::vector<TeamTypeRow> smallTable() {
    std::vector<TeamTypeRow> rows(4);
    for (uint32_t i = 1; i < 4; ++i) {
        rows[i].c[0] = int32_t(i);
        rows[i].c[1] = int32_t(i) * 10;
        rows[i].c[7] = 5;
        rows[i].c[8] = 3;
    }
    // Soldier types sit in every second column from 7 on. For k from 1 to 6 this fills columns 9
    // to 19, so row 3 holds type 5 in slot 0 and type 6 in the six slots after it.
    for (uint32_t k = 1; k < 7; ++k) rows[3].c[7 + 2 * k] = 6;
    return rows;
}

class TeamTypesTest : public ::testing::Test {
protected:
    void TearDown() override { installTeamTypeTable({}); }
};

TEST_F(TeamTypesTest, ReaderKeepsTheTablesRules) {
    MemoryStream s(4096);
    writeTeamTypeTable(s, smallTable());
    // The same stream is written and then read, so its position must go back to the start.
    s.rewind();
    std::vector<TeamTypeRow> rows;
    ASSERT_TRUE(readTeamTypeTable(s, rows));
    EXPECT_EQ(rows.size(), 4u);

    struct Damage {
        const char* what;
        uint32_t row, column;
        int32_t value;
    };
    // Each case spoils one cell of a valid table. Identifier 20 in row 3 repeats that of row 2, so
    // equal identifiers are refused as well as falling ones. Column 11 of row 2 is slot 2, filled
    // while slot 1 in column 9 is empty.
    for (const Damage& d : {Damage{"row 0 not empty", 0, 3, 1}, Damage{"wrong row number", 2, 0, 7},
                            Damage{"identifier not ascending", 3, 1, 20}, Damage{"gap in the slots", 2, 11, 4},
                            Damage{"no soldier", 1, 7, 0}}) {
        std::vector<TeamTypeRow> bad = smallTable();
        bad[d.row].c[d.column] = d.value;
        MemoryStream b(4096);
        writeTeamTypeTable(b, bad);
        b.rewind();
        EXPECT_FALSE(readTeamTypeTable(b, rows)) << d.what;
        // The good read above left four rows in this vector, so the first case shows that a failed
        // read also discards what was there before.
        EXPECT_TRUE(rows.empty());
    }
    // Eight bytes in all: the tag and a very large number with no row behind it, which the reader
    // must refuse.
    const uint8_t huge[] = {'T', 'T', 'Y', 'P', 0xFF, 0xFF, 0xFF, 0x0F};
    MemoryStream h(16);
    h.write(huge, sizeof huge);
    h.rewind();
    EXPECT_FALSE(readTeamTypeTable(h, rows));
}

TEST_F(TeamTypesTest, Queries) {
    installTeamTypeTable(smallTable());
    // In the small table an identifier is ten times its row number, so 20 leads to row 2.
    EXPECT_EQ(teamTypeRowOfId(20), 2u);
    EXPECT_EQ(teamTypeRowOfId(1), 1u);  // no row has it: the fallback type
    EXPECT_EQ(teamTypeRowOfId(0), 0u);
    EXPECT_EQ(teamTypeSoldierCount(0), 0u);
    EXPECT_EQ(teamTypeSoldierCount(1), 1u);
    EXPECT_EQ(teamTypeSoldierCount(3), 7u);
    EXPECT_EQ(teamTypeSoldierCount(99), 0u);  // beyond the table: row 0
    // The list starts with 42 to show that the call appends and does not replace.
    std::vector<uint32_t> types{42};
    teamTypeSoldierTypes(1, types, true);
    EXPECT_EQ(types, (std::vector<uint32_t>{42, 5}));
}

TEST_F(TeamTypesTest, TallyCountsOnlyWeaponsAbove100Kg) {
    installTeamTypeTable(smallTable());
    // Static, so that the lambda can read it without a capture and the test can change it between
    // two calls.
    static float weight = 0.0f;
    soldierTypeFacts.crewServedWeights = [](uint32_t type, uint32_t, std::vector<float>& out) {
        if (type == 5) out.push_back(weight);
    };
    // Row 1 has a single soldier of type 5 and so one weapon. At 100.9 it adds nothing and at
    // 101.0 it adds 101: the limit acts as if it were applied to whole kilograms.
    weight = 100.9f;
    EXPECT_EQ(teamTypeTally(1, 0), 0u);
    weight = 101.0f;
    EXPECT_EQ(teamTypeTally(1, 0), 101u);
    soldierTypeFacts.crewServedWeights = nullptr;
}

TEST_F(TeamTypesTest, ArmedSoldiersAppendTheirWeaponsInSlotOrder) {
    installTeamTypeTable(smallTable());
    std::vector<TeamTypeWeapon> weapons{{0, 1}};
    std::vector<uint32_t> items;
    EXPECT_EQ(teamTypeArmedSoldiers(3, 1, weapons, items), 0u);  // nothing installed
    soldierTypeFacts.crewServedWeapons = [](uint32_t type, uint32_t nation, std::vector<TeamTypeWeapon>& w,
                                            std::vector<uint32_t>& carried) {
        if (type != 6 || nation != 1) return false;
        // The number records how long the list was at the time of the call. With one weapon
        // already in it, the first soldier adds 41, which shows that the callback gets the
        // caller's own list.
        w.push_back({2, 40 + uint32_t(w.size())});
        carried.push_back(9);
        return true;
    };
    // Row 3: one soldier of type 5, then six of type 6.
    EXPECT_EQ(teamTypeArmedSoldiers(3, 1, weapons, items), 6u);
    ASSERT_EQ(weapons.size(), 7u);
    EXPECT_EQ(weapons[0], (TeamTypeWeapon{0, 1}));  // appended to, not replaced
    EXPECT_EQ(weapons[1], (TeamTypeWeapon{2, 41}));
    EXPECT_EQ(items.size(), 6u);
    // The callback refuses nation 0, and row 1 has only a soldier of type 5, so both counts are
    // zero.
    EXPECT_EQ(teamTypeArmedSoldiers(3, 0, weapons, items), 0u);
    EXPECT_EQ(teamTypeArmedSoldiers(1, 1, weapons, items), 0u);
    soldierTypeFacts.crewServedWeapons = nullptr;
}

TEST_F(TeamTypesTest, GeneratedTableInTheData) {
    ResourceManager resources;
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    ASSERT_TRUE(loadTeamTypeTable(resources)) << "make the game data first";
    const std::vector<TeamTypeRow>& rows = teamTypeTable();
    // Asserted and not merely expected, because the checks below use fixed row numbers up to 1795.
    ASSERT_EQ(rows.size(), kTeamTypeRowCount);
    EXPECT_EQ(teamTypeIdOfRow(1795), 24765);
    struct Telling {
        uint32_t row;
        int32_t id, contactClass, name, word;
        // Soldier type and rank of each filled slot, in slot order.
        std::vector<std::pair<int32_t, int32_t>> slots;
    };
    const Telling telling[] = {
        {1, 2, 19, 1054, 2461, {{1, 16}, {8, 9}, {469, 4}}},
        {4, 5, 0, 1839, 2461, {{155, 15}, {8, 13}, {439, 1}}},
        {9, 10, 19, 1054, 2461, {{153, 16}, {161, 14}, {161, 8}, {471, 4}, {147, 1}}},
        {1784, 24666, 38, 903, 2461, {{909, 2}}},
        {1789, 24674, 31, 781, 2461, {{839, 4}, {727, 1}, {727, 1}, {727, 1}, {727, 1}, {727, 1}}},
        {1792, 24703, 19, 1054, 751, {{344, 5}, {276, 1}}},
    };
    for (const Telling& t : telling) {
        const TeamTypeRow& r = teamTypeRow(t.row);
        EXPECT_EQ(r.id(), t.id) << t.row;
        // The way back from identifier to row must end at the same row.
        EXPECT_EQ(teamTypeRowOfId(t.id), t.row);
        EXPECT_EQ(r.contactClass(), t.contactClass) << t.row;
        EXPECT_EQ(teamTypeNameRecord(t.row).nameText, uint32_t(t.name)) << t.row;
        EXPECT_EQ(teamTypeNameRecord(t.row).kindWord, uint32_t(t.word)) << t.row;
        // A wrong count ends the test here, before the loop compares slots that one side does not
        // have.
        ASSERT_EQ(teamTypeSoldierCount(t.row), t.slots.size()) << t.row;
        for (uint32_t k = 0; k < t.slots.size(); ++k) {
            EXPECT_EQ(r.soldierType(k), t.slots[k].first) << t.row << " slot " << k;
            EXPECT_EQ(r.rank(k), t.slots[k].second) << t.row << " slot " << k;
        }
    }
    // Every row's name and kind word has a text, and the contact classes are the known ones.
    TextDatabase texts;
    TextDatabase* previous = activeTextDatabase;
    MemoryStream strings(1);
    ASSERT_TRUE(resources.readWhole("strings.txt", strings, true));
    ASSERT_TRUE(texts.loadText(reinterpret_cast<const char*>(strings.data()), strings.size()));
    const std::set<int32_t> classes = {0, 1, 3, 4, 5, 19, 20, 21, 29, 31, 32, 33, 34, 35, 38};
    std::set<int32_t> checkedTexts;
    // Starts at 1 because row 0 is empty by rule and has no name or soldiers to check.
    for (uint32_t row = 1; row < rows.size(); ++row) {
        const TeamTypeRow& r = rows[row];
        EXPECT_TRUE(classes.count(r.contactClass())) << row;
        // Many rows can share a text. The insert succeeds only the first time a number turns up,
        // so each text is looked up once.
        for (int32_t text : {r.c[3], r.c[4]})
            if (checkedTexts.insert(text).second) {
                const std::string& t = texts.lookup("name", text);
                // A text made of spaces alone counts as missing, just like an empty one.
                EXPECT_FALSE(t.empty() || t.find_first_not_of(' ') == std::string::npos) << text;
            }
        for (uint32_t k = 0; k < teamTypeSoldierCount(row); ++k) {
            EXPECT_GE(r.rank(k), 1) << row;
            EXPECT_LE(r.rank(k), 16) << row;
            EXPECT_LT(r.soldierType(k), 995) << row;
        }
    }
    activeTextDatabase = previous;
}

// Our scenarios and quick battles field US, British, German and Soviet teams of
// every arm: each nation block (its soldier types) has a row of each arm's
// contact class, every slot of it filled from the block.
TEST_F(TeamTypesTest, EveryNationOfOurForcesHasATeamOfEveryArm) {
    ResourceManager resources;
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    ASSERT_TRUE(loadTeamTypeTable(resources)) << "make the game data first";
    const std::vector<TeamTypeRow>& rows = teamTypeTable();
    struct Block {
        const char* nation;
        int32_t firstType;
    };
    // A block is 16 soldier types long: 500 to 515 for the first, 516 to 531 for the second.
    const Block blocks[] = {{"usa", 500}, {"british", 516}, {"german", 548}, {"soviet", 580}};
    struct Arm {
        const char* arm;
        int32_t contactClass;
    };
    const Arm arms[] = {{"rifle", 0},   {"assault", 1},       {"machine gun", 3},  {"mortar", 4},
                        {"anti-tank", 5}, {"headquarters", 19}, {"vehicle crew", 31}};
    for (const Block& b : blocks)
        for (const Arm& a : arms) {
            bool found = false;
            for (uint32_t row = 1; row < rows.size() && !found; ++row) {
                // Rows without soldiers must be skipped here: inBlock starts out true and would
                // stay so with no slot to test.
                if (rows[row].contactClass() != a.contactClass || teamTypeSoldierCount(row) == 0) continue;
                bool inBlock = true;
                // One soldier from outside the block rules the row out. The outer loop stops at
                // the first row that passes.
                for (uint32_t k = 0; k < teamTypeSoldierCount(row); ++k)
                    inBlock = inBlock && rows[row].soldierType(k) >= b.firstType && rows[row].soldierType(k) < b.firstType + 16;
                found = inBlock;
            }
            EXPECT_TRUE(found) << b.nation << " " << a.arm;
        }
}

// Soldier type 5 needs module 2, type 6 one of modules 3 and 4.
void moduleCodesOfTestTypes(uint32_t soldierType, std::vector<uint8_t>& out) {
    if (soldierType == 5) out.push_back(2);
    // Both alternatives share one byte, 4 in the high half and 3 in the low half.
    if (soldierType == 6) out.push_back(0x43);
}

TEST_F(TeamTypesTest, ModuleCodesOfTheFilledSlotsInOrder) {
    installTeamTypeTable(smallTable());
    std::vector<uint8_t> codes;
    teamTypeModuleCodes(3, codes);
    EXPECT_TRUE(codes.empty());  // nothing installed answers for the soldier types
    soldierTypeFacts.moduleCodes = moduleCodesOfTestTypes;
    teamTypeModuleCodes(3, codes);
    // One code for each filled slot, repeats kept: a single 2 from type 5, then six times 0x43.
    EXPECT_EQ(codes, (std::vector<uint8_t>{2, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43}));
    // Emptied first, so that an empty list afterwards proves that row 0 adds nothing.
    codes.clear();
    teamTypeModuleCodes(0, codes);
    EXPECT_TRUE(codes.empty());
    std::vector<SquadTypeRow> squads(2);
    squads[1].index = 1;
    squads[1].typeId = 1;
    squads[1].teamTypes[0] = 1;
    squads[1].teamTypes[1] = 3;
    installSquadTypeTable(squads);
    squadTypeModuleCodes(1, codes);
    // Team 1 gives one code and team 3 gives seven, in the squad's team order: 2, then 2 and six
    // times 0x43, eight together.
    EXPECT_EQ(codes.size(), 8u);
    EXPECT_EQ(codes.front(), 2);
    EXPECT_EQ(codes[1], 2);
    EXPECT_EQ(codes.back(), 0x43);
    // The fixture empties only the team table, so the squad table has to be emptied here.
    installSquadTypeTable({});
    soldierTypeFacts.moduleCodes = nullptr;
}

}  // namespace
