// The squad type table: its reader's rules, the queries, and the generated
// table in the game's data naming teams that exist.
#include <gtest/gtest.h>

#include <set>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

// Tests the squad type table at three levels: writing rows to a stream and reading them back under
// the reader's rules, queries on an installed table, and the table generated into the game data.
// The first two share this small table, whose row 0 stays empty, so a row's index equals its
// place. The installed tables outlive a test, so the fixture empties them afterwards.
std::vector<SquadTypeRow> smallSquadTable() {
    std::vector<SquadTypeRow> rows(3);
    rows[1] = SquadTypeRow{1, 2, 2076, 2305, 0, 0, 0, {5, 6, 7}};
    rows[2] = SquadTypeRow{2, 9, 1071, 785, 0, 0, 1, {8, 9, 0}};
    return rows;
}

class SquadTypesTest : public ::testing::Test {
protected:
    void TearDown() override {
        installSquadTypeTable({});
        installTeamTypeTable({});
    }
};

TEST_F(SquadTypesTest, ReaderKeepsTheTablesRules) {
    MemoryStream s(1024);
    writeSquadTypeTable(s, smallSquadTable());
    // Writing leaves the stream at its end; reading has to start from the beginning.
    s.rewind();
    std::vector<SquadTypeRow> rows;
    ASSERT_TRUE(readSquadTypeTable(s, rows));
    EXPECT_EQ(rows.size(), 3u);
    struct Damage {
        const char* what;
        void (*apply)(std::vector<SquadTypeRow>&);
    };
    // Each change breaks one rule of an otherwise valid table. Setting row 2's identifier to 2
    // makes it equal to row 1's, so duplicates are refused too. The writer takes the damaged rows
    // as they are; the refusal comes from the reader.
    const Damage damages[] = {
        {"one team", [](std::vector<SquadTypeRow>& r) { r[2].teamTypes[1] = 0; }},
        {"identifiers not ascending", [](std::vector<SquadTypeRow>& r) { r[2].typeId = 2; }},
        {"team beyond the team table", [](std::vector<SquadTypeRow>& r) { r[1].teamTypes[2] = 5000; }},
        {"wrong index", [](std::vector<SquadTypeRow>& r) { r[1].index = 4; }},
    };
    for (const Damage& d : damages) {
        std::vector<SquadTypeRow> bad = smallSquadTable();
        d.apply(bad);
        MemoryStream b(1024);
        writeSquadTypeTable(b, bad);
        b.rewind();
        EXPECT_FALSE(readSquadTypeTable(b, rows)) << d.what;
    }
}

TEST_F(SquadTypesTest, Queries) {
    installSquadTypeTable(smallSquadTable());
    EXPECT_EQ(squadTypeRowOfId(9), 2u);
    // An unknown identifier yields row 1, not the empty row 0, while a row number past the end
    // gives a row with identifier 0.
    EXPECT_EQ(squadTypeRowOfId(77), 1u);
    EXPECT_EQ(squadTypeTeamCount(1), 3u);
    EXPECT_EQ(squadTypeTeamCount(2), 2u);
    EXPECT_EQ(squadTypeTeamCount(0), 0u);
    EXPECT_EQ(squadTypeNameRecord(2).nameText, 1071u);
    EXPECT_EQ(squadTypeRow(500).typeId, 0u);
}

TEST_F(SquadTypesTest, GeneratedTableInTheData) {
    ResourceManager resources;
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    ASSERT_TRUE(loadSquadTypeTable(resources)) << "make the game data first";
    ASSERT_TRUE(loadTeamTypeTable(resources));
    ASSERT_EQ(squadTypeTable().size(), kSquadTypeRowCount);
    const SquadTypeRow& r1 = squadTypeRow(1);
    EXPECT_EQ(r1.typeId, 2u);
    EXPECT_EQ(r1.nameText, 2076u);
    EXPECT_EQ(r1.kindWord, 2305u);
    EXPECT_EQ(r1.teamTypes[0], 513u);
    EXPECT_EQ(r1.teamTypes[2], 1134u);
    EXPECT_EQ(squadTypeRow(3).splitAtStart, 1u);
    EXPECT_EQ(squadTypeTeamCount(3), 2u);
    EXPECT_EQ(squadTypeRow(319).typeId, 22094u);
    EXPECT_EQ(squadTypeRow(319).teamTypes[2], 1743u);
    std::set<uint32_t> splitting;
    // Starts at 1 to pass over the empty row. Each team a squad names must have soldiers in the
    // team table, which is why both tables are loaded.
    for (uint32_t row = 1; row < kSquadTypeRowCount; ++row)
        for (uint32_t k = 0; k < squadTypeTeamCount(row); ++k)
            EXPECT_GT(teamTypeSoldierCount(squadTypeRow(row).teamTypes[k]), 0u) << row;
}

}  // namespace
