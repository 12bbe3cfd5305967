/*
 * Holds the program's one table of team types, reads and writes it, and answers questions about
 * the soldiers a team is made of. The table is loaded on first use, with two built-in rows
 * standing in until one is installed. A row lists its soldier types in slots filled from the
 * front, and the functions here walk them up to the first 0. What those soldiers carry or can do
 * is asked through soldierTypeFacts, whose functions are tested before use and give 0, false or
 * nothing when unset.
 */
#include "units/tables/team_types.h"

#include "core/io/resource_manager.h"
#include "core/io/stream.h"

SoldierTypeFacts soldierTypeFacts;

namespace {
constexpr uint32_t kTeamTypeTag = 0x50595454u;  // "TTYP"
// Files may hold more rows than today's table, but not without bound.
constexpr uint32_t kMostTeamTypeRows = 8192;

std::vector<TeamTypeRow> fallbackTeamTypes() {
    std::vector<TeamTypeRow> rows(2);
    rows[1].c[0] = 1;
    rows[1].c[1] = 2;
    rows[1].c[2] = 19;
    rows[1].c[3] = 1054;
    rows[1].c[4] = 2461;
    const int32_t slots[3][2] = {{1, 16}, {8, 9}, {469, 4}};
    for (int k = 0; k < 3; ++k) {
        // Each pair fills two neighbouring columns from 7 on: the third, k = 2, puts 469 in column
        // 11 and 4 in column 12.
        rows[1].c[7 + 2 * k] = slots[k][0];
        rows[1].c[8 + 2 * k] = slots[k][1];
    }
    return rows;
}

struct TeamTypeStore {
    std::vector<TeamTypeRow> rows = fallbackTeamTypes();
    bool loaded = false;
    bool tried = false;
};
// The store is built on the first call, so the table can be used whatever order the program's
// globals are set up in.
TeamTypeStore& teamTypeStore() {
    static TeamTypeStore store;
    return store;
}
}  // namespace

void writeTeamTypeTable(Stream& s, const std::vector<TeamTypeRow>& rows) {
    writeU32(s, kTeamTypeTag);
    writeU32(s, uint32_t(rows.size()));
    for (const TeamTypeRow& r : rows)
        for (int32_t v : r.c) writeI32(s, v);
}

bool teamTypeRowsAreSound(const std::vector<TeamTypeRow>& rows) {
    if (rows.size() < 2) return false;
    for (int32_t v : rows[0].c)
        if (v != 0) return false;
    int32_t lastId = 0;
    for (uint32_t i = 1; i < rows.size(); ++i) {
        const TeamTypeRow& r = rows[i];
        // Column 0 must repeat the row number, and identifiers must rise from above 0, which also
        // makes them unique.
        if (r.c[0] != int32_t(i) || r.id() <= lastId) return false;
        lastId = r.id();
        bool ended = false;
        uint32_t filled = 0;
        for (uint32_t k = 0; k < kTeamTypeSlots; ++k) {
            // After the first 0 no further slot may be filled: 1, 8, 0, 4 is refused, because the
            // walks below would stop at the 0 and miss the 4.
            if (r.soldierType(k) == 0) ended = true;
            else if (ended || r.soldierType(k) < 0) return false;
            else ++filled;
        }
        if (filled == 0) return false;
    }
    return true;
}

bool readTeamTypeTable(Stream& s, std::vector<TeamTypeRow>& rows) {
    rows.clear();
    uint32_t tag = 0, count = 0;
    if (!readU32(s, tag) || !readU32(s, count) || tag != kTeamTypeTag) return false;
    // The product is made in 64 bits and compared with the bytes left before any row is allocated.
    if (count > kMostTeamTypeRows || uint64_t(count) * kTeamTypeColumns * 4 > s.remaining()) return false;
    // Read into a local list, so that rows stays empty when the bytes run out or a rule is broken.
    std::vector<TeamTypeRow> read(count);
    for (TeamTypeRow& r : read)
        for (int32_t& v : r.c)
            if (!readI32(s, v)) return false;
    if (!teamTypeRowsAreSound(read)) return false;
    rows = std::move(read);
    return true;
}

bool loadTeamTypeTable(ResourceManager& resources) {
    MemoryStream s(1);
    std::vector<TeamTypeRow> rows;
    if (!resources.readWhole(kTeamTypeFileName, s, true)) return false;
    s.rewind();
    if (!readTeamTypeTable(s, rows)) return false;
    installTeamTypeTable(std::move(rows));
    return true;
}

void installTeamTypeTable(std::vector<TeamTypeRow> rows) {
    TeamTypeStore& store = teamTypeStore();
    // An empty list brings back the built-in rows, so the table keeps its row 0 and row 1.
    store.rows = rows.empty() ? fallbackTeamTypes() : std::move(rows);
    store.loaded = true;
    store.tried = true;
}

const std::vector<TeamTypeRow>& teamTypeTable() {
    TeamTypeStore& store = teamTypeStore();
    if (!store.tried) {
        // Set before the attempt, so a failed load is not repeated on each lookup. A first call
        // without a resource manager counts as the attempt too; after that, rows change through
        // loadTeamTypeTable or installTeamTypeTable.
        store.tried = true;
        if (ResourceManager* resources = ResourceManager::current()) loadTeamTypeTable(*resources);
    }
    return store.rows;
}

const TeamTypeRow& teamTypeRow(uint32_t row) {
    const std::vector<TeamTypeRow>& rows = teamTypeTable();
    // Without a table (no data set at hand) a row read from a file names nothing.
    static const TeamTypeRow kNoRow{};
    if (rows.empty()) return kNoRow;
    // A row number past the end reads the empty row 0, which has no soldiers.
    return rows[row < rows.size() ? row : 0];
}

int32_t teamTypeIdOfRow(uint32_t row) { return teamTypeRow(row).id(); }

uint32_t teamTypeRowOfId(int32_t id) {
    const std::vector<TeamTypeRow>& rows = teamTypeTable();
    for (uint32_t i = 0; i < rows.size(); ++i)
        if (rows[i].id() == id) return i;
    // An unknown identifier gives the first real row, not the empty one.
    return 1;
}

uint32_t teamTypeSoldierCount(uint32_t row) {
    const TeamTypeRow& r = teamTypeRow(row);
    uint32_t n = 0;
    while (n < kTeamTypeSlots && r.soldierType(n) != 0) ++n;
    return n;
}

void teamTypeSoldierTypes(uint32_t row, std::vector<uint32_t>& out, bool append) {
    if (!append) out.clear();
    const TeamTypeRow& r = teamTypeRow(row);
    for (uint32_t k = 0; k < kTeamTypeSlots && r.soldierType(k) != 0; ++k) out.push_back(uint32_t(r.soldierType(k)));
}

UnitNameRecord teamTypeNameRecord(uint32_t row) {
    const TeamTypeRow& r = teamTypeRow(row);
    UnitNameRecord n;
    n.nameText = uint32_t(r.c[3]);
    n.kindWord = uint32_t(r.c[4]);
    // Column 5 packs two values: the low 16 bits are the signed number, the next 8 the letter.
    // 0x00410007 gives number 7 and letter 0x41.
    n.number = int16_t(r.c[5] & 0xFFFF);
    n.letter = int8_t((r.c[5] >> 16) & 0xFF);
    n.designationText = uint32_t(r.c[6]);
    return n;
}

bool teamTypeHasLevel4Link(uint32_t row) {
    if (!soldierTypeFacts.roleHasLevel4Link) return false;
    const TeamTypeRow& r = teamTypeRow(row);
    for (uint32_t k = 0; k < kTeamTypeSlots && r.soldierType(k) != 0; ++k)
        if (soldierTypeFacts.roleHasLevel4Link(uint32_t(r.soldierType(k)))) return true;
    return false;
}

uint32_t teamTypeTally(uint32_t row, uint32_t nation) {
    if (!soldierTypeFacts.crewServedWeights) return 0;
    const TeamTypeRow& r = teamTypeRow(row);
    // One list is passed along for all the team's soldiers and summed afterwards.
    std::vector<float> weights;
    for (uint32_t k = 0; k < kTeamTypeSlots && r.soldierType(k) != 0; ++k)
        soldierTypeFacts.crewServedWeights(uint32_t(r.soldierType(k)), nation, weights);
    uint32_t tally = 0;
    for (float w : weights) {
        // The fraction is cut off before the limit is tested, so 100.9 becomes 100 and does not
        // count. Weights of 100.9, 150.7 and 40 give a tally of 150. The test for above 0 keeps
        // negative values out of the unsigned conversion, which is undefined for them.
        const uint32_t kg = w > 0.0f ? uint32_t(w) : 0;
        if (kg > 100) tally += kg;
    }
    return tally;
}

uint32_t teamTypeArmedSoldiers(uint32_t row, uint32_t nation, std::vector<TeamTypeWeapon>& weapons,
                               std::vector<uint32_t>& carriedItems) {
    if (!soldierTypeFacts.crewServedWeapons) return 0;
    const TeamTypeRow& r = teamTypeRow(row);
    uint32_t armed = 0;
    // Counts the soldiers for whom the call answers true. Neither list is cleared here, so what
    // the caller left in them is still there when the first soldier is asked.
    for (uint32_t k = 0; k < kTeamTypeSlots && r.soldierType(k) != 0; ++k)
        if (soldierTypeFacts.crewServedWeapons(uint32_t(r.soldierType(k)), nation, weapons, carriedItems)) ++armed;
    return armed;
}

void teamTypeModuleCodes(uint32_t row, std::vector<uint8_t>& out) {
    // Row 0 means no team, as in the unused third place of a squad with two teams.
    if (row == 0 || !soldierTypeFacts.moduleCodes) return;
    std::vector<uint32_t> types;
    teamTypeSoldierTypes(row, types, false);
    // Asked in slot order, one call per soldier, so a type that fills two slots is asked twice.
    for (uint32_t type : types) soldierTypeFacts.moduleCodes(type, out);
}
