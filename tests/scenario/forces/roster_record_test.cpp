/*
 * Checks that roster records survive being written and read back, that older data versions are
 * read by their own layouts, that damaged input is refused, and that queries on a record tree give
 * the right answers. Trees are built by hand with parent pointers, then passed through roundTrip,
 * or a single record is laid out by writeLegacy and read with readLegacy, and the fields are
 * compared. Reading turns type ids into table rows and registers records by id, so the fixture
 * installs small tables and empties the shared registry around each test. Code that reads a stream
 * twice in one test must think about that registry, because a repeated id is not registered again.
 */
#include "scenario/forces/roster_record.h"

#include <gtest/gtest.h>

#include "core/io/stream.h"
#include "scenario/content_modules.h"
#include "scenario/forces/organisation_tables.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

// Templates 5 (id 105, a platoon) and 6 (id 106); group 3 (id 33) offering team
// row 3 under label 900; team rows 1..5 with ids 10 x row.
class RosterFiles : public ::testing::Test {
protected:
    // The tables in force are copied before anything is installed, since TearDown has to put them
    // back for other tests in the same process.
    void SetUp() override {
        savedOrganisation = organisationTables();
        savedTeams = teamTypeTable();
        OrganisationTables t;
        t.templates.resize(kTemplateRowCount);
        t.optionGroups.resize(kOptionGroupRowCount);
        t.templates[5] = FormationTemplateRow{5, 105, 6, {}, 80, {}, {}};
        t.templates[6] = FormationTemplateRow{6, 106, 7, {}, 60, {}, {}};
        t.optionGroups[3] = OptionGroupRow{3, 33, 0, 0, {}};
        // Offers team row 3 under label 900. samplePlatoon never sets an option label, so the 900
        // expected after a round trip can come from this option alone.
        t.optionGroups[3].options[0] = {kElementTeam, 3, 900, 2, 0};
        installOrganisationTables(t);
        std::vector<TeamTypeRow> teams(6);
        // Column 0 is the row and column 1 the id, kept different so that a mix-up shows: row 3
        // has id 30. Row 0 gets id 0.
        for (uint32_t i = 0; i < teams.size(); ++i) teams[i].c[0] = int32_t(i), teams[i].c[1] = int32_t(10 * i);
        installTeamTypeTable(teams);
        initContentModules();
        // Ids left by an earlier test would make this test's records count as repeats.
        RosterRecordRegistry::instance().reset();
    }
    void TearDown() override {
        RosterRecordRegistry::instance().reset();
        installOrganisationTables(savedOrganisation);
        installTeamTypeTable(savedTeams);
    }
    OrganisationTables savedOrganisation;
    std::vector<TeamTypeRow> savedTeams;
};

// Sets the parent pointer but does not add the record to the parent's children; the caller must do
// that, or pass null for a root.
std::unique_ptr<RosterRecord> leaf(uint32_t kind, uint32_t row, RosterRecord* parent) {
    auto r = std::make_unique<RosterRecord>();
    r->kind = kind;
    r->typeRow = row;
    r->parent = parent;
    return r;
}

// A platoon with a team, a vehicle with its crew and a minefield.
std::unique_ptr<RosterRecord> samplePlatoon() {
    auto p = std::make_unique<RosterRecord>();
    p->kind = kElementFormation;
    p->typeRow = 5;
    p->nation = 9;
    p->branch = 4;
    p->name = "Kampfgruppe";
    p->seed = 77;
    p->number = 3;
    p->rarityLevel = 5;
    // The children hold the platoon's heap address, which stays the same when the owning pointer
    // is returned to the caller.
    p->children.push_back(leaf(kElementTeam, 3, p.get()));
    p->children.push_back(leaf(kElementVehicle, 40, p.get()));
    p->children.push_back(leaf(kElementMinefield, 2, p.get()));
    RosterRecord& team = *p->children[0];
    // In the order the round-trip test lists them: experience, motivation, equipment quality,
    // fitness, leadership and so on. Leadership is -2 so that losing the sign would show.
    team.quality = QualityBlock{4, 1, 3, 0, -2, 2, 4, 3, 6};
    team.leaderRank = 9;
    team.placement = RosterPlacement{1, 7, 120.5f, 88.25f, 0, 1, 1};
    // The count has to match the orders filled in below.
    team.setupOrderCount = 2;
    team.setupOrders[0] = SetupOrder{RosterPlacement{0, 0, 10, 20, 0, 0, 1}, 3};
    team.setupOrders[1] = SetupOrder{RosterPlacement{2, 0, 0, 0, 4, 0, 0}, 2};
    team.groupBytes = {2, 5, 11};
    // Holds the group's row, 3, and not its id, 33.
    team.optionGroups = {3};
    team.linkId = 4000;
    team.linkSupply = 3;
    team.linkName = "Sgt. Brandt's team";
    p->children[1]->crewTeam = 4;
    p->children[1]->quality.vehicleState = 5;
    p->children[2]->placement.x = 300;
    return p;
}

// Writes a record, empties the registry so that the ids in the stream are free again, and reads
// the bytes into a fresh root. It uses EXPECT because gtest's ASSERT macros need a function
// returning void, so a record comes back even after a failed read.
std::unique_ptr<RosterRecord> roundTrip(const RosterRecord& r, int32_t version = kRosterDataVersion) {
    MemoryStream s(256);
    writeRosterRecord(r, s);
    s.rewind();
    RosterRecordRegistry::instance().reset();
    auto back = std::make_unique<RosterRecord>();
    const RosterReadResult result = readRosterRecord(*back, s, nullptr, version);
    EXPECT_TRUE(result.ok()) << result.message;
    // Leftover bytes would mean that writer and reader disagree about the layout, even if the
    // fields compared happen to match.
    EXPECT_EQ(s.remaining(), 0u);
    return back;
}

TEST_F(RosterFiles, ATreeRoundTripsThroughItsFileForm) {
    auto p = samplePlatoon();
    p->id = 12;
    auto back = roundTrip(*p);
    EXPECT_EQ(back->kind, uint32_t(kElementFormation));
    EXPECT_EQ(back->typeRow, 5u);
    EXPECT_EQ(back->nation, 9u);
    EXPECT_EQ(back->branch, 4u);
    EXPECT_EQ(back->name, "Kampfgruppe");
    EXPECT_EQ(back->number, 3);
    EXPECT_EQ(back->rarityLevel, 5);
    EXPECT_EQ(back->id, 12u);
    // Stops the test here on a wrong count, because the lines below index the children.
    ASSERT_EQ(back->children.size(), 3u);
    const RosterRecord& team = *back->children[0];
    EXPECT_EQ(team.parent, back.get());
    EXPECT_EQ(team.typeRow, 3u);
    const QualityBlock& q = team.quality;
    // Comparing the values as vectors makes a failure print the whole block at once.
    EXPECT_EQ(std::vector<int32_t>({q.experience, q.motivation, q.equipmentQuality, q.fitness, q.leadership,
                                    q.headcount, q.supply, q.vehicleState, q.uniformVariant}),
              std::vector<int32_t>({4, 1, 3, 0, -2, 2, 4, 3, 6}));
    EXPECT_EQ(team.leaderRank, 9);
    EXPECT_EQ(team.placement.mode, 1u);
    EXPECT_EQ(team.placement.auxA, 7u);
    EXPECT_FLOAT_EQ(team.placement.x, 120.5f);
    EXPECT_FLOAT_EQ(team.placement.y, 88.25f);
    EXPECT_EQ(team.placement.holdFire, 1);
    EXPECT_EQ(team.setupOrderCount, 2);
    EXPECT_EQ(team.setupOrders[0].code, 3);
    EXPECT_FLOAT_EQ(team.setupOrders[0].placement.y, 20.0f);
    EXPECT_EQ(team.setupOrders[1].placement.auxB, 4u);
    EXPECT_EQ(team.groupBytes, (std::array<uint8_t, 3>{2, 5, 11}));
    EXPECT_EQ(team.optionGroups, std::vector<uint32_t>{3});
    EXPECT_EQ(team.optionLabel, 900);  // from the option that made it
    EXPECT_EQ(team.linkId, 4000u);
    EXPECT_EQ(team.linkSupply, 3);
    EXPECT_EQ(team.linkName, "Sgt. Brandt's team");
    EXPECT_EQ(back->children[1]->crewTeam, 4u);
    EXPECT_EQ(back->children[1]->quality.vehicleState, 5);
    EXPECT_FLOAT_EQ(back->children[2]->placement.x, 300.0f);
}

TEST_F(RosterFiles, LeaderRanksOneAndTwoAreLostOthersSurvive) {
    struct Case { int32_t written, read; };
    // The edges matter: 3 and 17 come back unchanged, while 2 below and 18 above both read as 0.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 3}, {9, 9}, {17, 17}, {18, 0}};
    for (const Case& c : cases) {
        auto r = leaf(kElementTeam, 1, nullptr);
        r->leaderRank = c.written;
        EXPECT_EQ(roundTrip(*r)->leaderRank, c.read) << c.written;
    }
}

TEST_F(RosterFiles, AVehicleCarriesItsCrewOnlyWhenItHasOne) {
    auto withCrew = leaf(kElementVehicle, 12, nullptr);
    withCrew->crewTeam = 5;
    EXPECT_EQ(roundTrip(*withCrew)->crewTeam, 5u);
    // A crew row of 0 stands for no crew, and reading must leave it at 0 and still end exactly at
    // the end of the stream.
    auto without = leaf(kElementVehicle, 12, nullptr);
    EXPECT_EQ(roundTrip(*without)->crewTeam, 0u);
}

TEST_F(RosterFiles, BranchCodesMapToBranches) {
    struct Case { uint32_t code, branch; };
    // The code is not the branch number: code 15 is branch 1 and code 1 is branch 2. The last two,
    // 2 and 31, belong to no branch and fall back to 6, the same result as code 5.
    const Case cases[] = {{0, 0}, {15, 1}, {1, 2}, {16, 3}, {6, 4}, {17, 5}, {5, 6}, {10, 7}, {11, 8}, {12, 9},
                          {2, 6}, {31, 6}};
    for (const Case& c : cases) EXPECT_EQ(rosterBranchOfCode(c.code), c.branch) << c.code;
}

TEST_F(RosterFiles, VersionEightySixLabelsAreRenumbered) {
    struct Case { int32_t stored, read; };
    // The shift grows along the range: 455 stays, 456 moves by 1, 1062 by 4, 2017 by 12 and 2020
    // by 14, so one fixed offset cannot replace the mapping.
    const Case cases[] = {{100, 100}, {455, 455}, {456, 457}, {991, 992}, {1062, 1066}, {2017, 2029}, {2020, 2034}};
    for (const Case& c : cases) EXPECT_EQ(renumberVersion86Label(c.stored), c.read) << c.stored;
}

// The layout of older versions, as those files hold it, for the reader's gates.
struct LegacyRecord {
    // The defaults describe a team without name or children; type id 30 is row 3 of the fixture's
    // team table.
    uint32_t id = 0, kind = kElementTeam, number = 0, branchBits = 0, forceId = 0, rarity = 0, fourth = 0;
    uint32_t vehicleStateOld = 0, vehicleStateNew = 0, typeId = 30;
    uint8_t groupByte2 = 0;
    int32_t optionLabel = 0;
    std::string name;
    uint32_t children = 0;
};

// Writes one record field by field as version V lays it out. The order and widths must mirror the
// reader's gates, since one bit too many or too few shifts whatever follows. The record has no
// leader rank field, so the 5 expected at version 131 comes from constant bits written here.
void writeLegacy(Stream& s, int32_t V, const LegacyRecord& r) {
    writeU32(s, r.id);
    s.writeBits(0, 3);
    // This flag announces the name string written further down; both test the same condition and
    // must stay in step.
    s.writeBits(r.name.empty() ? 0 : 1, 1);
    s.writeBits(0, 1);
    s.writeBits(r.kind, 4);
    s.writeBits(r.number, V < 21 ? 4 : 5);
    s.writeBits(0, 2);
    s.writeBits(2, 3), s.writeBits(2, 3), s.writeBits(5, 3), s.writeBits(2, 2), s.writeBits(2, 3);
    s.writeBits(5, 3), s.writeBits(2, 3), s.writeBits(r.vehicleStateOld, 2), s.writeBits(0, 2);
    s.writeBits(r.branchBits, 5);
    // The fourth group field has 3 bits before version 108 and 4 from then on, so the value 9 in
    // the version 113 case needs the wider form.
    s.writeBits(0, 3), s.writeBits(0, 3), s.writeBits(r.fourth, V < 108 ? 3 : 4);
    if (V >= 75) {
        s.writeBits(r.forceId, 5);
        s.writeBits(r.rarity, 4);
        if (V >= 127) s.writeBits(r.vehicleStateNew, 3);
    }
    // The argument is the size of the bit block in bytes. Version 74 has 54 bits in 7 bytes,
    // version 113 has 55 + 9 = 64 and fills 8 exactly, and the 3 extra bits from version 127 make
    // 67, which needs 9.
    s.flushBits(V < 75 ? 7 : V < 127 ? 8 : 9);
    // From version 114 this byte supplies group byte 2: the version 127 case stores 3 in the bits
    // and 6 here, and expects 6.
    if (V >= 114) writeU8(s, r.groupByte2);
    writeU16(s, uint16_t(r.typeId));
    if (V >= 116) writeU8(s, 0);
    if (!r.name.empty()) s.writeString(r.name);
    writeU32(s, 1);                // seed
    writeU32(s, 2);                // set-up seed
    s.writeBits(0, 4), s.flushBits(1);
    for (int i = 0; i < 4; ++i) writeU32(s, 0);
    // Only versions 76 to 86 store a label; version 80 gives 1500 back as stored, while version 86
    // turns 2020 into 2034.
    if (V >= 76 && V <= 86) writeU16(s, uint16_t(r.optionLabel));
    if (V >= 73) writeU8(s, 0);
    writeU32(s, 0);                // link id
    writeU32(s, r.children);
}

// The parent matters for old versions, which take nation or branch from it. Unlike roundTrip, this
// does not reset the registry, so a caller reading several records with the same id must do so.
std::unique_ptr<RosterRecord> readLegacy(int32_t V, const LegacyRecord& r, RosterRecord* parent = nullptr) {
    MemoryStream s(128);
    writeLegacy(s, V, r);
    s.rewind();
    auto back = std::make_unique<RosterRecord>();
    const RosterReadResult result = readRosterRecord(*back, s, parent, V);
    EXPECT_TRUE(result.ok()) << V << ": " << result.message;
    EXPECT_EQ(s.remaining(), 0u) << V;
    return back;
}

TEST_F(RosterFiles, EveryDataVersionIsReadByItsGates) {
    RosterRecord parent;
    // Nation 9 and branch 4 show where a value came from: version 49 ignores its stored branch 2
    // and yields 4, version 60 yields 2.
    parent.nation = 9;
    parent.branch = 4;
    struct Case {
        int32_t version;
        LegacyRecord stored;
        uint32_t nation, branch;
        int32_t rarity, leaderRank, vehicleState, optionLabel;
        uint8_t groupByte2;
        const char* what;
    };
    // Stored fields: number, branch bits, force id, rarity, the 4th group field, old and new vehicle state,
    // group byte 2, option label.
    auto L = [](uint32_t number, uint32_t branchBits, uint32_t forceId, uint32_t rarity, uint32_t fourth,
                uint32_t stateOld, uint32_t stateNew, uint8_t groupByte2, int32_t label) {
        LegacyRecord r;
        r.number = number, r.branchBits = branchBits, r.forceId = forceId, r.rarity = rarity, r.fourth = fourth;
        r.vehicleStateOld = stateOld, r.vehicleStateNew = stateNew, r.groupByte2 = groupByte2, r.optionLabel = label;
        return r;
    };
    // Force value 1 is row 9 in the numbering before version 119; from version 120 the
    // id 0 that no row carries reads as row 1.
    const Case cases[] = {
        {20, L(15, 2, 0, 0, 0, 0, 0, 0, 0), 9, 4, 7, 0, 0, 0, 0, "number in 4 bits, nation and branch of the parent"},
        {49, L(0, 2, 0, 0, 0, 0, 0, 0, 0), 9, 4, 7, 0, 0, 0, 0, "nation and branch of the parent"},
        {60, L(0, 2, 0, 0, 0, 0, 0, 0, 0), 9, 2, 7, 0, 0, 0, 0, "nation of the parent, own branch"},
        {74, L(0, 3, 0, 0, 5, 0, 0, 0, 0), 9, 3, 7, 0, 0, 0, 5, "no nation or rarity in the file"},
        {80, L(0, 3, 1, 4, 0, 0, 0, 0, 1500), 9, 3, 4, 0, 0, 1500, 0, "nation, rarity and an option label"},
        {86, L(0, 0, 0, 7, 0, 0, 0, 0, 2020), 0, 0, 7, 0, 0, 2034, 0, "a renumbered option label"},
        {106, L(0, 5, 0, 7, 0, 2, 0, 0, 0), 0, 6, 7, 0, 2, 0, 0, "branch code 5 is branch 6"},
        {107, L(0, 2, 0, 7, 0, 0, 0, 0, 0), 0, 6, 7, 0, 0, 0, 0, "a code no branch has is branch 6"},
        {113, L(0, 0, 0, 7, 9, 0, 0, 0, 0), 0, 0, 7, 0, 0, 0, 9, "group byte 2 in 4 bits"},
        {127, L(0, 0, 0, 7, 3, 1, 4, 6, 0), 1, 0, 7, 0, 4, 0, 6, "vehicle state in 3 bits, group byte 2 in a byte"},
        {131, L(0, 0, 0, 7, 3, 0, 3, 0, 0), 1, 0, 7, 5, 3, 0, 0, "leader rank"},
    };
    for (const Case& c : cases) {
        // The stored records all have id 0, so each case needs an empty registry.
        RosterRecordRegistry::instance().reset();
        auto r = readLegacy(c.version, c.stored, &parent);
        EXPECT_EQ(r->nation, c.nation) << c.what;
        // The same bits change meaning with the version: 2 is branch 2 at version 60, but at
        // version 107 it is a code that maps to branch 6.
        EXPECT_EQ(r->branch, c.branch) << c.what;
        // Versions below 75 store no rarity and are expected to read as 7.
        EXPECT_EQ(r->rarityLevel, c.rarity) << c.what;
        EXPECT_EQ(r->leaderRank, c.leaderRank) << c.what;
        // The vehicle state column is not compared for the cases before version 106.
        if (c.version >= 106) {
            EXPECT_EQ(r->quality.vehicleState, c.vehicleState) << c.what;
        }
        EXPECT_EQ(r->optionLabel, c.optionLabel) << c.what;
        EXPECT_EQ(r->groupBytes[2], c.groupByte2) << c.what;
        if (c.version == 20) {
            EXPECT_EQ(r->number, 15) << c.what;
        }
    }
}

TEST_F(RosterFiles, NamesOfUnitsInVeryOldFilesAreDropped) {
    LegacyRecord named;
    named.name = "Able";
    // The string is still in the file at version 57 and must be consumed though it is dropped;
    // readLegacy checks that no bytes remain.
    EXPECT_EQ(readLegacy(57, named)->name, "");
    EXPECT_EQ(readLegacy(58, named)->name, "Able");
}

TEST_F(RosterFiles, UnknownTemplatesAndKindsAreRefusedWithAReason) {
    auto p = samplePlatoon();
    MemoryStream s(256);
    writeRosterRecord(*p, s);
    // The template id sits after the id, 9 bytes of bits and group byte 2.
    s.data()[14] = 0x39;
    // The offset is 4 + 9 + 1 = 14, and the id is 16 bits with the low byte first, so 0x39 and
    // 0x30 make 0x3039. The fixture's own templates are 105 and 106.
    s.data()[15] = 0x30;  // 12345
    s.rewind();
    RosterRecord r;
    RosterReadResult result = readRosterRecord(r, s, nullptr, kRosterDataVersion);
    EXPECT_EQ(result.error, RosterReadError::UnknownTemplate);
    EXPECT_NE(result.message.find("12345"), std::string::npos) << result.message;
    EXPECT_TRUE(r.children.empty());

    LegacyRecord badKind;
    // 13 fits the 4-bit kind field, so it reaches the reader intact and must be refused by value.
    badKind.kind = 13;
    MemoryStream k(64);
    writeLegacy(k, kRosterDataVersion, badKind);
    k.rewind();
    RosterRecord r2;
    EXPECT_EQ(readRosterRecord(r2, k, nullptr, kRosterDataVersion).error, RosterReadError::UnknownKind);
}

TEST_F(RosterFiles, CutOrSwollenRostersAreRefusedNeverOverread) {
    std::vector<std::unique_ptr<RosterRecord>> list;
    list.push_back(samplePlatoon());
    list.push_back(samplePlatoon());
    MemoryStream good(512);
    writeRosterRecordList(list, good);
    // Cuts at every length, from an empty stream to one byte short, so the failure also falls
    // inside the second record, when the first is already complete. The output list must be empty
    // even then.
    for (uint32_t cut = 0; cut < good.size(); ++cut) {
        MemoryStream s(512);
        s.write(good.data(), cut);
        s.rewind();
        std::vector<std::unique_ptr<RosterRecord>> out;
        EXPECT_FALSE(readRosterRecordList(s, out, nullptr, kRosterDataVersion).ok()) << cut;
        EXPECT_TRUE(out.empty());
    }
    MemoryStream swollen(16);
    // Claims 2147483647 records with no data behind the count, which must be refused as too many.
    writeU32(swollen, 0x7FFFFFFF);
    swollen.rewind();
    std::vector<std::unique_ptr<RosterRecord>> out;
    EXPECT_EQ(readRosterRecordList(swollen, out, nullptr, kRosterDataVersion).error, RosterReadError::TooManyRecords);
    EXPECT_EQ(RosterRecordRegistry::instance().size(), 0u);  // nothing left registered by the refused reads
}

TEST_F(RosterFiles, ARepeatedIdLeavesTheSecondRecordUnregistered) {
    std::vector<std::unique_ptr<RosterRecord>> list;
    list.push_back(leaf(kElementTeam, 1, nullptr));
    list.push_back(leaf(kElementTeam, 2, nullptr));
    list[0]->id = 40;
    list[1]->id = 40;
    MemoryStream s(128);
    writeRosterRecordList(list, s);
    s.rewind();
    RosterRecordRegistry::instance().reset();
    std::vector<std::unique_ptr<RosterRecord>> out;
    ASSERT_TRUE(readRosterRecordList(s, out, nullptr, kRosterDataVersion).ok());
    EXPECT_EQ(out[0]->id, 40u);
    // The read as a whole succeeds; the first record keeps id 40 and the later one gives way.
    EXPECT_EQ(out[1]->id, kUnregisteredRecordId);
    EXPECT_EQ(RosterRecordRegistry::instance().find(40), out[0].get());
    // One past the highest id registered: 40 + 1.
    EXPECT_EQ(RosterRecordRegistry::instance().nextId(), 41u);
}

TEST_F(RosterFiles, GroupBytesOfFormationsComeFromTheirLeaves) {
    auto p = samplePlatoon();
    // The first argument is the value, the second the index of the group byte.
    p->setLeafFlag(4, 0);
    EXPECT_EQ(p->children[0]->groupBytes[0], 4);
    EXPECT_EQ(p->children[1]->groupBytes[0], 4);
    EXPECT_EQ(p->children[2]->groupBytes[0], 0);  // the minefield keeps its own
    EXPECT_EQ(p->groupByte(0), -1);               // the leaves disagree
    // A removed leaf no longer counts, so the team and the vehicle, both 4, now agree. Setting a
    // byte below still reaches this removed leaf.
    p->children[2]->removed = 1;
    EXPECT_EQ(p->groupByte(0), 4);
    p->setLeafFlag(3, 1);
    EXPECT_EQ(p->children[2]->groupBytes[1], 3);  // other bytes reach obstacles too
}

TEST_F(RosterFiles, RemovalFollowsTheChildren) {
    auto p = samplePlatoon();
    EXPECT_TRUE(p->hasActiveLeaf());
    for (auto& c : p->children) c->removed = 1;
    EXPECT_FALSE(p->hasActiveLeaf());
    // The result tells whether anything is left, and the platoon's own removed mark is set to
    // match; one child restored is enough to reverse both.
    EXPECT_FALSE(p->updateRemovedFromChildren());
    EXPECT_EQ(p->removed, 1);
    p->children[1]->removed = 0;
    EXPECT_TRUE(p->updateRemovedFromChildren());
    EXPECT_EQ(p->removed, 0);
}

TEST_F(RosterFiles, ACopyTakesEverythingButIdentityAndLink) {
    auto p = samplePlatoon();
    // Made to differ from the platoon's 4, so the copy shows that the branch comes from the parent
    // and not from the source child.
    p->children[0]->branch = 0;
    RosterRecord copy(*p, nullptr);
    EXPECT_EQ(copy.id, kUnregisteredRecordId);
    ASSERT_EQ(copy.children.size(), 3u);
    EXPECT_EQ(copy.children[0]->parent, &copy);
    EXPECT_EQ(copy.children[0]->linkId, 0u);
    EXPECT_EQ(copy.children[0]->branch, 4u);  // taken from the parent with the nation
    EXPECT_EQ(copy.children[0]->nation, 9u);
    EXPECT_EQ(copy.children[0]->quality.experience, 4);
}

TEST_F(RosterFiles, TreeQueriesFindWhatThePurchaseScreensAskFor) {
    auto company = std::make_unique<RosterRecord>();
    company->kind = kElementFormation;
    company->typeRow = 6;  // echelon 7
    auto& platoon = *company->children.emplace_back(std::make_unique<RosterRecord>());
    platoon.parent = company.get();
    platoon.kind = kElementFormation;
    platoon.typeRow = 5;  // echelon 6
    RosterRecord& team = *platoon.children.emplace_back(leaf(kElementTeam, 3, &platoon));
    EXPECT_EQ(company->findFirstExpandableFormation(), company.get());
    EXPECT_EQ(company->findTemplate(5), &platoon);
    EXPECT_TRUE(company->hasFormationChild(5));
    // Only the children are searched: the company itself is row 6 and does not count.
    EXPECT_FALSE(company->hasFormationChild(6));
    EXPECT_TRUE(company->hasGrandchildren());
    EXPECT_FALSE(platoon.hasGrandchildren());
    EXPECT_EQ(company->findFirstSelected(), nullptr);
    team.selected = 1;
    EXPECT_EQ(company->findFirstSelected(), &team);
    EXPECT_EQ(&team.root(), company.get());
    // Marks the platoon's first element. The platoon stops being expandable, while the company
    // stays so because its own first element, the platoon, is not marked.
    team.removed = 1;
    EXPECT_TRUE(company->hasChildWithRemovedHead());
    EXPECT_FALSE(platoon.isExpandableFormation()) << "a formation whose first element is gone";
    EXPECT_TRUE(company->isExpandableFormation());
    team.groupBytes[1] = 6;
    // The team is still marked removed here, so this query counts removed leaves, unlike
    // groupByte.
    EXPECT_TRUE(company->anyLeafHasGroupByte(6, 1));
    EXPECT_FALSE(company->anyLeafHasGroupByte(6, 0));
    // A team takes the second argument, 3, where the platoon below takes the first, 7.
    team.setRarityLevel(7, 3);
    EXPECT_EQ(team.rarityLevel, 3);
    platoon.setRarityLevel(7, 3);
    EXPECT_EQ(platoon.rarityLevel, 7) << "formations keep the level given";
}

}  // namespace
